// Stream primitives: headers, counted strings, BSTRs, VARIANTs, SAFEARRAYs.
#include "qzvarstream.h"

#include "qzbytes.h"
#include "qzpersist.h"

#include <cstdlib>
#include <cstring>

namespace {

// Stored width of pointer-typed array elements and of VARIANT elements.
constexpr WORD kStoredPointerSize = 4;
constexpr WORD kStoredVariantSize = 16;

HRESULT readExact(IStream* s, void* buf, ULONG n) {
  if (!s) return E_FAIL;
  if (n == 0) return S_OK;
  ULONG got = 0;
  HRESULT hr = s->Read(buf, n, &got);
  if (FAILED(hr)) return hr;
  return got == n ? S_OK : E_FAIL;
}

HRESULT writeExact(IStream* s, const void* buf, ULONG n) {
  if (!s) return E_FAIL;
  if (n == 0) return S_OK;
  ULONG put = 0;
  HRESULT hr = s->Write(buf, n, &put);
  if (FAILED(hr)) return hr;
  return put == n ? S_OK : E_FAIL;
}

HRESULT write16(IStream* s, WORD v) {
  BYTE b[2];
  qzbytes::Store16(b, v);
  return writeExact(s, b, 2);
}
HRESULT write32(IStream* s, DWORD v) {
  BYTE b[4];
  qzbytes::Store32(b, v);
  return writeExact(s, b, 4);
}
HRESULT read16(IStream* s, WORD* v) {
  BYTE b[2];
  HRESULT hr = readExact(s, b, 2);
  if (SUCCEEDED(hr)) *v = qzbytes::Load16(b);
  return hr;
}
HRESULT read32(IStream* s, DWORD* v) {
  BYTE b[4];
  HRESULT hr = readExact(s, b, 4);
  if (SUCCEEDED(hr)) *v = qzbytes::Load32(b);
  return hr;
}

// Hands n bytes to step in pieces of at most kChunk; the first failure ends it.
constexpr ULONG kChunk = 256;
template <class Step>
HRESULT inChunks(uint64_t n, Step step) {
  while (n > 0) {
    ULONG chunk = ULONG(n < kChunk ? n : kChunk);
    HRESULT hr = step(chunk);
    if (FAILED(hr)) return hr;
    n -= chunk;
  }
  return S_OK;
}

// Skips n bytes by reading them.
HRESULT skipBytes(IStream* s, uint64_t n) {
  BYTE buf[kChunk];
  return inChunks(n, [&](ULONG chunk) { return readExact(s, buf, chunk); });
}

HRESULT writeZeros(IStream* s, uint64_t n) {
  static const BYTE zeros[kChunk] = {};
  return inChunks(n, [&](ULONG chunk) { return writeExact(s, zeros, chunk); });
}

// Size of a plain value type in memory; 0 for strings, objects, VARIANTs and
// anything that is no value type.
ULONG scalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return 0;
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    default: return 0;
  }
}

bool isPlainValue(VARTYPE vt) { return vt == VT_EMPTY || vt == VT_NULL || scalarSize(vt) != 0; }

bool isEightByteForm(VARTYPE vt) { return vt == VT_I8 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE; }

// Element layout of an array of a type: size in memory, size on the stream
// and the feature flags. False for a type no array holds.
bool elementLayout(VARTYPE vt, ULONG* memSize, WORD* storedSize, USHORT* features) {
  *features = 0;
  switch (vt) {
    case VT_BSTR: *memSize = sizeof(BSTR); *storedSize = kStoredPointerSize; *features = FADF_BSTR; return true;
    case VT_UNKNOWN: *memSize = sizeof(IUnknown*); *storedSize = kStoredPointerSize; *features = FADF_UNKNOWN; return true;
    case VT_DISPATCH: *memSize = sizeof(IDispatch*); *storedSize = kStoredPointerSize; *features = FADF_DISPATCH; return true;
    case VT_VARIANT: *memSize = sizeof(VARIANT); *storedSize = kStoredVariantSize; *features = FADF_VARIANT; return true;
    default:
      *memSize = scalarSize(vt);
      *storedSize = WORD(*memSize);
      return *memSize != 0;
  }
}

// A type word the automation layer can clear and copy: a value, a string or
// an object, or an array of (or reference to) anything an array may hold.
// Anything else would be read into a VARIANT nobody could free.
bool isKnownTypeWord(VARTYPE vt) {
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  VARTYPE base = VARTYPE(vt & VT_TYPEMASK);
  if (vt & (VT_ARRAY | VT_BYREF)) {
    ULONG memSize;
    WORD storedSize;
    USHORT features;
    return elementLayout(base, &memSize, &storedSize, &features);
  }
  return isPlainValue(base) || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN;
}

