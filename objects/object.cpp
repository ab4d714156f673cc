// CQZOBJECT: identity, life cycle, relations, derivation and copying, flags,
// MOVE and DELETE.
#include "qzobject.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_set>

#include "qzobjhelp.h"
#include "qzqualname.h"
#include "qzobjectint.h"
#include "qzobjectsvc.h"
#include "qzpersist.h"
#include "qzref.h"

namespace {

std::unordered_set<const CQZOBJECT*>& LiveHandlers() {
  static std::unordered_set<const CQZOBJECT*> live;
  return live;
}

struct ObjectIds {
  std::map<IQzObject*, LONG> byObject;
  std::map<LONG, IQzObject*> byId;
  LONG next = 0;
};

ObjectIds& Ids() {
  static ObjectIds ids;
  return ids;
}

void ForgetObjectId(IQzObject* object) {
  ObjectIds& ids = Ids();
  auto it = ids.byObject.find(object);
  if (it == ids.byObject.end()) return;
  ids.byId.erase(it->second);
  ids.byObject.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------
// Object ids

QzMemberId QzObjectMemberId(IQzObject* object) {
  if (!object) return QZMEMBERID_NONE;
  ObjectIds& ids = Ids();
  auto it = ids.byObject.find(object);
  if (it != ids.byObject.end()) return QzMemberId(it->second);
  // Ids of objects live outside the member-id ranges (high byte 0x7F).
  do {
    ids.next = (ids.next + 1) & 0x00FFFFFF;
  } while (ids.next == 0 || ids.byId.count(0x7F000000 | ids.next));
  LONG id = 0x7F000000 | ids.next;
  ids.byObject[object] = id;
  ids.byId[id] = object;
  return QzMemberId(id);
}

IQzObject* QzObjectFromMemberId(QzMemberId id) {
  ObjectIds& ids = Ids();
  auto it = ids.byId.find(id.value);
  return it == ids.byId.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Helpers shared by the handler's files

bool QzObjIsDerivedFrom(IQzObject* object, IQzObject* ancestor) {
  if (!object || !ancestor) return false;
  IQzObject* p = nullptr;
  int guard = 0;
  for (object->GETPARENT(&p); p && guard < 4096; ++guard) {
    if (p == ancestor) return true;
    IQzObject* next = nullptr;
    p->GETPARENT(&next);
    p = next;
  }
  return false;
}

bool QzObjIsOfClass(IQzObject* object, WORD classId) {
  IQzNameService* names = QzObjNameService();
  IQzObject* proto = nullptr;
  if (!object || !names || !names->GETBUILTIN(QzNameOrId(classId), &proto) || !proto) return false;
  return object == proto || QzObjIsDerivedFrom(object, proto);
}

IQzObject* QzObjHeldObject(const tagQZPROPDATA* p, bool ownedOnly) {
  if (!p || p->bKind != QZVK_OBJECT || p->var.vt != VT_UNKNOWN || !p->var.punkVal) return nullptr;
  if (ownedOnly && (p->wFlags & QZVF_REFERENCE)) return nullptr;
  return reinterpret_cast<IQzObject*>(p->var.punkVal);
}

const char* QzObjNameOf(IQzObject* object) {
  LPSTR name = nullptr;
  if (!object || !object->GETNAME(QZNAME_NAME, &name)) return nullptr;
  return name;
}

void QzObjTextValue(tagQZPROPDATA* value, const char* text, WORD flags) {
  INITQZPROPDATA(value);
  value->wFlags = flags;
  value->bOptions = QZWO_TEXT;
  value->var.vt = VT_BSTR;
  value->var.bstrVal = const_cast<char*>(text);
}

// ---------------------------------------------------------------------------
// Construction and identity

CQZOBJECT::CQZOBJECT(IQzObject* outer, DWORD flags)
    : m_properties(QZKIND_PROPERTY, outer ? outer : this),
      m_methods(QZKIND_METHOD, outer ? outer : this),
      m_events(QZKIND_EVENT, outer ? outer : this),
      m_contents(QZKIND_CONTENT, outer ? outer : this),
      m_children(QZKIND_CHILD, outer ? outer : this),
      m_links(QZKIND_LINK, outer ? outer : this),
      m_cRef(0),
      m_outer(outer ? outer : this),
      m_parent(nullptr),
      m_container(nullptr),
      m_module(nullptr),
      m_typeLib(nullptr),
      m_typeInfo(nullptr),
      m_storage(nullptr),
      m_flags(flags),
      m_version(0),
      m_counter(0),
      m_containerKey(0),
      m_memberIdCounter(0),
      m_defaultMember(static_cast<LONG>(0xFFFFFFFFu)),
      m_instanceData(0),
      m_runMode(0) {
  LiveHandlers().insert(this);
}

CQZOBJECT::~CQZOBJECT() {
  m_flags |= QZOF_GOING;
  // A handler leaving for good leaves its parent's children, and its own
  // children lose their parent, so no table keeps a pointer to it.
  if (m_parent) {
    RemoveFromParent();
    m_parent = nullptr;
  }
  for (WORD i = m_children.COUNT(); i-- > 0;) {
    tagQZITEMENTRY* e = m_children.entry(i);
    if (e && e->pChild) e->pChild->SETPARENT(nullptr);
  }
  m_children.EMPTY();
  if (m_module && m_module != m_outer) m_module->RELEASE();
  m_module = nullptr;
  if (m_typeInfo) m_typeInfo->Release();
  if (m_typeLib) m_typeLib->Release();
  for (WORD kind : {QZKIND_PROPERTY, QZKIND_EVENT, QZKIND_CONTENT}) FORGETSTOREDOBJECTS(kind);
  m_contents.EMPTY();
  m_events.EMPTY();
  m_methods.EMPTY();
  m_properties.EMPTY();
  m_links.EMPTY();
  ForgetObjectId(m_outer);
  if (m_outer != this) ForgetObjectId(this);
  LiveHandlers().erase(this);
}

CQZOBJECT* CQZOBJECT::FromObject(IQzObject* object) {
  if (!object) return nullptr;
  IQzObject* handler = nullptr;
  if (!object->GETHANDLER(&handler) || !handler) return nullptr;
  auto* h = static_cast<CQZOBJECT*>(handler);
  return LiveHandlers().count(h) ? h : nullptr;
}

size_t CQZOBJECT::LiveCount() { return LiveHandlers().size(); }

CQzItemTable* QzObjectTable(IQzObject* object, WORD kind) {
  CQZOBJECT* h = CQZOBJECT::FromObject(object);
  return h ? h->GETTABLE(kind) : nullptr;
}

HRESULT CQZOBJECT::QUERYINTERFACE(REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IQzObject)) {
    ADDREF();
    *out = static_cast<IQzObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CQZOBJECT::ADDREF() { return ++m_cRef; }

ULONG CQZOBJECT::RELEASE() {
  if (m_cRef == 0) return 0;
  if (m_cRef == 1 && m_outer == this && !(m_flags & QZOF_GOING)) {
    // A bare handler has no standard object to tell its links that it goes;
    // without the notice they would keep pointing at it.
    m_flags |= QZOF_GOING;
    NOTIFY(QZEVENT_LASTRELEASE, 0, 0, 0);
    if (m_cRef > 1) return --m_cRef;
  }
  ULONG n = --m_cRef;
  if (n == 0) delete this;
  return n;
}

BOOL16 CQZOBJECT::GETHANDLER(IQzObject** handler) {
  if (!handler) return FALSE;
  *handler = this;
  return TRUE;
}

CQzItemTable* CQZOBJECT::GETTABLE(WORD kind) {
  switch (kind & 0xFF) {
    case QZKIND_PROPERTY: return &m_properties;
    case QZKIND_METHOD: return &m_methods;
    case QZKIND_EVENT: return &m_events;
    case QZKIND_CONTENT: return &m_contents;
    case QZKIND_CHILD: return &m_children;
    case QZKIND_LINK: return &m_links;
    default: return nullptr;
  }
}

IQzObject* CQZOBJECT::CHILDAT(WORD i) {
  tagQZITEMENTRY* e = m_children.entry(i);
  return e ? e->pChild : nullptr;
}

IQzObject* CQZOBJECT::PROPERTYOBJECTAT(WORD i) {
  // Only an owned object of this object's own block counts: a member with
  // no block of its own, or with a plain value in it, holds none (the walks
  // over a whole tree meet many of those).
  tagQZITEMENTRY* e = m_properties.entry(i);
  if (!e || !e->pValue) return nullptr;
  if (e->pValue->prop.bKind != QZVK_OBJECT && !(e->pValue->wFlags & QZVF_REFERENCE)) return nullptr;
  tagQZMEMBER* value = nullptr;
  if (!m_properties.GETVALUE(QZKIND_PROPERTY, i, &value) || !value) return nullptr;
  e = m_properties.entry(i);
  if (!e || e->pValue != value) return nullptr;
  return QzObjHeldObject(&value->prop, true);
}

IQzObject* CQZOBJECT::CONTENTOBJECTAT(WORD i) {
  tagQZITEMENTRY* e = m_contents.entry(i);
  if (!e || !e->pValue || (e->pValue->wFlags & QZVF_REFERENCE)) return nullptr;
  return e->pValue->content.pObject;
}

BOOL16 CQZOBJECT::CheckResources() {
  IQzService* service = QzObjService();
  return service ? service->CHECKSYSRESOURCES(2) : TRUE;
}

// ---------------------------------------------------------------------------
// DERIVE and COPY

// The object a DERIVE or COPY fills: the caller's, or a new bare one that the
// call owns (made) until it succeeds.
bool CQZOBJECT::BeginCreate(IQzObject** created, bool* made) {
  if (!CheckResources()) return false;
  if (*created) return true;
  auto* bare = new (std::nothrow) CQZOBJECT(nullptr, 0);
  if (!bare) return false;
  bare->ADDREF();
  *created = bare;
  *made = true;
  return true;
}

// The common end of a DERIVE or COPY: the new object is named (unless the
// caller names it), marked dirty and handed out; on failure an object the call
// made is released and the error is reported against this one.
BOOL16 CQZOBJECT::EndCreate(bool ok, DWORD flags, IQzObject* created, bool made, IQzObject** object,
                            WORD error) {
  if (ok && !(flags & QZCREATE_NAMED)) ok = AUTONAME(created, this);
  if (ok) {
    created->ISDIRTY(TRUE);
    *object = created;
    return TRUE;
  }
  if (made) created->RELEASE();
  QzObjPushObjectError(error, m_outer);
  return FALSE;
}

BOOL16 CQZOBJECT::DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) {
  if (!object) return FALSE;
  bool made = false;
  IQzObject* created = *object;
  DWORD flags = context ? context->flags : 0;
  bool ok = BeginCreate(&created, &made);
  if (ok) ok = created->SETPARENT(m_outer);
  if (ok && (flags & QZCREATE_ABANDONED)) created->SETFLAG(QZOF_ABANDONED, TRUE);
  if (ok) {
    const WORD kinds[] = {QZKIND_PROPERTY, QZKIND_METHOD, QZKIND_EVENT, QZKIND_CONTENT};
    for (WORD kind : kinds) {
      CQzItemTable* dest = QzObjectTable(created, kind);
      if (!dest || !GETTABLE(kind)->DERIVETABLE(dest, created, context)) {
        ok = false;
        break;
      }
    }
  }
  return EndCreate(ok, flags, created, made, object, 7011);
}

BOOL16 CQZOBJECT::COPY(tagQZCREATECONTEXT* context, IQzObject** object) {
  if (!object) return FALSE;
  bool made = false;
  IQzObject* created = *object;
  DWORD flags = context ? context->flags : 0;
  bool ok = BeginCreate(&created, &made);
  CQZOBJECT* handler = ok ? FromObject(created) : nullptr;
  if (ok && !handler) ok = false;
  if (ok && m_memberIdCounter) handler->m_memberIdCounter = m_memberIdCounter;
  // A copy of an object without a parent has none either (and is not abandoned).
  if (ok && m_parent) ok = created->SETPARENT(m_parent);
  if (ok) {
    const WORD kinds[] = {QZKIND_PROPERTY, QZKIND_METHOD, QZKIND_EVENT, QZKIND_CONTENT};
    for (WORD kind : kinds) {
      CQzItemTable* dest = handler->GETTABLE(kind);
      if (!GETTABLE(kind)->COPYTABLE(dest, created, context)) {
        ok = false;
        break;
      }
    }
  }
  if (ok && m_module && m_module != m_outer) {
    IQzObject* module = nullptr;
    ok = m_module->COPY(context, &module) && module;
    if (ok) {
      created->SETMODULE(module);
      module->RELEASE();
    }
  }
  if (ok) {
    tagQZPROPDATA key;
    QzObjTextValue(&key, "", 0);
    WORD index = 0xFFFF;
    if (created->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(QZID_REGKEY), &index))
      created->ITEMSET(WORD(QZKIND_PROPERTY) | QZKIND_NOPROPAGATE, index, QzMember(&key));
  }
  return EndCreate(ok, flags, created, made, object, 7010);
}

// ---------------------------------------------------------------------------
// Relations

BOOL16 CQZOBJECT::RemoveFromParent() {
  if (!m_parent) return TRUE;
  WORD index = 0xFFFF;
  if (!m_parent->ITEMINDEX(QZKIND_CHILD, QzObjectMemberId(m_outer), &index)) return FALSE;
  return m_parent->ITEMREMOVE(QZKIND_CHILD, index);
}

BOOL16 CQZOBJECT::ABANDON() {
  // The parent is known from now on only by the object's reference text,
  // which names it by its member path.
  if (m_parent && m_properties.COUNT() > QZPROP_PARENT) {
    CQzQualifiedName reference;
    if (reference.BUILDFROMOBJECT(m_outer)) {
      std::string text = reference.m_text;
      tagQZPROPDATA value;
      INITQZPROPDATA(&value);
      value.bKind = QZVK_OBJECT;
      value.bOptions = QZWO_TEXT;
      value.var.vt = VT_BSTR;
      value.var.bstrVal = text.data();
      m_properties.SETVALUE(QZKIND_PROPERTY, QZPROP_PARENT, QzMember(&value), QZCOPY_SAME);
    }
  }
  m_properties.UNBINDALL();
  for (WORD i = 0; i < m_children.COUNT(); ++i)
    if (CQZOBJECT* child = FromObject(CHILDAT(i))) child->ABANDON();
  return TRUE;
}

BOOL16 CQZOBJECT::SETPARENT(IQzObject* parent) {
  if (parent == QZPARENT_KEEPSTORED) {
    if (!(m_flags & QZOF_ABANDONED)) return TRUE;
    tagQZITEMENTRY* e = m_properties.entry(QZPROP_PARENT);
    if (!e || !e->pValue || e->pValue->prop.var.vt != VT_BSTR || !e->pValue->prop.var.bstrVal ||
        !*e->pValue->prop.var.bstrVal)
      return FALSE;
    IQzNameService* names = QzObjNameService();
    IQzObject* found = nullptr;
    CQzQualifiedName reference(e->pValue->prop.var.bstrVal);
    reference.PARSE();
    std::string path = reference.GETPARENTNAME();
    if (path.empty() || !names || !names->GETOBJECTABS(path.c_str(), nullptr, &found) || !found) return FALSE;
    if ((found->GETFLAGS() & QZOF_ABANDONED) && (!found->SETPARENT(QZPARENT_KEEPSTORED) ||
                                                 (found->GETFLAGS() & QZOF_ABANDONED)))
      return FALSE;
    m_flags &= ~QZOF_ABANDONED;
    // The stored text has served; the parent is computed again.
    m_properties.FREEVALUE(QZKIND_PROPERTY, QZPROP_PARENT);
    parent = found;
  }
  if (!parent) {
    ABANDON();
    m_flags |= QZOF_ABANDONED;
  }
  if (m_parent && !RemoveFromParent()) return FALSE;
  m_parent = parent;
  if (parent) {
    tagQZCONTENTVALUE child{};
    child.pObject = m_outer;
    if (!parent->ITEMADD(QZKIND_CHILD, 0xFFFF, nullptr, QzMember(&child))) return FALSE;
  }
  BOOL16 ok = TRUE;
  if (!m_properties.REBIND(parent)) ok = FALSE;
  if (!m_methods.REBIND(parent)) ok = FALSE;
  if (!m_events.REBIND(parent)) ok = FALSE;
  m_contents.setParent(parent);
  return ok;
}

BOOL16 CQZOBJECT::GETPARENT(IQzObject** parent) {
  if (!parent) return FALSE;
  *parent = m_parent;
  return m_parent ? TRUE : FALSE;
}

BOOL16 CQZOBJECT::GETBUILTINPARENT(IQzObject** parent) {
  if (!parent) return FALSE;
  *parent = nullptr;
  if (m_outer->GETFLAGS() & QZOF_BUILTIN) {
    *parent = m_outer;
    return TRUE;
  }
  return m_parent ? m_parent->GETBUILTINPARENT(parent) : FALSE;
}

BOOL16 CQZOBJECT::SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) {
  if (container) {
    DWORD cf = container->GETFLAGS();
    if (!(cf & QZOF_NOTPERSISTED)) {
      m_outer->SETFLAG(QZOF_READONLYSTORAGE, (cf & QZOF_READONLYSTORAGE) ? TRUE : FALSE);
      if ((flags & 1) && !(cf & QZOF_READONLYSTORAGE) && !INITCHILDSTORAGE(container, m_outer)) return FALSE;
    }
  }
  m_container = container;
  m_containerKey = container ? key : 0;
  m_properties.setContainer(container);
  m_methods.setContainer(container);
  m_events.setContainer(container);
  m_contents.setContainer(container);
  m_children.setContainer(container);
  m_links.setContainer(container);
  return TRUE;
}

