// Small kernel services: last error, ticks, tasks, error mode, free-resource
// figures, and the reset of every kernel table.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "kernel.h"
#include "kernelint.h"

namespace {
thread_local DWORD lastError = 0;
std::atomic<DWORD> ticks{0};
std::atomic<HTASK> currentTask{1};
std::atomic<UINT> errorMode{0};
std::mutex clockLock;
bool clockSet = false;
SYSTEMTIME clockTime{};
}  // namespace

void GetLocalTime(LPSYSTEMTIME out) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(clockLock);
  if (clockSet) {
    *out = clockTime;
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  *out = SYSTEMTIME{WORD(t.tm_year + 1900), WORD(t.tm_mon + 1), WORD(t.tm_wday), WORD(t.tm_mday),
                    WORD(t.tm_hour), WORD(t.tm_min), WORD(t.tm_sec), 0};
}
void QzSetLocalTime(const SYSTEMTIME* time) {
  std::lock_guard<std::mutex> hold(clockLock);
  clockSet = time != nullptr;
  if (time) clockTime = *time;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD err) { lastError = err; }

// Time stands still unless a test moves it, so runs are repeatable.
DWORD GetTickCount() { return ticks.load(); }
void QzAdvanceTicks(DWORD ms) { ticks.fetch_add(ms); }

HTASK GetCurrentTask() { return currentTask.load(); }
void QzSetCurrentTask(HTASK task) { currentTask.store(task == 0 ? 1 : task); }

UINT SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

DWORD GetFreeSpace(UINT) { return 0x40000000u; }
UINT GetFreeSystemResources(UINT) { return 90; }

void OutputDebugString(LPCSTR text) {
  // Quiet by default; QZ_DEBUG_OUTPUT=1 sends the texts to stderr.
  static const bool enabled = [] {
    const char* v = std::getenv("QZ_DEBUG_OUTPUT");
    return v != nullptr && v[0] != '\0' && v[0] != '0';
  }();
  if (enabled && text != nullptr) std::fputs(text, stderr);
}

void qz::kernel::resetMisc() {
  lastError = 0;
  ticks.store(0);
  currentTask.store(1);
  errorMode.store(0);
  QzSetLocalTime(nullptr);
}

void QzKernelResetForTests() {
  qz::kernel::resetMisc();
  qz::kernel::resetGlobalMemory();
  qz::kernel::resetLibraries();
  qz::kernel::resetProfiles();
  qz::kernel::resetPaths();
  QzSetVersion(0);
}
