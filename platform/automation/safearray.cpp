// SAFEARRAY: descriptors, data and owned elements. Bounds stand last dimension
// first; the data is laid out with the first dimension varying fastest.
#include "automation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<size_t> g_liveArrays{0};

// Largest data block an array may own; keeps size arithmetic far from overflow.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFull;

constexpr USHORT kNotOwnedData = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

size_t descriptorSize(UINT dims) { return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND); }

bool elementCount(const SAFEARRAY* psa, uint64_t* count) {
  uint64_t n = 1;
  for (UINT i = 0; i < psa->cDims; ++i) {
    n *= psa->rgsabound[i].cElements;
    if (n > kMaxDataBytes) return false;
  }
  *count = n;
  return true;
}

bool dataBytes(const SAFEARRAY* psa, uint64_t* bytes) {
  uint64_t n;
  if (!elementCount(psa, &n)) return false;
  n *= psa->cbElements;
  if (n > kMaxDataBytes) return false;
  *bytes = n;
  return true;
}

// Gives back what the elements own (strings, interfaces, VARIANT contents).
void releaseElements(SAFEARRAY* psa, uint64_t first, uint64_t count) {
  if (!psa->pvData) return;
  char* base = static_cast<char*>(psa->pvData);
  for (uint64_t i = first; i < first + count; ++i) {
    void* elem = base + i * psa->cbElements;
    if (psa->fFeatures & FADF_BSTR) {
      BSTR* p = static_cast<BSTR*>(elem);
      SysFreeString(*p);
      *p = nullptr;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown** p = static_cast<IUnknown**>(elem);
      if (*p) (*p)->Release();
      *p = nullptr;
    } else if (psa->fFeatures & FADF_VARIANT) {
      VariantClear(static_cast<VARIANT*>(elem));
    }
  }
}

// Deep copy of count elements into zeroed storage.
HRESULT copyElements(const SAFEARRAY* src, void* dst, uint64_t count) {
  const char* from = static_cast<const char*>(src->pvData);
  char* to = static_cast<char*>(dst);
  size_t size = src->cbElements;
  for (uint64_t i = 0; i < count; ++i) {
    const void* s = from + i * size;
    void* d = to + i * size;
    if (src->fFeatures & FADF_BSTR) {
      BSTR b = *static_cast<const BSTR*>(s);
      if (b) {
        BSTR c = SysAllocStringLen(b, SysStringLen(b));
        if (!c) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(d) = c;
      }
    } else if (src->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown* u = *static_cast<IUnknown* const*>(s);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(d) = u;
    } else if (src->fFeatures & FADF_VARIANT) {
      VariantInit(static_cast<VARIANT*>(d));
      HRESULT hr = VariantCopy(static_cast<VARIANT*>(d), static_cast<const VARIANT*>(s));
      if (FAILED(hr)) return hr;
    } else {
      std::memcpy(d, s, size);
    }
  }
  return S_OK;
}

bool elementInfo(VARTYPE vt, ULONG* size, USHORT* features) {
  *features = 0;
  switch (vt) {
    case VT_I1: case VT_UI1: *size = 1; return true;
    case VT_I2: case VT_UI2: case VT_BOOL: *size = 2; return true;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: *size = 4; return true;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: *size = 8; return true;
    case VT_BSTR: *size = sizeof(BSTR); *features = FADF_BSTR; return true;
    case VT_UNKNOWN: *size = sizeof(IUnknown*); *features = FADF_UNKNOWN; return true;
    case VT_DISPATCH: *size = sizeof(IDispatch*); *features = FADF_DISPATCH; return true;
    case VT_VARIANT: *size = sizeof(VARIANT); *features = FADF_VARIANT; return true;
    default: return false;
  }
}

}  // namespace

HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (dims == 0 || dims > 0xFFFF) return E_INVALIDARG;
  void* block = std::calloc(1, descriptorSize(dims));
  if (!block) return E_OUTOFMEMORY;
  SAFEARRAY* psa = static_cast<SAFEARRAY*>(block);
  psa->cDims = USHORT(dims);
  ++g_liveArrays;
  *out = psa;
  return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
  if (!psa || psa->cbElements == 0) return E_INVALIDARG;
  uint64_t bytes;
  if (!dataBytes(psa, &bytes)) return E_OUTOFMEMORY;
  // Never a null block, so that "has data" is always visible.
  void* data = std::calloc(1, bytes ? size_t(bytes) : 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  ULONG size;
  USHORT features;
  if (!bounds || !elementInfo(vt, &size, &features)) return nullptr;
  SAFEARRAY* psa;
  if (FAILED(SafeArrayAllocDescriptor(dims, &psa))) return nullptr;
  psa->cbElements = size;
  psa->fFeatures = features;
  for (UINT i = 0; i < dims; ++i) psa->rgsabound[dims - 1 - i] = bounds[i];
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG elements) {
  SAFEARRAYBOUND b = {elements, lbound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  --g_liveArrays;
  std::free(psa);
  return S_OK;
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  uint64_t count;
  if (psa->pvData && elementCount(psa, &count)) releaseElements(psa, 0, count);
  if (!(psa->fFeatures & kNotOwnedData)) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  return SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lbound) {
  if (!psa || !lbound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  *lbound = psa->rgsabound[psa->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* ubound) {
  if (!psa || !ubound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - dim];
  *ubound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// indices[i] belongs to rgsabound[i]: the last dimension first.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** out) {
  if (!psa || !indices || !out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa->pvData) return E_INVALIDARG;
  uint64_t offset = 0;
  for (int i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& b = psa->rgsabound[i];
    int64_t rel = int64_t(indices[i]) - b.lLbound;
    if (rel < 0 || rel >= int64_t(b.cElements)) return DISP_E_BADINDEX;
    offset = offset * b.cElements + uint64_t(rel);
  }
  *out = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* out) {
  if (!out) return E_INVALIDARG;
  void* elem;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &elem);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    BSTR b = *static_cast<BSTR*>(elem);
    BSTR c = nullptr;
    if (b && !(c = SysAllocStringLen(b, SysStringLen(b)))) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(out) = c;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* u = *static_cast<IUnknown**>(elem);
    if (u) u->AddRef();
    *static_cast<IUnknown**>(out) = u;
  } else if (psa->fFeatures & FADF_VARIANT) {
    VARIANT* v = static_cast<VARIANT*>(out);
    VariantInit(v);
    return VariantCopy(v, static_cast<VARIANT*>(elem));
  } else {
    std::memcpy(out, elem, psa->cbElements);
  }
  return S_OK;
}

// BSTR and interface elements are given by value, VARIANT elements by address.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* in) {
  void* elem;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &elem);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    BSTR b = static_cast<BSTR>(in);
    BSTR c = nullptr;
    if (b && !(c = SysAllocStringLen(b, SysStringLen(b)))) return E_OUTOFMEMORY;
    BSTR* slot = static_cast<BSTR*>(elem);
    SysFreeString(*slot);
    *slot = c;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* u = static_cast<IUnknown*>(in);
    if (u) u->AddRef();
    IUnknown** slot = static_cast<IUnknown**>(elem);
    if (*slot) (*slot)->Release();
    *slot = u;
  } else if (psa->fFeatures & FADF_VARIANT) {
    if (!in) return E_INVALIDARG;
    return VariantCopy(static_cast<VARIANT*>(elem), static_cast<VARIANT*>(in));
  } else {
    if (!in) return E_INVALIDARG;
    std::memcpy(elem, in, psa->cbElements);
  }
  return S_OK;
}

// Changes the last dimension (rgsabound[0]), whose elements lie at the end.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* newBound) {
  if (!psa || !newBound) return E_INVALIDARG;
  if (psa->cLocks || (psa->fFeatures & (FADF_FIXEDSIZE | kNotOwnedData))) return DISP_E_ARRAYISLOCKED;
  uint64_t oldCount, oldBytes;
  if (!elementCount(psa, &oldCount) || !dataBytes(psa, &oldBytes)) return E_UNEXPECTED;
  SAFEARRAYBOUND saved = psa->rgsabound[0];
  psa->rgsabound[0] = *newBound;
  uint64_t newCount, newBytes;
  if (!elementCount(psa, &newCount) || !dataBytes(psa, &newBytes)) {
    psa->rgsabound[0] = saved;
    return E_OUTOFMEMORY;
  }
  void* data = std::malloc(newBytes ? size_t(newBytes) : 1);
  if (!data) {
    psa->rgsabound[0] = saved;
    return E_OUTOFMEMORY;
  }
  if (newCount < oldCount) {
    psa->rgsabound[0] = saved;  // elements are released against the old shape
    releaseElements(psa, newCount, oldCount - newCount);
    psa->rgsabound[0] = *newBound;
  }
  // A descriptor without data yet has nothing to keep.
  size_t keep = psa->pvData ? size_t(newBytes < oldBytes ? newBytes : oldBytes) : 0;
  if (keep) std::memcpy(data, psa->pvData, keep);
  if (newBytes > keep) std::memset(static_cast<char*>(data) + keep, 0, size_t(newBytes - keep));
  std::free(psa->pvData);
  psa->pvData = data;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa) return S_OK;
  SAFEARRAY* copy;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  copy->fFeatures = USHORT(psa->fFeatures & ~(kNotOwnedData | FADF_FIXEDSIZE));
  copy->cbElements = psa->cbElements;
  for (UINT i = 0; i < psa->cDims; ++i) copy->rgsabound[i] = psa->rgsabound[i];
  if (psa->pvData) {
    hr = SafeArrayAllocData(copy);
    uint64_t count = 0;
    if (SUCCEEDED(hr) && !elementCount(psa, &count)) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = copyElements(psa, copy->pvData, count);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

size_t QzSafeArrayCountForTests() { return g_liveArrays.load(); }
