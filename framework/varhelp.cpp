// VARIANT helpers of the component framework.
#include "qzvarhelp.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The library's one text result buffer and one double result.
std::string g_text;
double g_double = 0.0;

// A VARIANT seen through the reading rule: a by-reference value becomes a
// temporary of its own type; followVariantRef first steps through one
// VT_BYREF|VT_VARIANT. value() is nullptr when nothing readable is left.
class ReadView {
 public:
  ReadView(const VARIANT* v, bool followVariantRef) {
    VariantInit(&tmp_);
    if (!v) return;
    if (followVariantRef && v->vt == (VT_BYREF | VT_VARIANT)) {
      v = v->pvarVal;
      if (!v) return;
    }
    if (!(v->vt & VT_BYREF)) {
      value_ = v;
      return;
    }
    if (SUCCEEDED(VariantChangeType(&tmp_, v, 0, VARTYPE(v->vt & ~VT_BYREF)))) value_ = &tmp_;
  }
  ~ReadView() { VariantClear(&tmp_); }
  ReadView(const ReadView&) = delete;
  ReadView& operator=(const ReadView&) = delete;
  const VARIANT* value() const { return value_; }

 private:
  VARIANT tmp_;
  const VARIANT* value_ = nullptr;
};

SHORT lowShort(const VARIANT* v) {
  if (!v) return 0;
  switch (v->vt) {
    case VT_I2: return v->iVal;
    case VT_I4: return SHORT(v->lVal & 0xFFFF);
    case VT_BOOL: return v->boolVal;
    default: return 0;
  }
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Address of the value of a VARIANT, by reference or in place.
const void* valueAddress(const VARIANT* v) { return (v->vt & VT_BYREF) ? v->byref : &v->llVal; }

int compareValues(const VARIANT* a, const VARIANT* b, int depth) {
  if (!a || !b || a->vt != b->vt) return -2;
  VARTYPE vt = a->vt;
  if (vt & VT_ARRAY) {
    // Arrays have no order; only the very same array counts as unchanged.
    const void* pa = valueAddress(a);
    const void* pb = valueAddress(b);
    if (!pa || !pb) return -2;
    return *static_cast<SAFEARRAY* const*>(pa) == *static_cast<SAFEARRAY* const*>(pb) ? 0 : -2;
  }
  const void* pa = valueAddress(a);
  const void* pb = valueAddress(b);
  if (!pa || !pb) return -2;
  switch (vt & VT_TYPEMASK) {
    case VT_I2:
    case VT_BOOL:
      return order(*static_cast<const SHORT*>(pa), *static_cast<const SHORT*>(pb));
    case VT_I4:
      return order(*static_cast<const LONG*>(pa), *static_cast<const LONG*>(pb));
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // Objects compare by identity of their pointers (full width).
      return order(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(pa)),
                   reinterpret_cast<uintptr_t>(*static_cast<void* const*>(pb)));
    case VT_R4: {
      float x = *static_cast<const float*>(pa), y = *static_cast<const float*>(pb);
      return x > y ? 1 : (x == y ? 0 : -1);  // unordered counts as less
    }
    case VT_R8:
    case VT_DATE: {
      double x = *static_cast<const double*>(pa), y = *static_cast<const double*>(pb);
      return x > y ? 1 : (x == y ? 0 : -1);
    }
    case VT_CY:
      return order(*static_cast<const LONGLONG*>(pa), *static_cast<const LONGLONG*>(pb));
    case VT_BSTR: {
      BSTR x = *static_cast<const BSTR*>(pa), y = *static_cast<const BSTR*>(pb);
      if (!x && !y) return 0;
      if (!x) return -1;
      if (!y) return 1;
      // Only the sign: a raw difference of -2 would read as "not comparable".
      int c = std::strcmp(x, y);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case VT_VARIANT:
      if (depth > 0) return -2;
      return compareValues(static_cast<const VARIANT*>(pa), static_cast<const VARIANT*>(pb), depth + 1);
    default:
      return -2;
  }
}

bool isBstrArray(const SAFEARRAY* psa) {
  return psa && (psa->fFeatures & FADF_BSTR) && psa->cbElements == sizeof(BSTR) && psa->cDims > 0;
}

bool elementTotal(const SAFEARRAY* psa, size_t* n) {
  uint64_t total = 1;
  for (UINT i = 0; i < psa->cDims; ++i) {
    total *= psa->rgsabound[i].cElements;
    if (total > 0x7FFFFFFFu) return false;
  }
  *n = size_t(total);
  return true;
}

// Joins all elements in storage order; separator(i) is put before element i > 0.
template <typename Sep>
BSTR joinWith(SAFEARRAY* psa, Sep separator) {
  if (!isBstrArray(psa) || FAILED(SafeArrayLock(psa))) return nullptr;
  BSTR result = nullptr;
  size_t n = 0;
  if (psa->pvData && elementTotal(psa, &n) && n > 0) {
    const BSTR* items = static_cast<const BSTR*>(psa->pvData);
    try {
      std::string text;
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) text += separator(i);
        if (items[i]) text.append(items[i], SysStringLen(items[i]));
      }
      if (text.size() <= 0x7FFFFFF0u) result = SysAllocStringLen(text.data(), UINT(text.size()));
    } catch (const std::bad_alloc&) {
      result = nullptr;
    }
  }
  SafeArrayUnlock(psa);
  return result;
}

