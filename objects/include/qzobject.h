// CQZOBJECT: the object handler every object aggregates. It keeps the six
// member tables, the relations (parent, container, module, children, links),
// the flags and counters, and implements every operation of IQzObject for its
// outer object.
#pragma once

#include <memory>
#include <vector>

#include "qzinterfaces.h"
#include "qzmembertable.h"

// Flags a stream may set; the run-time state bits are never taken from a file.
constexpr DWORD QZOF_RUNTIME = QZOF_BUILTIN | QZOF_MODULE | QZOF_GOING | QZOF_INITIALISED | QZOF_ABANDONED |
                               QZOF_READONLYSTORAGE | QZOF_NONUNIQUENAMES;

// Contents and children are found by their object: an object stands in an
// id argument by a number registered for it (a pointer does not fit 32 bits).
QzMemberId QzObjectMemberId(IQzObject* object);
IQzObject* QzObjectFromMemberId(QzMemberId id);

// Format version of the object stream read last (kept for the conversions
// LOADCOMPLETED applies and for objects that follow without a header).
WORD QzObjLastFormatVersion();
void QzObjSetLastFormatVersion(WORD version);

class CQZOBJECT : public IQzObject {
 public:
  CQZOBJECT(IQzObject* outer, DWORD flags);
  virtual ~CQZOBJECT();

  // The handler behind an object's GETHANDLER, when it is one of ours.
  static CQZOBJECT* FromObject(IQzObject* object);
  // Live handlers (tests check that every test ends with none).
  static size_t LiveCount();

  // IQzObject
  QZ_OVERRIDE_OPS(IQzObject)

  // The handler's own operations.
  CQzItemTable* GETTABLE(WORD kind);
  IQzObject* CHILDAT(WORD i);
  IQzObject* PROPERTYOBJECTAT(WORD i);
  IQzObject* CONTENTOBJECTAT(WORD i);
  static BOOL16 CANMOVE(IQzObject* object, IQzObject* target);
  BOOL16 NOTIFY(DWORD code, WORD kindWord, WORD index, DWORD extra);
  BOOL16 BROADCASTTOLINKS(const tagQZADVISEDATA* record);
  BOOL16 AUTONAME(IQzObject* newObject, CQZOBJECT* source);
  // The name MAKENAME builds from the source's pattern, or an empty text.
  static const char* MAKENAME(CQZOBJECT* source);
  static const char* UNIQUENAME(WORD kindWord, IQzObject* container, const char* name);
  BOOL16 ABANDON();

  // What the last LOAD read for the walks that load the objects stored
  // after the object data (kinds 1, 4 and 8): the values whose objects
  // follow, in the order the stream holds those objects, and the entries
  // among them that the table did not take (their objects are on the
  // stream all the same). NULL when no LOAD recorded that kind, or its walk
  // has taken it.
  struct StoredObjects {
    std::vector<tagQZMEMBER*> order;
    std::vector<tagQZITEMENTRY> dropped;
  };
  StoredObjects* STOREDOBJECTS(WORD kind);
  void FORGETSTOREDOBJECTS(WORD kind);

  IQzObject* outer() const { return m_outer; }
  DWORD memberIdCounter() const { return m_memberIdCounter; }
  void setMemberIdCounter(DWORD value) { m_memberIdCounter = value; }
  ULONG refCount() const { return m_cRef; }

  CQZOBJECT(const CQZOBJECT&) = delete;
  CQZOBJECT& operator=(const CQZOBJECT&) = delete;

 private:
  BOOL16 CheckResources();
  bool BeginCreate(IQzObject** created, bool* made);
  BOOL16 EndCreate(bool ok, DWORD flags, IQzObject* created, bool made, IQzObject** object, WORD error);
  BOOL16 RemoveFromParent();
  const char* StoredText(WORD index);
  static int StoredSlot(WORD kind);

  CQzItemTable m_properties;
  CQzItemTable m_methods;
  CQzItemTable m_events;
  CQzItemTable m_contents;
  CQzItemTable m_children;
  CQzItemTable m_links;
  ULONG m_cRef;
  IQzObject* m_outer;
  IQzObject* m_parent;
  IQzObject* m_container;
  IQzObject* m_module;
  ITypeLib* m_typeLib;
  ITypeInfo* m_typeInfo;
  IStorage* m_storage;
  DWORD m_flags;
  DWORD m_version;
  DWORD m_counter;
  DWORD m_containerKey;
  DWORD m_memberIdCounter;
  LONG m_defaultMember;
  DWORD m_instanceData;
  WORD m_runMode;
  // Made by a LOAD that read values with objects after the data; one bit
  // per walk (1 << StoredSlot) that a LOAD recorded and no walk took yet.
  std::unique_ptr<StoredObjects[]> m_stored;
  BYTE m_storedKinds = 0;
};
