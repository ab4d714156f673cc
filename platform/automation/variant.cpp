// VARIANT life cycle and type changes, with the US English rules of the
// platform: "." decimal point, "," accepted as a thousands separator on input,
// "$" and &H/&O forms on input, M/D/YYYY dates with 12-hour times, round half
// to even, -1/0 booleans. README.md lists the rules where a choice was made.
#include "automation.h"
#include "kernel.h"
#include "qzref.h"
#include "vartext.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isValidBase(VARTYPE t) {
  switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// A type word a VARIANT may carry.
bool isValidVariantType(VARTYPE vt) {
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (vt & (VT_ARRAY | VT_BYREF)) {
    if (base == VT_EMPTY || base == VT_NULL) return false;
    return base == VT_VARIANT || isValidBase(base);
  }
  return isValidBase(base);
}

// Puts a finished value into dst in place of what it held; on failure dst
// keeps its value and the new one is given back.
HRESULT replaceWith(VARIANTARG* dst, VARIANT* value) {
  HRESULT hr = VariantClear(dst);
  if (FAILED(hr)) {
    VariantClear(value);
    return hr;
  }
  *dst = *value;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!isValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(v->parray);
      if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) {
      if (v->punkVal) v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (dst == src) return S_OK;
  if (!isValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
      if (FAILED(hr)) return hr;
    } else if (src->vt == VT_BSTR) {
      if (src->bstrVal && !(tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal))))
        return E_OUTOFMEMORY;
    } else if (src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) {
      if (tmp.punkVal) tmp.punkVal->AddRef();
    }
  }
  return replaceWith(dst, &tmp);
}

namespace {

// Size of the value a by-reference VARIANT points at.
size_t refValueSize(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    default: return 8;
  }
}

}  // namespace

HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dst, src);
  if (!isValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
  if (!src->byref) return E_INVALIDARG;
  VARTYPE target = VARTYPE(src->vt & ~VT_BYREF);
  VARIANT tmp;
  VariantInit(&tmp);
  HRESULT hr = S_OK;
  if (target == VT_VARIANT) {
    const VARIANT* inner = src->pvarVal;
    if (inner->vt & VT_BYREF) return E_INVALIDARG;  // one level only, as the platform does
    hr = VariantCopy(&tmp, inner);
  } else if (target & VT_ARRAY) {
    tmp.vt = target;
    hr = SafeArrayCopy(*src->pparray, &tmp.parray);
  } else if (target == VT_BSTR) {
    BSTR b = *src->pbstrVal;
    tmp.vt = VT_BSTR;
    if (b && !(tmp.bstrVal = SysAllocStringLen(b, SysStringLen(b)))) hr = E_OUTOFMEMORY;
  } else if (target == VT_DISPATCH || target == VT_UNKNOWN) {
    tmp.vt = target;
    tmp.punkVal = *src->ppunkVal;
    if (tmp.punkVal) tmp.punkVal->AddRef();
  } else {
    tmp.vt = target;
    std::memcpy(&tmp.llVal, src->byref, refValueSize(target));
  }
  if (FAILED(hr)) {
    if (tmp.vt != VT_BSTR) tmp.vt = VT_EMPTY;
    VariantClear(&tmp);
    return hr;
  }
  // src may be dst or point into it: clear only after the copy is made.
  return replaceWith(dst, &tmp);
}

// ---------------------------------------------------------------------------
// Type changes

namespace {

using namespace qzvar;

bool doubleToWide(double d, Wide* out) {
  if (!std::isfinite(d) || std::fabs(d) >= 1e36) return false;
  double r = std::nearbyint(d);  // the default rounding mode: half to even
  *out = Wide(r);
  return true;
}

// Half-to-even division of a currency value by 10000.
Wide cyToWide(LONGLONG cy) {
  Wide q = cy / 10000, r = cy % 10000;
  Wide absr = r < 0 ? -r : r;
  if (absr > 5000 || (absr == 5000 && (q & 1))) q += cy < 0 ? -1 : 1;
  return q;
}


bool rangeOf(VARTYPE vt, Wide* lo, Wide* hi) {
  switch (vt) {
    case VT_I1: *lo = -128; *hi = 127; return true;
    case VT_UI1: *lo = 0; *hi = 255; return true;
    case VT_I2: *lo = -32768; *hi = 32767; return true;
    case VT_UI2: *lo = 0; *hi = 65535; return true;
    case VT_I4: case VT_INT: *lo = INT32_MIN; *hi = INT32_MAX; return true;
    case VT_UI4: case VT_UINT: *lo = 0; *hi = UINT32_MAX; return true;
    case VT_I8: *lo = INT64_MIN; *hi = INT64_MAX; return true;
    case VT_UI8: *lo = 0; *hi = Wide(UINT64_MAX); return true;
    default: return false;
  }
}

bool isInteger(VARTYPE vt) {
  Wide lo, hi;
  return rangeOf(vt, &lo, &hi);
}

Wide integerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    case VT_UI8: return v.ullVal;
    case VT_BOOL: return v.boolVal ? -1 : 0;
    default: return 0;
  }
}

