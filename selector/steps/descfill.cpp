// Binding of the description library's fill functions.
#include "descfill.h"

#include "seldlg.h"
#include "selerror.h"

namespace {
constexpr int kDescriptionSize = 1000;
}  // namespace

BOOL SelWithDescription(LPCSTR name, WORD noLibraryAt, WORD noFunctionAt, const std::function<BOOL(SelDescFill)>& body) {
  CSelDescLibrary bound;
  if (!bound.Bind(name, noLibraryAt, noFunctionAt)) return FALSE;
  auto fill = bound.As<int (*)(const void*, LPSTR, int)>();
  return body([fill](const void* block, CString& text) -> BOOL {
    char buffer[kDescriptionSize] = {};
    if (!fill(block, buffer, kDescriptionSize)) return FALSE;
    buffer[kDescriptionSize - 1] = '\0';
    text = buffer;
    return TRUE;
  });
}