BOOL16 CQZOBJECT::GETCONTAINER(IQzObject** container, DWORD* key) {
  if (container) *container = m_container;
  if (key) *key = m_containerKey;
  return m_container ? TRUE : FALSE;
}

BOOL16 CQZOBJECT::GETCONTAINER(IQzObject** container) { return GETCONTAINER(container, nullptr); }

BOOL16 CQZOBJECT::GETROOTCONTAINER(IQzObject** container) {
  if (!container) return FALSE;
  if (!m_container || QzObjIsOfClass(m_outer, 1014)) {
    *container = m_outer;
    return TRUE;
  }
  return m_container->GETROOTCONTAINER(container);
}

BOOL16 CQZOBJECT::GETMODULE(IQzObject** module) {
  if (!module) return FALSE;
  *module = m_module;
  return m_module ? TRUE : FALSE;
}

BOOL16 CQZOBJECT::SETMODULE(IQzObject* module) {
  if (module == m_module) return TRUE;
  IQzObject* old = m_module;
  if (module && module != m_outer) module->ADDREF();
  m_module = module;
  if (old && old != m_outer) old->RELEASE();
  return TRUE;
}

BOOL16 CQZOBJECT::GETSTORAGE(IStorage** storage) {
  if (!storage) return FALSE;
  *storage = m_storage;
  return m_storage ? TRUE : FALSE;
}

