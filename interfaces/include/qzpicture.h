// The picture interface of a picture object (built-in class 1063): the shape
// of the OLE picture interface followed by operations of this system's own.
// Only the operations the object model and the window objects call carry
// their argument lists; the
// slots before them are held by RESERVEDn operations so that every called
// operation stands in its fixed place.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

DEFINE_OLEGUID(IID_IQzPicture, 0x00025C46, 0, 0);

#define QZOPS_IQzPicture(X, I) \
  X(I, HRESULT, RESERVED3, ()) \
  X(I, HRESULT, RESERVED4, ()) \
  X(I, HRESULT, RESERVED5, ()) \
  X(I, HRESULT, RESERVED6, ()) \
  X(I, HRESULT, RESERVED7, ()) \
  X(I, HRESULT, RESERVED8, ()) \
  X(I, HRESULT, RESERVED9, ()) \
  X(I, HRESULT, RESERVED10, ()) \
  X(I, HRESULT, RESERVED11, ()) \
  X(I, HRESULT, RESERVED12, ()) \
  X(I, HRESULT, RESERVED13, ()) \
  X(I, HRESULT, RESERVED14, ()) \
  X(I, HRESULT, RESERVED15, ()) \
  X(I, HRESULT, RESERVED16, ()) \
  X(I, HRESULT, RESERVED17, ()) \
  X(I, HRESULT, RESERVED18, ()) \
  X(I, HRESULT, RESERVED19, ()) \
  /* Reads the picture's bits from the stream's current position and makes */ \
  /* the picture from them: 0, or an error code. */ \
  X(I, WORD, READBITS, (IStream* stream)) \
  X(I, BOOL16, RESERVED21, ()) \
  /* A new cursor (hot spot 0, 0) made from an icon picture; the caller */ \
  /* destroys it. FALSE for a picture that is no icon. */ \
  X(I, BOOL16, ICONTOCURSOR, (HCURSOR* cursor))

struct IQzPicture : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzPicture)
};
