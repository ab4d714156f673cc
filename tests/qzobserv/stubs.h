// Do-nothing implementations of the object, service and application
// interfaces for test stand-ins: every operation answers 0 (FALSE, empty,
// none). A stand-in derives from one and implements the three counting
// operations and what it needs beyond.
#pragma once

#include "qzinterfaces.h"
#include "qzobjectapp.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

struct StubQzObject : IQzObject {
  BOOL16 EDIT() override { return {}; }
  BOOL16 INSPECT() override { return {}; }
  BOOL16 RUN(WORD runMode) override { return {}; }
  BOOL16 PRINT(tagQZPRINTCONTEXT* context) override { return {}; }
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override { return {}; }
  BOOL16 COPY(tagQZCREATECONTEXT* context, IQzObject** object) override { return {}; }
  BOOL16 LINK(IQzObject* target, DWORD key, DWORD mask) override { return {}; }
  BOOL16 ADVISE(tagQZADVISEDATA* data) override { return {}; }
  BOOL16 MOVE(IQzObject* container, WORD index) override { return {}; }
  BOOL16 DELETE(DWORD flags) override { return {}; }
  BOOL16 INIT(tagQZINITCONTEXT* context) override { return {}; }
  BOOL16 TERM(DWORD flags) override { return {}; }
  BOOL16 ONLASTRELEASE() override { return {}; }
  DWORD GETFLAGS() override { return {}; }
  BOOL16 SETFLAG(DWORD mask, BOOL16 set) override { return {}; }
  WORD GETRUNMODE() override { return {}; }
  DWORD GETVERSION() override { return {}; }
  DWORD GETNEXTCOUNTER() override { return {}; }
  QzMemberId GETNEXTDISPID(WORD kind) override { return QZMEMBERID_NONE; }
  BOOL16 GETNAME(QZNAMETYPE type, LPSTR* text) override { return {}; }
  BOOL16 GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) override { return {}; }
  BOOL16 GETCURSOR(HCURSOR* cursor) override { return {}; }
  BOOL16 GETINSTANCE(HINSTANCE* instance) override { return {}; }
  BOOL16 GETEFFECTS(WORD request, DWORD* effects) override { return {}; }
  BOOL16 GETMODULE(IQzObject** module) override { return {}; }
  BOOL16 SETMODULE(IQzObject* module) override { return {}; }
  BOOL16 GETTYPEINFO(WORD which, ITypeInfo** info) override { return {}; }
  BOOL16 GETCLASSID(WORD which, GUID* classId) override { return {}; }
  QzMemberId GETDEFAULTMEMBER() override { return QZMEMBERID_NONE; }
  BOOL16 GETPARENT(IQzObject** parent) override { return {}; }
  BOOL16 GETBUILTINPARENT(IQzObject** parent) override { return {}; }
  BOOL16 SETPARENT(IQzObject* parent) override { return {}; }
  BOOL16 GETCONTAINER(IQzObject** container, DWORD* key) override { return {}; }
  BOOL16 GETCONTAINER(IQzObject** container) override { return {}; }
  BOOL16 GETROOTCONTAINER(IQzObject** container) override { return {}; }
  BOOL16 SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) override { return {}; }
  BOOL16 GETHANDLER(IQzObject** handler) override { return {}; }
  BOOL16 ISDIRTY(BOOL16 dirty) override { return {}; }
  BOOL16 ISDIRTY() override { return {}; }
  BOOL16 ISREADONLY(BOOL16 readOnly) override { return {}; }
  BOOL16 ISREADONLY() override { return {}; }
  BOOL16 LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) override { return {}; }
  BOOL16 LOADCOMPLETED() override { return {}; }
  BOOL16 SAVE(IStream* stream) override { return {}; }
  BOOL16 SAVECOMPLETED() override { return {}; }
  BOOL16 GETSTORAGE(IStorage** storage) override { return {}; }
  BOOL16 SETSTORAGE(IStorage* storage) override { return {}; }
  WORD ITEMGETCOUNT(WORD kind) override { return {}; }
  BOOL16 ITEMSETGROWBY(WORD kind, WORD step) override { return {}; }
  BOOL16 ITEMINDEX(WORD kind, QzMemberId id, WORD* index) override { return {}; }
  BOOL16 ITEMINDEX(WORD kind, QzNameOrId name, WORD* index) override { return {}; }
  BOOL16 ITEMCHILDINDEX(WORD kind, WORD* index) override { return {}; }
  BOOL16 ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) override { return {}; }
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override { return {}; }
  BOOL16 ITEMGET(WORD kind, QzNameOrId name, tagQZMEMBER** member) override { return {}; }
  BOOL16 ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) override { return {}; }
  BOOL16 ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override { return {}; }
  BOOL16 ITEMSET(WORD kind, QzNameOrId name, tagQZMEMBER* member) override { return {}; }
  BOOL16 ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) override { return {}; }
  BOOL16 ITEMREMOVE(WORD kind, WORD index) override { return {}; }
  BOOL16 ITEMREMOVEALL(WORD kind) override { return {}; }
  BOOL16 ITEMMOVE(WORD kind, WORD from, WORD to) override { return {}; }
  BOOL16 ITEMREVERT(WORD kind, WORD index) override { return {}; }
  BOOL16 ITEMGETDEF(WORD kind, QzMemberId id, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 ITEMGETDEF(WORD kind, WORD index, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 ITEMSETDEF(WORD kind, QzMemberId id, tagQZMEMBERDEF* def) override { return {}; }
  BOOL16 ITEMSETDEF(WORD kind, WORD index, tagQZMEMBERDEF* def) override { return {}; }
  BOOL16 ITEMGETSLOT(WORD kind, QzMemberId id, WORD* entryFlags) override { return {}; }
  BOOL16 ITEMGETSLOT(WORD kind, WORD index, WORD* entryFlags) override { return {}; }
  BOOL16 ITEMSETSLOT(WORD kind, QzMemberId id, WORD entryFlags) override { return {}; }
  BOOL16 ITEMSETSLOT(WORD kind, WORD index, WORD entryFlags) override { return {}; }
  BOOL16 ITEMSETBATCH(WORD kind, WORD count, const LONG* ids, tagQZPROPDATA* values) override { return {}; }
  DWORD GETINSTANCEDATA() override { return {}; }
  BOOL16 SETINSTANCEDATA(DWORD value) override { return {}; }
  BOOL16 ITEMINDEXEXT(WORD kind, LONG externalId, WORD* index) override { return {}; }
};

struct StubQzValidate : IQzValidate {
  DWORD GETFLAGS() override { return {}; }
  BOOL16 GETSTRING(WORD index, LPSTR* text) override { return {}; }
  BOOL16 GETSTRINGLIST(LPSTR** texts, WORD* count) override { return {}; }
  BOOL16 GETVALUE(WORD index, VARIANT* value) override { return {}; }
  BOOL16 GETVALUELIST(VARIANT** values, WORD* count) override { return {}; }
  SHORT GETENUMBASE() override { return {}; }
  BOOL16 GETRANGE(double* minimum, double* maximum) override { return {}; }
  BOOL16 GETDATAEXCHANGE(tagQZDDX** records, WORD* count) override { return {}; }
  BOOL16 GETMESSAGE(WORD code, LPSTR* text) override { return {}; }
  BOOL16 GETLASTERROR(WORD* code, LPSTR* text) override { return {}; }
  BOOL16 LOAD(const BYTE* data, WORD* length) override { return {}; }
  BOOL16 SETFLAGS(DWORD flags) override { return {}; }
  BOOL16 SETDISPID(QzMemberId id) override { return {}; }
  BOOL16 SETSTRINGLIST(LPSTR* texts, WORD count) override { return {}; }
  BOOL16 SETVALUELIST(VARIANT* values, WORD count) override { return {}; }
  BOOL16 SETRANGE(double minimum, double maximum) override { return {}; }
  BOOL16 SETINSPECTOR(WORD templateId, tagQZDDX* records, WORD count) override { return {}; }
  BOOL16 DODATAEXCHANGE(IQzObject* object, HWND dialog, BOOL16 save) override { return {}; }
  BOOL16 INSPECT(IQzObject* object, QzMemberId id) override { return {}; }
  BOOL16 VALIDATE(IQzObject* object, QzMemberId id, tagQZPROPDATA* value, WORD* code) override { return {}; }
};

struct StubQzService : IQzService {
  BOOL16 CREATEOBJECTHANDLER(IQzObject* outer, DWORD flags, IQzObject** object) override { return {}; }
  BOOL16 CREATEVALIDATEHANDLER(DWORD flags, QzMemberId id, IQzValidate** validate) override { return {}; }
  BOOL16 CREATESTORAGEHANDLER(IUnknown* outer, IPersistStorage** handler) override { return {}; }
  BOOL16 CREATESTREAMHANDLER(IUnknown* outer, IPersistStream** handler) override { return {}; }
  BOOL16 CREATEDISPATCHHANDLER(IUnknown* outer, DWORD value, IDispatch** handler) override { return {}; }
  BOOL16 CREATELINKOBJECT(IQzObject* container, WORD contentIndex, IQzObject** link) override { return {}; }
  BOOL16 GETSTOCKVALIDATEHANDLER(IQzValidate** validate) override { return {}; }
  BOOL16 LOADSTRING(WORD stringId, LPSTR* text) override { return {}; }
  BOOL16 LOADSTRINGARG(WORD stringId, QzNameOrId argument, LPSTR* text) override { return {}; }
  BOOL16 LOADPICTURE(WORD resourceId, HBITMAP* bitmap) override { return {}; }
  BOOL16 LOADCURSOR(WORD resourceId, HCURSOR* cursor) override { return {}; }
  BOOL16 LOADMEMBERS(IQzObject* object, HINSTANCE module, WORD resourceId, WORD position) override { return {}; }
  BOOL16 LOADMEMBERS(IQzObject* object, HINSTANCE module, WORD resourceId) override { return {}; }
  BOOL16 LOADMEMBERS(IQzObject* object, WORD resourceId) override { return {}; }
  BOOL16 GETSTOCKMEMBER(QzMemberId id, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 DODATAEXCHANGE(IQzObject* object, HWND dialog, tagQZDDX* records, WORD count, BOOL16 save) override { return {}; }
  BOOL16 CONTROLFROMPROP(IQzObject* object, QzMemberId id, WORD controlType, HWND control) override { return {}; }
  BOOL16 PROPFROMCONTROL(IQzObject* object, QzMemberId id, WORD controlType, HWND control) override { return {}; }
  BOOL16 STRINGFROMPROPDATA(tagQZPROPDATA* value, IQzValidate* validate, WORD* element, LPSTR* text) override { return {}; }
  BOOL16 STRINGFROMPROPDATA(tagQZPROPDATA* value, IQzValidate* validate, LPSTR* text) override { return {}; }
  BOOL16 GETVARIANTTYPENAME(WORD flags, VARTYPE type, LPSTR* text) override { return {}; }
  BOOL16 READINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count) override { return {}; }
  BOOL16 READINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object) override { return {}; }
  BOOL16 WRITEINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count) override { return {}; }
  WORD PROPERTYPOSITION(IQzObject* object, tagQZMEMBERDEF* def, WORD parentIndex) override { return {}; }
  WORD METHODPOSITION(IQzObject* object, tagQZMEMBERDEF* def) override { return {}; }
  BOOL16 OBJECTNAMEDIALOG(IQzObject* object, WORD textLimit, QzNameOrId caption, WORD* result) override { return {}; }
  BOOL16 TEXTPROPERTYDIALOG(IQzObject* object, QzMemberId id, LPCSTR caption, WORD* result) override { return {}; }
  BOOL16 SETFONTPROPS(IQzObject* font, const tagLOGFONT* logFont, HDC dc) override { return {}; }
  BOOL16 GETFONTPROPS(IQzObject* font, tagLOGFONT* logFont, HDC dc) override { return {}; }
  BOOL16 PUSHERROR(WORD messageId, LPCSTR module, UINT number, UINT location) override { return {}; }
  BOOL16 PUSHERROR(WORD messageId, LPCSTR argument) override { return {}; }
  BOOL16 PUSHERROREX(HINSTANCE module, WORD messageId, ...) override { return {}; }
  BOOL16 PUSHOLEERROR(LPCSTR text, HRESULT status) override { return {}; }
  BOOL16 PUSHOBJECTERROR(QzNameOrId message, IQzObject* object) override { return {}; }
  BOOL16 PUSHVALIDATIONERROR(WORD error, IQzObject* object, QzMemberId id) override { return {}; }
  BOOL16 CHECKSYSRESOURCES(WORD divisor) override { return {}; }
  BOOL16 DISPLAYERRORS() override { return {}; }
  BOOL16 POPUPLIST(POINT screenPoint, LPCSTR items, BOOL16 shadow, COLORREF colour1, COLORREF colour2, LPSTR* chosenText, WORD* chosenIndex) override { return {}; }
  BOOL16 GETSTOCKMEMBERBYNAME(WORD kind, LPCSTR name, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 GETFIRSTSTOCKMEMBER(WORD kind, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 GETNEXTSTOCKMEMBER(WORD kind, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 LOADICON(WORD resourceId, HICON* icon) override { return {}; }
  WORD EVENTPOSITION(IQzObject* object, tagQZMEMBERDEF* def) override { return {}; }
  BOOL16 CREATEUSEREVENT(tagQZMEMBERDEF* def) override { return {}; }
  BOOL16 STOCKEVENTBYEXTERNALDISPID(LONG externalId, tagQZMEMBERDEF* def) override { return {}; }
  BOOL16 AREDELETIONSALLOWED() override { return {}; }
  BOOL16 WEBENABLE(IQzObject* object, WORD value) override { return {}; }
};

struct StubQzNameService : IQzNameService {
  BOOL16 SETININAME(LPCSTR fileName) override { return {}; }
  BOOL16 GETININAME(LPSTR* text) override { return {}; }
  BOOL16 LOADOBJECTLIBRARY(LPCSTR library, LPCSTR className) override { return {}; }
  BOOL16 LOADOBJECTLIBRARY(LPCSTR library) override { return {}; }
  BOOL16 LOADOBJECTLIBRARIES(LPCSTR section) override { return {}; }
  BOOL16 GETINSTANCE(LPCSTR library, HINSTANCE* instance) override { return {}; }
  BOOL16 FREELIBRARIES() override { return {}; }
  BOOL16 GETBUILTIN(QzNameOrId className, IQzObject** prototype) override { return {}; }
  BOOL16 GETRESIDENTBUILTIN(QzNameOrId className, IQzObject** prototype) override { return {}; }
  BOOL16 ADDBUILTIN(IQzObject* prototype) override { return {}; }
  BOOL16 ADDBUILTINCOMPONENTS(IQzObject* moduleRoot) override { return {}; }
  BOOL16 GETOBJECTABS(LPCSTR path, IQzObject* start, IQzObject** object) override { return {}; }
  BOOL16 GETAPPOBJECT(IQzObject** application) override { return {}; }
  BOOL16 GETAPPINTERFACE(IQzApplication** application) override { return {}; }
  BOOL16 GETQUELMAR(IQzObject** server) override { return {}; }
  BOOL16 GETAPPLICATION(HTASK task, IQzObject** application) override { return {}; }
  BOOL16 FREEAPPLICATION(HTASK task) override { return {}; }
  BOOL16 FREEALLAPPLICATIONS() override { return {}; }
  BOOL16 NEWAPPLICATION(IQzObject** application) override { return {}; }
  BOOL16 BINDLINKMONIKER(LPCSTR name, IQzObject** object) override { return {}; }
};

struct StubQzLangService : IQzLangService {
  BOOL16 CREATEMETHODHANDLER(IUnknown* outer, IQzStdMethods** methods) override { return {}; }
  BOOL16 GETVARIANTTYPENAME(WORD flags, VARTYPE type, LPSTR* text) override { return {}; }
  BOOL16 GETPROTOTYPE(IQzObject* object, QzMemberId id, LPSTR* text) override { return {}; }
  BOOL16 GETPROTOTYPE(tagQZMEMBERDEF* def, LPSTR* text) override { return {}; }
  BOOL16 GETEVENTDEF(QzMemberId id, tagQZMEMBERDEF** def) override { return {}; }
  BOOL16 GETSTDMETHODTYPEINFO(ITypeInfo** info) override { return {}; }
  BOOL16 FIREEVENT(IQzObject* object, QzMemberId eventId, LPCSTR types, ...) override { return {}; }
  BOOL16 GETSTDTYPELIB(ITypeLib** library) override { return {}; }
  BOOL16 ASSIGNACTION(IQzObject* object, IQzObject* action, QzMemberId eventId, DWORD flags) override { return {}; }
  BOOL16 ASSIGNACTION(IQzObject* object, IQzObject* action, DWORD flags) override { return {}; }
  BOOL16 FIREWINMSGEVENT(IQzObject* object, WORD message, WORD wParam, LONG lParam, LONG* result) override { return {}; }
  void FIREEVENTV(IQzObject* object, QzMemberId eventId, LPCSTR types, va_list args) override {}
  CObList* ENUMMODULES(IQzObject* root) override { return {}; }
  BOOL16 ENDENUMMODULES() override { return {}; }
};

struct StubQzDropService : IQzDropService {
  HRESULT DODRAGDROP(IQzObject* object, IDropSource* source, DWORD allowed, DWORD* effect, POINT start) override { return {}; }
  HRESULT DODRAGDROP(IQzObject* object, IDropSource* source, DWORD allowed, DWORD* effect) override { return {}; }
  BOOL16 REGISTERDRAGDRAW(HWND window, IQzDrawTarget* target) override { return {}; }
  BOOL16 REVOKEDRAGDRAW(HWND window) override { return {}; }
  BOOL16 DODRAGDRAW(IQzObject* object, DWORD effects) override { return {}; }
  BOOL16 ENDDRAGDRAW() override { return {}; }
  BOOL16 SETMOUSETRACKER(HBITMAP bitmap, POINT point, BOOL16 hide) override { return {}; }
  BOOL16 SETMOUSETRACKER(HBITMAP bitmap) override { return {}; }
  BOOL16 CLEARMOUSETRACKER() override { return {}; }
  BOOL16 VERBPOPUP(DWORD* effects, DWORD flags, POINT point, IQzObject* object, WORD count, const LONG* ids) override { return {}; }
  BOOL16 VERBPOPUP(DWORD* effects, DWORD flags, POINT point, IQzObject* object) override { return {}; }
  BOOL16 VERBPOPUP(DWORD* effects, DWORD flags, POINT point) override { return {}; }
  BOOL16 DODROPEFFECT(IQzObject* object, DWORD effect, tagQZCREATECONTEXT* create, tagQZINITCONTEXT* init, IQzObject** newObject) override { return {}; }
  BOOL16 DODROPEFFECT(IQzObject* object, DWORD effect) override { return {}; }
  BOOL16 MERGECURSORS(HCURSOR first, HCURSOR second, HCURSOR* merged) override { return {}; }
  BOOL16 CREATEOBJECTCURSOR(QzNameOrId cursorResource, IQzObject* object, HCURSOR* cursor) override { return {}; }
  BOOL16 CREATEOBJECTCURSOR(HCURSOR cursor, IQzObject* object, HCURSOR* merged) override { return {}; }
  BOOL16 POPUPMEMBERLIST(IQzObject* object, WORD kind, QzMemberId* id) override { return {}; }
};

struct StubQzApplication : IQzApplication {
  BOOL16 ONLASTRELEASE() override { return {}; }
  BOOL16 GETTASK(HTASK* task) override { return {}; }
  BOOL16 ISCONTENTITEM(QzNameOrId name, IQzObject** object) override { return {}; }
  BOOL16 GETCONTENTITEM(QzNameOrId name, UINT classId, IQzObject** object) override { return {}; }
  BOOL16 GETCOLLECTION(QzNameOrId name, IQzObject** object) override { return {}; }
  BOOL16 GETACTIVEITEM(QzNameOrId name, IQzObject** object) override { return {}; }
  BOOL16 SETACTIVEITEM(QzNameOrId name, IQzObject* object) override { return {}; }
  BOOL16 ADDCOLLECTIONITEM(QzNameOrId name, IQzObject* object, WORD index) override { return {}; }
  BOOL16 ADDCOLLECTIONLINK(QzNameOrId name, IQzObject* object, WORD index) override { return {}; }
  BOOL16 REMOVECOLLECTIONITEM(QzNameOrId name, IQzObject* object) override { return {}; }
  BOOL16 CLOSEALLPROJECTS(WORD flags, WORD* outcome) override { return {}; }
  BOOL16 GETSELECTEDOBJECT(IQzObject** object) override { return {}; }
  BOOL16 SETSELECTEDOBJECT(IQzObject* object) override { return {}; }
  BOOL16 DELETESELECTEDOBJECT() override { return {}; }
  BOOL16 RUN(WORD flags, IQzObject* unused) override { return {}; }
  BOOL16 GETRUNFLAGS(WORD* flags) override { return {}; }
  BOOL16 CHECKGLOBALADVISE() override { return {}; }
  BOOL16 GLOBALLINK(IQzObject* object, DWORD key, DWORD mask) override { return {}; }
  BOOL16 GLOBALADVISE(tagQZADVISEDATA* data) override { return {}; }
  BOOL16 ENABLEGLOBALADVISE(BOOL16 enable, tagQZADVISEDATA* data) override { return {}; }
  BOOL16 ENABLEGLOBALADVISE(BOOL16 enable) override { return {}; }
  BOOL16 ISQUELMAR() override { return {}; }
  BOOL16 GETQUELMAR(IQzObject** object) override { return {}; }
  BOOL16 GETDICTIONARY(IQzObject** object) override { return {}; }
  BOOL16 GETHELPCONTEXT(DWORD* context) override { return {}; }
  BOOL16 SETHELPCONTEXT(DWORD context, LPCSTR key) override { return {}; }
  BOOL16 SETHELPCONTEXT(DWORD context) override { return {}; }
  BOOL16 SHOWHELP(LPCSTR key) override { return {}; }
  BOOL16 SHOWHELP(DWORD code) override { return {}; }
  BOOL16 SHOWHELP() override { return {}; }
  BOOL16 GETMAINWINDOW(IQzObject** object) override { return {}; }
  BOOL16 SETMAINSTATUSTEXT(QzNameOrId text) override { return {}; }
  BOOL16 GETMAINHWND(HWND* window) override { return {}; }
  BOOL16 GETOWNERHWND(HWND* window) override { return {}; }
  BOOL16 GETROOTOWNERHWND(HWND* window) override { return {}; }
  BOOL16 GETZPLANEHWND(WORD plane, HWND* window) override { return {}; }
  BOOL16 ENABLEINPUT(BOOL16 enable) override { return {}; }
  BOOL16 ENABLEINPUTIMMEDIATE(BOOL16 enable) override { return {}; }
  BOOL16 ISINPUTENABLED() override { return {}; }
  BOOL16 ENABLEWINDOWS(BOOL16 enable) override { return {}; }
  BOOL16 ENABLETOPMOST(BOOL16 enable) override { return {}; }
  BOOL16 CLIPCUT(DWORD unused, IQzObject* object) override { return {}; }
  BOOL16 CLIPCOPY(DWORD unused, IQzObject* object) override { return {}; }
  BOOL16 CLIPPASTE(IQzObject* target) override { return {}; }
  BOOL16 CLIPISPASTEAVAILABLE(IDataObject** data) override { return {}; }
  BOOL16 CLIPGETEFFECTS(IQzObject* object, DWORD* effects) override { return {}; }
  BOOL16 HANDLEACCELERATORS(UINT key, UINT keyFlags) override { return {}; }
  BOOL16 PREPAREPRINTING(IQzObject* first, IQzObject* second, tagQZPRINTCONTEXT* context) override { return {}; }
  BOOL16 PRINT(tagQZPRINTCONTEXT* context) override { return {}; }
  BOOL16 CANCELPRINTING() override { return {}; }
  BOOL16 GETEXITFLAG() override { return {}; }
  BOOL16 SETEXITFLAG(BOOL16 exit) override { return {}; }
  BOOL16 GETSELECTEDOBJECTS(IQzObject** selection) override { return {}; }
  BOOL16 CLEARSELECTEDOBJECTS() override { return {}; }
  BOOL16 DELETESELECTEDOBJECTS() override { return {}; }
  BOOL16 ADDSELECTEDOBJECT(IQzObject* object) override { return {}; }
  BOOL16 REMOVESELECTEDOBJECT(IQzObject* object) override { return {}; }
  BOOL16 TOGGLESELECTEDOBJECT(IQzObject* object) override { return {}; }
  BOOL16 ISOBJECTSELECTED(IQzObject* object) override { return {}; }
  WORD GETSELECTEDCOUNT() override { return {}; }
  BOOL16 GETSERVERSTRINGBINDINGFROMVOSSE(BSTR* binding) override { return {}; }
  BOOL16 ISUNDOAVAILABLE(LPSTR* text) override { return {}; }
  BOOL16 LOGUNDODELETE(IQzObject* object) override { return {}; }
  BOOL16 LOGUNDOPROPCHANGE(IQzObject* object, QzMemberId id) override { return {}; }
  BOOL16 LOGUNDONAMECHANGE(IQzObject* object, LPCSTR newName) override { return {}; }
  BOOL16 UNDO() override { return {}; }
  BOOL16 SETHELPFILEANDCONTEXT(LPCSTR file, DWORD context) override { return {}; }
  BOOL16 ENABLEDELETIONS(BOOL16 enable) override { return {}; }
  BOOL16 DEFERDELETION(IQzObject* object) override { return {}; }
};

struct StubQzObjectDll : IQzObjectDll {
  WORD INITIALIZE(HINSTANCE services) override { return {}; }
  WORD TERMINATE() override { return {}; }
  BOOL16 INSTANTIATEBUILTIN(LPCSTR className) override { return {}; }
  WORD GETINITCOUNT() override { return {}; }
};

#pragma GCC diagnostic pop
