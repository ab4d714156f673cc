// Member tables: entries, inheritance by place, derivation, copying and
// rebinding. Stream reading and writing are in membertablestream.cpp.
#include "qzmembertable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qzobjectsvc.h"

namespace {

// Blocks handed out for members that have no block of their own to show.
tagQZMEMBER g_emptyBlock;
tagQZMEMBER g_childBlock;

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Member names compare case-insensitively over at most 31 characters; a
// missing name reads as the empty one.
bool NameEquals(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (int i = 0; i < 31; ++i) {
    char x = FoldAscii(a[i]);
    char y = FoldAscii(b[i]);
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

bool IsPlace(const tagQZITEMENTRY& e) {
  return !(e.wFlags & QZEF_ORPHAN) && QzIsPlaceRef(e.dwRef);
}

// Frees what a record block holds (not the block itself), when there is a record for it.
void FreeContents(CQzMemberRecord* h, void* data) {
  if (!h) return;
  h->SETDATA(data);
  h->FREE();
}

// Puts a record just copied into scratch into its stored place: over the old
// block when there is one, else into a new block. The old contents are freed
// from a private copy, so code that the free runs never sees the stored block
// half-freed. Returns the stored block, or null (scratch freed) when no block
// could be had.
void* PlaceRecord(CQzMemberRecord* h, unsigned char* scratch, void* old) {
  if (old) {
    alignas(std::max_align_t) unsigned char previous[QZ_MAXBLOCK] = {};
    std::memcpy(previous, old, h->GETSIZE());
    std::memcpy(old, scratch, h->GETSIZE());
    FreeContents(h, previous);
    return old;
  }
  void* block = QzBlockAlloc(h->GETSIZE());
  if (!block) {
    FreeContents(h, scratch);
    return nullptr;
  }
  std::memcpy(block, scratch, h->GETSIZE());
  return block;
}

// The flags an entry keeps in a copied or derived table: what is worked out
// afresh is dropped, and a derived property is stored again by the new object.
WORD CopiedFlags(WORD kind, WORD flags, bool derived) {
  WORD f = flags & ~QZEF_COMPUTED;
  if (kind == QZKIND_EVENT) f &= ~QZEF_EVENTMARK;
  if (derived && kind == QZKIND_PROPERTY) f &= ~QZEF_NOTSTORED;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// CQzRecordSlot

void CQzRecordSlot::reset() {
  if (m_record) m_record->~CQzMemberRecord();
  m_record = nullptr;
}

CQzMemberRecord* CQzRecordSlot::value(WORD kind, IQzObject* owner, WORD index) {
  static_assert(sizeof(CQzPropValueRecord) <= sizeof(m_storage));
  static_assert(sizeof(CQzMethodValueRecord) <= sizeof(m_storage));
  static_assert(sizeof(CQzContentValueRecord) <= sizeof(m_storage));
  static_assert(sizeof(CQzLinkValueRecord) <= sizeof(m_storage));
  reset();
  switch (kind & 0xFF) {
    case QZKIND_PROPERTY: m_record = new (m_storage) CQzPropValueRecord(); break;
    case QZKIND_METHOD: m_record = new (m_storage) CQzMethodValueRecord(QZKIND_METHOD); break;
    case QZKIND_EVENT: m_record = new (m_storage) CQzMethodValueRecord(QZKIND_EVENT); break;
    case QZKIND_CONTENT: m_record = new (m_storage) CQzContentValueRecord(QZKIND_CONTENT); break;
    case QZKIND_LINK: m_record = new (m_storage) CQzLinkValueRecord(); break;
    default: return nullptr;
  }
  m_record->BINDTO(owner, index);
  return m_record;
}

CQzMemberRecord* CQzRecordSlot::definition(WORD kind, IQzObject* owner, WORD index) {
  static_assert(sizeof(CQzPropDefRecord) <= sizeof(m_storage));
  static_assert(sizeof(CQzMethodDefRecord) <= sizeof(m_storage));
  static_assert(sizeof(CQzEventDefRecord) <= sizeof(m_storage));
  reset();
  switch (kind & 0xFF) {
    case QZKIND_PROPERTY: m_record = new (m_storage) CQzPropDefRecord(); break;
    case QZKIND_METHOD: m_record = new (m_storage) CQzMethodDefRecord(); break;
    case QZKIND_EVENT: m_record = new (m_storage) CQzEventDefRecord(); break;
    default: return nullptr;
  }
  m_record->BINDTO(owner, index);
  return m_record;
}

// ---------------------------------------------------------------------------
// CQzMemberArray

CQzMemberArray::~CQzMemberArray() { delete[] m_entries; }

bool CQzMemberArray::setSize(WORD n) {
  if (n == 0) {
    delete[] m_entries;
    m_entries = nullptr;
    m_count = m_capacity = 0;
    return true;
  }
  if (n > m_capacity) {
    // Without a step the capacity doubles, so that growing one entry at a
    // time costs time in proportion to the entries.
    DWORD wanted = m_growBy ? DWORD(m_capacity) + m_growBy : DWORD(m_capacity) * 2;
    if (wanted < n) wanted = n;
    if (wanted > 0xFFFF) wanted = 0xFFFF;
    auto* grown = new (std::nothrow) tagQZITEMENTRY[wanted]();
    if (!grown) return false;
    if (m_count) std::memcpy(grown, m_entries, sizeof(tagQZITEMENTRY) * m_count);
    delete[] m_entries;
    m_entries = grown;
    m_capacity = static_cast<WORD>(wanted);
  }
  for (WORD i = m_count; i < n; ++i) m_entries[i] = tagQZITEMENTRY{};
  m_count = n;
  return true;
}

bool CQzMemberArray::insertAt(WORD i, const tagQZITEMENTRY& entry) {
  if (m_count == 0xFFFF) return false;
  if (i > m_count) i = m_count;
  WORD old = m_count;
  if (!setSize(static_cast<WORD>(old + 1))) return false;
  std::memmove(&m_entries[i + 1], &m_entries[i], sizeof(tagQZITEMENTRY) * (old - i));
  m_entries[i] = entry;
  return true;
}

void CQzMemberArray::removeAt(WORD i) {
  if (i >= m_count) return;
  std::memmove(&m_entries[i], &m_entries[i + 1], sizeof(tagQZITEMENTRY) * (m_count - i - 1));
  --m_count;
  m_entries[m_count] = tagQZITEMENTRY{};
}

void CQzMemberArray::move(WORD from, WORD to) {
  if (from >= m_count || to >= m_count || from == to) return;
  tagQZITEMENTRY e = m_entries[from];
  if (from < to)
    std::memmove(&m_entries[from], &m_entries[from + 1], sizeof(tagQZITEMENTRY) * (to - from));
  else
    std::memmove(&m_entries[to + 1], &m_entries[to], sizeof(tagQZITEMENTRY) * (from - to));
  m_entries[to] = e;
}

// ---------------------------------------------------------------------------
// CQzItemTable: reading

CQzItemTable::CQzItemTable(WORD kind, IQzObject* owner) : m_kind(kind), m_owner(owner) {}

CQzItemTable::~CQzItemTable() {
  EMPTY();
  m_entries.setSize(0);
}

BOOL16 CQzItemTable::SETGROWBY(WORD step) {
  m_entries.setGrowBy(step);
  return TRUE;
}

void CQzItemTable::RefreshFlags(tagQZITEMENTRY* e) const {
  WORD f = e->wFlags & ~QZEF_COMPUTED;
  if (e->dwRef != QZREF_OWN) {
    f |= QZEF_INHERITED;
    if (f & QZEF_NOTSTORED)
      f |= QZEF_OWNVALUE;
    else if (e->pValue && m_kind != QZKIND_CHILD && !(e->pValue->wFlags & QZVF_DERIVED))
      f |= QZEF_OWNVALUE;
  }
  if (e->pDef) f |= QZEF_OWNDEF;
  if (e->pValue) f |= QZEF_OWNBLOCK;
  e->wFlags = f;
}

void CQzItemTable::RESOLVEFLAGS(const tagQZITEMENTRY& entry, WORD* blockFlags) {
  *blockFlags &= ~QZVF_READMASK;
  if (entry.dwRef == QZREF_OWN) return;
  *blockFlags |= QZVF_INHERITED;
  if (entry.wFlags & QZEF_NOTSTORED)
    *blockFlags |= QZVF_OWNVALUE;
  else if (entry.pValue && !(entry.pValue->wFlags & QZVF_DERIVED))
    *blockFlags |= QZVF_OWNVALUE;
}

BOOL16 CQzItemTable::GETENTRY(WORD index, tagQZITEMENTRY* out) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e) return FALSE;
  RefreshFlags(e);
  if (out) *out = *e;
  return TRUE;
}

BOOL16 CQzItemTable::SETENTRYFLAGS(WORD index, WORD flags) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e) return FALSE;
  e->wFlags = flags;
  return TRUE;
}