bool elementCount(const SAFEARRAY* psa, uint64_t* n) {
  uint64_t total = 1;
  for (UINT i = 0; i < psa->cDims; ++i) {
    total *= psa->rgsabound[i].cElements;
    if (total > 0xFFFFFFFFull) return false;
  }
  *n = total;
  return true;
}

// The 4 value bytes of the short VARIANT form: the value, then zeros.
void shortValueBytes(const VARIANT* v, BYTE out[4]) {
  std::memset(out, 0, 4);
  ULONG n = scalarSize(v->vt);
  if (n > 4) n = 4;  // types above 20 keep their first 4 bytes
  std::memcpy(out, &v->llVal, n);
}

HRESULT writeVariantElement(IStream* s, const VARIANT* v) {
  BYTE rec[kStoredVariantSize] = {};
  if (!(v->vt & (VT_BYREF | VT_ARRAY)) && isPlainValue(v->vt)) {
    qzbytes::Store16(rec, v->vt);
    std::memcpy(rec + 8, &v->llVal, scalarSize(v->vt));
  }  // anything holding a pointer is stored as VT_EMPTY
  return writeExact(s, rec, sizeof rec);
}

HRESULT readVariantElement(IStream* s, VARIANT* v) {
  BYTE rec[kStoredVariantSize];
  HRESULT hr = readExact(s, rec, sizeof rec);
  if (FAILED(hr)) return hr;
  VariantInit(v);
  VARTYPE vt = qzbytes::Load16(rec);
  if (isPlainValue(vt)) {
    v->vt = vt;
    std::memcpy(&v->llVal, rec + 8, scalarSize(vt));
  }
  return S_OK;
}

HRESULT writeArray(IStream* s, VARTYPE elemVt, SAFEARRAY* psa) {
  ULONG memSize;
  WORD storedSize;
  USHORT features;
  if (!psa || !psa->pvData || psa->cDims == 0 || !elementLayout(elemVt, &memSize, &storedSize, &features) ||
      psa->cbElements != memSize)
    return E_FAIL;
  uint64_t n;
  if (!elementCount(psa, &n)) return E_FAIL;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  hr = write16(s, psa->cDims);
  if (SUCCEEDED(hr)) hr = write16(s, storedSize);
  for (UINT i = 0; i < psa->cDims && SUCCEEDED(hr); ++i) {
    hr = write32(s, psa->rgsabound[i].cElements);
    if (SUCCEEDED(hr)) hr = write32(s, DWORD(psa->rgsabound[i].lLbound));
  }
  if (SUCCEEDED(hr)) {
    const BYTE* data = static_cast<const BYTE*>(psa->pvData);
    if (elemVt == VT_BSTR) {
      for (uint64_t i = 0; i < n && SUCCEEDED(hr); ++i) hr = WRITEBSTR(s, reinterpret_cast<const BSTR*>(data)[i]);
    } else if (elemVt == VT_UNKNOWN || elemVt == VT_DISPATCH) {
      hr = writeZeros(s, n * kStoredPointerSize);
    } else if (elemVt == VT_VARIANT) {
      for (uint64_t i = 0; i < n && SUCCEEDED(hr); ++i)
        hr = writeVariantElement(s, reinterpret_cast<const VARIANT*>(data) + i);
    } else {
      ULONG bytes = ARRAYDATASIZE(psa);
      hr = (bytes || n == 0) ? writeExact(s, data, bytes) : E_FAIL;
    }
  }
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT readArray(IStream* s, VARTYPE elemVt, SAFEARRAY** out) {
  *out = nullptr;
  WORD dims, storedSize;
  HRESULT hr = read16(s, &dims);
  if (SUCCEEDED(hr)) hr = read16(s, &storedSize);
  if (FAILED(hr)) return hr;
  ULONG memSize;
  WORD expected;
  USHORT features;
  if (dims == 0 || !elementLayout(elemVt, &memSize, &expected, &features) || storedSize != expected) return E_FAIL;
  SAFEARRAY* psa;
  if (FAILED(SafeArrayAllocDescriptor(dims, &psa))) return E_FAIL;
  psa->cbElements = memSize;
  psa->fFeatures = features;
  uint64_t n = 1;
  for (UINT i = 0; i < dims && SUCCEEDED(hr); ++i) {
    DWORD count, lbound;
    hr = read32(s, &count);
    if (SUCCEEDED(hr)) hr = read32(s, &lbound);
    if (FAILED(hr)) break;
    psa->rgsabound[i].cElements = count;
    psa->rgsabound[i].lLbound = LONG(lbound);
    n *= count;
    if (n > QZSTREAM_MAX_ARRAY_ELEMENTS) hr = E_FAIL;
  }
  if (SUCCEEDED(hr) && n * storedSize > QZSTREAM_MAX_ARRAY_BYTES) hr = E_FAIL;
  if (FAILED(hr)) {
    SafeArrayDestroyDescriptor(psa);
    return hr;
  }
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return E_FAIL;
  }
  SafeArrayLock(psa);
  BYTE* data = static_cast<BYTE*>(psa->pvData);
  if (elemVt == VT_BSTR) {
    for (uint64_t i = 0; i < n && SUCCEEDED(hr); ++i) hr = READBSTR(s, reinterpret_cast<BSTR*>(data) + i);
  } else if (elemVt == VT_UNKNOWN || elemVt == VT_DISPATCH) {
    hr = skipBytes(s, n * kStoredPointerSize);  // the elements stay null
  } else if (elemVt == VT_VARIANT) {
    for (uint64_t i = 0; i < n && SUCCEEDED(hr); ++i) hr = readVariantElement(s, reinterpret_cast<VARIANT*>(data) + i);
  } else {
    hr = readExact(s, data, ULONG(n * memSize));
  }
  SafeArrayUnlock(psa);
  if (FAILED(hr)) {
    SafeArrayDestroy(psa);
    return hr;
  }
  *out = psa;
  return S_OK;
}