BOOL16 CQZOBJECT::SETSTORAGE(IStorage* storage) {
  m_storage = storage;
  return TRUE;
}

// ---------------------------------------------------------------------------
// CANMOVE, MOVE, DELETE

BOOL16 CQZOBJECT::CANMOVE(IQzObject* object, IQzObject* target) {
  if (!object || !target) return FALSE;
  int guard = 0;
  for (IQzObject* c = target; c && guard < 4096; ++guard) {
    if (QzObjIsDerivedFrom(c, object) || QzObjIsDerivedFrom(object, c)) return FALSE;
    if (c == object) return FALSE;
    IQzObject* next = nullptr;
    c->GETCONTAINER(&next);
    c = next;
  }
  CQZOBJECT* h = FromObject(object);
  if (!h) return TRUE;
  for (WORD i = 0; i < h->m_contents.COUNT(); ++i) {
    IQzObject* content = h->CONTENTOBJECTAT(i);
    if (content && !CANMOVE(content, target)) return FALSE;
  }
  return TRUE;
}

BOOL16 CQZOBJECT::MOVE(IQzObject* container, WORD index) {
  IQzObject* old = nullptr;
  DWORD oldKey = 0;
  WORD oldIndex = 0xFFFF;
  bool removed = false, added = false, held = false;
  // The storage is handed off for the move; it is still the object's.
  bool hadStorage = m_storage != nullptr;
  std::string name;
  BOOL16 ok = FALSE;
  do {
    if (!container || !CANMOVE(m_outer, container)) {
      QzObjPushError(7031, nullptr);
      break;
    }
    if ((container->GETFLAGS() & QZOF_READONLYSTORAGE) && m_storage) {
      IQzObject* a = nullptr;
      IQzObject* b = nullptr;
      container->GETROOTCONTAINER(&a);
      m_outer->GETROOTCONTAINER(&b);
      if (a != b) {
        QzObjPushObjectError(7016, container);
        break;
      }
    }
    if (!m_outer->TERM(0)) break;
    if (m_storage) {
      QzRef<IPersistStorage> persist;
      if (SUCCEEDED(m_outer->QUERYINTERFACE(IID_IPersistStorage, persist.PutVoid())) && persist)
        persist->HandsOffStorage();
    }
    if (!GETCONTAINER(&old, &oldKey) || !old) break;
    if (const char* n = StoredText(QZPROP_NAME)) name = n;
    m_outer->ADDREF();
    held = true;
    if (!old->ITEMINDEX(QZKIND_CONTENT, QzObjectMemberId(m_outer), &oldIndex)) break;
    if (!old->ITEMREMOVE(QZKIND_CONTENT, oldIndex)) break;
    removed = true;
    m_outer->SETCONTAINER(0, nullptr, 0);
    SHORT order = 0;
    WORD orderIndex = 0xFFFF;
    if (ITEMINDEX(QZKIND_PROPERTY, QzMemberId(QZID_MOVEORDER), &orderIndex)) {
      tagQZMEMBER* v = nullptr;
      if (m_outer->ITEMGET(QZKIND_PROPERTY, orderIndex, &v) && v && v->prop.var.vt == VT_I2) order = v->prop.var.iVal;
    }
    tagQZCONTENTVALUE content{};
    content.pObject = m_outer;
    if (order == 0) {
      if (!container->ITEMADD(QZKIND_CONTENT, index, nullptr, QzMember(&content))) break;
      added = true;
    }
    if (!(container->GETFLAGS() & QZOF_READONLYSTORAGE)) {
      // Adding may have renamed the object: its element still has the kept name.
      if (!hadStorage ? !INITCHILDSTORAGE(container, m_outer)
                      : !MOVECHILDSTORAGE(old, m_outer, QzObjNameOf(m_outer), container, STGMOVE_MOVE, name.c_str()))
        break;
    }
    if (order != 0) {
      if (!container->ITEMADD(QZKIND_CONTENT, index, nullptr, QzMember(&content))) break;
      added = true;
    }
    ok = TRUE;
  } while (false);

  if (!ok) {
    if (added) {
      WORD at = 0xFFFF;
      if (container->ITEMINDEX(QZKIND_CONTENT, QzObjectMemberId(m_outer), &at))
        container->ITEMREMOVE(QZKIND_CONTENT, at);
    }
    if (removed && old) {
      tagQZCONTENTVALUE content{};
      content.pObject = m_outer;
      old->ITEMADD(WORD(QZKIND_CONTENT) | QZKIND_NOPLACECHECK, oldIndex, nullptr, QzMember(&content));
      if (!name.empty()) {
        tagQZPROPDATA value;
        QzObjTextValue(&value, name.c_str(), 0);
        m_outer->ITEMSET(QZKIND_PROPERTY, QZPROP_NAME, QzMember(&value));
      }
    }
    if (hadStorage && !m_storage) REOPENCHILDSTORAGE(m_outer);
    QzObjPushObjectError(7030, m_outer);
  }
  if (held) m_outer->RELEASE();
  return ok;
}