void storeInteger(VARIANT* v, VARTYPE vt, Wide w) {
  v->llVal = 0;
  switch (vt) {
    case VT_I1: v->cVal = CHAR(w); break;
    case VT_UI1: v->bVal = BYTE(w); break;
    case VT_I2: v->iVal = SHORT(w); break;
    case VT_UI2: v->uiVal = USHORT(w); break;
    case VT_I4: v->lVal = LONG(w); break;
    case VT_INT: v->intVal = INT(w); break;
    case VT_UI4: v->ulVal = ULONG(w); break;
    case VT_UINT: v->uintVal = UINT(w); break;
    case VT_I8: v->llVal = LONGLONG(w); break;
    case VT_UI8: v->ullVal = ULONGLONG(w); break;
  }
  v->vt = vt;
}

// The value of a scalar source as a double; false for text, objects, errors.
bool doubleOf(const VARIANT& v, double* out) {
  switch (v.vt) {
    case VT_EMPTY: *out = 0; return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8: *out = v.dblVal; return true;
    case VT_DATE: *out = v.date; return true;
    case VT_CY: *out = double(v.cyVal.int64) / 10000.0; return true;
    default:
      if (isInteger(v.vt) || v.vt == VT_BOOL) {
        *out = double(integerOf(v));
        return true;
      }
      return false;
  }
}

