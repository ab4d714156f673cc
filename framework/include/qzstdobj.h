// CQZSTDOBJECT: the standard object every built-in and component class is
// built on. It forwards the object interface to an inner object handler
// made by the general service, keeps its own identity in an embedded
// interface map, creates new objects of its class in DERIVE and COPY, and
// offers six hooks for creation and property access.
#pragma once

#include "qzinterfaces.h"
#include "qzstdunk.h"

class CQZSTDOBJECT;

// The interface map of a standard object: its last release asks the owner
// to let go of its relations first, and the owner's deletion may be
// deferred while the application forbids deletions.
class CQZOBJECTUNKNOWN : public CQZSTDUNKNOWN {
 public:
  CQZOBJECTUNKNOWN(IUnknown* outer, CQZSTDOBJECT* owner) : CQZSTDUNKNOWN(outer), m_pOwner(owner) {}
  ULONG RELEASE() override;
  ~CQZOBJECTUNKNOWN() override = default;

  CQZSTDOBJECT* m_pOwner;
};

class CQZSTDOBJECT : public IQzObject {
 public:
  // outer: the outer unknown or none; unknown: receives the object's own
  // unknown (the creator's reference) when given.
  CQZSTDOBJECT(IUnknown* outer, IUnknown** unknown, DWORD flags);