BOOL16 CQzItemTable::GETVALUE(WORD kindWord, WORD index, tagQZMEMBER** out) {
  if (out) *out = nullptr;
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e || !out) return FALSE;

  if (m_kind == QZKIND_CHILD) {
    std::memset(&g_childBlock, 0, sizeof(g_childBlock));
    g_childBlock.content.wFlags = e->wFlags;
    g_childBlock.content.pObject = e->pChild;
    *out = &g_childBlock;
    return TRUE;
  }

  tagQZMEMBER* block = e->pValue;
  if (!block) {
    if (e->wFlags & QZEF_NOTSTORED) {
      std::memset(&g_emptyBlock, 0, sizeof(g_emptyBlock));
      g_emptyBlock.wFlags = QZVF_NOTSTORED;
      block = &g_emptyBlock;
    } else if (e->wFlags & QZEF_ORPHAN) {
      return FALSE;
    } else {
      if (!m_parent || !IsPlace(*e)) return FALSE;
      if (!m_parent->ITEMGET(kindWord, static_cast<WORD>(e->dwRef), &block) || !block) return FALSE;
    }
  } else if (block->wFlags & QZVF_REFERENCE) {
    CQzRecordSlot slot;
    if (CQzMemberRecord* h = slot.value(m_kind, m_owner, index)) {
      h->SETDATA(block);
      h->BIND();
    }
    // A bind may run other code; the entry may have moved.
    e = m_entries.at(index);
    if (!e) return FALSE;
  }
  RESOLVEFLAGS(*e, &block->wFlags);
  *out = block;
  return TRUE;
}

BOOL16 CQzItemTable::GETDEF(WORD kindWord, WORD index, tagQZMEMBERDEF** out) {
  if (out) *out = nullptr;
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e || !out) return FALSE;
  tagQZMEMBERDEF* def = e->pDef;
  if (!def) {
    if ((e->wFlags & QZEF_ORPHAN) || !m_parent || !IsPlace(*e)) return FALSE;
    if (!m_parent->ITEMGETDEF(kindWord, static_cast<WORD>(e->dwRef), &def) || !def) return FALSE;
  }
  RESOLVEFLAGS(*e, &def->wFlags);
  *out = def;
  return TRUE;
}

