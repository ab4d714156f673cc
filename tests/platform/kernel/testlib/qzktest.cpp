// Loaded by the loader tests. Its constructor asks for its own handle while
// the library is still being opened.
#include "win32.h"

namespace {
HINSTANCE handleSeenAtLoad = 0;
struct AtLoad {
  AtLoad() { handleSeenAtLoad = QzModuleFromAddress(reinterpret_cast<const void*>(&handleSeenAtLoad)); }
} atLoad;
}  // namespace

extern "C" int QzKTestValue() { return 42; }
extern "C" HINSTANCE QzKTestHandleAtLoad() { return handleSeenAtLoad; }
