// CQZSTDOBJECT and its interface map CQZOBJECTUNKNOWN.
//
// While the inner object handler is missing (the service could not make
// one) every forwarded operation answers FALSE, E_FAIL or "none" instead
// of calling through a null pointer.
#include "qzstdobj.h"

#include <cstring>
#include <new>
#include <string>

#include "qzobjdll.h"
#include "qzobjectapp.h"

namespace {

DEFINE_OLEGUID(kIidStdMethods, 0x00025C22, 0, 0);

IQzService* Service() { return CQZOBJECTDLL::SERVICES().service; }
IQzNameService* Names() { return CQZOBJECTDLL::SERVICES().names; }
IQzLangService* Lang() { return CQZOBJECTDLL::SERVICES().lang; }

// Keeps a handler the service says it made and offers it in the object's
// interface map; after a failed attempt no pointer is left behind.
template <class I>
BOOL16 KeepHandler(CQZOBJECTUNKNOWN& map, bool made, I*& handler, const IID& iid) {
  if (!made || !handler) {
    handler = nullptr;
    return FALSE;
  }
  map.ADDINTERFACE(&iid, static_cast<IUnknown*>(handler));
  return TRUE;
}

// The instance of the library whose code holds this function.
HINSTANCE OwnLibrary() { return QzModuleFromAddress(reinterpret_cast<const void*>(&OwnLibrary)); }

}  // namespace

// ---------------------------------------------------------------------------
// CQZOBJECTUNKNOWN

