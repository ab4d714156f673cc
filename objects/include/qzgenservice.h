// The general service of the object services: the factories of the
// handlers every object aggregates, resource strings, error pushes, the
// resource check and the deletion guard.
#pragma once

#include "qzinterfaces.h"
#include "qzproptext.h"

class CQZSERVICE : public IQzService {
 public:
  CQZSERVICE();
  virtual ~CQZSERVICE();

  HRESULT QUERYINTERFACE(REFIID iid, void** out) override;
  ULONG ADDREF() override;
  ULONG RELEASE() override;
  BOOL16 CREATEOBJECTHANDLER(IQzObject* outer, DWORD flags, IQzObject** object) override;
  BOOL16 CREATEVALIDATEHANDLER(DWORD flags, QzMemberId id, IQzValidate** validate) override;
  BOOL16 CREATESTORAGEHANDLER(IUnknown* outer, IPersistStorage** handler) override;
  BOOL16 CREATESTREAMHANDLER(IUnknown* outer, IPersistStream** handler) override;
  BOOL16 CREATEDISPATCHHANDLER(IUnknown* outer, DWORD value, IDispatch** handler) override;
  BOOL16 CREATELINKOBJECT(IQzObject* container, WORD contentIndex, IQzObject** link) override;
  BOOL16 GETSTOCKVALIDATEHANDLER(IQzValidate** validate) override;
  BOOL16 LOADSTRING(WORD stringId, LPSTR* text) override;
  BOOL16 LOADSTRINGARG(WORD stringId, QzNameOrId argument, LPSTR* text) override;
  BOOL16 LOADPICTURE(WORD resourceId, HBITMAP* bitmap) override;
  BOOL16 LOADCURSOR(WORD resourceId, HCURSOR* cursor) override;
  BOOL16 LOADMEMBERS(IQzObject* object, HINSTANCE module, WORD resourceId, WORD position) override;
  BOOL16 LOADMEMBERS(IQzObject* object, HINSTANCE module, WORD resourceId) override;
  BOOL16 LOADMEMBERS(IQzObject* object, WORD resourceId) override;
  BOOL16 GETSTOCKMEMBER(QzMemberId id, tagQZMEMBERDEF** def) override;
  BOOL16 DODATAEXCHANGE(IQzObject* object, HWND dialog, tagQZDDX* records, WORD count, BOOL16 save) override;
  BOOL16 CONTROLFROMPROP(IQzObject* object, QzMemberId id, WORD controlType, HWND control) override;
  BOOL16 PROPFROMCONTROL(IQzObject* object, QzMemberId id, WORD controlType, HWND control) override;
  BOOL16 STRINGFROMPROPDATA(tagQZPROPDATA* value, IQzValidate* validate, WORD* element, LPSTR* text) override;
  BOOL16 STRINGFROMPROPDATA(tagQZPROPDATA* value, IQzValidate* validate, LPSTR* text) override;
  BOOL16 GETVARIANTTYPENAME(WORD flags, VARTYPE type, LPSTR* text) override;
  BOOL16 READINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count) override;
  BOOL16 READINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object) override;
  BOOL16 WRITEINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count) override;
  WORD PROPERTYPOSITION(IQzObject* object, tagQZMEMBERDEF* def, WORD parentIndex) override;
  WORD METHODPOSITION(IQzObject* object, tagQZMEMBERDEF* def) override;
  BOOL16 OBJECTNAMEDIALOG(IQzObject* object, WORD textLimit, QzNameOrId caption, WORD* result) override;
  BOOL16 TEXTPROPERTYDIALOG(IQzObject* object, QzMemberId id, LPCSTR caption, WORD* result) override;
  BOOL16 SETFONTPROPS(IQzObject* font, const tagLOGFONT* logFont, HDC dc) override;
  BOOL16 GETFONTPROPS(IQzObject* font, tagLOGFONT* logFont, HDC dc) override;
  BOOL16 PUSHERROR(WORD messageId, LPCSTR module, UINT number, UINT location) override;
  BOOL16 PUSHERROR(WORD messageId, LPCSTR argument) override;
  BOOL16 PUSHERROREX(HINSTANCE module, WORD messageId, ...) override;
  BOOL16 PUSHOLEERROR(LPCSTR text, HRESULT status) override;
  BOOL16 PUSHOBJECTERROR(QzNameOrId message, IQzObject* object) override;
  BOOL16 PUSHVALIDATIONERROR(WORD error, IQzObject* object, QzMemberId id) override;
  BOOL16 CHECKSYSRESOURCES(WORD divisor) override;
  BOOL16 DISPLAYERRORS() override;
  BOOL16 POPUPLIST(POINT screenPoint, LPCSTR items, BOOL16 shadow, COLORREF colour1, COLORREF colour2,
                   LPSTR* chosenText, WORD* chosenIndex) override;
  BOOL16 GETSTOCKMEMBERBYNAME(WORD kind, LPCSTR name, tagQZMEMBERDEF** def) override;
  BOOL16 GETFIRSTSTOCKMEMBER(WORD kind, tagQZMEMBERDEF** def) override;
  BOOL16 GETNEXTSTOCKMEMBER(WORD kind, tagQZMEMBERDEF** def) override;
  BOOL16 LOADICON(WORD resourceId, HICON* icon) override;
  WORD EVENTPOSITION(IQzObject* object, tagQZMEMBERDEF* def) override;
  BOOL16 CREATEUSEREVENT(tagQZMEMBERDEF* def) override;
  BOOL16 STOCKEVENTBYEXTERNALDISPID(LONG externalId, tagQZMEMBERDEF* def) override;
  BOOL16 AREDELETIONSALLOWED() override;
  BOOL16 WEBENABLE(IQzObject* object, WORD value) override;

  ULONG refCount() const { return m_cRef; }

  CQZSERVICE(const CQZSERVICE&) = delete;
  CQZSERVICE& operator=(const CQZSERVICE&) = delete;

 private:
  ULONG m_cRef;
  IUnknown* m_outer;
  char m_stringBuffer[256];
  char m_argBuffer[256];
  // Property text and data exchange; its preloaded strings are read on
  // first use, once the resource library is there.
  CQzPropText& PropText();
  CQzPropText m_propText;
  bool m_propTextLoaded = false;
};

// The creator: makes the one service on its first call and adds a reference
// for the caller on every call.
BOOL16 QzGetGeneralService(IQzService** out);

// The library-wide deletion-disable count (raised and lowered by the
// application's ENABLEDELETIONS); deletions are allowed while it is 0.
void QzEnableDeletions(BOOL16 enable);
WORD QzDeletionDisableCount();

// The free memory and free system resources the resource check compares
// with the application's limits. Nothing measures them here: by default
// they are unlimited, so the check passes; tests lower them. The call also
// forgets the cached limits, so they are read again.
void QzSetFreeResources(DWORD freeKilobytes, WORD freePercent);