BOOL16 CQZOBJECT::DELETE(DWORD flags) {
  if (m_flags & QZOF_GOING) return FALSE;
  if (m_storage && (m_outer->GETFLAGS() & QZOF_READONLYSTORAGE)) {
    QzObjPushObjectError(7017, m_outer);
    return FALSE;
  }
  // Guard the whole deletion: a second DELETE (from a question box's
  // messages or a notification) is refused, and the object outlives its
  // own removal until this call is done.
  m_flags |= QZOF_GOING;
  m_outer->ADDREF();
  BOOL16 result = FALSE;
  do {
    bool children = m_children.COUNT() > 0;
    if ((flags & QZDEL_ASK) || ((flags & QZDEL_ASKIFCHILDREN) && children)) {
      if (!QzObjAskDelete(m_outer, children)) break;
    }
    if (flags & QZDEL_LOGUNDO) {
      if (IQzApplication* app = QzObjApplication()) app->LOGUNDODELETE(m_outer);
    }
    NOTIFY(QZEVENT_DELETED, 0, 0, 0);
    if (!m_outer->TERM(0)) break;
    for (WORD i = 0; i < m_properties.COUNT(); ++i)
      if (IQzObject* o = PROPERTYOBJECTAT(i)) o->DELETE(QZDEL_LEAVEINCONTAINER | QZDEL_NESTED);
    for (WORD i = 0; i < m_contents.COUNT(); ++i)
      if (IQzObject* o = CONTENTOBJECTAT(i)) o->DELETE(QZDEL_LEAVEINCONTAINER | QZDEL_NESTED);
    for (WORD i = m_children.COUNT(); i-- > 0;)
      if (IQzObject* o = CHILDAT(i)) o->DELETE(QZDEL_FROMPARENT | QZDEL_NESTED);
    if (m_container && !(flags & QZDEL_LEAVEINCONTAINER)) {
      if (!(m_outer->GETFLAGS() & QZOF_READONLYSTORAGE) && !DESTROYCHILDSTORAGE(m_container, m_outer)) break;
      IQzObject* container = m_container;
      WORD kind = static_cast<WORD>(1u << ((m_containerKey >> 24) & 3));
      if (kind == QZKIND_PROPERTY) {
        WORD at = 0xFFFF;
        if (!container->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(static_cast<LONG>(m_containerKey)), &at)) break;
        tagQZPROPDATA none;
        INITQZPROPDATA(&none);
        none.bKind = QZVK_OBJECT;
        none.var.vt = VT_UNKNOWN;
        if (!container->ITEMSET(QZKIND_PROPERTY, at, QzMember(&none))) break;
        result = TRUE;
      } else {
        WORD at = 0xFFFF;
        result = container->ITEMINDEX(kind, QzObjectMemberId(m_outer), &at) &&
                 container->ITEMREMOVE(QZKIND_CONTENT, at);
      }
      break;
    }
    result = TRUE;
  } while (false);
  m_flags &= ~QZOF_GOING;
  m_outer->RELEASE();
  return result;
}