  // IQzObject
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override;
  ULONG ADDREF() override;
  ULONG RELEASE() override;
  BOOL16 EDIT() override;
  BOOL16 INSPECT() override;
  BOOL16 RUN(WORD runMode) override;
  BOOL16 PRINT(tagQZPRINTCONTEXT* context) override;
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 COPY(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 LINK(IQzObject* target, DWORD key, DWORD mask) override;
  BOOL16 ADVISE(tagQZADVISEDATA* data) override;
  BOOL16 MOVE(IQzObject* container, WORD index) override;
  BOOL16 DELETE(DWORD flags) override;
  BOOL16 INIT(tagQZINITCONTEXT* context) override;
  BOOL16 TERM(DWORD flags) override;
  BOOL16 ONLASTRELEASE() override;
  DWORD GETFLAGS() override;
  BOOL16 SETFLAG(DWORD mask, BOOL16 set) override;
  WORD GETRUNMODE() override;
  DWORD GETVERSION() override;
  DWORD GETNEXTCOUNTER() override;
  QzMemberId GETNEXTDISPID(WORD kind) override;
  BOOL16 GETNAME(QZNAMETYPE type, LPSTR* text) override;
  BOOL16 GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) override;
  BOOL16 GETCURSOR(HCURSOR* cursor) override;
  BOOL16 GETINSTANCE(HINSTANCE* instance) override;
  BOOL16 GETEFFECTS(WORD request, DWORD* effects) override;
  BOOL16 GETMODULE(IQzObject** module) override;
  BOOL16 SETMODULE(IQzObject* module) override;
  BOOL16 GETTYPEINFO(WORD which, ITypeInfo** info) override;
  BOOL16 GETCLASSID(WORD which, GUID* classId) override;
  QzMemberId GETDEFAULTMEMBER() override;
  BOOL16 GETPARENT(IQzObject** parent) override;
  BOOL16 GETBUILTINPARENT(IQzObject** parent) override;
  BOOL16 SETPARENT(IQzObject* parent) override;
  BOOL16 GETCONTAINER(IQzObject** container, DWORD* key) override;
  BOOL16 GETCONTAINER(IQzObject** container) override;
  BOOL16 GETROOTCONTAINER(IQzObject** container) override;
  BOOL16 SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) override;
  BOOL16 GETHANDLER(IQzObject** handler) override;
  BOOL16 ISDIRTY(BOOL16 dirty) override;
  BOOL16 ISDIRTY() override;
  BOOL16 ISREADONLY(BOOL16 readOnly) override;
  BOOL16 ISREADONLY() override;
  BOOL16 LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) override;
  BOOL16 LOADCOMPLETED() override;
  BOOL16 SAVE(IStream* stream) override;
  BOOL16 SAVECOMPLETED() override;
  BOOL16 GETSTORAGE(IStorage** storage) override;
  BOOL16 SETSTORAGE(IStorage* storage) override;
  WORD ITEMGETCOUNT(WORD kind) override;
  BOOL16 ITEMSETGROWBY(WORD kind, WORD step) override;
  BOOL16 ITEMINDEX(WORD kind, QzMemberId id, WORD* index) override;
  BOOL16 ITEMINDEX(WORD kind, QzNameOrId name, WORD* index) override;
  BOOL16 ITEMCHILDINDEX(WORD kind, WORD* index) override;
  BOOL16 ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) override;
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override;
  BOOL16 ITEMGET(WORD kind, QzNameOrId name, tagQZMEMBER** member) override;
  BOOL16 ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) override;
  BOOL16 ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;
  BOOL16 ITEMSET(WORD kind, QzNameOrId name, tagQZMEMBER* member) override;
  BOOL16 ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) override;
  BOOL16 ITEMREMOVE(WORD kind, WORD index) override;
  BOOL16 ITEMREMOVEALL(WORD kind) override;
  BOOL16 ITEMMOVE(WORD kind, WORD from, WORD to) override;
  BOOL16 ITEMREVERT(WORD kind, WORD index) override;
  BOOL16 ITEMGETDEF(WORD kind, QzMemberId id, tagQZMEMBERDEF** def) override;
  BOOL16 ITEMGETDEF(WORD kind, WORD index, tagQZMEMBERDEF** def) override;
  BOOL16 ITEMSETDEF(WORD kind, QzMemberId id, tagQZMEMBERDEF* def) override;
  BOOL16 ITEMSETDEF(WORD kind, WORD index, tagQZMEMBERDEF* def) override;
  BOOL16 ITEMGETSLOT(WORD kind, QzMemberId id, WORD* entryFlags) override;
  BOOL16 ITEMGETSLOT(WORD kind, WORD index, WORD* entryFlags) override;
  BOOL16 ITEMSETSLOT(WORD kind, QzMemberId id, WORD entryFlags) override;
  BOOL16 ITEMSETSLOT(WORD kind, WORD index, WORD entryFlags) override;
  BOOL16 ITEMSETBATCH(WORD kind, WORD count, const LONG* ids, tagQZPROPDATA* values) override;
  DWORD GETINSTANCEDATA() override;
  BOOL16 SETINSTANCEDATA(DWORD value) override;
  BOOL16 ITEMINDEXEXT(WORD kind, LONG externalId, WORD* index) override;

  virtual ~CQZSTDOBJECT();

  // Hooks: a class replaces those it needs ("copy" is FALSE for DERIVE).
  virtual BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object);
  virtual BOOL16 ONNEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy);
  virtual BOOL16 ONBEFOREITEMGET(WORD kind, WORD index, tagQZMEMBER** member, BOOL16* proceed);
  virtual BOOL16 ONAFTERITEMGET(WORD kind, WORD index, tagQZMEMBER** member);
  virtual BOOL16 ONBEFOREITEMSET(WORD kind, WORD index, tagQZMEMBER* member, BOOL16* proceed);
  virtual BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member);

  // Parts made by the services.
  BOOL16 ATTACHPERSISTSTORAGE();
  BOOL16 ATTACHPERSISTSTREAM();
  // With both arguments a standard dispatch over the implementation;
  // otherwise the general service's dispatch handler.
  BOOL16 ATTACHDISPATCH(void* implementation = nullptr, ITypeInfo* description = nullptr);
  BOOL16 ATTACHMETHODS();

  // Deletes a standard object handed to the application for deferred
  // deletion (the pointer given to DEFERDELETION).
  static void DeleteDeferred(IQzObject* object);

  IUnknown* GetControllingUnknown() const { return m_pUnkControl; }
  CQZOBJECTUNKNOWN* GetInterfaceMap() { return &m_map; }
  IQzObject* GetInner() const { return m_pInner; }
  ULONG GetOwnCount() const { return m_cRef; }

  CQZSTDOBJECT(const CQZSTDOBJECT&) = delete;
  CQZSTDOBJECT& operator=(const CQZSTDOBJECT&) = delete;

 protected:
  CQZOBJECTUNKNOWN m_map;
  IUnknown* m_pUnkControl;
  IQzObject* m_pInner;
  IQzApplication* m_pApp;
  ULONG m_cRef;
  void (*m_pfnRelease)();
  IPersistStorage* m_pPersistStorage;
  IPersistStream* m_pPersistStream;
  IDispatch* m_pDispatch;
  IUnknown* m_pStdMethods;
  char m_szModulePath[256];
};

// Services the standard objects use while the library's module object
// holds none (tests). The module object's fields win when they are set.
void QzStdObjectSetServicesForTests(IQzService* service, IQzNameService* names, IQzLangService* lang);
