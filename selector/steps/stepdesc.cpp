// The description library's fill functions, called by name.
#include "stepdesc.h"

#include <vector>

#include "qzintnat.h"

namespace {
typedef int (*DescFillFunction)(const void* block, LPSTR buffer, int size);
}  // namespace

StepDescResult FillStepDescription(LPCSTR exportName, const void* block, int size, std::string& text) {
  HINSTANCE library = INTGetLibHandle("QZSELLNG");
  if (!library) return StepDescResult::NoLibrary;
  // The handle is counted: it goes back on every path.
  struct Give {
    HINSTANCE h;
    ~Give() { FreeLibrary(h); }
  } give{library};
  auto fill = reinterpret_cast<DescFillFunction>(GetProcAddress(library, exportName));
  if (!fill) return StepDescResult::NoExport;
  if (size < 1) return StepDescResult::Failed;
  std::vector<char> buffer(size_t(size), '\0');
  if (!fill(block, buffer.data(), size)) return StepDescResult::Failed;
  buffer[size_t(size) - 1] = '\0';
  text = buffer.data();
  return StepDescResult::Ok;
}
