// Small owning VARIANT values for table tests.
#pragma once

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "win32.h"

// Owns what the VARIANT holds: construction leaves it VT_EMPTY and destruction clears it, which
// frees a BSTR. The makers below set the type tag and payload straight into a fresh, empty Var, so
// there is nothing to release first.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  // VariantCopy clears its target before copying, so v has to be a valid empty VARIANT by then; a
  // stray type tag could make it free a wild pointer.
  Var(const Var& o) {
    VariantInit(&v);
    VariantCopy(&v, &o.v);
  }
  Var& operator=(const Var& o) {
    VariantCopy(&v, &o.v);
    return *this;
  }
  ~Var() { VariantClear(&v); }
};

inline Var vEmpty() { return Var(); }
inline Var vNull() { Var r; r.v.vt = VT_NULL; return r; }
inline Var vI1(int x) { Var r; r.v.vt = VT_I1; r.v.cVal = CHAR(x); return r; }
// Narrows modulo 256, so vUI1(300) holds 44.
inline Var vUI1(int x) { Var r; r.v.vt = VT_UI1; r.v.bVal = BYTE(x); return r; }
inline Var vI2(int x) { Var r; r.v.vt = VT_I2; r.v.iVal = SHORT(x); return r; }
inline Var vUI2(int x) { Var r; r.v.vt = VT_UI2; r.v.uiVal = USHORT(x); return r; }
inline Var vI4(LONG x) { Var r; r.v.vt = VT_I4; r.v.lVal = x; return r; }
inline Var vUI4(ULONG x) { Var r; r.v.vt = VT_UI4; r.v.ulVal = x; return r; }
inline Var vI8(LONGLONG x) { Var r; r.v.vt = VT_I8; r.v.llVal = x; return r; }
inline Var vR4(float x) { Var r; r.v.vt = VT_R4; r.v.fltVal = x; return r; }
inline Var vR8(double x) { Var r; r.v.vt = VT_R8; r.v.dblVal = x; return r; }
// Takes the scaled integer, not the amount: a currency value counts ten-thousandths, so 1.5 is
// passed as 15000.
inline Var vCY(LONGLONG raw) { Var r; r.v.vt = VT_CY; r.v.cyVal.int64 = raw; return r; }
inline Var vDate(double x) { Var r; r.v.vt = VT_DATE; r.v.date = x; return r; }
// VARIANT_TRUE is -1, and sameValue compares the raw number, so a payload of 1 does not equal
// vBool(true).
inline Var vBool(bool b) { Var r; r.v.vt = VT_BOOL; r.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; return r; }
inline Var vErr(SCODE s) { Var r; r.v.vt = VT_ERROR; r.v.scode = s; return r; }
inline Var vStr(const char* s) { Var r; r.v.vt = VT_BSTR; r.v.bstrVal = SysAllocString(s); return r; }

// Same type and the same value (texts by content, floats exactly).
inline bool sameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_I1: return a.cVal == b.cVal;
    case VT_UI1: return a.bVal == b.bVal;
    case VT_I2: return a.iVal == b.iVal;
    case VT_UI2: return a.uiVal == b.uiVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_I4: case VT_ERROR: return a.lVal == b.lVal;
    case VT_UI4: return a.ulVal == b.ulVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: return a.dblVal == b.dblVal;
    // The tolerance is in days: 1e-9 of a day is about 86 microseconds.
    case VT_DATE: return std::fabs(a.date - b.date) < 1e-9;
    case VT_CY: case VT_I8: case VT_UI8: return a.llVal == b.llVal;
    case VT_BSTR:
      // Lengths are compared first, so memcmp stays inside both texts and embedded zeros count. A
      // null BSTR has length 0 and equals an empty one.
      return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
             std::memcmp(a.bstrVal ? a.bstrVal : "", b.bstrVal ? b.bstrVal : "", SysStringLen(a.bstrVal)) == 0;
    default: return a.llVal == b.llVal;
  }
}

inline std::string describe(const VARIANT& v) {
  char buf[128];
  switch (v.vt) {
    case VT_BSTR: return "BSTR \"" + std::string(v.bstrVal ? v.bstrVal : "") + "\"";
    // Nine digits for a float and seventeen for a double tell any two different values apart, so a
    // failed exact comparison shows its difference.
    case VT_R4: std::snprintf(buf, sizeof buf, "R4 %.9g", v.fltVal); break;
    case VT_R8: std::snprintf(buf, sizeof buf, "R8 %.17g", v.dblVal); break;
    case VT_DATE: std::snprintf(buf, sizeof buf, "DATE %.17g", v.date); break;
    default: std::snprintf(buf, sizeof buf, "vt %u value %lld", v.vt, (long long)v.llVal); break;
  }
  return buf;
}