ULONG CQZOBJECTUNKNOWN::RELEASE() {
  if (m_cRef == 1) m_pOwner->ONLASTRELEASE();
  if (m_cRef > 0) --m_cRef;
  ULONG count = m_cRef;
  if (count == 0) {
    IQzService* service = Service();
    if (!service || service->AREDELETIONSALLOWED()) {
      delete m_pOwner;  // destroys this map with it
    } else {
      IQzApplication* app = nullptr;
      IQzNameService* names = Names();
      if (names && names->GETAPPINTERFACE(&app) && app)
        app->DEFERDELETION(m_pOwner);
      else
        delete m_pOwner;  // nobody to keep it: deleting now loses nothing
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Construction and parts

CQZSTDOBJECT::CQZSTDOBJECT(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : m_map(outer, this),
      m_pUnkControl(outer ? outer : m_map.GetUnknown()),
      m_pInner(nullptr),
      m_pApp(nullptr),
      m_cRef(0),
      m_pfnRelease(nullptr),
      m_pPersistStorage(nullptr),
      m_pPersistStream(nullptr),
      m_pDispatch(nullptr),
      m_pStdMethods(nullptr),
      m_szModulePath{} {
  m_map.ADDINTERFACE(&IID_IQzObject, static_cast<IQzObject*>(this));
  if (IQzService* service = Service()) {
    if (!service->CREATEOBJECTHANDLER(this, flags, &m_pInner)) m_pInner = nullptr;
  }
  if (IQzNameService* names = Names()) {
    if (!names->GETAPPINTERFACE(&m_pApp)) m_pApp = nullptr;
  }
  if (!(flags & 0x11)) {
    if (flags & 0x08)
      ATTACHPERSISTSTORAGE();
    else
      ATTACHPERSISTSTREAM();
  }
  if (unknown) *unknown = m_map.GetUnknown();
}

CQZSTDOBJECT::~CQZSTDOBJECT() {
  if (m_pInner) m_pInner->RELEASE();
  m_pInner = nullptr;
  if (m_pPersistStorage) m_pPersistStorage->Release();
  if (m_pPersistStream) m_pPersistStream->Release();
  if (m_pStdMethods) m_pStdMethods->Release();
  if (m_pDispatch) m_pDispatch->Release();
  if (m_pfnRelease) m_pfnRelease();
}

void CQZSTDOBJECT::DeleteDeferred(IQzObject* object) { delete static_cast<CQZSTDOBJECT*>(object); }

BOOL16 CQZSTDOBJECT::ATTACHPERSISTSTORAGE() {
  IQzService* service = Service();
  bool made = service && service->CREATESTORAGEHANDLER(m_map.GetUnknown(), &m_pPersistStorage);
  return KeepHandler(m_map, made, m_pPersistStorage, IID_IPersistStorage);
}

BOOL16 CQZSTDOBJECT::ATTACHPERSISTSTREAM() {
  IQzService* service = Service();
  bool made = service && service->CREATESTREAMHANDLER(m_map.GetUnknown(), &m_pPersistStream);
  return KeepHandler(m_map, made, m_pPersistStream, IID_IPersistStream);
}

BOOL16 CQZSTDOBJECT::ATTACHDISPATCH(void* implementation, ITypeInfo* description) {
  if (implementation && description) {
    IUnknown* dispatch = nullptr;
    if (FAILED(CreateStdDispatch(AsUnknown(static_cast<IQzObject*>(this)), implementation, description, &dispatch)) ||
        !dispatch)
      return FALSE;
    m_map.ADDDELEGATE(dispatch);
    dispatch->Release();
    return TRUE;
  }
  IQzService* service = Service();
  bool made = service && service->CREATEDISPATCHHANDLER(m_map.GetUnknown(), GETFLAGS(), &m_pDispatch);
  return KeepHandler(m_map, made, m_pDispatch, IID_IDispatch);
}

BOOL16 CQZSTDOBJECT::ATTACHMETHODS() {
  IQzLangService* lang = Lang();
  IQzStdMethods* methods = nullptr;
  if (!lang || !lang->CREATEMETHODHANDLER(m_map.GetUnknown(), &methods) || !methods) return FALSE;
  m_pStdMethods = reinterpret_cast<IUnknown*>(methods);
  m_map.ADDINTERFACE(&kIidStdMethods, m_pStdMethods);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Identity and counting

HRESULT CQZSTDOBJECT::QUERYINTERFACE(REFIID iid, void** out) { return m_pUnkControl->QueryInterface(iid, out); }

ULONG CQZSTDOBJECT::ADDREF() {
  ++m_cRef;
  return m_pUnkControl->AddRef();
}

ULONG CQZSTDOBJECT::RELEASE() {
  if (m_cRef) --m_cRef;
  return m_pUnkControl->Release();
}

// ---------------------------------------------------------------------------
// DERIVE and COPY

BOOL16 CQZSTDOBJECT::DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) {
  if (!object || !m_pInner) return FALSE;
  DWORD flags = GETFLAGS();
  if ((flags & 0x40) && !(flags & 0x01)) return FALSE;
  bool made = false;
  if (!*object) {
    made = CREATENEWOBJECT(context, FALSE, object) && *object;
    if (!made) return FALSE;
  }
  BOOL16 result = m_pInner->DERIVE(context, object);
  if (result) {
    // New objects of a class are standard objects: their own hook runs.
    result = static_cast<CQZSTDOBJECT*>(*object)->ONNEWOBJECT(context, FALSE);
  }
  if (made && !result) {
    (*object)->RELEASE();
    *object = nullptr;
  }
  return result;
}

BOOL16 CQZSTDOBJECT::COPY(tagQZCREATECONTEXT* context, IQzObject** object) {
  if (!object || !m_pInner) return FALSE;
  bool hadBit = context && (context->flags & 0x10);
  if (hadBit) context->flags &= ~DWORD(0x10);
  bool made = false;
  BOOL16 result = TRUE;
  if (!*object) {
    made = CREATENEWOBJECT(context, TRUE, object) && *object;
    if (!made) result = FALSE;
  }
  if (result) result = m_pInner->COPY(context, object);
  // The caller's context comes back as it was on every path.
  if (hadBit) context->flags |= 0x10;
  if (result) result = static_cast<CQZSTDOBJECT*>(*object)->ONNEWOBJECT(context, TRUE);
  if (made && !result) {
    (*object)->RELEASE();
    *object = nullptr;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Hooks

BOOL16 CQZSTDOBJECT::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZSTDOBJECT>(0, object);
}

BOOL16 CQZSTDOBJECT::ONNEWOBJECT(tagQZCREATECONTEXT*, BOOL16) { return TRUE; }

BOOL16 CQZSTDOBJECT::ONBEFOREITEMGET(WORD, WORD, tagQZMEMBER**, BOOL16* proceed) {
  if (proceed) *proceed = TRUE;
  return TRUE;
}

BOOL16 CQZSTDOBJECT::ONAFTERITEMGET(WORD, WORD, tagQZMEMBER**) { return TRUE; }

BOOL16 CQZSTDOBJECT::ONBEFOREITEMSET(WORD, WORD, tagQZMEMBER*, BOOL16* proceed) {
  if (proceed) *proceed = TRUE;
  return TRUE;
}

BOOL16 CQZSTDOBJECT::ONAFTERITEMSET(WORD, WORD, tagQZMEMBER*) { return TRUE; }

// ---------------------------------------------------------------------------
// Operations with behaviour of their own

BOOL16 CQZSTDOBJECT::GETNAME(QZNAMETYPE type, LPSTR* text) {
  if (type != QZNAME_MODULEPATH) {
    if (!m_pInner) {
      if (text) *text = nullptr;
      return FALSE;
    }
    return m_pInner->GETNAME(type, text);
  }
  if (!text) return FALSE;
  *text = m_szModulePath;
  if (GETFLAGS() & 0x2000) {
    m_szModulePath[0] = 0;
    return FALSE;
  }
  if (!m_szModulePath[0]) {
    IQzObject* builtin = nullptr;
    if (GETFLAGS() & 0x01)
      builtin = this;
    else
      GETBUILTINPARENT(&builtin);
    LPSTR className = nullptr;
    LPSTR iniName = nullptr;
    LPSTR section = nullptr;
    IQzNameService* names = Names();
    IQzService* service = Service();
    std::string cls, ini, sec;
    if (builtin && builtin->GETNAME(QZNAME_NAME, &className) && className) cls = className;
    if (names && names->GETININAME(&iniName) && iniName) ini = iniName;
    // Without a class or a settings file there is nothing to look up: the
    // section's text is not loaded then (a save asks once per object).
    if (cls.empty() || ini.empty()) return FALSE;
    if (service && service->LOADSTRING(2002, &section) && section) sec = section;
    if (sec.empty()) return FALSE;
    GetPrivateProfileString(sec.c_str(), cls.c_str(), "", m_szModulePath, sizeof(m_szModulePath), ini.c_str());
    if (!m_szModulePath[0]) {
      HINSTANCE instance = 0;
      GETINSTANCE(&instance);
      if (instance) GetModuleFileName(instance, m_szModulePath, sizeof(m_szModulePath));
    }
    if (!m_szModulePath[0]) return FALSE;
  }
  return TRUE;
}

BOOL16 CQZSTDOBJECT::GETINSTANCE(HINSTANCE* instance) {
  if (!instance) return FALSE;
  *instance = OwnLibrary();
  return TRUE;
}

BOOL16 CQZSTDOBJECT::ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) {
  if (!m_pInner) {
    if (member) *member = nullptr;
    return FALSE;
  }
  if (kind & 1) {
    BOOL16 proceed = TRUE;
    BOOL16 r = ONBEFOREITEMGET(kind, index, member, &proceed);
    if (!proceed) return r;
  }
  BOOL16 r = m_pInner->ITEMGET(kind, index, member);
  if (r && (kind & 1)) return ONAFTERITEMGET(kind, index, member);
  return r;
}

BOOL16 CQZSTDOBJECT::ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  if (!m_pInner) return FALSE;
  if (kind & 1) {
    BOOL16 proceed = TRUE;
    BOOL16 r = ONBEFOREITEMSET(kind, index, member, &proceed);
    if (!proceed) return r;
  }
  BOOL16 r = m_pInner->ITEMSET(kind, index, member);
  if (r && (kind & 1)) return ONAFTERITEMSET(kind, index, member);
  return r;
}

// ---------------------------------------------------------------------------
// Forwarded operations

#define QZ_FORWARD(expr, none) \
  if (!m_pInner) return none;  \
  return m_pInner->expr

BOOL16 CQZSTDOBJECT::EDIT() { QZ_FORWARD(EDIT(), FALSE); }
BOOL16 CQZSTDOBJECT::INSPECT() { QZ_FORWARD(INSPECT(), FALSE); }
BOOL16 CQZSTDOBJECT::RUN(WORD runMode) { QZ_FORWARD(RUN(runMode), FALSE); }
BOOL16 CQZSTDOBJECT::PRINT(tagQZPRINTCONTEXT* context) { QZ_FORWARD(PRINT(context), FALSE); }
BOOL16 CQZSTDOBJECT::LINK(IQzObject* target, DWORD key, DWORD mask) { QZ_FORWARD(LINK(target, key, mask), FALSE); }
BOOL16 CQZSTDOBJECT::ADVISE(tagQZADVISEDATA* data) { QZ_FORWARD(ADVISE(data), FALSE); }
BOOL16 CQZSTDOBJECT::MOVE(IQzObject* container, WORD index) { QZ_FORWARD(MOVE(container, index), FALSE); }
BOOL16 CQZSTDOBJECT::DELETE(DWORD flags) { QZ_FORWARD(DELETE(flags), FALSE); }
BOOL16 CQZSTDOBJECT::INIT(tagQZINITCONTEXT* context) { QZ_FORWARD(INIT(context), FALSE); }
BOOL16 CQZSTDOBJECT::TERM(DWORD flags) { QZ_FORWARD(TERM(flags), FALSE); }
BOOL16 CQZSTDOBJECT::ONLASTRELEASE() { QZ_FORWARD(ONLASTRELEASE(), FALSE); }
DWORD CQZSTDOBJECT::GETFLAGS() { QZ_FORWARD(GETFLAGS(), 0); }
BOOL16 CQZSTDOBJECT::SETFLAG(DWORD mask, BOOL16 set) { QZ_FORWARD(SETFLAG(mask, set), FALSE); }
WORD CQZSTDOBJECT::GETRUNMODE() { QZ_FORWARD(GETRUNMODE(), 0); }
DWORD CQZSTDOBJECT::GETVERSION() { QZ_FORWARD(GETVERSION(), 0); }
DWORD CQZSTDOBJECT::GETNEXTCOUNTER() { QZ_FORWARD(GETNEXTCOUNTER(), 0); }
QzMemberId CQZSTDOBJECT::GETNEXTDISPID(WORD kind) { QZ_FORWARD(GETNEXTDISPID(kind), QZMEMBERID_NONE); }
BOOL16 CQZSTDOBJECT::GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) { QZ_FORWARD(GETBITMAP(type, bitmap), FALSE); }
BOOL16 CQZSTDOBJECT::GETCURSOR(HCURSOR* cursor) { QZ_FORWARD(GETCURSOR(cursor), FALSE); }
BOOL16 CQZSTDOBJECT::GETEFFECTS(WORD request, DWORD* effects) { QZ_FORWARD(GETEFFECTS(request, effects), FALSE); }
BOOL16 CQZSTDOBJECT::GETMODULE(IQzObject** module) { QZ_FORWARD(GETMODULE(module), FALSE); }
BOOL16 CQZSTDOBJECT::SETMODULE(IQzObject* module) { QZ_FORWARD(SETMODULE(module), FALSE); }
BOOL16 CQZSTDOBJECT::GETTYPEINFO(WORD which, ITypeInfo** info) { QZ_FORWARD(GETTYPEINFO(which, info), FALSE); }
BOOL16 CQZSTDOBJECT::GETCLASSID(WORD which, GUID* classId) { QZ_FORWARD(GETCLASSID(which, classId), FALSE); }
QzMemberId CQZSTDOBJECT::GETDEFAULTMEMBER() { QZ_FORWARD(GETDEFAULTMEMBER(), QZMEMBERID_NONE); }
BOOL16 CQZSTDOBJECT::GETPARENT(IQzObject** parent) { QZ_FORWARD(GETPARENT(parent), FALSE); }
BOOL16 CQZSTDOBJECT::GETBUILTINPARENT(IQzObject** parent) { QZ_FORWARD(GETBUILTINPARENT(parent), FALSE); }
BOOL16 CQZSTDOBJECT::SETPARENT(IQzObject* parent) { QZ_FORWARD(SETPARENT(parent), FALSE); }
BOOL16 CQZSTDOBJECT::GETCONTAINER(IQzObject** container, DWORD* key) { QZ_FORWARD(GETCONTAINER(container, key), FALSE); }
BOOL16 CQZSTDOBJECT::GETCONTAINER(IQzObject** container) { QZ_FORWARD(GETCONTAINER(container), FALSE); }
BOOL16 CQZSTDOBJECT::GETROOTCONTAINER(IQzObject** container) { QZ_FORWARD(GETROOTCONTAINER(container), FALSE); }
BOOL16 CQZSTDOBJECT::SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) {
  QZ_FORWARD(SETCONTAINER(flags, container, key), FALSE);
}
BOOL16 CQZSTDOBJECT::GETHANDLER(IQzObject** handler) { QZ_FORWARD(GETHANDLER(handler), FALSE); }
BOOL16 CQZSTDOBJECT::ISDIRTY(BOOL16 dirty) { QZ_FORWARD(ISDIRTY(dirty), dirty); }
BOOL16 CQZSTDOBJECT::ISDIRTY() { QZ_FORWARD(ISDIRTY(), FALSE); }
BOOL16 CQZSTDOBJECT::ISREADONLY(BOOL16 readOnly) { QZ_FORWARD(ISREADONLY(readOnly), FALSE); }
BOOL16 CQZSTDOBJECT::ISREADONLY() { QZ_FORWARD(ISREADONLY(), FALSE); }
BOOL16 CQZSTDOBJECT::LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) {
  QZ_FORWARD(LOAD(stream, streamHeader, objectHeader), FALSE);
}
BOOL16 CQZSTDOBJECT::LOADCOMPLETED() { QZ_FORWARD(LOADCOMPLETED(), FALSE); }
BOOL16 CQZSTDOBJECT::SAVE(IStream* stream) { QZ_FORWARD(SAVE(stream), FALSE); }
BOOL16 CQZSTDOBJECT::SAVECOMPLETED() { QZ_FORWARD(SAVECOMPLETED(), FALSE); }
BOOL16 CQZSTDOBJECT::GETSTORAGE(IStorage** storage) { QZ_FORWARD(GETSTORAGE(storage), FALSE); }
BOOL16 CQZSTDOBJECT::SETSTORAGE(IStorage* storage) { QZ_FORWARD(SETSTORAGE(storage), FALSE); }
WORD CQZSTDOBJECT::ITEMGETCOUNT(WORD kind) { QZ_FORWARD(ITEMGETCOUNT(kind), 0); }
BOOL16 CQZSTDOBJECT::ITEMSETGROWBY(WORD kind, WORD step) { QZ_FORWARD(ITEMSETGROWBY(kind, step), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMINDEX(WORD kind, QzMemberId id, WORD* index) { QZ_FORWARD(ITEMINDEX(kind, id, index), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMINDEX(WORD kind, QzNameOrId name, WORD* index) {
  QZ_FORWARD(ITEMINDEX(kind, name, index), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMCHILDINDEX(WORD kind, WORD* index) { QZ_FORWARD(ITEMCHILDINDEX(kind, index), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) {
  QZ_FORWARD(ITEMGET(kind, id, member), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMGET(WORD kind, QzNameOrId name, tagQZMEMBER** member) {
  QZ_FORWARD(ITEMGET(kind, name, member), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) {
  QZ_FORWARD(ITEMSET(kind, id, member), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSET(WORD kind, QzNameOrId name, tagQZMEMBER* member) {
  QZ_FORWARD(ITEMSET(kind, name, member), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) {
  QZ_FORWARD(ITEMADD(kind, index, def, member), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMREMOVE(WORD kind, WORD index) { QZ_FORWARD(ITEMREMOVE(kind, index), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMREMOVEALL(WORD kind) { QZ_FORWARD(ITEMREMOVEALL(kind), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMMOVE(WORD kind, WORD from, WORD to) { QZ_FORWARD(ITEMMOVE(kind, from, to), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMREVERT(WORD kind, WORD index) { QZ_FORWARD(ITEMREVERT(kind, index), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMGETDEF(WORD kind, QzMemberId id, tagQZMEMBERDEF** def) {
  QZ_FORWARD(ITEMGETDEF(kind, id, def), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMGETDEF(WORD kind, WORD index, tagQZMEMBERDEF** def) {
  QZ_FORWARD(ITEMGETDEF(kind, index, def), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSETDEF(WORD kind, QzMemberId id, tagQZMEMBERDEF* def) {
  QZ_FORWARD(ITEMSETDEF(kind, id, def), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSETDEF(WORD kind, WORD index, tagQZMEMBERDEF* def) {
  QZ_FORWARD(ITEMSETDEF(kind, index, def), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMGETSLOT(WORD kind, QzMemberId id, WORD* entryFlags) {
  QZ_FORWARD(ITEMGETSLOT(kind, id, entryFlags), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMGETSLOT(WORD kind, WORD index, WORD* entryFlags) {
  QZ_FORWARD(ITEMGETSLOT(kind, index, entryFlags), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSETSLOT(WORD kind, QzMemberId id, WORD entryFlags) {
  QZ_FORWARD(ITEMSETSLOT(kind, id, entryFlags), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSETSLOT(WORD kind, WORD index, WORD entryFlags) {
  QZ_FORWARD(ITEMSETSLOT(kind, index, entryFlags), FALSE);
}
BOOL16 CQZSTDOBJECT::ITEMSETBATCH(WORD kind, WORD count, const LONG* ids, tagQZPROPDATA* values) {
  QZ_FORWARD(ITEMSETBATCH(kind, count, ids, values), FALSE);
}
DWORD CQZSTDOBJECT::GETINSTANCEDATA() { QZ_FORWARD(GETINSTANCEDATA(), 0); }
BOOL16 CQZSTDOBJECT::SETINSTANCEDATA(DWORD value) { QZ_FORWARD(SETINSTANCEDATA(value), FALSE); }
BOOL16 CQZSTDOBJECT::ITEMINDEXEXT(WORD kind, LONG externalId, WORD* index) {
  QZ_FORWARD(ITEMINDEXEXT(kind, externalId, index), FALSE);
}

#undef QZ_FORWARD
