// The picture interface of a picture object (built-in class 1063): the shape
// of the OLE picture interface followed by operations of this system's own.
// Answered under IID_IPicture and {00025C46}. Results are status codes
// unless an operation says otherwise: 0 success, CTL_E_PROPERTYNOTFOUND a
// property that could not be read or written (the out value is zeroed),
// CTL_E_INVALIDUSEOFNULL a null text pointer, E_FAIL for what the interface
// does not provide, E_UNEXPECTED a failed DRAW.
//
// Handles travel as 16-bit values: picture, palette and cursor handles of
// this platform fit a WORD.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

DEFINE_OLEGUID(IID_IQzPicture, 0x00025C46, 0, 0);
DEFINE_GUID(IID_IPicture, 0x7BF80980, 0xBF32, 0x101A, 0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB);

// The operations in the shape of the OLE picture interface.
#define QZOPS_IQzPictureOle(X, I) \
  X(I, HRESULT, GET_HANDLE, (WORD* handle)) \
  X(I, HRESULT, GET_HPAL, (WORD* palette)) \
  X(I, HRESULT, GET_TYPE, (SHORT* type)) \
  /* In 0.01 mm, from the pixel size at the screen's resolution. */ \
  X(I, HRESULT, GET_WIDTH, (LONG* width)) \
  X(I, HRESULT, GET_HEIGHT, (LONG* height)) \
  X(I, HRESULT, RENDER, (HDC dc, LONG x, LONG y, LONG cx, LONG cy, LONG sx, LONG sy, LONG scx, LONG scy, \
                         const RECT* bounds)) \
  /* Stores the property only: drawing keeps the palette made on reading. */ \
  X(I, HRESULT, SET_HPAL, (WORD palette)) \
  X(I, HRESULT, GET_CURDC, (HDC* dc)) \
  X(I, HRESULT, SELECTPICTURE, (HDC dc, HDC* previous, WORD* handle)) \
  X(I, HRESULT, GET_KEEPORIGINALFORMAT, (BOOL16* keep)) \
  X(I, HRESULT, PUT_KEEPORIGINALFORMAT, (BOOL16 keep)) \
  X(I, HRESULT, PICTURECHANGED, ()) \
  X(I, HRESULT, SAVEASFILE, (IStream* stream, BOOL16 saveCopy, LONG* size)) \
  X(I, HRESULT, GET_ATTRIBUTES, (DWORD* attributes))

#define QZOPS_IQzPicture(X, I) \
  QZOPS_IQzPictureOle(X, I) \
  /* The property's own text (not a copy): valid until the picture changes. */ \
  X(I, HRESULT, GET_PICTUREFILENAME, (BSTR* name)) \
  X(I, HRESULT, GET_PICTUREINPROJECT, (BOOL16* inProject)) \
  /* reference: the rectangle of natural scale; target: where to draw, or null. */ \
  X(I, HRESULT, DRAW, (HDC dc, const RECT* reference, const RECT* target)) \
  /* Reads the picture data of the picture's type from the stream's current */ \
  /* position (a bitmap when the type is 0). 0 on success; every failure is */ \
  /* odd, so callers test bit 0: 3 short data, 5 out of memory, 9 no "BM", */ \
  /* 17 a failed read or a malformed header. */ \
  X(I, WORD, READBITS, (IStream* stream)) \
  /* Reads a picture file held in memory. */ \
  X(I, BOOL16, LOADBUFFER, (const void* data, DWORD length)) \
  /* A new cursor (the caller's) from an icon picture, hot spot (0, 0). */ \
  X(I, BOOL16, ICONTOCURSOR, (HCURSOR* cursor)) \
  /* Writes the bitmap data of a bitmap picture; FALSE for other types. */ \
  X(I, BOOL16, WRITEBITS, (IStream* stream))

struct IQzPicture : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzPicture)
};

// Picture types.
enum : SHORT {
  QZPICTURE_NONE = 0,
  QZPICTURE_BITMAP = 1,
  QZPICTURE_METAFILE = 2,
  QZPICTURE_ICON = 3,
  QZPICTURE_CURSOR = 5,
};
