// Member tables: one ordered table per member kind of an object. An entry
// either owns its member's definition and value blocks or refers to the same
// place in the parent's table, from which it inherits what it lacks.
#pragma once

#include <cstddef>
#include <vector>

#include "qzmember.h"

// Entry flags.
constexpr WORD QZEF_INHERITED = 0x0001;  // recomputed: the member is not the object's own
constexpr WORD QZEF_OWNVALUE = 0x0002;   // recomputed: the inherited member has a value of its own
constexpr WORD QZEF_ALWAYSSAVE = 0x0020; // written to the stream even without own blocks
constexpr WORD QZEF_ORPHAN = 0x0040;     // kept from loading without a matching member
constexpr WORD QZEF_EVENTMARK = 0x0100;  // cleared on derived, copied and loaded entries
constexpr WORD QZEF_OWNDEF = 0x0200;     // recomputed: own definition block
constexpr WORD QZEF_OWNBLOCK = 0x0400;   // recomputed: own value block
constexpr WORD QZEF_NOTSTORED = 0x0800;  // the value is not stored: reads give an empty block
constexpr WORD QZEF_EXTERNALID = 0x1000; // stream only: the key is an external id
constexpr WORD QZEF_COMPUTED = QZEF_INHERITED | QZEF_OWNVALUE | QZEF_OWNDEF | QZEF_OWNBLOCK;

constexpr DWORD QZREF_OWN = 0xFFFFFFFFu;

// The no-key reference of an entry placed by loading.
inline DWORD QzNoKey(WORD kind) { return (DWORD(QzKindIndex(kind)) << 24) | 0x00FFFFFFu; }
inline bool QzIsNoKey(DWORD ref) { return ref != QZREF_OWN && (ref & 0x00FFFFFFu) == 0x00FFFFFFu; }
inline bool QzIsPlaceRef(DWORD ref) { return (ref >> 16) == 0; }

struct tagQZITEMENTRY {
  WORD wFlags;
  DWORD dwRef;  // QZREF_OWN, a parent place, a kept member id or the no-key value
  tagQZMEMBERDEF* pDef;
  union {
    tagQZMEMBER* pValue;
    IQzObject* pChild;  // the child table holds the child object itself
  };
};

// A growable array of entries.
class CQzMemberArray {
 public:
  CQzMemberArray() = default;
  ~CQzMemberArray();
  WORD count() const { return m_count; }
  WORD capacity() const { return m_capacity; }
  WORD growBy() const { return m_growBy; }
  void setGrowBy(WORD step) { m_growBy = step; }
  tagQZITEMENTRY* at(WORD i) { return i < m_count ? &m_entries[i] : nullptr; }
  const tagQZITEMENTRY* at(WORD i) const { return i < m_count ? &m_entries[i] : nullptr; }
  // Grows or shrinks to n entries; new entries are zeroed; 0 frees the block.
  bool setSize(WORD n);
  bool insertAt(WORD i, const tagQZITEMENTRY& entry);
  void removeAt(WORD i);
  void move(WORD from, WORD to);

  CQzMemberArray(const CQzMemberArray&) = delete;
  CQzMemberArray& operator=(const CQzMemberArray&) = delete;

 private:
  tagQZITEMENTRY* m_entries = nullptr;
  WORD m_count = 0;
  WORD m_capacity = 0;
  WORD m_growBy = 0;
};

// A record handler made on the stack for one use: handlers are bound to an
// (owner, index) pair, and a copy or free may run the same kind of work for
// other objects before it returns, so no instance is shared.
class CQzRecordSlot {
 public:
  CQzRecordSlot() = default;
  ~CQzRecordSlot() { reset(); }
  // The value handler of the kind (none for children) bound to (owner, index).
  CQzMemberRecord* value(WORD kind, IQzObject* owner, WORD index);
  // The definition handler of the kind (properties, methods, events only).
  CQzMemberRecord* definition(WORD kind, IQzObject* owner, WORD index);

  CQzRecordSlot(const CQzRecordSlot&) = delete;
  CQzRecordSlot& operator=(const CQzRecordSlot&) = delete;

 private:
  void reset();
  alignas(std::max_align_t) unsigned char m_storage[64];
  CQzMemberRecord* m_record = nullptr;
};

// The largest block of any kind: the scratch size of copies.
constexpr size_t QZ_MAXBLOCK = sizeof(tagQZMEMBER) > sizeof(tagQZMEMBERDEF) ? sizeof(tagQZMEMBER) : sizeof(tagQZMEMBERDEF);

class CQzItemTable;
// The table of a kind of an object served by this library's handler; NULL
// for an object whose handler is not one of ours.
CQzItemTable* QzObjectTable(IQzObject* object, WORD kind);

class CQzItemTable {
 public:
  CQzItemTable(WORD kind, IQzObject* owner);
  ~CQzItemTable();