bool isEmptyText(const char* s) { return !s || !*s; }

}  // namespace

WORD VARIANTTOINDEX(IQzObject* object, WORD kind, const VARIANT* value) {
  ReadView view(value, false);
  const VARIANT* v = view.value();
  if (!v) return 0xFFFF;
  switch (v->vt) {
    case VT_I2: return WORD(v->iVal);
    case VT_I4: return WORD(v->lVal & 0xFFFF);
    case VT_BSTR: {
      WORD index = 0xFFFF;
      if (!object || !v->bstrVal) return 0xFFFF;
      if (!object->ITEMINDEX(kind, QzNameOrId(static_cast<const char*>(v->bstrVal)), &index)) return 0xFFFF;
      return index;
    }
    default: return 0xFFFF;
  }
}

BOOL16 VARIANTISTRUE(const VARIANT* value) {
  ReadView view(value, false);
  const VARIANT* v = view.value();
  if (!v) return FALSE;
  switch (v->vt) {
    case VT_I2: return v->iVal != 0;
    case VT_I4: return v->lVal != 0;
    case VT_BOOL: return v->boolVal != 0;
    default: return FALSE;
  }
}

SHORT VARIANTTOSHORT(const VARIANT* value) {
  ReadView view(value, false);
  return lowShort(view.value());
}

SHORT VARIANTARGTOSHORT(const VARIANT* value) {
  ReadView view(value, true);
  return lowShort(view.value());
}

LONG VARIANTTOLONG(const VARIANT* value) {
  ReadView view(value, false);
  const VARIANT* v = view.value();
  if (!v) return 0;
  switch (v->vt) {
    case VT_I2: return v->iVal;
    case VT_BOOL: return v->boolVal;
    case VT_I4: return v->lVal;
    default: return 0;
  }
}

double* VARIANTARGTODOUBLE(const VARIANT* value) {
  ReadView view(value, true);
  const VARIANT* v = view.value();
  g_double = 0.0;
  if (v) {
    switch (v->vt) {
      case VT_I2: g_double = v->iVal; break;
      case VT_BOOL: g_double = v->boolVal; break;
      case VT_I4: g_double = v->lVal; break;
      case VT_R4: g_double = v->fltVal; break;
      case VT_R8: g_double = v->dblVal; break;
      default: break;
    }
  }
  return &g_double;
}

const char* VARIANTTOSTRING(const VARIANT* value) {
  ReadView view(value, false);
  const VARIANT* v = view.value();
  try {
    if (v && v->vt == VT_BSTR && v->bstrVal)
      g_text.assign(v->bstrVal, SysStringLen(v->bstrVal));
    else
      g_text.clear();
  } catch (const std::bad_alloc&) {
    g_text.clear();
  }
  return g_text.c_str();
}

const char* VARIANTTONONEMPTYSTRING(const VARIANT* value) {
  ReadView view(value, false);
  const VARIANT* v = view.value();
  if (!v || v->vt != VT_BSTR || SysStringLen(v->bstrVal) == 0) return nullptr;
  return VARIANTTOSTRING(v);
}

