// CQZOBJECT: SAVE and LOAD of an object's data in the object stream layout,
// and the completion passes that follow a load or a save.
#include <algorithm>
#include <new>
#include <vector>

#include "persistint.h"
#include "qzautomationint.h"
#include "qzeh.h"
#include "qzextifaces.h"
#include "qzobjhelp.h"
#include "qzobjectint.h"
#include "qzobjectsvc.h"
#include "qzpersist.h"
#include "qzref.h"
#include "qzv1load.h"
#include "qzvarstream.h"
#include "streamio.h"

namespace {

constexpr WORD kModuleTag = 0xBB00;
constexpr WORD kEndTag = 0xFFFF;

// Format version of the stream read last; the conversions of
// LOADCOMPLETED depend on it.
WORD g_formatVersion = QZSTREAM_FORMAT_VERSION;

using qzstm::PutWord;

// A failed completion only counts when the error stack holds errors of the
// object layer's class or above.
bool SeriousErrors() {
  WORD level = 0;
  EH_GetStatus(&level);
  return level > 768;
}

}  // namespace

int CQZOBJECT::StoredSlot(WORD kind) {
  switch (kind) {
    case QZKIND_PROPERTY: return 0;
    case QZKIND_EVENT: return 1;
    case QZKIND_CONTENT: return 2;
    default: return -1;
  }
}

CQZOBJECT::StoredObjects* CQZOBJECT::STOREDOBJECTS(WORD kind) {
  int slot = StoredSlot(kind);
  if (slot < 0 || !(m_storedKinds & (1 << slot))) return nullptr;
  // A load that read no such values has nothing for the walk.
  static StoredObjects none;
  return m_stored ? &m_stored[size_t(slot)] : &none;
}

void CQZOBJECT::FORGETSTOREDOBJECTS(WORD kind) {
  int slot = StoredSlot(kind);
  if (slot < 0 || !m_stored) return;
  StoredObjects& s = m_stored[size_t(slot)];
  GETTABLE(kind)->DISCARDENTRIES(&s.dropped);
  s.order.clear();
  m_storedKinds &= BYTE(~(1 << slot));
}

WORD QzObjLastFormatVersion() { return g_formatVersion; }
void QzObjSetLastFormatVersion(WORD version) { g_formatVersion = version; }

BOOL16 CQZOBJECT::SAVE(IStream* stream) {
  if (!stream) return FALSE;
  // A code module keeps its procedures in its owner's properties: it brings
  // them up to date before they are written.
  if (QzRef<IQzCodeModule> code = QzQuery<IQzCodeModule>(AsUnknown(m_module), IID_IQzCodeModule))
    code->PREPARESAVE();
  tagQZOBJECTHEADER header{};
  header.memberIdCounter = m_memberIdCounter;
  header.objectFlags = m_flags;
  header.defaultMember = static_cast<DWORD>(m_defaultMember);
  if (FAILED(WRITEOBJECTHEADER(stream, &header))) return FALSE;
  const WORD kinds[] = {QZKIND_PROPERTY, QZKIND_EVENT, QZKIND_METHOD, QZKIND_CONTENT};
  for (WORD kind : kinds)
    if (!GETTABLE(kind)->WRITE(stream)) return FALSE;
  if (m_module && m_module != m_outer) {
    if (!PutWord(stream, kModuleTag) || !m_module->SAVE(stream)) return FALSE;
  }
  return PutWord(stream, kEndTag) ? TRUE : FALSE;
}

