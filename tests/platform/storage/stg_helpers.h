// Small helpers shared by the storage tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win32.h"

namespace stgtest {

// A fresh file path under the test's temporary directory.
inline std::string TempPath(const std::string& name) {
  const char* base = std::getenv("QZ_TEST_TMP");
  std::string dir = (base && *base) ? base : "/tmp/qz_storage_tests";
  std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << dir;
  std::string p = dir + "/" + name;
  std::remove(p.c_str());
  return p;
}

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + seed);
  return v;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return {};
  std::vector<uint8_t> b(size_t(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  return b;
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Writes a whole stream `name` into `stg` (created, replacing).
inline HRESULT PutStream(IStorage* stg, const char* name, const std::vector<uint8_t>& data) {
  IStream* s = nullptr;
  HRESULT hr = stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  if (FAILED(hr)) return hr;
  ULONG put = 0;
  hr = data.empty() ? S_OK : s->Write(data.data(), ULONG(data.size()), &put);
  s->Release();
  return hr;
}

// Reads a whole stream; the status of the first failing call is in `hr`.
inline std::vector<uint8_t> GetStream(IStorage* stg, const char* name, HRESULT* hrOut = nullptr) {
  std::vector<uint8_t> out;
  IStream* s = nullptr;
  HRESULT hr = stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
  if (SUCCEEDED(hr)) {
    uint8_t buf[8192];
    for (;;) {
      ULONG got = 0;
      hr = s->Read(buf, sizeof buf, &got);
      if (FAILED(hr) || got == 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    s->Release();
  }
  if (hrOut) *hrOut = hr;
  return out;
}

inline IStorage* SubStorage(IStorage* stg, const char* name, bool create, DWORD extra = 0) {
  IStorage* sub = nullptr;
  HRESULT hr = create ? stg->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | extra, 0, 0, &sub)
                      : stg->OpenStorage(name, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | extra, nullptr, 0, &sub);
  EXPECT_EQ(hr, S_OK) << name;
  return sub;
}

inline std::vector<std::string> ElementNames(IStorage* stg) {
  std::vector<std::string> names;
  IEnumSTATSTG* e = nullptr;
  if (FAILED(stg->EnumElements(0, nullptr, 0, &e))) return names;
  STATSTG st;
  ULONG got = 0;
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    names.push_back(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
  return names;
}

// Little-endian fields of file bytes, and where a 512-byte sector starts.
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline size_t SectorAt(uint32_t sid) { return (size_t(sid) + 1) * 512; }

// Forwards every call to another byte array; tests override what they watch.
class ForwardingBytes : public ILockBytes {
 public:
  explicit ForwardingBytes(ILockBytes* inner) : inner_(inner) { inner_->AddRef(); }
  virtual ~ForwardingBytes() { inner_->Release(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return inner_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT ReadAt(ULARGE_INTEGER o, void* pv, ULONG cb, ULONG* got) override { return inner_->ReadAt(o, pv, cb, got); }
  HRESULT WriteAt(ULARGE_INTEGER o, const void* pv, ULONG cb, ULONG* put) override {
    return inner_->WriteAt(o, pv, cb, put);
  }
  HRESULT Flush() override { return S_OK; }
  HRESULT SetSize(ULARGE_INTEGER cb) override { return inner_->SetSize(cb); }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* st, DWORD f) override { return inner_->Stat(st, f); }

 protected:
  ILockBytes* inner_;

 private:
  ULONG refs_ = 1;
};

// A byte array that fails every write after a budget, like a full disk.
class FailingBytes final : public ForwardingBytes {
 public:
  using ForwardingBytes::ForwardingBytes;
  HRESULT WriteAt(ULARGE_INTEGER o, const void* pv, ULONG cb, ULONG* put) override {
    if (budget_ < cb) {
      // A device may report a failure for a write that reached it all the same.
      if (landsAnyway_) inner_->WriteAt(o, pv, cb, put);
      return STG_E_MEDIUMFULL;
    }
    budget_ -= cb;
    return inner_->WriteAt(o, pv, cb, put);
  }
  ULONG budget_ = ~0u;
  bool landsAnyway_ = false;
};

constexpr DWORD kCreateRW = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_DENY_WRITE;

}  // namespace stgtest