BOOL16 CQZOBJECT::INIT(tagQZINITCONTEXT*) {
  m_flags |= QZOF_INITIALISED;
  return TRUE;
}

BOOL16 CQZOBJECT::TERM(DWORD flags) {
  m_flags &= ~QZOF_INITIALISED;
  if (flags & 0x4)
    for (WORD i = 0; i < m_contents.COUNT(); ++i)
      if (IQzObject* o = CONTENTOBJECTAT(i)) o->TERM(flags);
  return TRUE;
}

BOOL16 CQZOBJECT::ONLASTRELEASE() {
  m_flags |= QZOF_GOING;
  // The storage goes with the object, its contents' storages before it.
  if (m_storage) {
    QzRef<IPersistStorage> persist;
    if (SUCCEEDED(m_outer->QUERYINTERFACE(IID_IPersistStorage, persist.PutVoid())) && persist)
      persist->HandsOffStorage();
  }
  NOTIFY(QZEVENT_LASTRELEASE, 0, 0, 0);
  if (!(m_flags & QZOF_BUILTIN)) {
    WORD key = 0xFFFF;
    tagQZMEMBER* v = nullptr;
    if (m_properties.FINDBYID(QZID_REGKEY, 0, &key) && m_properties.GETVALUE(QZKIND_PROPERTY, key, &v) && v &&
        v->prop.var.vt == VT_BSTR && v->prop.var.bstrVal)
      UNREGISTEROBJECT(m_outer);
  }
  for (WORD i = m_children.COUNT(); i-- > 0;)
    if (IQzObject* o = CHILDAT(i)) o->SETPARENT(nullptr);
  m_contents.EMPTY();
  m_events.EMPTY();
  m_methods.EMPTY();
  m_properties.EMPTY();
  SETMODULE(nullptr);
  SETCONTAINER(0, nullptr, 0);
  SETPARENT(nullptr);
  m_flags &= ~QZOF_INITIALISED;
  return TRUE;
}

