// VARIANT helpers of the component framework: reading arguments as indexes,
// booleans, numbers, texts and objects; making text, object and "missing"
// VARIANTs; comparing values; splitting and joining string arrays.
//
// Readers convert a by-reference VARIANT into a temporary of the same type
// first; the ...ARG... readers follow a VT_BYREF|VT_VARIANT reference instead.
// Text results live in one shared buffer per library, valid until the next
// text result.
#pragma once

#include "qzinterfaces.h"
#include "win32.h"

// VT_I2/VT_I4: the low 16 bits; VT_BSTR: the object's member index of that
// name for the kind; otherwise (or not found) 0xFFFF.
WORD VARIANTTOINDEX(IQzObject* object, WORD kind, const VARIANT* value);
BOOL16 VARIANTISTRUE(const VARIANT* value);
SHORT VARIANTTOSHORT(const VARIANT* value);
SHORT VARIANTARGTOSHORT(const VARIANT* value);
LONG VARIANTTOLONG(const VARIANT* value);
// Points at one library-wide double, valid until the next call.
double* VARIANTARGTODOUBLE(const VARIANT* value);
// The text of a VT_BSTR; the empty text for any other type.
const char* VARIANTTOSTRING(const VARIANT* value);
// As VARIANTTOSTRING, but nullptr for another type or an empty text.
const char* VARIANTTONONEMPTYSTRING(const VARIANT* value);
// The object interface of a VT_DISPATCH value, without a reference.
IQzObject* VARIANTTOOBJECT(const VARIANT* value);

// The out VARIANT is cleared first (it must be initialised).
BOOL16 MAKESTRINGVARIANT(const char* text, VARIANT* out);
// VT_DISPATCH with the object's IDispatch. By default the VARIANT borrows the
// interface (no reference; the receiver must not clear it). With ownReference
// the VARIANT holds a reference of its own: use that for a value that leaves
// the library, e.g. an IDispatch::Invoke result, which the receiver clears.
BOOL16 MAKEDISPATCHVARIANT(IQzObject* object, VARIANT* out, BOOL16 ownReference = FALSE);
// VT_ERROR with DISP_E_PARAMNOTFOUND: an omitted optional argument.
void MAKEMISSINGVARIANT(VARIANT* out);

// 0 when equal; -1 or 1 (or the text comparison's sign) when ordered;
// -2 when the types differ or cannot be compared.
int COMPAREVARIANTS(const VARIANT* a, const VARIANT* b);

// A new one-dimensional BSTR array (lower bound 0) of the parts between
// delimiters; nullptr on failure. A null text splits like the empty text.
SAFEARRAY* SPLITSTRING(const char* text, char delimiter);
// An empty or null delimiter gives one element, the whole text.
SAFEARRAY* SPLITSTRINGEX(const char* text, const char* delimiter);
// A new BSTR of the elements of a BSTR array, in storage order, with the
// delimiter between them; nullptr when the array is not a BSTR array, cannot
// be locked or has no elements.
BSTR JOINSTRINGS(SAFEARRAY* array, char delimiter);
BSTR JOINSTRINGSEX(SAFEARRAY* array, const char* delimiter);
// The first separator before elements 1, 3, 5, ... and the second before
// elements 2, 4, ...; with one of them empty the other joins alone, with both
// empty ";" does.
BSTR JOINSTRINGSALTERNATE(SAFEARRAY* array, const char* first, const char* second);
