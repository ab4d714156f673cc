// CIQZPICTURE: the picture interface of every picture instance, over the
// picture object's properties and data.
#include "qzpictureclass.h"
#include "qzpropacc.h"

namespace {

// A 16-bit property into a 16-bit out value.
HRESULT GetI2(IQzObject* object, QzMemberId id, void* out) {
  // The out value is written even when the property is missing, as zero, so callers of the getters
  // never read an unset variable. All the callers pass a pointer to a 16-bit type, which the cast
  // depends on.
  SHORT value = 0;
  BOOL16 ok = GETPROPI2VAL(object, id, &value);
  *static_cast<SHORT*>(out) = ok ? value : SHORT(0);
  return ok ? S_OK : CTL_E_PROPERTYNOTFOUND;
}

}  // namespace

// Identity belongs to the controlling object: all queries go there, so this interface gives the
// same answers as the object's others.
HRESULT CIQZPICTURE::QUERYINTERFACE(REFIID iid, void** out) { return m_pUnkControl->QueryInterface(iid, out); }
ULONG CIQZPICTURE::ADDREF() {
  // The interface keeps its own count beside the controlling object's, but the returned value is
  // the controlling object's. Both must change together in ADDREF and RELEASE.
  ++m_cRef;
  return m_pUnkControl->AddRef();
}
ULONG CIQZPICTURE::RELEASE() {
  --m_cRef;
  return m_pUnkControl->Release();
}

HRESULT CIQZPICTURE::GET_HANDLE(WORD* handle) {
  if (!handle) return CTL_E_INVALIDUSEOFNULL;
  return GetI2(m_pPicture, QZID_PICTUREHANDLE, handle);
}
HRESULT CIQZPICTURE::GET_HPAL(WORD* palette) {
  if (!palette) return CTL_E_INVALIDUSEOFNULL;
  return GetI2(m_pPicture, QZID_PICTUREPALETTE, palette);
}
HRESULT CIQZPICTURE::GET_TYPE(SHORT* type) {
  if (!type) return CTL_E_INVALIDUSEOFNULL;
  return GetI2(m_pPicture, QZID_PICTURETYPE, type);
}

HRESULT CIQZPICTURE::GET_WIDTH(LONG* width) {
  if (!width) return CTL_E_INVALIDUSEOFNULL;
  LONG pixels = 0;
  *width = 0;
  if (!GETPROPI4VAL(m_pPicture, QZID_PICTUREWIDTH, &pixels)) return CTL_E_PROPERTYNOTFOUND;
  *width = LONG(m_units.FROMPIXELS(SHORT(pixels & 0xFFFF), FALSE));
  return S_OK;
}
HRESULT CIQZPICTURE::GET_HEIGHT(LONG* height) {
  if (!height) return CTL_E_INVALIDUSEOFNULL;
  LONG pixels = 0;
  *height = 0;
  if (!GETPROPI4VAL(m_pPicture, QZID_PICTUREHEIGHT, &pixels)) return CTL_E_PROPERTYNOTFOUND;
  *height = LONG(m_units.FROMPIXELS(SHORT(pixels & 0xFFFF), TRUE));
  return S_OK;
}

// Rendering through this member is refused; drawing goes through DRAW, which hands the rectangles
// to the picture object.
HRESULT CIQZPICTURE::RENDER(HDC, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, const RECT*) { return E_FAIL; }

HRESULT CIQZPICTURE::SET_HPAL(WORD palette) {
  return SETPROPI2VAL(m_pPicture, QZID_PICTUREPALETTE, SHORT(palette)) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}

HRESULT CIQZPICTURE::GET_CURDC(HDC*) { return E_FAIL; }
HRESULT CIQZPICTURE::SELECTPICTURE(HDC, HDC*, WORD*) { return E_FAIL; }
HRESULT CIQZPICTURE::GET_KEEPORIGINALFORMAT(BOOL16*) { return E_FAIL; }
HRESULT CIQZPICTURE::PUT_KEEPORIGINALFORMAT(BOOL16) { return E_FAIL; }
HRESULT CIQZPICTURE::PICTURECHANGED() { return S_OK; }
HRESULT CIQZPICTURE::SAVEASFILE(IStream*, BOOL16, LONG*) { return S_OK; }
HRESULT CIQZPICTURE::GET_ATTRIBUTES(DWORD*) { return S_OK; }

HRESULT CIQZPICTURE::GET_PICTUREFILENAME(BSTR* name) {
  if (!name) return CTL_E_INVALIDUSEOFNULL;
  *name = nullptr;
  // The name is cleared first, so a missing property leaves the caller with a null string and not
  // an old pointer.
  return GETPROPSTRVAL(m_pPicture, QZID_PICTUREFILENAME, name) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}

HRESULT CIQZPICTURE::GET_PICTUREINPROJECT(BOOL16* inProject) {
  if (!inProject) return E_FAIL;
  *inProject = FALSE;
  return GETPROPBOOLVAL(m_pPicture, QZID_PICTUREINPROJECT, inProject) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}

HRESULT CIQZPICTURE::DRAW(HDC dc, const RECT* reference, const RECT* target) {
  return m_pPicture->DRAWPICTURE(dc, reference, target) ? S_OK : E_UNEXPECTED;
}

// This and the members below pass the picture object's result back unchanged, so they answer with
// its own codes or a boolean, not with an HRESULT.
WORD CIQZPICTURE::READBITS(IStream* stream) { return m_pPicture->READBITS(stream); }
BOOL16 CIQZPICTURE::LOADBUFFER(const void* data, DWORD length) { return m_pPicture->LOADPICTUREBUFFER(data, length); }
BOOL16 CIQZPICTURE::ICONTOCURSOR(HCURSOR* cursor) { return m_pPicture->ICONTOCURSOR(cursor); }
BOOL16 CIQZPICTURE::WRITEBITS(IStream* stream) { return m_pPicture->WRITEBITMAPSTREAM(stream); }
