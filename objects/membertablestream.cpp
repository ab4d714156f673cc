// Member tables on a stream: the entries that hold something of their own,
// each with its key, and the blocks its tag announces.
#include <cstring>
#include <new>
#include <vector>

#include "qzmembertable.h"
#include "qzobject.h"
#include "qzobjectsvc.h"
#include "streamio.h"

namespace {

constexpr WORD kEndTag = 0xFFFF;
constexpr WORD kTagBase = 0xAA04;

using qzstm::Get;
using qzstm::Put;
using qzstm::PutDword;
using qzstm::PutWord;

IQzObject* HeldObject(WORD kind, const tagQZMEMBER* v) {
  if (!v) return nullptr;
  if (kind == QZKIND_PROPERTY) {
    const tagQZPROPDATA& p = v->prop;
    if (p.bKind != QZVK_OBJECT || p.var.vt != VT_UNKNOWN) return nullptr;
    return reinterpret_cast<IQzObject*>(p.var.punkVal);
  }
  return v->content.pObject;
}

}  // namespace

BOOL16 CQzItemTable::WRITE(IStream* stream) {
  if (!stream) return FALSE;
  WORD kindIndex = QzKindIndex(m_kind);
  bool hasDefs = m_kind == QZKIND_PROPERTY || m_kind == QZKIND_METHOD || m_kind == QZKIND_EVENT;
  if (kindIndex <= 3) {
    // The key of an added member: the member before it that the reader will
    // know, an inherited one or an added one that is written; the no-key
    // value when there is none.
    DWORD anchor = QzNoKey(m_kind);
    prefetchValues(0);
    for (WORD i = 0; i < m_entries.count(); ++i) {
      tagQZITEMENTRY* e = m_entries.at(i);
      RefreshFlags(e);
      tagQZMEMBERDEF* def = nullptr;
      if (hasDefs && !GETDEF(m_kind, i, &def)) def = nullptr;
      e = m_entries.at(i);
      if (!e) return FALSE;
      const bool notStreamed = def && (def->wFlags & QZDF_NOSTREAM);
      const DWORD anchorBefore = anchor;
      // (An id that reads as the no-key value cannot name an anchor.)
      if (def && !(e->pDef && notStreamed) && !QzIsNoKey(static_cast<DWORD>(def->head.lMemberId)))
        anchor = static_cast<DWORD>(def->head.lMemberId);
      if (!((e->wFlags & (QZEF_NOTSTORED | QZEF_ALWAYSSAVE)) || e->pDef || e->pValue)) continue;
      if (notStreamed) continue;
      IQzObject* held = e->pValue ? HeldObject(m_kind, e->pValue) : nullptr;
      bool notPersisted = held && (held->GETFLAGS() & QZOF_NOTPERSISTED);
      if (m_kind == QZKIND_CONTENT && held && !(e->pValue->wFlags & QZVF_REFERENCE) && notPersisted) continue;

      WORD tag = static_cast<WORD>(kTagBase | (kindIndex << 4));
      if (e->pDef) tag |= 1;
      if (e->pValue) tag |= 2;
      if (m_kind == QZKIND_PROPERTY && notPersisted) tag &= ~2;
      // An entry left with nothing to say reads back as the member it keys:
      // writing it would only make the next save differ.
      if (!(tag & 3) && !(e->wFlags & (QZEF_NOTSTORED | QZEF_ALWAYSSAVE))) continue;

      // The bits recomputed on every read say nothing about the member.
      WORD flags = e->wFlags & ~(QZEF_EXTERNALID | QZEF_COMPUTED);
      DWORD key = QzNoKey(m_kind);
      if (e->wFlags & QZEF_ORPHAN) {
        key = e->dwRef;
        flags |= e->wFlags & QZEF_EXTERNALID;
      } else if (hasDefs && !e->pDef) {
        if (def) {
          if (def->head.lExternalId) {
            key = static_cast<DWORD>(def->head.lExternalId);
            flags |= QZEF_EXTERNALID;
          } else {
            key = static_cast<DWORD>(def->head.lMemberId);
          }
        }
      } else if (hasDefs) {
        key = anchorBefore;  // an added member is placed after its anchor
      }
      e = m_entries.at(i);
      BYTE head[8];
      qzbytes::Store16(head, tag);
      qzbytes::Store16(head + 2, flags);
      qzbytes::Store32(head + 4, key);
      if (!Put(stream, head, sizeof head)) return FALSE;
      if (tag & 1) {
        CQzRecordSlot slot;
        CQzMemberRecord* h = slot.definition(m_kind, m_owner, i);
        if (!h) return FALSE;
        h->SETDATA(e->pDef);
        if (!h->WRITE(stream)) return FALSE;
      }
      if (tag & 2) {
        CQzRecordSlot slot;
        CQzMemberRecord* h = slot.value(m_kind, m_owner, i);
        if (!h) return FALSE;
        h->SETDATA(e->pValue);
        if (!h->WRITE(stream)) return FALSE;
      }
    }
  }
  return PutWord(stream, kEndTag) ? TRUE : FALSE;
}