  WORD kind() const { return m_kind; }
  IQzObject* owner() const { return m_owner; }
  IQzObject* parent() const { return m_parent; }
  IQzObject* container() const { return m_container; }
  void setContainer(IQzObject* container) { m_container = container; }
  void setParent(IQzObject* parent) { m_parent = parent; }
  // Raw entry access for the object handler (no flags refreshed).
  tagQZITEMENTRY* entry(WORD index) { return m_entries.at(index); }
  const CQzMemberArray& entries() const { return m_entries; }
  // Asks for the own value blocks of entries from `first` on all together,
  // before a walk reads them: a walk over a whole tree finds hardly any of
  // them in the cache.
  void prefetchValues(WORD first) const {
    for (WORD i = first; i < m_entries.count(); ++i)
      if (const tagQZITEMENTRY* e = m_entries.at(i); e && e->pValue) __builtin_prefetch(e->pValue);
  }

  // Reading.
  WORD COUNT() const { return m_entries.count(); }
  BOOL16 SETGROWBY(WORD step);
  BOOL16 GETENTRY(WORD index, tagQZITEMENTRY* out);
  BOOL16 SETENTRYFLAGS(WORD index, WORD flags);
  BOOL16 GETVALUE(WORD kindWord, WORD index, tagQZMEMBER** out);
  BOOL16 GETDEF(WORD kindWord, WORD index, tagQZMEMBERDEF** out);
  BOOL16 FINDBYNAME(const char* name, WORD* out);
  BOOL16 FINDBYID(LONG id, WORD mode, WORD* out);  // mode 1: external id
  BOOL16 FINDBYOBJECT(IQzObject* object, WORD* out);
  BOOL16 CHILDINDEX(WORD* inout);
  BOOL16 REVERTREF(WORD* inout);

  // Writing.
  BOOL16 SETVALUE(WORD kindWord, WORD index, const tagQZMEMBER* value, WORD mode);
  BOOL16 SETDEF(WORD kindWord, WORD index, const tagQZMEMBERDEF* def);
  BOOL16 FREEVALUE(WORD kindWord, WORD index);
  BOOL16 FREEDEF(WORD kindWord, WORD index);
  BOOL16 FREEENTRY(WORD index);
  BOOL16 INSERTENTRY(WORD kindWord, WORD index, const tagQZMEMBERDEF* def, const tagQZMEMBER* value);
  BOOL16 INSERTINHERITED(WORD place);
  BOOL16 REMOVEENTRY(WORD kindWord, WORD index);
  BOOL16 REMOVEINHERITED(WORD place);
  BOOL16 MOVEENTRY(WORD kindWord, WORD from, WORD to);
  // In a derived table after the parent moved place "from" to "to": the
  // references to the places between follow the parent's new order.
  BOOL16 MOVEINHERITED(WORD from, WORD to);
  BOOL16 EMPTY();
  BOOL16 DERIVETABLE(CQzItemTable* destination, IQzObject* newObject, tagQZCREATECONTEXT* context);
  BOOL16 COPYTABLE(CQzItemTable* destination, IQzObject* newObject, tagQZCREATECONTEXT* context);
  BOOL16 REBIND(IQzObject* newParent);
  BOOL16 MERGE(const tagQZITEMENTRY& entry);
  // MERGE of each entry in turn, placed in one pass over the table. The
  // table takes the blocks of every entry (it keeps or frees them); with
  // `dropped`, the entries it does not take are handed back there in place
  // of being freed (their owner frees them with DISCARDENTRIES).
  BOOL16 MERGEALL(const tagQZITEMENTRY* entries, size_t count, std::vector<tagQZITEMENTRY>* dropped = nullptr);
  BOOL16 UNBINDALL();
  BOOL16 WRITE(IStream* stream);
  BOOL16 READ(IStream* stream);
  // The entries of one table on a stream, read but not placed, so that a
  // load can take them only once the whole object has been read. A table
  // ends only at its end tag; on failure (7032 pushed) nothing is held.
  BOOL16 READENTRIES(IStream* stream, std::vector<tagQZITEMENTRY>* out);
  // Frees the blocks of entries read and never placed.
  void DISCARDENTRIES(std::vector<tagQZITEMENTRY>* entries);


  CQzItemTable(const CQzItemTable&) = delete;
  CQzItemTable& operator=(const CQzItemTable&) = delete;

 private:
  void RefreshFlags(tagQZITEMENTRY* e) const;
  BOOL16 StoreDef(WORD index, const tagQZMEMBERDEF* def);
  BOOL16 CopyValueInto(CQzItemTable* dest, WORD index, CQzMemberRecord* h, const void* source, WORD mode,
                       tagQZCREATECONTEXT* context);
  void FreeBlocks(tagQZITEMENTRY* e, WORD index);
  bool ReadEntry(IStream* stream, WORD tag, tagQZITEMENTRY* out);
  void ShiftPlaces(WORD from, int delta);
  static void RESOLVEFLAGS(const tagQZITEMENTRY& entry, WORD* blockFlags);
  const char* MemberName(WORD index);
  BOOL16 FormatError();

  WORD m_kind;
  IQzObject* m_owner;
  IQzObject* m_parent = nullptr;
  IQzObject* m_container = nullptr;
  CQzMemberArray m_entries;
};
