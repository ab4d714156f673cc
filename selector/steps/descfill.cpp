// Binding of the description library's fill functions.
#include "descfill.h"

#include "qzintnat.h"
#include "selerror.h"

namespace {
constexpr int kDescriptionSize = 1000;
}  // namespace

SelDescExport::SelDescExport(LPCSTR name) : m_library(INTGetLibHandle("QZSELLNG")) {
  // An unknown export name leaves m_fill null, which HasExport reports; Fill must not be called
  // then.
  if (m_library) m_fill = reinterpret_cast<int (*)(const void*, LPSTR, int)>(GetProcAddress(m_library, name));
}

SelDescExport::~SelDescExport() {
  if (m_library) FreeLibrary(m_library);
}

BOOL SelWithDescription(LPCSTR name, WORD noLibraryAt, WORD noFunctionAt, const std::function<BOOL(SelDescFill)>& body) {
  SelDescExport bound(name);
  if (!bound.HasLibrary()) return SEL_FAIL(4311, noLibraryAt);
  if (!bound.HasExport()) return SEL_FAIL(4312, noFunctionAt);
  // The function passed to body refers to the local binding, so it must not be kept after body
  // returns.
  return body([&bound](const void* block, CString& text) -> BOOL {
    char buffer[kDescriptionSize] = {};
    if (!bound.Fill(block, buffer, kDescriptionSize)) return FALSE;
    // Guarantees an end even if all 1000 bytes were filled, so the text has at most 999
    // characters.
    buffer[kDescriptionSize - 1] = '\0';
    text = buffer;
    return TRUE;
  });
}
