// BSTR: a char* preceded by a 32-bit byte length and followed by a terminator.
#include "automation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kMaxBstrLen = 0x7FFFFFF0u;
std::atomic<size_t> g_liveBstrs{0};

uint32_t* headerOf(BSTR s) { return reinterpret_cast<uint32_t*>(s) - 1; }

BSTR allocRaw(const char* src, UINT len) {
  if (len > kMaxBstrLen) return nullptr;
  void* block = std::malloc(sizeof(uint32_t) + size_t(len) + 1);
  if (!block) return nullptr;
  auto* hdr = static_cast<uint32_t*>(block);
  *hdr = len;
  char* text = reinterpret_cast<char*>(hdr + 1);
  if (src)
    std::memcpy(text, src, len);
  else
    std::memset(text, 0, len);
  text[len] = '\0';
  ++g_liveBstrs;
  return text;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* s) {
  if (!s) return nullptr;
  size_t len = std::strlen(s);
  if (len > kMaxBstrLen) return nullptr;
  return allocRaw(s, UINT(len));
}

BSTR SysAllocStringLen(const OLECHAR* s, UINT len) { return allocRaw(s, len); }

BSTR SysAllocStringByteLen(const char* s, UINT len) { return allocRaw(s, len); }

int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* s, UINT len) {
  if (!pbstr) return FALSE;
  // The source may lie inside the old string: copy before freeing.
  BSTR fresh = allocRaw(s, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

int SysReAllocString(BSTR* pbstr, const OLECHAR* s) {
  if (!pbstr) return FALSE;
  if (!s) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  size_t len = std::strlen(s);
  if (len > kMaxBstrLen) return FALSE;
  return SysReAllocStringLen(pbstr, s, UINT(len));
}

void SysFreeString(BSTR s) {
  if (!s) return;
  --g_liveBstrs;
  std::free(headerOf(s));
}

UINT SysStringLen(BSTR s) { return s ? *headerOf(s) : 0; }

UINT SysStringByteLen(BSTR s) { return s ? *headerOf(s) : 0; }

size_t QzBstrCountForTests() { return g_liveBstrs.load(); }