BOOL16 CQZOBJECT::LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) {
  if (!stream) return FALSE;
  QzLoadDepth depth;
  if (depth.tooDeep()) return FALSE;
  WORD version = streamHeader ? streamHeader->formatVersion : QZSTREAM_FORMAT_VERSION;
  g_formatVersion = version;
  // The older layout has a reader of its own.
  if (version < 2) return LOADV1OBJECTDATA(m_outer, stream, streamHeader, objectHeader);
  tagQZOBJECTHEADER local{};
  tagQZOBJECTHEADER* header = objectHeader ? objectHeader : &local;
  if (FAILED(READOBJECTHEADER(stream, header))) return FALSE;
  const tagQZOBJECTHEADER own = *header;  // a module block reads its own into the buffer

  // Everything is read into fresh state first and taken only when the whole
  // object data has been read: a failure leaves the object as it was.
  const WORD kinds[] = {QZKIND_PROPERTY, QZKIND_EVENT, QZKIND_METHOD, QZKIND_CONTENT};
  std::vector<tagQZITEMENTRY> read[4];
  QzRef<IQzObject> module;
  auto discard = [&]() {
    for (int k = 0; k < 4; ++k) GETTABLE(kinds[k])->DISCARDENTRIES(&read[k]);
    return FALSE;
  };
  for (int k = 0; k < 4; ++k)
    if (!GETTABLE(kinds[k])->READENTRIES(stream, &read[k])) return discard();
  for (;;) {
    // The data may end right after the contents table or a module block;
    // a tag cut in half is damage.
    BYTE b[2];
    ULONG got = 0;
    if (!qzstm::Get(stream, b, 2, &got)) {
      if (got == 0) break;
      return discard();
    }
    WORD tag = qzbytes::Load16(b);
    if (tag == kEndTag) break;
    if (tag != kModuleTag) continue;
    IQzNameService* names = QzObjNameService();
    IQzObject* proto = nullptr;
    tagQZCREATECONTEXT named{};
    named.flags = QZCREATE_NAMED;
    if (!names || !names->GETBUILTIN(QzNameOrId(WORD(1040)), &proto) || !proto ||
        !proto->DERIVE(&named, module.Put()) || !module)
      return discard();
    if (!module->LOAD(stream, streamHeader, header)) return discard();
  }

  // The objects stored after the object data follow in the order their
  // values stand in the stream, which need not be the order the tables
  // place them in (an orphan goes last, an added member that is there
  // already is dropped): the walks read them in the stream's order.
  std::vector<tagQZMEMBER*> order[3];
  try {
    for (int k = 0; k < 4; ++k) {
      int slot = StoredSlot(kinds[k]);
      if (slot < 0) continue;
      for (const tagQZITEMENTRY& e : read[k])
        if (qzpersist::HasStoredObject(kinds[k], e.pValue)) order[slot].push_back(e.pValue);
      if (order[slot].empty()) continue;
      if (!m_stored) m_stored.reset(new StoredObjects[3]);
      m_stored[size_t(slot)].dropped.reserve(order[slot].size());
    }
  } catch (const std::bad_alloc&) {
    return discard();
  }

  constexpr DWORD kKept = QZOF_RUNTIME | QZOF_DIRTY | QZOF_STRUCTURECHANGED | QZOF_LOADING;
  m_flags = (own.objectFlags & ~kKept) | (m_flags & kKept);
  m_memberIdCounter = own.memberIdCounter;
  m_defaultMember = static_cast<LONG>(own.defaultMember);
  BOOL16 ok = TRUE;
  // Each table's entries are placed in one pass (the table frees them when
  // placing fails).
  for (int k = 0; k < 4; ++k) {
    CQzItemTable* table = GETTABLE(kinds[k]);
    int slot = StoredSlot(kinds[k]);
    if (slot < 0) {
      if (!table->MERGEALL(read[k].data(), read[k].size())) ok = FALSE;
      continue;
    }
    FORGETSTOREDOBJECTS(kinds[k]);
    std::vector<tagQZITEMENTRY> dropped;
    if (!table->MERGEALL(read[k].data(), read[k].size(), &dropped)) ok = FALSE;
    if (m_stored) {
      StoredObjects& s = m_stored[size_t(slot)];
      s.order.swap(order[slot]);
      // Only a dropped value whose object follows is kept for its walk
      // (room for all of those was made above).
      auto kept = std::partition(dropped.begin(), dropped.end(), [&](const tagQZITEMENTRY& e) {
        return qzpersist::HasStoredObject(kinds[k], e.pValue);
      });
      s.dropped.assign(dropped.begin(), kept);
      dropped.erase(dropped.begin(), kept);
    }
    table->DISCARDENTRIES(&dropped);
    m_storedKinds |= BYTE(1 << slot);
  }
  if (module) m_outer->SETMODULE(module.Get());
  m_flags &= ~QZOF_LOADING;
  return ok;
}

BOOL16 CQZOBJECT::LOADCOMPLETED() {
  if (m_flags & QZOF_ABANDONED) m_outer->SETPARENT(QZPARENT_KEEPSTORED);
  WORD version = g_formatVersion;
  WORD keyIndex = 0xFFFF;
  if (version >= 1 && version <= 3) {
    if (!m_outer->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(QZID_REGKEY), &keyIndex) ||
        !m_outer->ITEMREVERT(QZKIND_PROPERTY, keyIndex))
      return FALSE;
  } else if (m_outer->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(QZID_REGKEY), &keyIndex)) {
    tagQZITEMENTRY* e = m_properties.entry(keyIndex);
    if (e && e->pValue && e->pValue->prop.var.vt == VT_BSTR && e->pValue->prop.var.bstrVal &&
        !REGISTEROBJECT(m_outer))
      return FALSE;
  }
  if (m_flags & QZOF_BUILTIN) return TRUE;
  for (WORD i = 5; i < m_properties.COUNT(); ++i) {
    tagQZITEMENTRY* e = m_properties.entry(i);
    if (!e) break;
    if (version == 1 || version == 2) {
      if (e->pDef && e->pDef->prop.vt == VT_DISPATCH) {
        e->pDef->prop.vt = VT_UNKNOWN;
        e->pDef->prop.bKind = QZVK_OBJECT;
      }
      if (e->pValue && e->pValue->prop.var.vt == VT_DISPATCH) {
        CQzRecordSlot slot;
        CQzMemberRecord* h = slot.value(QZKIND_PROPERTY, m_outer, i);
        h->SETDATA(e->pValue);
        h->FREE();
        e->pValue->prop.bKind = QZVK_OBJECT;
        e->pValue->prop.var.vt = VT_UNKNOWN;
      }
    }
    if (IQzObject* o = PROPERTYOBJECTAT(i))
      if (!o->LOADCOMPLETED() && SeriousErrors()) return FALSE;
  }
  for (WORD i = 0; i < m_contents.COUNT(); ++i)
    if (IQzObject* o = CONTENTOBJECTAT(i))
      if (!o->LOADCOMPLETED() && SeriousErrors()) return FALSE;
  return TRUE;
}

BOOL16 CQZOBJECT::SAVECOMPLETED() {
  for (WORD i = 0; i < m_contents.COUNT(); ++i)
    if (IQzObject* o = CONTENTOBJECTAT(i))
      if (!o->SAVECOMPLETED() && SeriousErrors()) return FALSE;
  return TRUE;
}