BOOL16 CQZOBJECT::RUN(WORD runMode) {
  m_runMode = runMode & 0xFF;
  if (m_module && m_module != m_outer) m_module->RUN(runMode);
  for (WORD i = 0; i < m_events.COUNT(); ++i) {
    tagQZMEMBER* v = nullptr;
    if (m_events.GETVALUE(QZKIND_EVENT, i, &v) && v && v->method.pObject) v->method.pObject->RUN(runMode);
  }
  if (runMode & 0x4000)
    for (WORD i = 0; i < m_contents.COUNT(); ++i) {
      tagQZMEMBER* v = nullptr;
      if (m_contents.GETVALUE(QZKIND_CONTENT, i, &v) && v && v->content.pObject) v->content.pObject->RUN(runMode);
    }
  return TRUE;
}

BOOL16 CQZOBJECT::EDIT() { return TRUE; }
BOOL16 CQZOBJECT::PRINT(tagQZPRINTCONTEXT*) { return TRUE; }

BOOL16 CQZOBJECT::INSPECT() { return QzObjInspect(); }

// ---------------------------------------------------------------------------
// Flags, version, counters

DWORD CQZOBJECT::GETFLAGS() { return m_flags; }

BOOL16 CQZOBJECT::SETFLAG(DWORD mask, BOOL16 set) {
  bool allSet = (m_flags & mask) == mask;
  if (set)
    m_flags |= mask;
  else
    m_flags &= ~mask;
  if (mask & (QZOF_FLAG2 | QZOF_FLAG24)) NOTIFY(QZEVENT_FLAGCHANGED, 0, 0, set ? 1 : 0);
  bool changed = set ? !allSet : allSet;
  if (changed && (mask & (QZOF_FLAG2 | QZOF_READONLY | QZOF_FLAG24 | QZOF_READONLYSTORAGE))) {
    for (WORD i = 0; i < m_properties.COUNT(); ++i)
      if (IQzObject* o = PROPERTYOBJECTAT(i)) o->SETFLAG(mask, set);
    for (WORD i = 0; i < m_contents.COUNT(); ++i)
      if (IQzObject* o = CONTENTOBJECTAT(i)) o->SETFLAG(mask, set);
  }
  return TRUE;
}

