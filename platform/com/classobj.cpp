// The process-local class-object table, external locks and task memory.
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "com.h"

namespace {

struct Registration {
  CLSID clsid;
  IUnknown* object;
  DWORD context;
  DWORD flags;
  bool used = false;  // a single-use registration serves one request only
};

struct ComState {
  std::mutex lock;
  std::map<DWORD, Registration> classes;  // by cookie, so the first registered wins
  DWORD nextCookie = 1;
  std::map<IUnknown*, ULONG> externalLocks;
  LONG initCount = 0;
};

ComState& state() {
  static ComState* s = new ComState;
  return *s;
}

}  // namespace

HRESULT CoInitialize(LPVOID) {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.initCount > 0) --s.initCount;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* unk, DWORD clsctx, DWORD flags, LPDWORD cookie) {
  if (cookie != nullptr) *cookie = 0;
  if (unk == nullptr || cookie == nullptr) return E_INVALIDARG;
  if ((clsctx & CLSCTX_ALL) == 0) return E_INVALIDARG;
  unk->AddRef();
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DWORD c = s.nextCookie++;
  if (s.nextCookie == 0) s.nextCookie = 1;
  s.classes.emplace(c, Registration{clsid, unk, clsctx, flags});
  *cookie = c;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* obj = nullptr;
  {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.classes.find(cookie);
    if (it == s.classes.end()) return CO_E_OBJNOTREG;
    obj = it->second.object;
    s.classes.erase(it);
  }
  obj->Release();  // outside the lock: the release may revoke or register again
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  IUnknown* obj = nullptr;
  {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [cookie, r] : s.classes) {
      if (!IsEqualGUID(r.clsid, clsid) || (r.context & clsctx) == 0 || r.used) continue;
      if (r.flags == REGCLS_SINGLEUSE) r.used = true;
      obj = r.object;
      obj->AddRef();
      break;
    }
  }
  if (obj == nullptr) return REGDB_E_CLASSNOTREG;
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoLockObjectExternal(IUnknown* unk, BOOL lock, BOOL lastUnlockReleases) {
  if (unk == nullptr) return E_INVALIDARG;
  auto& s = state();
  if (lock) {
    unk->AddRef();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.externalLocks[unk];
    return S_OK;
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.externalLocks.find(unk);
    if (it == s.externalLocks.end()) return S_OK;  // nothing held: nothing to undo
    if (--it->second == 0) s.externalLocks.erase(it);
  }
  // Our lock holds a reference; it goes with the unlock (the flag only
  // matters to servers that count external connections).
  (void)lastUnlockReleases;
  unk->Release();
  return S_OK;
}

LPVOID CoTaskMemAlloc(size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb) { return std::realloc(pv, cb == 0 ? 1 : cb); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }

void QzComResetForTests() {
  std::vector<IUnknown*> release;
  {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [c, r] : s.classes) release.push_back(r.object);
    for (auto& [obj, n] : s.externalLocks)
      for (ULONG i = 0; i < n; ++i) release.push_back(obj);
    s.classes.clear();
    s.externalLocks.clear();
    s.nextCookie = 1;
    s.initCount = 0;
  }
  for (IUnknown* obj : release) obj->Release();
}