// Rounded integer value of a scalar source that is no text.
HRESULT wideOf(const VARIANT& v, Wide* out) {
  if (isInteger(v.vt) || v.vt == VT_BOOL) {
    *out = integerOf(v);
    return S_OK;
  }
  switch (v.vt) {
    case VT_EMPTY: *out = 0; return S_OK;
    case VT_CY: *out = cyToWide(v.cyVal.int64); return S_OK;
    case VT_R4: case VT_R8: case VT_DATE: {
      double d;
      doubleOf(v, &d);
      return doubleToWide(d, out) ? S_OK : DISP_E_OVERFLOW;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// An &H/&O pattern read for a type that is no integer: the smallest of the
// 16- and 32-bit signed types that holds it gives its value ("&hFFFF" is -1,
// "&h10000" is 65536), as the platform types such a constant; past 32 bits
// it is the plain number.
Wide patternValue(uint64_t bits) {
  if (bits <= 0xFFFF) return SHORT(USHORT(bits));
  if (bits <= 0xFFFFFFFF) return LONG(ULONG(bits));
  return Wide(bits);
}

// An &H/&O pattern read for an integer type of range lo..hi: the bits of
// that type's own width, so "&hFFFF" is -1 as I2 and 65535 as I4 or UI2;
// false when it has more bits than the type.
bool patternInRange(uint64_t bits, Wide lo, Wide hi, Wide* out) {
  Wide mask = lo < 0 ? hi * 2 + 1 : hi;
  Wide w = Wide(bits);
  if (w > mask) return false;
  if (w > hi) w -= mask + 1;
  *out = w;
  return true;
}

HRESULT textToInteger(BSTR text, Wide lo, Wide hi, Wide* out) {
  TextNumber num;
  HRESULT hr = parseNumber(text, &num);
  if (FAILED(hr)) return hr;
  if (num.isPattern) return patternInRange(num.bits, lo, hi, out) ? S_OK : DISP_E_OVERFLOW;
  return decimalToWide(num.dec, 0, out) ? S_OK : DISP_E_OVERFLOW;
}

HRESULT toInteger(const VARIANT& src, VARTYPE vt, VARIANT* out) {
  Wide w = 0, lo = 0, hi = 0;
  rangeOf(vt, &lo, &hi);
  HRESULT hr;
  if (src.vt == VT_BOOL && lo == 0) {
    // True is every bit set, in an unsigned type too: 255 as UI1.
    w = src.boolVal ? hi : 0;
    hr = S_OK;
  } else if (src.vt == VT_BSTR) {
    hr = textToInteger(src.bstrVal, lo, hi, &w);
  } else {
    hr = wideOf(src, &w);
  }
  if (FAILED(hr)) return hr;
  if (w < lo || w > hi) return DISP_E_OVERFLOW;
  storeInteger(out, vt, w);
  return S_OK;
}

HRESULT toDouble(const VARIANT& src, double* out) {
  if (src.vt == VT_BSTR) {
    TextNumber num;
    HRESULT hr = parseNumber(src.bstrVal, &num);
    if (FAILED(hr)) return hr;
    double d = num.isPattern ? double(patternValue(num.bits)) : decimalToDouble(num.dec);
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    *out = d;
    return S_OK;
  }
  return doubleOf(src, out) ? S_OK : DISP_E_TYPEMISMATCH;
}

HRESULT toCurrency(const VARIANT& src, LONGLONG* out) {
  Wide w;
  if (isInteger(src.vt) || src.vt == VT_BOOL) {
    w = integerOf(src) * 10000;
  } else if (src.vt == VT_EMPTY) {
    w = 0;
  } else if (src.vt == VT_CY) {
    w = src.cyVal.int64;
  } else if (src.vt == VT_BSTR) {
    TextNumber num;
    HRESULT hr = parseNumber(src.bstrVal, &num);
    if (FAILED(hr)) return hr;
    if (num.isPattern) w = patternValue(num.bits) * 10000;
    else if (!decimalToWide(num.dec, 4, &w)) return DISP_E_OVERFLOW;
  } else {
    double d;
    if (!doubleOf(src, &d)) return DISP_E_TYPEMISMATCH;
    if (!doubleToWide(d * 10000.0, &w)) return DISP_E_OVERFLOW;
  }
  if (w < INT64_MIN || w > INT64_MAX) return DISP_E_OVERFLOW;
  *out = LONGLONG(w);
  return S_OK;
}

HRESULT toText(const VARIANT& src, USHORT flags, std::string* out) {
  if (isInteger(src.vt)) {
    Wide w = integerOf(src);
    char buf[48];
    if (w < 0) std::snprintf(buf, sizeof buf, "-%llu", (unsigned long long)(-w));
    else std::snprintf(buf, sizeof buf, "%llu", (unsigned long long)w);
    *out = buf;
    return S_OK;
  }
  switch (src.vt) {
    case VT_EMPTY: out->clear(); return S_OK;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL) *out = src.boolVal ? "True" : "False";
      else *out = src.boolVal ? "-1" : "0";
      return S_OK;
    case VT_R4: *out = formatDouble(src.fltVal, 7); return S_OK;
    case VT_R8: *out = formatDouble(src.dblVal, 15); return S_OK;
    case VT_CY: *out = formatCy(src.cyVal.int64); return S_OK;
    case VT_DATE: return formatDate(src.date, out) ? S_OK : DISP_E_OVERFLOW;
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT toBool(const VARIANT& src, VARIANT_BOOL* out) {
  if (src.vt == VT_BSTR) {
    std::string t = trimmed(src.bstrVal);
    // The words, and the forms the platform writes to files.
    for (const char* word : {"True", "#TRUE#"})
      if (lstrcmpi(t.c_str(), word) == 0) { *out = VARIANT_TRUE; return S_OK; }
    for (const char* word : {"False", "#FALSE#"})
      if (lstrcmpi(t.c_str(), word) == 0) { *out = VARIANT_FALSE; return S_OK; }
    TextNumber num;
    HRESULT hr = parseNumber(src.bstrVal, &num);
    if (FAILED(hr)) return hr;
    bool zero = num.isPattern ? num.bits == 0 : num.dec.digits.empty();
    *out = zero ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  if (src.vt == VT_CY) {
    *out = src.cyVal.int64 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (isInteger(src.vt) || src.vt == VT_BOOL) {
    *out = integerOf(src) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  double d;
  if (!doubleOf(src, &d)) return DISP_E_TYPEMISMATCH;
  *out = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Scalar (non-object) source into scalar target; out is a fresh VARIANT.
HRESULT changeScalar(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (src.vt == VT_NULL) {
    if (vt != VT_NULL) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  if (src.vt == VT_ERROR) {
    if (vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
    *out = src;
    return S_OK;
  }
  if (src.vt == vt && vt != VT_BSTR) {
    *out = src;
    return S_OK;
  }
  if (isInteger(vt)) return toInteger(src, vt, out);
  switch (vt) {
    case VT_NULL: return src.vt == VT_EMPTY ? (out->vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
    case VT_R4: {
      double d;
      HRESULT hr = toDouble(src, &d);
      if (FAILED(hr)) return hr;
      if (std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
      out->vt = VT_R4;
      out->fltVal = float(d);
      return S_OK;
    }
    case VT_R8: {
      double d;
      HRESULT hr = toDouble(src, &d);
      if (FAILED(hr)) return hr;
      out->vt = VT_R8;
      out->dblVal = d;
      return S_OK;
    }
    case VT_DATE: {
      double d;
      if (src.vt == VT_BSTR) {
        if (!parseDate(src.bstrVal, &d)) return DISP_E_TYPEMISMATCH;
      } else if (!doubleOf(src, &d)) {
        return DISP_E_TYPEMISMATCH;
      }
      if (!dateInRange(d)) return DISP_E_OVERFLOW;
      out->vt = VT_DATE;
      out->date = d;
      return S_OK;
    }
    case VT_CY: {
      LONGLONG c;
      HRESULT hr = toCurrency(src, &c);
      if (FAILED(hr)) return hr;
      out->vt = VT_CY;
      out->cyVal.int64 = c;
      return S_OK;
    }
    case VT_BOOL: {
      VARIANT_BOOL b = 0;
      HRESULT hr = toBool(src, &b);
      if (FAILED(hr)) return hr;
      out->vt = VT_BOOL;
      out->boolVal = b;
      return S_OK;
    }
    case VT_BSTR: {
      if (src.vt == VT_BSTR) {
        out->vt = VT_BSTR;
        out->bstrVal = nullptr;
        if (src.bstrVal && !(out->bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal))))
          return E_OUTOFMEMORY;
        return S_OK;
      }
      std::string text;
      HRESULT hr = toText(src, flags, &text);
      if (FAILED(hr)) return hr;
      BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
      if (!b) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = b;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT changeType(VARIANT* dst, const VARIANT* srcIn, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  if (!dst || !srcIn) return E_INVALIDARG;
  if (!isValidVariantType(srcIn->vt)) return DISP_E_BADVARTYPE;
  if (vt != VT_EMPTY && (!isValidVariantType(vt) || (vt & VT_BYREF))) return DISP_E_BADVARTYPE;
  VARIANT src;
  VariantInit(&src);
  HRESULT hr = VariantCopyInd(&src, srcIn);  // works on a private copy: dst may be srcIn
  if (FAILED(hr)) return hr;
  VARIANT out;
  VariantInit(&out);
  if (vt == VT_EMPTY) {
    hr = S_OK;
  } else if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
    if (src.vt == vt) {
      out = src;
      VariantInit(&src);
    } else {
      hr = DISP_E_TYPEMISMATCH;
    }
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) {
      hr = DISP_E_TYPEMISMATCH;
    } else if (!src.punkVal) {
      out.vt = vt;
      out.punkVal = nullptr;
    } else {
      void* p = nullptr;
      hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      if (SUCCEEDED(hr)) {
        out.vt = vt;
        out.punkVal = static_cast<IUnknown*>(p);
      } else {
        hr = DISP_E_TYPEMISMATCH;
      }
    }
  } else if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    // An object stands for the value of its default property.
    IDispatch* disp = nullptr;
    if ((flags & VARIANT_NOVALUEPROP) || depth > 0 || !src.punkVal) {
      hr = DISP_E_TYPEMISMATCH;
    } else if (src.vt == VT_DISPATCH) {
      disp = src.pdispVal;
      disp->AddRef();
    } else if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) {
      hr = DISP_E_TYPEMISMATCH;
    }
    if (disp) {
      VARIANT value;
      VariantInit(&value);
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      hr = disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
      disp->Release();
      if (SUCCEEDED(hr)) hr = changeType(&out, &value, lcid, flags, vt, depth + 1);
      else hr = DISP_E_TYPEMISMATCH;
      VariantClear(&value);
    }
  } else {
    // Reading and writing texts allocates: running out of memory there is
    // this call's failure, and src is still given back below.
    hr = QzGuarded(E_OUTOFMEMORY, [&] { return changeScalar(src, flags, vt, &out); });
    if (FAILED(hr) && out.vt == VT_BSTR) out.vt = VT_EMPTY;
  }
  VariantClear(&src);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  return replaceWith(dst, &out);
}

}  // namespace

HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  return QzGuarded(E_OUTOFMEMORY, [&] { return changeType(dst, src, LOCALE_USER_DEFAULT, flags, vt, 0); });
}

// Every locale converts with the US English rules: there is one locale here.
HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt) {
  return QzGuarded(E_OUTOFMEMORY, [&] { return changeType(dst, src, lcid, flags, vt, 0); });
}
