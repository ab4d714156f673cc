// The error stack: one instance per process, shared by every library.
#include "qzeh.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

int recordingDisplay(HWND, const EH_RECORD* records, UINT count, UINT, void*);

struct ErrorStack {
  std::mutex lock;
  std::vector<EH_RECORD> records;
  std::vector<std::vector<EH_RECORD>> displays;  // what the default hook showed
  int initCount = 0;
  EH_DISPLAYHOOK hook = recordingDisplay;
  void* hookContext = nullptr;
};

ErrorStack& stack() {
  static ErrorStack* s = new ErrorStack;  // usable from any library's shut-down
  return *s;
}

void copyText(char* dst, const char* src) {
  if (src == nullptr) {
    dst[0] = '\0';
    return;
  }
  size_t n = strnlen(src, EH_MAX_TEXT - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

int recordingDisplay(HWND, const EH_RECORD* records, UINT count, UINT, void*) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  s.displays.emplace_back(records, records + count);
  return 0;
}

}  // namespace

int EH_Initialize(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.initCount;
  return 0;
}

int EH_Terminate(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.initCount == 0) return -1;
  if (--s.initCount == 0) s.records.clear();
  return 0;
}

int EH_StackPush(HINSTANCE instance, LPCSTR message, LPCSTR module, WORD code, WORD value, WORD class1,
                 WORD class2) {
  EH_RECORD r{};
  r.instance = instance;
  if (IS_INTRESOURCE(message)) {
    r.messageId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(message));
  } else {
    copyText(r.message, message);
  }
  copyText(r.module, module);
  r.code = code;
  r.value = value;
  r.class1 = class1;
  r.class2 = class2;
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    s.records.push_back(r);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int EH_GetNumErrors(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<int>(s.records.size());
}

int EH_StackReset(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  s.records.clear();
  return 0;
}

int EH_GetStatus(WORD* level) {
  if (level == nullptr) return -1;
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  WORD highest = 0;
  for (const auto& r : s.records)
    if (r.class2 > highest) highest = r.class2;
  *level = highest;
  return 0;
}

int EH_StackDisplay(HWND owner, UINT, UINT, UINT, UINT mode) {
  std::vector<EH_RECORD> shown;
  EH_DISPLAYHOOK hook;
  void* context;
  {
    auto& s = stack();
    std::lock_guard<std::mutex> g(s.lock);
    shown = s.records;
    hook = s.hook;
    context = s.hookContext;
  }
  if (shown.empty()) return 0;
  // The hook runs unlocked: showing may push or reset.
  return hook(owner, shown.data(), static_cast<UINT>(shown.size()), mode, context) < 0 ? -1 : 0;
}

EH_DISPLAYHOOK EH_SetDisplayHook(EH_DISPLAYHOOK hook, void* context) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  EH_DISPLAYHOOK old = s.hook;
  s.hook = hook ? hook : recordingDisplay;
  s.hookContext = hook ? context : nullptr;
  return old;
}

BOOL QzEhGetRecord(UINT index, EH_RECORD* out) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  if (out == nullptr || index >= s.records.size()) return FALSE;
  *out = s.records[index];
  return TRUE;
}

UINT QzEhDisplayCount(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<UINT>(s.displays.size());
}

UINT QzEhDisplayedRecordCount(UINT display) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  return display < s.displays.size() ? static_cast<UINT>(s.displays[display].size()) : 0;
}

BOOL QzEhGetDisplayedRecord(UINT display, UINT index, EH_RECORD* out) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  if (out == nullptr || display >= s.displays.size() || index >= s.displays[display].size()) return FALSE;
  *out = s.displays[display][index];
  return TRUE;
}

int QzEhInitCount(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  return s.initCount;
}

void QzEhResetForTests(void) {
  auto& s = stack();
  std::lock_guard<std::mutex> g(s.lock);
  s.records.clear();
  s.displays.clear();
  s.initCount = 0;
  s.hook = recordingDisplay;
  s.hookContext = nullptr;
}