WORD CQZOBJECT::GETRUNMODE() { return m_runMode; }

DWORD CQZOBJECT::GETVERSION() {
  if (m_flags & QZOF_STRUCTURECHANGED) {
    ++m_version;
    m_flags &= ~QZOF_STRUCTURECHANGED;
  }
  return m_version;
}

DWORD CQZOBJECT::GETNEXTCOUNTER() { return ++m_counter; }

BOOL16 CQZOBJECT::ISDIRTY(BOOL16 dirty) {
  if (dirty) {
    m_flags |= QZOF_DIRTY;
    if (m_container) m_container->ISDIRTY(TRUE);
  } else {
    m_flags &= ~QZOF_DIRTY;
    m_properties.prefetchValues(0);
    for (WORD i = 0; i < m_properties.COUNT(); ++i)
      if (IQzObject* o = PROPERTYOBJECTAT(i)) o->ISDIRTY(FALSE);
    for (WORD i = 0; i < m_contents.COUNT(); ++i)
      if (IQzObject* o = CONTENTOBJECTAT(i)) o->ISDIRTY(FALSE);
  }
  return dirty;
}

BOOL16 CQZOBJECT::ISDIRTY() { return (m_flags & QZOF_DIRTY) ? TRUE : FALSE; }

BOOL16 CQZOBJECT::ISREADONLY(BOOL16 readOnly) { return SETFLAG(QZOF_READONLY, readOnly); }

