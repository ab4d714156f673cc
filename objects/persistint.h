// Pieces shared by the persistence handlers and the storage helpers.
#pragma once

#include <functional>

#include "qzmemberdata.h"
#include "qzobject.h"
#include "qzpersist.h"
#include "qzref.h"

namespace qzpersist {

// The failed OLE call with its status (PUSHOLEERROR).
void PushOle(const char* call, HRESULT status);
// A failed walk step only ends a walk when the error stack holds errors
// above the object layer's class.
bool SeriousErrors();

template <class I>
QzRef<I> Ask(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &p)) || !p) return {};
  return QzRef<I>::Adopt(static_cast<I*>(p));
}
inline QzRef<IPersistStorage> StoragePart(IQzObject* o) { return Ask<IPersistStorage>(o, IID_IPersistStorage); }
inline QzRef<IPersistStream> StreamPart(IQzObject* o) { return Ask<IPersistStream>(o, IID_IPersistStream); }

inline bool ReadOnly(IQzObject* o) { return o && (o->GETFLAGS() & QZOF_READONLYSTORAGE); }
inline IStorage* StorageOf(IQzObject* o) {
  IStorage* s = nullptr;
  return (o && o->GETSTORAGE(&s)) ? s : nullptr;
}

// The objects an object keeps in member values of its own, as its table
// stores them: property objects from place 5, objects owned by event values,
// contents. References (value flag 0x10) and values the table does not
// write are left out, so that the saving walk and the loading walk meet the
// same values. fn answers false to stop; ForEachHeld answers false then.
bool ForEachHeld(IQzObject* object, WORD kind, const std::function<bool(WORD index, IQzObject* held)>& fn);

// The object a stored member value holds (an owned, persisted object).
IQzObject* HeldObject(WORD kind, const tagQZMEMBER* value);

// ForEachHeld over the object's handler, for walks that make many calls.
template <class F>
bool ForEachHeldIn(CQZOBJECT* h, WORD kind, F&& fn) {
  CQzItemTable* table = h->GETTABLE(kind);
  const WORD first = kind == QZKIND_PROPERTY ? 5 : 0;
  table->prefetchValues(first);
  for (WORD i = first; i < table->COUNT(); ++i) {
    tagQZITEMENTRY* e = table->entry(i);
    if (!e || !e->pValue) continue;
    IQzObject* held = HeldObject(kind, e->pValue);
    // The table leaves out contents and property values whose object is not
    // persisted; an event value is written whatever its object says.
    if (!held || (kind != QZKIND_EVENT && (held->GETFLAGS() & QZOF_NOTPERSISTED))) continue;
    if (kind != QZKIND_CONTENT) {
      tagQZMEMBERDEF* def = nullptr;
      if (table->GETDEF(kind, i, &def) && def && (def->wFlags & QZDF_NOSTREAM)) continue;
    }
    if (!fn(i, held)) return false;
  }
  return true;
}

// A stored value whose object the loading walks read from the stream: an
// owned object stored by its reference text (property, event or contents
// value; events and contents only while no object is made for it yet).
bool HasStoredObject(WORD kind, const tagQZMEMBER* value);

// The values of the object's table of `kind` whose objects a loading walk
// reads, in the order the stream holds those objects: fn(index, value) for
// each, with the index 0xFFFF for a value the table did not take (its
// object is read all the same, then let go). After the object's LOAD that
// is the order LOAD read them in, else the table's order. fn answers
// false to stop; false then, and also when a value has left the table
// before its turn.
bool ForEachStoredObject(IQzObject* object, WORD kind, const std::function<bool(WORD index, tagQZMEMBER* value)>& fn);

// Save fails before writing when a storage-persisting object would land in
// a stream (it could never be loaded from there): 7005 for that object.
bool CheckSavable(IQzObject* object, bool inStream);

}  // namespace qzpersist