BOOL16 CQzItemTable::READ(IStream* stream) {
  std::vector<tagQZITEMENTRY> entries;
  if (!READENTRIES(stream, &entries)) return FALSE;
  // The entries are placed together, so the placing costs time in
  // proportion to the table.
  if (!MERGEALL(entries.data(), entries.size())) return FormatError();
  return TRUE;
}

void CQzItemTable::DISCARDENTRIES(std::vector<tagQZITEMENTRY>* entries) {
  for (tagQZITEMENTRY& e : *entries) FreeBlocks(&e, 0xFFFF);
  entries->clear();
}

BOOL16 CQzItemTable::READENTRIES(IStream* stream, std::vector<tagQZITEMENTRY>* out) {
  if (!stream || !out) return FALSE;
  out->clear();
  // An object's data mostly sets the members its table has already (room
  // that cannot be had now is asked for again as entries come).
  try {
    out->reserve(m_entries.count());
  } catch (const std::bad_alloc&) {
  }
  auto fail = [&]() {
    DISCARDENTRIES(out);
    return FormatError();
  };
  for (;;) {
    WORD tag = 0;
    // A table cut off anywhere, even between entries, is damaged: only its
    // end tag says it is complete.
    if (!qzstm::GetWord(stream, &tag)) return fail();
    if (tag == kEndTag) return TRUE;
    tagQZITEMENTRY entry{};
    if (!ReadEntry(stream, tag, &entry)) return fail();
    try {
      out->push_back(entry);
    } catch (const std::bad_alloc&) {
      FreeBlocks(&entry, 0xFFFF);
      return fail();
    }
  }
}

// One entry after its tag; false (nothing held) when it is malformed.
bool CQzItemTable::ReadEntry(IStream* stream, WORD tag, tagQZITEMENTRY* out) {
  if ((tag >> 8) != 0xAA) return false;
  BYTE head[6];
  if (!Get(stream, head, 6)) return false;
  WORD flags = qzbytes::Load16(head);
  DWORD key = qzbytes::Load32(head + 2);
  flags &= ~QZEF_EVENTMARK;
  if ((flags & QZEF_EXTERNALID) && !(tag & 4)) return false;
  WORD kindIndex = (tag & 4) ? static_cast<WORD>((tag >> 4) & 0x0F) : static_cast<WORD>((key >> 24) & 3);
  // An entry of another kind has no place in this table.
  if (kindIndex > 5 || WORD(1u << kindIndex) != m_kind) return false;

  tagQZITEMENTRY entry{};
  entry.wFlags = flags;
  entry.dwRef = key;
  // A block of the record's kind, read by it; the block is kept even when
  // the read fails part way, so that what it holds is freed.
  auto readRecord = [&](CQzMemberRecord* h, void** block) {
    if (!h || !h->ALLOCATE()) return false;
    *block = h->GETDATA();
    return h->READ(stream) != FALSE;
  };
  bool ok = true;
  if (tag & 1) {
    CQzRecordSlot slot;
    void* block = nullptr;
    ok = readRecord(slot.definition(m_kind, m_owner, 0xFFFF), &block);
    entry.pDef = static_cast<tagQZMEMBERDEF*>(block);
  }
  if (ok && (tag & 2)) {
    CQzRecordSlot slot;
    void* block = nullptr;
    ok = readRecord(slot.value(m_kind, m_owner, 0xFFFF), &block);
    entry.pValue = static_cast<tagQZMEMBER*>(block);
  }
  if (!ok) {
    // Blocks read only in part still own what they hold.
    FreeBlocks(&entry, 0xFFFF);
    return false;
  }
  *out = entry;
  return true;
}