// The few bytes `prefix` holds go first, in the same write as the length
// and, for a short text, the text and its padding: the records are many
// short fields.
HRESULT writeText(IStream* s, const char* text, size_t len, const BYTE* prefix = nullptr, ULONG prefixLen = 0) {
  if (len + 1 > QZSTREAM_MAX_TEXT) return E_FAIL;  // a reader would refuse it
  ULONG n = len ? ULONG(len + 1) : 0;
  BYTE b[64];
  if (prefixLen) std::memcpy(b, prefix, prefixLen);
  qzbytes::Store32(b + prefixLen, n);
  const ULONG whole = prefixLen + 4 + n + PADCOUNT(n);
  if (whole <= sizeof b) {
    if (len) std::memcpy(b + prefixLen + 4, text, len);
    std::memset(b + prefixLen + 4 + len, 0, whole - prefixLen - 4 - len);
    return writeExact(s, b, whole);
  }
  HRESULT hr = writeExact(s, b, prefixLen + 4);
  if (FAILED(hr) || n == 0) return hr;
  hr = writeExact(s, text, ULONG(len));
  if (SUCCEEDED(hr)) hr = writeZeros(s, 1 + PADCOUNT(n));  // terminator and padding
  return hr;
}

HRESULT readLength(IStream* s, ULONG* n) {
  DWORD len;
  HRESULT hr = read32(s, &len);
  if (FAILED(hr)) return hr;
  if (len > QZSTREAM_MAX_TEXT) return E_FAIL;
  *n = len;
  return S_OK;
}

}  // namespace

ULONG PADCOUNT(ULONG length) { return (4 - length % 4) % 4; }

HRESULT WRITEPADDING(IStream* stream, ULONG length) { return writeZeros(stream, PADCOUNT(length)); }

HRESULT READPADDING(IStream* stream, ULONG length) { return skipBytes(stream, PADCOUNT(length)); }

ULONG ARRAYDATASIZE(const SAFEARRAY* array) {
  if (!array) return 0;
  uint64_t n;
  if (!elementCount(array, &n)) return 0;
  n *= array->cbElements;
  return n > 0xFFFFFFFFull ? 0 : ULONG(n);
}

void INITSTREAMHEADER(tagQZSTREAMHEADER* header) {
  if (!header) return;
  header->marker = QZSTREAM_MARKER;
  header->formatVersion = QZSTREAM_FORMAT_VERSION;
  header->systemVersion = LOWORD(GetVersion());
  header->reserved = 0;
  header->classId = GUID_NULL;
}

HRESULT REWINDSTREAM(IStream* stream) {
  if (!stream) return E_FAIL;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

BOOL16 ISSTREAMATSTART(IStream* stream) {
  if (!stream) return FALSE;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER pos;
  pos.QuadPart = 1;
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &pos))) return FALSE;
  return pos.QuadPart == 0;
}

