// The font interface of a font object (built-in class 1064): the shape of
// the OLE font interface followed by the cache's reference operations.
// Answered under IID_IFont and {00025C47}. Results are status codes: 0,
// CTL_E_PROPERTYNOTFOUND a property that could not be read or written,
// CTL_E_INVALIDUSEOFNULL a null text pointer, CTL_E_GETNOTSUPPORTED and
// CTL_E_SETNOTSUPPORTED for size and handle (reached through the
// properties), E_FAIL for what the interface does not provide.
//
// Font handles: a handle read from a font's FontHandle property comes from
// the library's font cache and stays valid only until a later read of any
// font's FontHandle misses the cache and recycles the entry. A holder that
// keeps a handle longer raises its count with ADDREFHFONT and gives it back
// with RELEASEHFONT; the release that brings the count to 0 deletes it.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

DEFINE_OLEGUID(IID_IQzFont, 0x00025C47, 0, 0);
DEFINE_GUID(IID_IFont, 0xBEF6E002, 0xA874, 0x101A, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB);

#define QZOPS_IQzFont(X, I) \
  /* The caller's text is freed and replaced by a new copy of the name. */ \
  X(I, HRESULT, GET_NAME, (BSTR* name)) \
  X(I, HRESULT, PUT_NAME, (LPCSTR name)) \
  X(I, HRESULT, GET_SIZE, (CY* size)) \
  X(I, HRESULT, PUT_SIZE, (CY size)) \
  X(I, HRESULT, GET_BOLD, (BOOL16* bold)) \
  X(I, HRESULT, PUT_BOLD, (BOOL16 bold)) \
  X(I, HRESULT, GET_ITALIC, (BOOL16* italic)) \
  X(I, HRESULT, PUT_ITALIC, (BOOL16 italic)) \
  X(I, HRESULT, GET_UNDERLINE, (BOOL16* underline)) \
  X(I, HRESULT, PUT_UNDERLINE, (BOOL16 underline)) \
  X(I, HRESULT, GET_STRIKETHROUGH, (BOOL16* strikethrough)) \
  X(I, HRESULT, PUT_STRIKETHROUGH, (BOOL16 strikethrough)) \
  X(I, HRESULT, GET_WEIGHT, (SHORT* weight)) \
  X(I, HRESULT, PUT_WEIGHT, (SHORT weight)) \
  X(I, HRESULT, GET_CHARSET, (SHORT* charset)) \
  X(I, HRESULT, PUT_CHARSET, (SHORT charset)) \
  X(I, HRESULT, GET_HFONT, (WORD* font)) \
  X(I, HRESULT, CLONE, (IUnknown** font)) \
  X(I, HRESULT, ISEQUAL, (IUnknown* other)) \
  X(I, HRESULT, SETRATIO, (LONG logical, LONG himetric)) \
  X(I, HRESULT, QUERYTEXTMETRICS, (TEXTMETRIC* metrics)) \
  X(I, HRESULT, ADDREFHFONT, (WORD font)) \
  X(I, HRESULT, RELEASEHFONT, (WORD font)) \
  /* A colour with bit 31 set names a system colour; the getter resolves it. */ \
  X(I, HRESULT, GET_COLOR, (COLORREF* color)) \
  X(I, HRESULT, PUT_COLOR, (COLORREF color)) \
  X(I, HRESULT, GET_TRANSPARENT, (BOOL16* transparent)) \
  X(I, HRESULT, PUT_TRANSPARENT, (BOOL16 transparent))

struct IQzFont : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzFont)
};
