// The platform version that GetVersion answers.
#include <atomic>

#include "kernel.h"

namespace {
// Windows 95: version 4.0, build 950 in bits 16 to 30, bit 31 set (not NT).
constexpr DWORD kDefaultVersion = 0x80000000u | (950u << 16) | (0u << 8) | 4u;
std::atomic<DWORD> version{0};
}  // namespace

DWORD GetVersion() {
  DWORD v = version.load();
  return v ? v : kDefaultVersion;
}

void QzSetVersion(DWORD v) { version.store(v); }