HRESULT WRITESTREAMHEADER(IStream* stream) {
  HRESULT hr = REWINDSTREAM(stream);
  if (FAILED(hr)) return hr;
  tagQZSTREAMHEADER h;
  INITSTREAMHEADER(&h);
  BYTE b[QZSTREAMHEADER_SIZE];
  qzbytes::Store16(b, h.marker);
  qzbytes::Store16(b + 2, h.formatVersion);
  qzbytes::Store16(b + 4, h.systemVersion);
  qzbytes::Store16(b + 6, h.reserved);
  qzbytes::Store32(b + 8, h.classId.Data1);
  qzbytes::Store16(b + 12, h.classId.Data2);
  qzbytes::Store16(b + 14, h.classId.Data3);
  std::memcpy(b + 16, h.classId.Data4, 8);
  return writeExact(stream, b, sizeof b);
}

HRESULT READSTREAMHEADER(IStream* stream, tagQZSTREAMHEADER* header) {
  if (!header) return E_FAIL;
  HRESULT hr = REWINDSTREAM(stream);
  if (FAILED(hr)) return hr;
  BYTE b[QZSTREAMHEADER_SIZE];
  hr = readExact(stream, b, sizeof b);
  if (FAILED(hr)) return hr;
  header->marker = qzbytes::Load16(b);
  header->formatVersion = qzbytes::Load16(b + 2);
  header->systemVersion = qzbytes::Load16(b + 4);
  header->reserved = qzbytes::Load16(b + 6);
  header->classId.Data1 = qzbytes::Load32(b + 8);
  header->classId.Data2 = qzbytes::Load16(b + 12);
  header->classId.Data3 = qzbytes::Load16(b + 14);
  std::memcpy(header->classId.Data4, b + 16, 8);
  // Objects stored further on in a stream carry no header of their own.
  if (header != QzSharedStreamHeader()) *QzSharedStreamHeader() = *header;
  return S_OK;
}

HRESULT WRITEOBJECTHEADER(IStream* stream, const tagQZOBJECTHEADER* header) {
  if (!header) return E_FAIL;
  BYTE b[QZOBJECTHEADER_SIZE];
  qzbytes::Store32(b, header->reserved1);
  qzbytes::Store32(b + 4, header->memberIdCounter);
  qzbytes::Store32(b + 8, header->objectFlags);
  qzbytes::Store32(b + 12, header->defaultMember);
  qzbytes::Store32(b + 16, header->reserved2);
  return writeExact(stream, b, sizeof b);
}

HRESULT READOBJECTHEADER(IStream* stream, tagQZOBJECTHEADER* header) {
  if (!header) return E_FAIL;
  BYTE b[QZOBJECTHEADER_SIZE];
  HRESULT hr = readExact(stream, b, sizeof b);
  if (FAILED(hr)) return hr;
  header->reserved1 = qzbytes::Load32(b);
  header->memberIdCounter = qzbytes::Load32(b + 4);
  header->objectFlags = qzbytes::Load32(b + 8);
  header->defaultMember = qzbytes::Load32(b + 12);
  header->reserved2 = qzbytes::Load32(b + 16);
  return S_OK;
}

HRESULT WRITESTRING(IStream* stream, const char* text) {
  return writeText(stream, text, text ? std::strlen(text) : 0);
}

HRESULT READSTRING(IStream* stream, char** text) {
  if (!text) return E_FAIL;
  *text = nullptr;
  ULONG n;
  HRESULT hr = readLength(stream, &n);
  if (FAILED(hr) || n == 0) return hr;
  char* buf = static_cast<char*>(std::malloc(size_t(n) + 1));
  if (!buf) return E_FAIL;
  hr = readExact(stream, buf, n);
  if (SUCCEEDED(hr)) hr = READPADDING(stream, n);
  if (FAILED(hr)) {
    std::free(buf);
    return hr;
  }
  buf[n] = '\0';
  *text = buf;
  return S_OK;
}

HRESULT WRITEBSTR(IStream* stream, BSTR text) { return writeText(stream, text, SysStringLen(text)); }

HRESULT READBSTR(IStream* stream, BSTR* text) {
  if (!text) return E_FAIL;
  *text = nullptr;
  ULONG n;
  HRESULT hr = readLength(stream, &n);
  if (FAILED(hr) || n == 0) return hr;
  BSTR b = SysAllocStringLen(nullptr, n - 1);
  if (!b) return E_FAIL;
  hr = readExact(stream, b, n);  // the characters and the stored terminator
  if (SUCCEEDED(hr)) hr = READPADDING(stream, n);
  if (FAILED(hr)) {
    SysFreeString(b);
    return hr;
  }
  b[n - 1] = '\0';
  *text = b;
  return S_OK;
}

HRESULT WRITESAFEARRAY(IStream* stream, const VARIANT* value) {
  if (!value || !(value->vt & VT_ARRAY) || (value->vt & VT_BYREF)) return E_FAIL;
  return writeArray(stream, VARTYPE(value->vt & VT_TYPEMASK), value->parray);
}

