// The description library's fill functions, bound by name at each use: the
// library's handle is counted, so it goes back on every path.
#pragma once

#include <functional>

#include "classlib.h"

// Calls the bound function with (block, a 1000-byte buffer, 1000); TRUE
// with the zero-terminated text when it answered nonzero.
using SelDescFill = std::function<BOOL(const void* block, CString& text)>;

// The export `name` of QZSELLNG, bound for the life of this object; the
// library's handle goes back when it ends.
class SelDescExport {
 public:
  explicit SelDescExport(LPCSTR name);
  ~SelDescExport();
  SelDescExport(const SelDescExport&) = delete;
  SelDescExport& operator=(const SelDescExport&) = delete;
  BOOL HasLibrary() const { return m_library != 0; }
  BOOL HasExport() const { return m_fill != nullptr; }
  // (block, buffer, size): nonzero on success.
  int Fill(const void* block, LPSTR buffer, int size) const { return m_fill(block, buffer, size); }

 private:
  HINSTANCE m_library = 0;
  int (*m_fill)(const void*, LPSTR, int) = nullptr;
};

// Binds QZSELLNG and its export `name` and runs `body` with it; a missing
// library pushes 4311, a missing export 4312, at the locations given.
BOOL SelWithDescription(LPCSTR name, WORD noLibraryAt, WORD noFunctionAt, const std::function<BOOL(SelDescFill)>& body);
