// The picture interface of a picture object (built-in class 1063): the shape
// of the OLE picture interface followed by operations of this system's own.
// Results are 32-bit status codes unless an operation says otherwise.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

DEFINE_OLEGUID(IID_IQzPicture, 0x00025C46, 0, 0);

#define QZOPS_IQzPicture(X, I) \
  X(I, HRESULT, GET_HANDLE, (WORD* handle)) \
  X(I, HRESULT, GET_HPAL, (WORD* palette)) \
  X(I, HRESULT, GET_TYPE, (SHORT* type)) \
  /* Width and height in 0.01 mm. */ \
  X(I, HRESULT, GET_WIDTH, (LONG* width)) \
  X(I, HRESULT, GET_HEIGHT, (LONG* height)) \
  X(I, HRESULT, RENDER, (HDC dc, LONG x, LONG y, LONG cx, LONG cy, LONG srcX, LONG srcY, LONG srcCx, \
                         LONG srcCy, const RECT* bounds)) \
  X(I, HRESULT, SET_HPAL, (WORD palette)) \
  X(I, HRESULT, GET_CURDC, (HDC* dc)) \
  X(I, HRESULT, SELECTPICTURE, (HDC dc, HDC* previous, WORD* handle)) \
  X(I, HRESULT, GET_KEEPORIGINALFORMAT, (BOOL16* keep)) \
  X(I, HRESULT, PUT_KEEPORIGINALFORMAT, (BOOL16 keep)) \
  X(I, HRESULT, PICTURECHANGED, ()) \
  X(I, HRESULT, SAVEASFILE, (IStream* stream, BOOL16 saveMemCopy, LONG* size)) \
  X(I, HRESULT, GET_ATTRIBUTES, (DWORD* attributes)) \
  X(I, HRESULT, GET_PICTUREFILENAME, (LPSTR* fileName)) \
  X(I, HRESULT, GET_PICTUREINPROJECT, (BOOL16* inProject)) \
  /* Draws the picture into the reference rectangle (target: none). */ \
  X(I, HRESULT, DRAW, (HDC dc, const RECT* reference, const RECT* target)) \
  /* Reads the picture's bits from the stream's current position and makes */ \
  /* the picture from them: 0, or an error code. */ \
  X(I, WORD, READBITS, (IStream* stream)) \
  X(I, BOOL16, LOADBUFFER, (const void* data, DWORD length)) \
  X(I, BOOL16, ICONTOCURSOR, (HCURSOR* cursor)) \
  /* Writes a bitmap picture's bits; FALSE for any other kind. */ \
  X(I, BOOL16, WRITEBITS, (IStream* stream))

struct IQzPicture : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzPicture)
};