HRESULT READSAFEARRAY(IStream* stream, VARIANT* value) {
  if (!value || !(value->vt & VT_ARRAY)) return E_FAIL;
  VARTYPE vt = value->vt;
  if (!isKnownTypeWord(vt)) {
    VariantInit(value);
    return E_FAIL;
  }
  value->parray = nullptr;
  SAFEARRAY* psa;
  HRESULT hr = readArray(stream, VARTYPE(vt & VT_TYPEMASK), &psa);
  if (FAILED(hr)) {
    VariantInit(value);
    return hr;
  }
  if (vt & VT_BYREF) {  // no reference survives a reload
    SafeArrayDestroy(psa);
    VariantInit(value);
    return S_OK;
  }
  value->parray = psa;
  return S_OK;
}

HRESULT WRITEVARIANT(IStream* stream, const VARIANT* value) { return WRITEVARIANTAFTER(stream, nullptr, 0, value); }

constexpr ULONG kMaxHead = 8;

HRESULT WRITEVARIANTAFTER(IStream* stream, const BYTE* head, ULONG headSize, const VARIANT* value) {
  if (!value || headSize > kMaxHead) return E_FAIL;
  VARTYPE vt = value->vt;
  // The fields before, the type and the reserved word 0, then the value; a
  // plain value or a short text goes with them in one write.
  BYTE b[kMaxHead + 12];
  if (headSize) std::memcpy(b, head, headSize);
  BYTE* at = b + headSize;
  if (vt & VT_BYREF) {
    // What a reference points at does not survive a reload.
    qzbytes::Store32(at, VT_EMPTY);
    qzbytes::Store32(at + 4, 0);
    return writeExact(stream, b, headSize + 8);
  }
  if ((vt & VT_ARRAY) && !value->parray) return E_FAIL;
  qzbytes::Store32(at, vt);
  if (vt == VT_BSTR) return writeText(stream, value->bstrVal, SysStringLen(value->bstrVal), b, headSize + 4);
  if (vt & VT_ARRAY) {
    HRESULT hr = writeExact(stream, b, headSize + 4);
    return SUCCEEDED(hr) ? WRITESAFEARRAY(stream, value) : hr;
  }
  if (isEightByteForm(vt)) {
    std::memcpy(at + 4, &value->llVal, 8);
    return writeExact(stream, b, headSize + 12);
  }
  shortValueBytes(value, at + 4);  // interface pointers are written as null
  return writeExact(stream, b, headSize + 8);
}

HRESULT READVARIANT(IStream* stream, VARIANT* value) {
  if (!value) return E_FAIL;
  VariantInit(value);
  BYTE head[4];
  HRESULT hr = readExact(stream, head, 4);
  if (FAILED(hr)) return hr;
  return READVARIANTAFTERTYPE(stream, head, value);
}

HRESULT READVARIANTAFTERTYPE(IStream* stream, const BYTE head[4], VARIANT* value) {
  if (!value) return E_FAIL;
  VariantInit(value);
  HRESULT hr = S_OK;
  VARTYPE vt = qzbytes::Load16(head);
  // A single value of a type without a layout of its own comes back empty,
  // so whatever the writer stored loads; arrays only of what can be freed.
  if ((vt & (VT_VECTOR | VT_RESERVED)) || ((vt & VT_ARRAY) && !isKnownTypeWord(vt))) return E_FAIL;
  if (vt & VT_ARRAY) {
    value->vt = vt;
    return READSAFEARRAY(stream, value);
  }
  if (isEightByteForm(vt)) {
    BYTE b[8];
    hr = readExact(stream, b, 8);
    if (FAILED(hr)) return hr;
    value->vt = vt;
    std::memcpy(&value->llVal, b, 8);
    return S_OK;
  }
  if (vt == VT_BSTR) {
    BSTR b;
    hr = READBSTR(stream, &b);
    if (FAILED(hr)) return hr;
    value->vt = VT_BSTR;
    value->bstrVal = b;
    return S_OK;
  }
  BYTE b[4];
  hr = readExact(stream, b, 4);
  if (FAILED(hr)) return hr;
  if (vt & VT_BYREF) return S_OK;  // stays VT_EMPTY: no raw pointers from a stream
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    value->vt = vt;  // a null object
    return S_OK;
  }
  if (!isPlainValue(vt)) return S_OK;  // no layout of its own: an empty value
  value->vt = vt;
  ULONG n = scalarSize(vt);
  std::memcpy(&value->llVal, b, n > 4 ? 4 : n);
  return S_OK;
}