const char* CQzItemTable::MemberName(WORD index) {
  switch (m_kind) {
    case QZKIND_PROPERTY:
    case QZKIND_METHOD: {
      tagQZMEMBERDEF* def = nullptr;
      if (!GETDEF(m_kind, index, &def) || !def) return nullptr;
      return m_kind == QZKIND_PROPERTY ? def->prop.pszName : def->method.pszName;
    }
    case QZKIND_EVENT: {
      tagQZMEMBERDEF* def = nullptr;
      IQzLangService* lang = QzObjLangService();
      if (!lang || !GETDEF(m_kind, index, &def) || !def) return nullptr;
      tagQZMEMBERDEF* method = nullptr;
      if (!lang->GETEVENTDEF(QzMemberId(def->head.lMemberId), &method) || !method) return nullptr;
      return method->method.pszName;
    }
    default: {
      tagQZMEMBER* value = nullptr;
      if (!GETVALUE(m_kind, index, &value) || !value || !value->content.pObject) return nullptr;
      LPSTR name = nullptr;
      if (!value->content.pObject->GETNAME(QZNAME_NAME, &name)) return nullptr;
      return name ? name : "";
    }
  }
}

BOOL16 CQzItemTable::FINDBYNAME(const char* name, WORD* out) {
  if (out) *out = 0xFFFF;
  for (WORD i = 0; i < m_entries.count(); ++i) {
    const char* member = MemberName(i);
    if (!member) continue;
    if (NameEquals(member, name)) {
      if (out) *out = i;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL16 CQzItemTable::FINDBYID(LONG id, WORD mode, WORD* out) {
  if (out) *out = 0xFFFF;
  if (m_kind & (QZKIND_CONTENT | QZKIND_CHILD | QZKIND_LINK)) return FALSE;
  for (WORD i = 0; i < m_entries.count(); ++i) {
    tagQZMEMBERDEF* def = nullptr;
    if (!GETDEF(m_kind, i, &def) || !def) continue;
    LONG have = mode == 1 ? def->head.lExternalId : def->head.lMemberId;
    if (have == id) {
      if (out) *out = i;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL16 CQzItemTable::FINDBYOBJECT(IQzObject* object, WORD* out) {
  if (out) *out = 0xFFFF;
  if (!(m_kind & (QZKIND_CONTENT | QZKIND_CHILD)) || !object) return FALSE;
  // An object is a child of its parent in one place only, and children leave
  // last first when their container empties (EMPTY frees from the end), so
  // the child list is searched from its end; contents keep the first match.
  if (m_kind == QZKIND_CHILD) {
    for (WORD i = m_entries.count(); i-- > 0;) {
      if (m_entries.at(i)->pChild == object) {
        if (out) *out = i;
        return TRUE;
      }
    }
    return FALSE;
  }
  for (WORD i = 0; i < m_entries.count(); ++i) {
    const tagQZITEMENTRY* e = m_entries.at(i);
    IQzObject* held = e->pValue ? e->pValue->content.pObject : nullptr;
    if (!held && !e->pValue) {
      tagQZMEMBER* value = nullptr;
      if (GETVALUE(m_kind, i, &value) && value) held = value->content.pObject;
    }
    if (held == object) {
      if (out) *out = i;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL16 CQzItemTable::CHILDINDEX(WORD* inout) {
  if (!inout) return FALSE;
  DWORD place = *inout;
  for (WORD i = 0; i < m_entries.count(); ++i) {
    const tagQZITEMENTRY* e = m_entries.at(i);
    if (IsPlace(*e) && e->dwRef == place) {
      *inout = i;
      return TRUE;
    }
  }
  *inout = 0xFFFF;
  return FALSE;
}

BOOL16 CQzItemTable::REVERTREF(WORD* inout) {
  if (!inout) return FALSE;
  const tagQZITEMENTRY* e = m_entries.at(*inout);
  // Only an entry that refers to a place in the parent has something to revert to.
  if (!e || !IsPlace(*e)) return FALSE;
  *inout = static_cast<WORD>(e->dwRef);
  return TRUE;
}

// ---------------------------------------------------------------------------
// CQzItemTable: writing

BOOL16 CQzItemTable::SETVALUE(WORD, WORD index, const tagQZMEMBER* value, WORD mode) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e) return FALSE;
  if (!value) {
    FREEVALUE(m_kind, index);
    return TRUE;
  }
  if (m_kind == QZKIND_CHILD) {
    e->pChild = value->content.pObject;
    return TRUE;
  }
  alignas(std::max_align_t) unsigned char scratch[QZ_MAXBLOCK] = {};
  CQzRecordSlot slot;
  CQzMemberRecord* h = slot.value(m_kind, m_owner, index);
  if (!h) return FALSE;
  h->SETDATA(scratch);
  if (!h->COPY(value, mode, nullptr)) return FALSE;

  // The copy may have run other code that changed this table.
  e = m_entries.at(index);
  if (!e) {
    FreeContents(h, scratch);
    return FALSE;
  }
  void* block = PlaceRecord(h, scratch, e->pValue);
  if (!block) return FALSE;
  e->pValue = static_cast<tagQZMEMBER*>(block);
  return TRUE;
}

BOOL16 CQzItemTable::StoreDef(WORD index, const tagQZMEMBERDEF* def) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e || !def) return FALSE;
  alignas(std::max_align_t) unsigned char scratch[QZ_MAXBLOCK] = {};
  CQzRecordSlot slot;
  CQzMemberRecord* h = slot.definition(m_kind, m_owner, index);
  if (!h) return FALSE;
  h->SETDATA(scratch);
  if (!h->COPY(def, QZCOPY_SAME, nullptr)) return FALSE;
  reinterpret_cast<tagQZMEMBERDEF*>(scratch)->wFlags &= ~QZDF_DEFAULT;
  void* block = PlaceRecord(h, scratch, e->pDef);
  if (!block) return FALSE;
  e->pDef = static_cast<tagQZMEMBERDEF*>(block);
  return TRUE;
}

BOOL16 CQzItemTable::SETDEF(WORD, WORD index, const tagQZMEMBERDEF* def) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e || e->dwRef != QZREF_OWN) return FALSE;
  return StoreDef(index, def);
}

BOOL16 CQzItemTable::FREEVALUE(WORD, WORD index) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e) return FALSE;
  e->wFlags &= ~QZEF_NOTSTORED;
  if (m_kind == QZKIND_CHILD) {
    e->pChild = nullptr;
    return TRUE;
  }
  tagQZMEMBER* block = e->pValue;
  if (!block) return TRUE;
  CQzRecordSlot slot;
  FreeContents(slot.value(m_kind, m_owner, index), block);
  // The free may have run code that touched this entry; look it up again.
  e = m_entries.at(index);
  if (e && e->pValue == block) e->pValue = nullptr;
  QzBlockFree(block);
  return TRUE;
}

BOOL16 CQzItemTable::FREEDEF(WORD, WORD index) {
  tagQZITEMENTRY* e = m_entries.at(index);
  if (!e) return FALSE;
  tagQZMEMBERDEF* block = e->pDef;
  if (!block) return TRUE;
  e->pDef = nullptr;
  CQzRecordSlot slot;
  FreeContents(slot.definition(m_kind, m_owner, index), block);
  QzBlockFree(block);
  return TRUE;
}

BOOL16 CQzItemTable::FREEENTRY(WORD index) {
  if (!m_entries.at(index)) return FALSE;
  // The value first: freeing it may need the member's definition.
  FREEVALUE(m_kind, index);
  FREEDEF(m_kind, index);
  return TRUE;
}

void CQzItemTable::FreeBlocks(tagQZITEMENTRY* e, WORD index) {
  // Frees blocks that belong to an entry no longer in the table.
  if (e->pValue && m_kind != QZKIND_CHILD) {
    CQzRecordSlot slot;
    FreeContents(slot.value(m_kind, m_owner, index), e->pValue);
    QzBlockFree(e->pValue);
  }
  if (e->pDef) {
    CQzRecordSlot slot;
    FreeContents(slot.definition(m_kind, m_owner, index), e->pDef);
    QzBlockFree(e->pDef);
  }
  e->pValue = nullptr;
  e->pDef = nullptr;
}

BOOL16 CQzItemTable::INSERTENTRY(WORD kindWord, WORD index, const tagQZMEMBERDEF* def, const tagQZMEMBER* value) {
  WORD place = (index == 0xFFFF || index > m_entries.count()) ? m_entries.count() : index;
  if (kindWord & QZKIND_FROMPARENT) return INSERTINHERITED(place);
  tagQZITEMENTRY fresh{};
  fresh.dwRef = QZREF_OWN;
  if (!m_entries.insertAt(place, fresh)) return FALSE;
  if ((def && !SETDEF(m_kind, place, def)) || (value && !SETVALUE(m_kind, place, value, QZCOPY_SAME))) {
    REMOVEENTRY(m_kind, place);
    return FALSE;
  }
  return TRUE;
}

void CQzItemTable::ShiftPlaces(WORD from, int delta) {
  for (WORD i = 0; i < m_entries.count(); ++i) {
    tagQZITEMENTRY* e = m_entries.at(i);
    if (IsPlace(*e) && e->dwRef >= from) e->dwRef = static_cast<DWORD>(static_cast<int>(e->dwRef) + delta);
  }
}

BOOL16 CQzItemTable::INSERTINHERITED(WORD place) {
  if (place > m_entries.count()) return FALSE;
  WORD at = place;
  if (!CHILDINDEX(&at)) {
    // After the entry with the highest parent place, else first.
    at = 0;
    DWORD highest = 0;
    bool any = false;
    for (WORD i = 0; i < m_entries.count(); ++i) {
      const tagQZITEMENTRY* e = m_entries.at(i);
      if (IsPlace(*e) && (!any || e->dwRef >= highest)) {
        highest = e->dwRef;
        at = static_cast<WORD>(i + 1);
        any = true;
      }
    }
  }
  ShiftPlaces(place, +1);
  tagQZITEMENTRY fresh{};
  fresh.dwRef = place;
  return m_entries.insertAt(at, fresh) ? TRUE : FALSE;
}

BOOL16 CQzItemTable::REMOVEENTRY(WORD kindWord, WORD index) {
  if (kindWord & QZKIND_FROMPARENT) return REMOVEINHERITED(index);
  if (!m_entries.at(index)) return FALSE;
  FREEENTRY(index);
  m_entries.removeAt(index);
  return TRUE;
}

BOOL16 CQzItemTable::REMOVEINHERITED(WORD place) {
  WORD at = place;
  if (!CHILDINDEX(&at)) return FALSE;
  FREEENTRY(at);
  // Freeing may have run code that changed the table; find the entry again.
  WORD again = place;
  if (CHILDINDEX(&again)) m_entries.removeAt(again);
  ShiftPlaces(static_cast<WORD>(place + 1), -1);
  return TRUE;
}

BOOL16 CQzItemTable::MOVEINHERITED(WORD from, WORD to) {
  if (from == to) return TRUE;
  for (WORD i = 0; i < m_entries.count(); ++i) {
    tagQZITEMENTRY* e = m_entries.at(i);
    if (!IsPlace(*e)) continue;
    DWORD r = e->dwRef;
    if (r == from)
      e->dwRef = to;
    else if (from < to && r > from && r <= to)
      e->dwRef = r - 1;
    else if (from > to && r >= to && r < from)
      e->dwRef = r + 1;
  }
  return TRUE;
}

BOOL16 CQzItemTable::MOVEENTRY(WORD kindWord, WORD from, WORD to) {
  WORD count = m_entries.count();
  if (kindWord & QZKIND_FROMPARENT) {
    WORD place = from;
    WORD index = from;
    if (!CHILDINDEX(&index)) return FALSE;
    // The parent's places between the two positions moved with it.
    MOVEINHERITED(place, to == 0xFFFF ? place : to);
    from = index;
  }
  if (to == 0xFFFF) to = count ? static_cast<WORD>(count - 1) : 0;
  if (from == to) return TRUE;
  if (from >= count || to >= count) return FALSE;
  m_entries.move(from, to);
  return TRUE;
}

BOOL16 CQzItemTable::EMPTY() {
  for (WORD i = m_entries.count(); i-- > 0;) {
    if (i < m_entries.count()) FREEENTRY(i);
  }
  m_entries.setSize(0);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Derivation, copying, rebinding

BOOL16 CQzItemTable::DERIVETABLE(CQzItemTable* dest, IQzObject* newObject, tagQZCREATECONTEXT* context) {
  if (!dest) return FALSE;
  DWORD flags = context ? context->flags : 0;
  if (m_kind == QZKIND_CONTENT && (flags & QZCREATE_DERIVEONLY)) return TRUE;
  dest->EMPTY();
  WORD n = m_entries.count();
  if (!dest->m_entries.setSize(n)) return FALSE;
  for (WORD i = 0; i < n; ++i) {
    tagQZITEMENTRY* d = dest->m_entries.at(i);
    d->wFlags = CopiedFlags(m_kind, m_entries.at(i)->wFlags, true);
    d->dwRef = i;
    d->pDef = nullptr;
    d->pValue = nullptr;
  }
  if (flags & QZCREATE_DERIVEONLY) return TRUE;
  if (m_kind != QZKIND_PROPERTY && m_kind != QZKIND_CONTENT) return TRUE;
  for (WORD i = 0; i < n && i < dest->m_entries.count(); ++i) {
    tagQZMEMBER* value = nullptr;
    if (!GETVALUE(m_kind, i, &value) || !value) continue;
    if (m_kind == QZKIND_PROPERTY) {
      const tagQZPROPDATA& p = value->prop;
      if (p.bKind != QZVK_OBJECT || p.var.vt != VT_UNKNOWN || !p.var.punkVal) continue;
    } else if (!value->content.pObject && !value->content.pszRef) {
      continue;
    }
    alignas(std::max_align_t) unsigned char scratch[QZ_MAXBLOCK] = {};
    std::memcpy(scratch, value, m_kind == QZKIND_PROPERTY ? sizeof(tagQZPROPDATA) : sizeof(tagQZCONTENTVALUE));
    CQzRecordSlot slot;
    CQzMemberRecord* h = slot.value(m_kind, newObject, i);
    if (!h || !CopyValueInto(dest, i, h, scratch, QZCOPY_DERIVED, context)) return FALSE;
  }
  return TRUE;
}

// Copies a value (already in private scratch, so the copy cannot disturb the
// source) into a new block of dest's entry.
BOOL16 CQzItemTable::CopyValueInto(CQzItemTable* dest, WORD index, CQzMemberRecord* h, const void* source,
                                   WORD mode, tagQZCREATECONTEXT* context) {
  if (!h->ALLOCATE()) return FALSE;
  void* block = h->GETDATA();
  if (!h->COPY(source, mode, context)) {
    QzBlockFree(block);
    return FALSE;
  }
  // The copy may have run code that changed the destination.
  tagQZITEMENTRY* d = dest->m_entries.at(index);
  if (!d) {
    FreeContents(h, block);
    QzBlockFree(block);
    return FALSE;
  }
  d->pValue = static_cast<tagQZMEMBER*>(block);
  return TRUE;
}

BOOL16 CQzItemTable::COPYTABLE(CQzItemTable* dest, IQzObject* newObject, tagQZCREATECONTEXT* context) {
  if (!dest) return FALSE;
  DWORD flags = context ? context->flags : 0;
  if (m_kind == QZKIND_CONTENT && (flags & QZCREATE_DERIVEONLY)) return TRUE;
  dest->EMPTY();
  WORD n = m_entries.count();
  if (!dest->m_entries.setSize(n)) return FALSE;
  for (WORD i = 0; i < n; ++i) {
    const tagQZITEMENTRY* s = m_entries.at(i);
    tagQZITEMENTRY* d = dest->m_entries.at(i);
    d->wFlags = CopiedFlags(m_kind, s->wFlags, false);
    d->dwRef = s->dwRef;
  }
  for (WORD i = 0; i < n; ++i) {
    const tagQZITEMENTRY* s = m_entries.at(i);
    if (!s || i >= dest->m_entries.count()) return FALSE;
    if (s->pDef && !dest->StoreDef(i, s->pDef)) return FALSE;
    s = m_entries.at(i);
    if (!s || !s->pValue) continue;
    if ((flags & QZCREATE_DERIVEONLY) && m_kind == QZKIND_PROPERTY && s->pValue->prop.bKind == QZVK_OBJECT) continue;
    CQzRecordSlot slot;
    CQzMemberRecord* h = slot.value(m_kind, newObject, i);
    if (!h) continue;
    alignas(std::max_align_t) unsigned char scratch[QZ_MAXBLOCK] = {};
    std::memcpy(scratch, s->pValue, h->GETSIZE());
    if (!CopyValueInto(dest, i, h, scratch, QZCOPY_FULL, context)) return FALSE;
  }
  return TRUE;
}

BOOL16 CQzItemTable::REBIND(IQzObject* newParent) {
  std::vector<tagQZITEMENTRY> saved;
  bool rederive = m_parent && newParent && newParent != m_parent && newParent != QZPARENT_KEEPSTORED;
  CQzItemTable* source = rederive ? QzObjectTable(newParent, m_kind) : nullptr;
  if (rederive && !source) rederive = false;
  if (rederive) {
    for (WORD i = 0; i < m_entries.count(); ++i) {
      tagQZITEMENTRY* e = m_entries.at(i);
      if (!((e->wFlags & (QZEF_NOTSTORED | QZEF_ALWAYSSAVE)) || e->pDef || e->pValue)) continue;
      tagQZITEMENTRY keep = *e;
      // An orphan keeps its key as it came, with its key's kind.
      keep.wFlags &= (e->wFlags & QZEF_ORPHAN) ? ~QZEF_COMPUTED : ~(QZEF_COMPUTED | QZEF_EXTERNALID);
      if (!(e->wFlags & QZEF_ORPHAN)) {
        // The key by which the entry finds its place among the new parent's
        // members: an added member follows the member before it.
        tagQZMEMBERDEF* anchor = nullptr;
        bool haveAnchor = e->pDef ? (i > 0 && GETDEF(m_kind, static_cast<WORD>(i - 1), &anchor) && anchor)
                                  : (GETDEF(m_kind, i, &anchor) && anchor);
        if (!haveAnchor) {
          keep.dwRef = QzNoKey(m_kind);
        } else if (anchor->head.lExternalId) {
          keep.dwRef = static_cast<DWORD>(anchor->head.lExternalId);
          keep.wFlags |= QZEF_EXTERNALID;
        } else {
          keep.dwRef = static_cast<DWORD>(anchor->head.lMemberId);
        }
      }
      saved.push_back(keep);
    }
    // Keys first, then take the blocks: an anchor may be a saved entry.
    for (WORD i = 0; i < m_entries.count(); ++i) {
      tagQZITEMENTRY* e = m_entries.at(i);
      e->pDef = nullptr;
      e->pValue = nullptr;
    }
    tagQZCREATECONTEXT c{};
    c.flags = QZCREATE_DERIVEONLY;
    m_parent = newParent;
    if (!source->DERIVETABLE(this, m_owner, &c)) {
      for (auto& e : saved) FreeBlocks(&e, 0xFFFF);
      return FALSE;
    }
  }
  m_parent = newParent == QZPARENT_KEEPSTORED ? m_parent : newParent;
  return MERGEALL(saved.data(), saved.size());
}

BOOL16 CQzItemTable::MERGE(const tagQZITEMENTRY& entry) { return MERGEALL(&entry, 1); }

namespace {

// Where MERGEALL puts the entries it inserts. The entries of the table are
// nodes 0 to n - 1, inserted entries n and on. Inserting after a node makes
// the new entry that node's last child, so the table's order is the order of
// a walk that visits each node and then its children, and entries placed
// after the same node keep the order they came in: a writer's entry follows
// its anchor and the entries before it that name no anchor of their own. The
// front of the table is the children of a node before all others.
class Placement {
 public:
  static constexpr int kNone = -1;
  static constexpr int kFront = -2;

  explicit Placement(WORD n) : m_n(n), m_last(n ? n - 1 : kFront) {}
  // Room for every node, so that inserting never allocates; asked for at
  // the first insert, as most merges (a load over inherited members) insert
  // nothing.
  void reserve(size_t count) {
    if (m_reserved) return;
    m_firstChild.assign(m_n, kNone);
    m_lastChild.assign(m_n, kNone);
    m_next.assign(m_n, kNone);
    m_onLastPath.assign(size_t(m_n) + 1, false);
    m_firstChild.reserve(m_n + count);
    m_lastChild.reserve(m_n + count);
    m_next.reserve(m_n + count);
    m_onLastPath.reserve(m_n + count + 1);
    m_added.reserve(count);
    m_lastPath.reserve(m_n + count + 1);
    m_lastPath.push_back(m_last);
    onLastPath(m_last) = 1;
    m_reserved = true;
  }

  size_t added() const { return m_added.size(); }
  std::vector<tagQZITEMENTRY>& addedEntries() { return m_added; }

  // Inserts after a node and what was placed after it before (kFront: at the
  // front; kNone: at the end); the new node.
  int insert(int node, const tagQZITEMENTRY& e) {
    if (node == kNone) node = m_last;
    int made = int(m_n + m_added.size());
    m_added.push_back(e);
    m_firstChild.push_back(kNone);
    m_lastChild.push_back(kNone);
    m_next.push_back(kNone);
    m_onLastPath.push_back(0);
    int& first = node == kFront ? m_frontChild : m_firstChild[size_t(node)];
    int& last = node == kFront ? m_frontLastChild : m_lastChild[size_t(node)];
    if (last == kNone) {
      first = made;
    } else {
      m_next[size_t(last)] = made;
    }
    last = made;
    // The new node ends the table when the last node is among the ones it
    // follows: those are the nodes from the front down to the last one.
    if (onLastPath(node)) {
      while (m_lastPath.back() != node) {
        onLastPath(m_lastPath.back()) = 0;
        m_lastPath.pop_back();
      }
      m_lastPath.push_back(made);
      onLastPath(made) = 1;
      m_last = made;
    }
    return made;
  }

  // The table in its new order: the entries of `table` (n of them) with the
  // inserted ones among them.
  std::vector<tagQZITEMENTRY> order(const CQzMemberArray& table) const {
    std::vector<tagQZITEMENTRY> out;
    out.reserve(m_n + m_added.size());
    std::vector<int> stack;
    auto walk = [&](int first) {
      if (first != kNone) stack.push_back(first);
      while (!stack.empty()) {
        int k = stack.back();
        stack.pop_back();
        out.push_back(m_added[size_t(k - m_n)]);
        if (m_next[size_t(k)] != kNone) stack.push_back(m_next[size_t(k)]);
        if (m_firstChild[size_t(k)] != kNone) stack.push_back(m_firstChild[size_t(k)]);
      }
    };
    walk(m_frontChild);
    for (int i = 0; i < m_n; ++i) {
      out.push_back(*table.at(static_cast<WORD>(i)));
      walk(m_firstChild[size_t(i)]);
    }
    return out;
  }

 private:
  // The front's mark first, then each node's.
  char& onLastPath(int node) { return m_onLastPath[node == kFront ? 0 : size_t(node) + 1]; }

  int m_n;
  int m_last;
  bool m_reserved = false;
  int m_frontChild = kNone;
  int m_frontLastChild = kNone;
  std::vector<int> m_firstChild;
  std::vector<int> m_lastChild;
  std::vector<int> m_next;
  // The nodes the last node is placed after, from the front down to it.
  std::vector<int> m_lastPath;
  std::vector<char> m_onLastPath;
  std::vector<tagQZITEMENTRY> m_added;
};

// The first node of each member id, and the first whose definition is
// inherited: a sorted array, made once per merge without an allocation per
// member (members added by the merge are few and go in where they sort).
class IdIndex {
 public:
  void reserve(size_t n) { m_nodes.reserve(n); }
  // The table's members, in any order; then sorted once by done().
  void add(LONG id, int node, bool inherited) {
    m_nodes.push_back(Nodes{id, node, inherited ? node : Placement::kNone});
  }
  void done() {
    // Equal ids in table order, so the first node of an id comes first. A
    // table lists its members mostly in order of their ids already: a small
    // one is put in order by insertion.
    auto before = [](const Nodes& a, const Nodes& b) { return a.id != b.id ? a.id < b.id : a.first < b.first; };
    if (m_nodes.size() <= 64) {
      for (size_t i = 1; i < m_nodes.size(); ++i) {
        Nodes x = m_nodes[i];
        size_t j = i;
        for (; j > 0 && before(x, m_nodes[j - 1]); --j) m_nodes[j] = m_nodes[j - 1];
        m_nodes[j] = x;
      }
    } else {
      std::sort(m_nodes.begin(), m_nodes.end(), before);
    }
    size_t out = 0;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
      if (out && m_nodes[out - 1].id == m_nodes[i].id) {
        if (m_nodes[out - 1].inherited == Placement::kNone) m_nodes[out - 1].inherited = m_nodes[i].inherited;
        continue;
      }
      m_nodes[out++] = m_nodes[i];
    }
    m_nodes.resize(out);
  }
  void remember(LONG id, int node, bool inherited) {
    auto it = lower(id);
    if (it != m_nodes.end() && it->id == id) {
      if (inherited && it->inherited == Placement::kNone) it->inherited = node;
      return;
    }
    m_nodes.insert(it, Nodes{id, node, inherited ? node : Placement::kNone});
  }
  int find(LONG id, bool inheritedOnly) const {
    auto it = std::lower_bound(m_nodes.begin(), m_nodes.end(), id, [](const Nodes& n, LONG v) { return n.id < v; });
    if (it == m_nodes.end() || it->id != id) return Placement::kNone;
    return inheritedOnly ? it->inherited : it->first;
  }

 private:
  struct Nodes {
    LONG id;
    int first;
    int inherited;
  };
  std::vector<Nodes>::iterator lower(LONG id) {
    return std::lower_bound(m_nodes.begin(), m_nodes.end(), id, [](const Nodes& n, LONG v) { return n.id < v; });
  }
  std::vector<Nodes> m_nodes;
};

}  // namespace

BOOL16 CQzItemTable::MERGEALL(const tagQZITEMENTRY* entries, size_t count, std::vector<tagQZITEMENTRY>* dropped) {
  if (!count) return TRUE;
  const WORD n = m_entries.count();
  Placement placement(n);
  size_t taken = 0;  // entries[0, taken) are placed, merged or freed
  // On a way out without the rebuilt table: the entries not yet in it are freed.
  auto giveBack = [&]() {
    for (tagQZITEMENTRY& e : placement.addedEntries()) FreeBlocks(&e, 0xFFFF);
    for (; taken < count; ++taken) {
      tagQZITEMENTRY e = entries[taken];
      FreeBlocks(&e, 0xFFFF);
    }
    return BOOL16(FALSE);
  };
  BOOL16 ok = TRUE;
  try {
    // The members by id and by external id (0 is none). A stored value lands
    // only on a member whose definition is inherited: the keys of added
    // members and of orphans are their own and never meet.
    IdIndex byId, byExternal;
    auto remember = [&](int node, const tagQZMEMBERDEF* def, bool inherited) {
      byId.remember(def->head.lMemberId, node, inherited);
      if (def->head.lExternalId) byExternal.remember(def->head.lExternalId, node, inherited);
    };
    if (m_kind == QZKIND_PROPERTY || m_kind == QZKIND_METHOD || m_kind == QZKIND_EVENT) {
      byId.reserve(n + count);
      for (WORD i = 0; i < n; ++i) {
        tagQZMEMBERDEF* def = nullptr;
        const tagQZITEMENTRY* e = m_entries.at(i);
        if (!e || !GETDEF(m_kind, i, &def) || !def) continue;
        byId.add(def->head.lMemberId, i, !e->pDef);
        if (def->head.lExternalId) byExternal.add(def->head.lExternalId, i, !e->pDef);
      }
      byId.done();
      byExternal.done();
    }
    // Places an entry after a node; the new node (`after` when it cannot).
    auto place = [&](int after, tagQZITEMENTRY& e) {
      if (n + placement.added() >= 0xFFFF) {  // the table is full
        FreeBlocks(&e, 0xFFFF);
        ok = FALSE;
        return after;
      }
      // Room first, then remembered: inserting cannot fail, so the entry is
      // either still the caller's or placed, never both.
      placement.reserve(count);
      if (e.pDef) remember(int(n + placement.added()), e.pDef, false);
      return placement.insert(after, e);
    };
    int front = Placement::kFront;

    for (; taken < count; ++taken) {
      tagQZITEMENTRY entry = entries[taken];
      // An orphan's key was kept from its own load: it may meet only the
      // members a parent brings, never one added beside it.
      const bool orphan = (entry.wFlags & QZEF_ORPHAN) != 0;
      entry.wFlags &= ~(QZEF_ORPHAN | QZEF_COMPUTED);
      bool external = (entry.wFlags & QZEF_EXTERNALID) != 0;
      entry.wFlags &= ~QZEF_EXTERNALID;
      LONG key = static_cast<LONG>(entry.dwRef);
      const IdIndex& members = external ? byExternal : byId;

      if (entry.pDef && byId.find(entry.pDef->head.lMemberId, false) != Placement::kNone) {
        // That member is there already.
        if (dropped) {
          dropped->push_back(entry);
        } else {
          FreeBlocks(&entry, 0xFFFF);
        }
        continue;
      }
      if (QzIsNoKey(entry.dwRef)) {
        if (!entry.pDef) {
          place(Placement::kNone, entry);
        } else {
          // Added members with no member before them go first, in their order.
          entry.dwRef = QZREF_OWN;
          front = place(front, entry);
        }
        continue;
      }

      if (entry.pDef) {
        int anchor = (external && !key) ? Placement::kNone : members.find(key, orphan);
        if (anchor != Placement::kNone) {
          entry.dwRef = QZREF_OWN;
          place(anchor, entry);
          continue;
        }
      } else {
        int target = (external && !key) ? Placement::kNone : members.find(key, true);
        if (target != Placement::kNone) {
          // The stored value and flags replace the member's own.
          FREEVALUE(m_kind, static_cast<WORD>(target));
          tagQZITEMENTRY* found = m_entries.at(static_cast<WORD>(target));
          if (!found || m_entries.count() != n) {  // the free changed the table
            FreeBlocks(&entry, 0xFFFF);
            ok = FALSE;
            continue;
          }
          found->wFlags = entry.wFlags;
          found->pValue = entry.pValue;
          continue;
        }
      }

      // Nothing to match: kept as an orphan with its key.
      entry.wFlags |= QZEF_ORPHAN;
      if (external) entry.wFlags |= QZEF_EXTERNALID;
      place(Placement::kNone, entry);
    }

    if (placement.added()) {
      // The table rebuilt once in its new order (unless a free changed it).
      if (m_entries.count() != n) return giveBack();
      std::vector<tagQZITEMENTRY> order = placement.order(m_entries);
      if (!m_entries.setSize(static_cast<WORD>(order.size()))) return giveBack();
      std::memcpy(m_entries.at(0), order.data(), sizeof(tagQZITEMENTRY) * order.size());
    }
  } catch (const std::bad_alloc&) {
    return giveBack();
  }
  return ok;
}

BOOL16 CQzItemTable::UNBINDALL() {
  for (WORD i = 0; i < m_entries.count(); ++i) {
    tagQZITEMENTRY* e = m_entries.at(i);
    if (m_kind == QZKIND_CHILD || !e->pValue || !(e->pValue->wFlags & QZVF_REFERENCE)) continue;
    CQzRecordSlot slot;
    if (CQzMemberRecord* h = slot.value(m_kind, m_owner, i)) {
      h->SETDATA(e->pValue);
      h->UNBIND();
    }
  }
  return TRUE;
}

BOOL16 CQzItemTable::FormatError() {
  QzObjPushObjectError(7032, m_owner);
  return FALSE;
}