BOOL16 CQZOBJECT::ISREADONLY() { return (m_flags & QZOF_READONLY) ? TRUE : FALSE; }

BOOL16 CQZOBJECT::GETEFFECTS(WORD request, DWORD* effects) {
  if (!effects) return FALSE;
  bool builtin = (m_flags & QZOF_BUILTIN) != 0;
  DWORD e = 0;
  if (request & 0x2) {
    if (builtin) {
      e = 0x28;
    } else {
      e = 0x000C0020;
      if (!(m_flags & QZOF_NOCOPYEFFECT)) e |= 0x1;
      if (!(m_flags & QZOF_NODERIVEEFFECT)) e |= 0x8;
      if (!(m_flags & QZOF_NOEFFECT40)) e |= 0x40;
    }
  } else if (request & 0x1) {
    if (builtin) {
      e = 0x8;
    } else {
      e = 0x2;
      if (!(m_flags & QZOF_NOCOPYEFFECT)) e |= 0x1;
      if (!(m_flags & QZOF_NOLINKEFFECT)) e |= 0x4;
      if (!(m_flags & QZOF_NODERIVEEFFECT)) e |= 0x8;
    }
  } else if (request & 0x100) {
    if (!builtin) {
      if (!(m_flags & QZOF_NOCOPYEFFECT)) e |= 0x1;
      if (!(m_flags & QZOF_NOEFFECT40)) e |= 0x40;
    }
  }
  *effects = e;
  return TRUE;
}

QzMemberId CQZOBJECT::GETNEXTDISPID(WORD kind) {
  if (!m_parent) return QZMEMBERID_NONE;
  if (m_parent->GETFLAGS() & QZOF_BUILTIN) {
    ++m_memberIdCounter;
    return QzMemberId(static_cast<LONG>((DWORD(QzKindIndex(kind & 0xFF)) << 24) | 0x04000000u |
                                        (m_memberIdCounter & 0x00FFFFFFu)));
  }
  return m_parent->GETNEXTDISPID(kind);
}

QzMemberId CQZOBJECT::GETDEFAULTMEMBER() {
  if (m_defaultMember != static_cast<LONG>(0xFFFFFFFFu)) return QzMemberId(m_defaultMember);
  return m_parent ? m_parent->GETDEFAULTMEMBER() : QZMEMBERID_NONE;
}

// ---------------------------------------------------------------------------
// Type information and small accessors

BOOL16 CQZOBJECT::GETTYPEINFO(WORD, ITypeInfo** info) {
  if (!info) return FALSE;
  *info = nullptr;
  if (m_typeInfo) {
    *info = m_typeInfo;
    return TRUE;
  }
  HINSTANCE instance = 0;
  char path[MAX_PATH + 1] = {};
  if (!m_outer->GETINSTANCE(&instance) || !instance || !GetModuleFileName(instance, path, MAX_PATH)) return FALSE;
  QzRef<ITypeLib> lib;
  if (FAILED(LoadTypeLib(path, lib.Put())) || !lib) return FALSE;
  GUID clsid = GUID_NULL;
  ITypeInfo* found = nullptr;
  HRESULT hr = m_outer->GETCLASSID(0, &clsid) ? lib->GetTypeInfoOfGuid(clsid, &found) : lib->GetTypeInfo(0, &found);
  if (FAILED(hr) || !found) return FALSE;
  m_typeLib = lib.Detach();
  m_typeInfo = found;
  *info = found;
  return TRUE;
}

BOOL16 CQZOBJECT::GETCLASSID(WORD, GUID* classId) {
  if (classId) *classId = GUID_NULL;
  return FALSE;
}

BOOL16 CQZOBJECT::GETINSTANCE(HINSTANCE* instance) {
  if (!instance) return FALSE;
  *instance = QzObjResourceInstance();
  return *instance ? TRUE : FALSE;
}

BOOL16 CQZOBJECT::GETCURSOR(HCURSOR* cursor) {
  if (cursor) *cursor = 0;
  return FALSE;
}

DWORD CQZOBJECT::GETINSTANCEDATA() { return m_instanceData; }

BOOL16 CQZOBJECT::SETINSTANCEDATA(DWORD value) {
  m_instanceData = value;
  return TRUE;
}

const char* CQZOBJECT::StoredText(WORD index) {
  tagQZMEMBER* v = nullptr;
  if (!m_properties.GETVALUE(QZKIND_PROPERTY, index, &v) || !v || v->prop.var.vt != VT_BSTR) return nullptr;
  return v->prop.var.bstrVal;
}
