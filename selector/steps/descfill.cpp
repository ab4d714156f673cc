// Binding of the description library's fill functions.
#include "descfill.h"

#include "qzintnat.h"
#include "selerror.h"

namespace {
typedef int (*DescFillFunction)(const void* block, LPSTR buffer, int size);
constexpr int kDescriptionSize = 1000;
}  // namespace

BOOL SelWithDescription(LPCSTR name, WORD noLibraryAt, WORD noFunctionAt, const std::function<BOOL(SelDescFill)>& body) {
  HINSTANCE library = INTGetLibHandle("QZSELLNG");
  if (!library) return SEL_FAIL(4311, noLibraryAt);
  struct Give {
    HINSTANCE h;
    ~Give() { FreeLibrary(h); }
  } give{library};
  auto fill = reinterpret_cast<DescFillFunction>(GetProcAddress(library, name));
  if (!fill) return SEL_FAIL(4312, noFunctionAt);
  return body([fill](const void* block, CString& text) -> BOOL {
    char buffer[kDescriptionSize] = {};
    if (!fill(block, buffer, kDescriptionSize)) return FALSE;
    buffer[kDescriptionSize - 1] = '\0';
    text = buffer;
    return TRUE;
  });
}