IQzObject* VARIANTTOOBJECT(const VARIANT* value) {
  ReadView view(value, false);
  const VARIANT* v = view.value();
  if (!v || v->vt != VT_DISPATCH || !v->pdispVal) return nullptr;
  void* object = nullptr;
  if (FAILED(v->pdispVal->QueryInterface(IID_IQzObject, &object)) || !object) return nullptr;
  IQzObject* result = static_cast<IQzObject*>(object);
  result->RELEASE();  // the caller borrows it from the VARIANT's holder
  return result;
}

BOOL16 MAKESTRINGVARIANT(const char* text, VARIANT* out) {
  if (!out) return FALSE;
  VariantClear(out);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocString(text ? text : "");
  return out->bstrVal != nullptr;
}

BOOL16 MAKEDISPATCHVARIANT(IQzObject* object, VARIANT* out, BOOL16 ownReference) {
  if (!out) return FALSE;
  VariantClear(out);
  out->vt = VT_DISPATCH;
  out->pdispVal = nullptr;
  if (!object) return FALSE;
  void* disp = nullptr;
  if (FAILED(object->QUERYINTERFACE(IID_IDispatch, &disp)) || !disp) return FALSE;
  out->pdispVal = static_cast<IDispatch*>(disp);
  if (!ownReference) out->pdispVal->Release();
  return TRUE;
}

void MAKEMISSINGVARIANT(VARIANT* out) {
  if (!out) return;
  VariantClear(out);
  out->vt = VT_ERROR;
  out->scode = DISP_E_PARAMNOTFOUND;
}

int COMPAREVARIANTS(const VARIANT* a, const VARIANT* b) { return compareValues(a, b, 0); }

namespace {
// Splits the text at each whole occurrence of the delimiter (`dlen` bytes;
// no split when 0), left to right, into a vector of BSTRs.
SAFEARRAY* splitAt(const char* text, const char* delimiter, size_t dlen) {
  std::string_view all(text);
  std::vector<std::pair<size_t, size_t>> pieces;
  try {
    size_t start = 0;
    if (dlen > 0) {
      for (size_t at = all.find(delimiter, 0, dlen); at != std::string_view::npos;
           at = all.find(delimiter, start, dlen)) {
        pieces.emplace_back(start, at - start);
        start = at + dlen;
      }
    }
    pieces.emplace_back(start, all.size() - start);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (pieces.size() > 0x7FFFFFFFu / sizeof(BSTR)) return nullptr;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, ULONG(pieces.size()));
  if (!psa) return nullptr;
  SafeArrayLock(psa);
  BSTR* items = static_cast<BSTR*>(psa->pvData);
  bool ok = true;
  for (size_t k = 0; k < pieces.size() && ok; ++k) {
    items[k] = SysAllocStringLen(all.data() + pieces[k].first, UINT(pieces[k].second));
    ok = items[k] != nullptr;
  }
  SafeArrayUnlock(psa);
  if (!ok) {
    SafeArrayDestroy(psa);
    return nullptr;
  }
  return psa;
}
}  // namespace

SAFEARRAY* SPLITSTRING(const char* text, char delimiter) {
  return splitAt(text ? text : "", &delimiter, delimiter ? 1 : 0);
}

SAFEARRAY* SPLITSTRINGEX(const char* text, const char* delimiter) {
  return splitAt(text ? text : "", delimiter, delimiter ? std::strlen(delimiter) : 0);
}

BSTR JOINSTRINGS(SAFEARRAY* array, char delimiter) {
  return joinWith(array, [delimiter](size_t) { return std::string(1, delimiter); });
}

BSTR JOINSTRINGSEX(SAFEARRAY* array, const char* delimiter) {
  std::string sep = delimiter ? delimiter : "";
  return joinWith(array, [&sep](size_t) { return sep; });
}

BSTR JOINSTRINGSALTERNATE(SAFEARRAY* array, const char* first, const char* second) {
  if (isEmptyText(first) && isEmptyText(second)) return JOINSTRINGS(array, ';');
  if (isEmptyText(first)) return JOINSTRINGSEX(array, second);
  if (isEmptyText(second)) return JOINSTRINGSEX(array, first);
  std::string odd = first, even = second;
  return joinWith(array, [&](size_t i) { return (i % 2) ? odd : even; });
}
