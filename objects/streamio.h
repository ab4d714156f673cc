// Little-endian fields on a stream, shared by the object model's readers and
// writers. Each answers true only when the whole field went through.
#pragma once

#include "win32.h"

namespace qzstm {

inline bool Put(IStream* s, const void* data, ULONG n) {
  ULONG written = 0;
  return SUCCEEDED(s->Write(data, n, &written)) && written == n;
}

// `got`, when given, receives the bytes read, so a caller can tell a clean
// end of stream from a short field.
inline bool Get(IStream* s, void* data, ULONG n, ULONG* got = nullptr) {
  ULONG read = 0;
  HRESULT hr = s->Read(data, n, &read);
  if (got) *got = SUCCEEDED(hr) ? read : 0;
  return SUCCEEDED(hr) && read == n;
}

inline bool PutWord(IStream* s, WORD v) {
  BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
  return Put(s, b, 2);
}

inline bool PutDword(IStream* s, DWORD v) {
  BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  return Put(s, b, 4);
}

inline bool GetWord(IStream* s, WORD* v) {
  BYTE b[2];
  if (!Get(s, b, 2)) return false;
  *v = WORD(b[0] | (b[1] << 8));
  return true;
}

inline bool GetDword(IStream* s, DWORD* v) {
  BYTE b[4];
  if (!Get(s, b, 4)) return false;
  *v = DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
  return true;
}

}  // namespace qzstm
