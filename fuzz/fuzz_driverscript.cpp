// Driver scripts in text form (the demo host reads them from files): any
// bytes either load or are refused with a line number; a loaded script's
// drags play without a target and leave nothing queued behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "drop_data.h"
#include "qzstddrop.h"
#include "win32.h"

namespace {
void Quiet(const std::string&, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzDriverResetForTests();
  QzDriverSetFailureHandler(Quiet, nullptr);
  std::string error;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!QzDriverLoadScript(text, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort();  // a refusal names its line
  } else {
    CQZSTDDROPSOURCE source(nullptr);
    fakes::DropIdData object;
    for (int i = 0; i < 8; ++i) {
      DWORD effect = 7;
      HRESULT hr = DoDragDrop(&object, &source, DROPEFFECT_COPY, &effect);
      if (hr != DRAGDROP_S_CANCEL || effect != 0) std::abort();  // nothing is registered
    }
  }
  QzDriverResetForTests();
  return 0;
}
