// The storage layout around an object's data: its two streams, the
// sub-storages of its contents, and the walks that save and load the
// objects stored behind its own data.
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "persistint.h"
#include "qzeh.h"
#include "qzobjectint.h"
#include "qzobjectsvc.h"
#include "qzqualname.h"

namespace qzpersist {

// Passes the failed call's name and status to the object service. Without a service nothing is
// recorded, so callers still return or act on the status themselves.
void PushOle(const char* call, HRESULT status) {
  if (IQzService* service = QzObjService()) service->PUSHOLEERROR(call, status);
}

// True only above level 768: a status of 768 itself still counts as tolerable. LOADCHILDREN asks
// this to decide whether a failed storage child ends the whole load.
bool SeriousErrors() {
  WORD level = 0;
  EH_GetStatus(&level);
  return level > 768;
}

// Gives the object a value owns, or null. A value flagged QZVF_REFERENCE only links to its object,
// so the walks built on this neither save nor check it.
IQzObject* HeldObject(WORD kind, const tagQZMEMBER* v) {
  if (!v) return nullptr;
  if (kind == QZKIND_PROPERTY) return QzObjHeldObject(&v->prop, true);
  // Event values are read through the content block too: both blocks begin with the same flags,
  // object, text and key fields.
  if (v->content.wFlags & QZVF_REFERENCE) return nullptr;
  return v->content.pObject;
}

// An object without a CQZOBJECT has nothing to visit, so the walk counts as completed and not as
// stopped.
bool ForEachHeld(IQzObject* object, WORD kind, const std::function<bool(WORD, IQzObject*)>& fn) {
  CQZOBJECT* h = CQZOBJECT::FromObject(object);
  return !h || ForEachHeldIn(h, kind, fn);
}

// Tells whether a value still only names its object in text. Loading changes the answer: a
// property becomes VT_UNKNOWN and a content gets its pObject, so neither matches a second time.
bool HasStoredObject(WORD kind, const tagQZMEMBER* v) {
  if (!v) return false;
  if (kind == QZKIND_PROPERTY) {
    const tagQZPROPDATA& p = v->prop;
    return p.bKind == QZVK_OBJECT && !(p.wFlags & QZVF_REFERENCE) && p.var.vt == VT_BSTR && p.var.bstrVal;
  }
  const tagQZCONTENTVALUE& c = v->content;
  return !(c.wFlags & QZVF_REFERENCE) && !c.pObject && c.pszRef && *c.pszRef;
}

// Calls fn for each value whose object still has to be made, and returns false as soon as fn does.
// The order matters because fn reads the objects one after another from a single stream: with a
// load record the recorded order is followed, otherwise the table's index order.
bool ForEachStoredObject(IQzObject* object, WORD kind, const std::function<bool(WORD, tagQZMEMBER*)>& fn) {
  CQZOBJECT* h = CQZOBJECT::FromObject(object);
  if (!h) return false;
  CQzItemTable* table = h->GETTABLE(kind);
  CQZOBJECT::StoredObjects* stored = h->STOREDOBJECTS(kind);
  if (!stored) {
    // COUNT is asked again on every turn, so the loop keeps within the table if fn changes its
    // size.
    for (WORD i = 0; i < table->COUNT(); ++i) {
      tagQZITEMENTRY* e = table->entry(i);
      if (e && HasStoredObject(kind, e->pValue) && !fn(i, e->pValue)) return false;
    }
    return true;
  }
  // The walk takes what the load recorded, whatever becomes of it.
  struct Taken {
    CQZOBJECT* h;
    WORD kind;
    // Runs on every way out, also after a false from fn or an exception, so the record's raw value
    // pointers serve one walk only.
    ~Taken() { h->FORGETSTOREDOBJECTS(kind); }
  } taken{h, kind};
  constexpr WORD kNone = 0xFFFF;  // also the index of a dropped value
  // Mostly the table keeps the stream's order, and each value is found on
  // from the one before; once it does not, a map of the table finds them.
  WORD next = 0;
  std::unordered_map<const tagQZMEMBER*, WORD> where;
  bool mapped = false;
  // Compares pointers without following v, so it can be asked about a value that may have left the
  // table.
  auto holds = [&](WORD i, const tagQZMEMBER* v) {
    tagQZITEMENTRY* e = table->entry(i);
    return e && e->pValue == v;
  };
  // Rebuilds the whole index from the table as it stands now. The map is only a hint: fn may
  // change the table afterwards, so each hit is checked again with holds.
  auto map = [&]() {
    where.clear();
    for (WORD i = 0; i < table->COUNT(); ++i)
      if (tagQZITEMENTRY* e = table->entry(i)) where.emplace(e->pValue, i);
    mapped = true;
  };
  // Dropped values have no place in the table, but their objects still take up room in the stream,
  // so fn must see them in their turn.
  std::unordered_set<const tagQZMEMBER*> dropped;
  for (const tagQZITEMENTRY& e : stored->dropped) dropped.insert(e.pValue);
  for (tagQZMEMBER* v : stored->order) {
    // Tested before the search: a dropped value would otherwise not be found and would end the
    // walk as a failure.
    if (!dropped.empty() && dropped.count(v)) {
      if (!fn(kNone, v)) return false;
      continue;
    }
    WORD at = kNone;
    if (!mapped) {
      // With a table A, B, C, D and the order A, C, B: A is found at 0, C at 2, and B is sought
      // from 3 on without success. The map then gives 1 for B, and later values go straight to the
      // map.
      for (WORD i = next; i < table->COUNT() && at == kNone; ++i)
        if (holds(i, v)) at = i;
    }
    // Found through the map; a map made before the table changed is made again.
    for (int pass = 0; pass < 2 && at == kNone; ++pass) {
      // The first pass uses the map at hand, or makes it; the second always makes it anew. A value
      // still not found then is really gone from the table.
      if (!mapped || pass == 1) map();
      auto it = where.find(v);
      if (it != where.end() && holds(it->second, v)) at = it->second;
    }
    if (at == kNone) return false;  // the value left the table: its object cannot be read
    next = WORD(at + 1);
    if (!fn(at, v)) return false;
  }
  return true;
}

// Checks the tree below an object without writing anything. inStream tells that the object itself
// goes into a stream, where a child that needs a storage has no place; such a child is reported
// with QZMSG_SAVEFAILED and ends the check.
bool CheckSavable(IQzObject* object, bool inStream) {
  CQZOBJECT* h = CQZOBJECT::FromObject(object);
  if (!h) return true;
  const WORD kinds[] = {QZKIND_PROPERTY, QZKIND_EVENT, QZKIND_CONTENT};
  for (WORD kind : kinds) {
    bool ok = ForEachHeldIn(h, kind, [&](WORD, IQzObject* held) {
      // The stream part is asked for first, as SAVECHILDREN does, so an object with both parts
      // counts as a stream item.
      bool stream = static_cast<bool>(StreamPart(held));
      if (!stream && kind == QZKIND_PROPERTY) return true;  // not saved
      if (!stream && StoragePart(held)) {
        if (inStream) {
          QzObjPushObjectError(QZMSG_SAVEFAILED, held);
          return false;
        }
        // A child with a storage of its own can hold sub-storages again, so the check starts
        // afresh below it.
        return CheckSavable(held, false);
      }
      // A held object with neither part is passed over. Below a stream item everything is in the
      // stream, however deep it lies.
      return !stream || CheckSavable(held, true);
    });
    if (!ok) return false;
  }
  return true;
}

}  // namespace qzpersist

using namespace qzpersist;

namespace {

// Names of compound-file elements compare without regard to ASCII case.
bool SameElementName(const char* a, const char* b) {
  // Only a to z are folded, so "Page1" equals "PAGE1" while accented letters must match exactly.
  // "Page" and "Page1" part at the terminating zero against '1', so neither string is read past
  // its end.
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// Another content of the container with a sub-storage of that name.
bool NameTakenBySibling(IQzObject* container, IQzObject* child, const char* name) {
  if (!container) return false;
  // The callback returns false on a match, which stops the walk; the negation turns that stop into
  // "taken".
  return !ForEachHeld(container, QZKIND_CONTENT, [&](WORD, IQzObject* other) {
    // Contents without a storage part have no element in the container's storage, so their names
    // cannot clash there.
    if (other == child || !StoragePart(other)) return true;
    const char* otherName = QzObjNameOf(other);
    return !(otherName && SameElementName(otherName, name));
  });
}

// The key under which a container holds a made child.
DWORD ContainerKey(IQzObject* object, WORD kind, WORD index) {
  // Contents all share one fixed key; an event gets the member id of its definition, or 0 when
  // there is none.
  if (kind == QZKIND_CONTENT) return static_cast<DWORD>(QZMEMBERID_CONTENT);
  tagQZMEMBERDEF* def = nullptr;
  if (object->ITEMGETDEF(kind, index, &def) && def) return static_cast<DWORD>(def->head.lMemberId);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Streams and sub-storages

HRESULT CREATEOBJECTSTREAMS(IStorage* storage, IStream** objectStream, IStream** contentsStream) {
  // Both results are cleared before the arguments are checked, so a caller never finds an old
  // pointer after a failure.
  if (objectStream) *objectStream = nullptr;
  if (contentsStream) *contentsStream = nullptr;
  if (!storage || !objectStream || !contentsStream) return E_FAIL;
  // The streams stay in local references until both exist: the caller gets both or neither, and a
  // failure of the second releases the first.
  QzRef<IStream> o, c;
  HRESULT hr = storage->CreateStream(QZSTREAM_OBJECT, QZSTGM_NEW, 0, 0, o.Put());
  if (SUCCEEDED(hr)) hr = storage->CreateStream(QZSTREAM_CONTENTS, QZSTGM_NEW, 0, 0, c.Put());
  if (FAILED(hr) || !o || !c) {
    // A call that reports success without giving a stream is turned into a failure, so S_OK
    // guarantees two usable pointers.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    PushOle("CreateStream", hr);
    return hr;
  }
  *objectStream = o.Detach();
  *contentsStream = c.Detach();
  return S_OK;
}

// Opens the pair that CREATEOBJECTSTREAMS makes, with the same both-or-neither result. The storage
// must allow the chosen mode.
HRESULT OPENOBJECTSTREAMS(IStorage* storage, BOOL16 forReading, IStream** objectStream, IStream** contentsStream) {
  if (objectStream) *objectStream = nullptr;
  if (contentsStream) *contentsStream = nullptr;
  if (!storage || !objectStream || !contentsStream) return E_FAIL;
  DWORD mode = forReading ? QZSTGM_OPENREAD : QZSTGM_OPENWRITE;
  QzRef<IStream> o, c;
  HRESULT hr = storage->OpenStream(QZSTREAM_OBJECT, nullptr, mode, 0, o.Put());
  if (SUCCEEDED(hr)) hr = storage->OpenStream(QZSTREAM_CONTENTS, nullptr, mode, 0, c.Put());
  if (FAILED(hr) || !o || !c) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    PushOle("OpenStream", hr);
    return hr;
  }
  *objectStream = o.Detach();
  *contentsStream = c.Detach();
  return S_OK;
}

namespace {

// Makes the storage a child is saved into: an element of the parent under the child's name, or a
// temporary compound file when there is no parent. On success the caller owns the one reference in
// out; on failure out is null.
HRESULT CreateChildStorageIn(IStorage* parent, IQzObject* container, IQzObject* child, IStorage** out) {
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    if (!out) return E_FAIL;
    *out = nullptr;
    if (!child) return E_FAIL;
    HRESULT hr;
    if (!parent) {
      // A temporary file needs no element name, so a nameless child is accepted here and refused
      // below.
      hr = StgCreateDocfile(nullptr, QZSTGM_TEMPORARY, 0, out);
      if (FAILED(hr)) PushOle("StgCreateDocfile", hr);
    } else {
      const char* name = QzObjNameOf(child);
      if (!name) {
        hr = E_FAIL;
      } else if (NameTakenBySibling(container, child, name)) {
        hr = STG_E_FILEALREADYEXISTS;  // creating would replace that content's storage
      } else {
        hr = parent->CreateStorage(name, QZSTGM_NEW, 0, 0, out);
        if (FAILED(hr)) PushOle("CreateStorage", hr);
      }
    }
    if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
    if (FAILED(hr)) {
      // Drops whatever a failed call may have left in out, then reports the child in addition to
      // the OLE status.
      if (*out) (*out)->Release();
      *out = nullptr;
      QzObjPushObjectError(QZMSG_CANTOPENSTORAGE, child);
      return hr;
    }
    return S_OK;
  });
}

}  // namespace

// Finds the container through the child, as it is needed for the sibling name check. If the child
// has none, there are no siblings to compare with.
HRESULT CREATECHILDSTORAGE(IStorage* parent, IQzObject* child, IStorage** out) {
  IQzObject* container = nullptr;
  if (child) child->GETCONTAINER(&container);
  return CreateChildStorageIn(parent, container, child, out);
}

HRESULT OPENCHILDSTORAGE(IStorage* parent, BOOL16 forReading, IQzObject* child, IStorage** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  const char* name = child ? QzObjNameOf(child) : nullptr;
  HRESULT hr = E_FAIL;
  // Without a parent or a name nothing is opened, and the failure is reported only as
  // QZMSG_CANTOPENSTORAGE, without an OLE status.
  if (parent && name) {
    hr = parent->OpenStorage(name, nullptr, forReading ? QZSTGM_OPENREAD : QZSTGM_OPENWRITE, nullptr, 0, out);
    if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
    if (FAILED(hr)) PushOle("OpenStorage", hr);
  }
  if (FAILED(hr)) {
    *out = nullptr;
    QzObjPushObjectError(QZMSG_CANTOPENSTORAGE, child);
  }
  return hr;
}

// ---------------------------------------------------------------------------
// The container's side

BOOL16 INITCHILDSTORAGE(IQzObject* container, IQzObject* child) {
  // Gives a new child its sub-storage when the container has one. TRUE also means that there was
  // nothing to do; FALSE is kept for bad arguments and for a storage that could not be set up.
  if (!container || !child) return FALSE;
  IStorage* there = StorageOf(container);
  // A storage opened read-only takes no new sub-storages; the child gets
  // one when the tree is saved somewhere else.
  if (!there || ReadOnly(container) || StorageOf(child)) return TRUE;
  QzRef<IPersistStorage> persist = StoragePart(child);
  if (!persist) return TRUE;
  QzRef<IStorage> sub;
  HRESULT hr = CreateChildStorageIn(there, container, child, sub.Put());
  if (SUCCEEDED(hr)) hr = persist->InitNew(sub.Get());
  if (FAILED(hr)) {
    // The reference held here must go first, as an element should not be destroyed while it is
    // still open.
    sub.Reset();
    // A half-made element is not left behind.
    if (const char* name = QzObjNameOf(child)) {
      // When the name was already taken, the element belongs to a sibling, and destroying it would
      // lose that content's data.
      if (hr != STG_E_FILEALREADYEXISTS) there->DestroyElement(name);
    }
    QzObjPushObjectError(QZMSG_CANTINITSTORAGE, child);
    return FALSE;
  }
  return TRUE;
}

// Opens the child's element in the container's present storage and hands it over with
// SaveCompleted, the IPersistStorage call that gives an object a storage to work with.
BOOL16 REOPENCHILDSTORAGE(IQzObject* child) {
  if (!child) return FALSE;
  IQzObject* container = nullptr;
  child->GETCONTAINER(&container);
  IStorage* there = StorageOf(container);
  QzRef<IPersistStorage> persist = StoragePart(child);
  if (!there || !persist) return TRUE;
  QzRef<IStorage> sub;
  if (FAILED(OPENCHILDSTORAGE(there, ReadOnly(child), child, sub.Put()))) return FALSE;
  return SUCCEEDED(persist->SaveCompleted(sub.Get())) ? TRUE : FALSE;
}

// Moves the child's element between two containers' storages: the child lets go, the element is
// moved and reopened, and the child takes it back. A failure after the child let go leads to the
// way back at the end, which tries to restore the child's old storage.
BOOL16 MOVECHILDSTORAGE(IQzObject* source, IQzObject* child, LPCSTR newName, IQzObject* target, DWORD flags,
                        LPCSTR oldName) {
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    if (!source || !child || !target) return FALSE;
    IStorage* from = StorageOf(source);
    IStorage* to = StorageOf(target);
    QzRef<IPersistStorage> persist = StoragePart(child);
    // Without a storage on both sides, or for a child kept in the stream, there is no element to
    // move.
    if (!persist || !from || !to) return TRUE;
    // Compound files refuse to move an element that is open, so the child must release its storage
    // first.
    persist->HandsOffStorage();
    const char* current = QzObjNameOf(child);
    // oldName serves a child that already carries another name than its element. With oldName
    // "Page1" and newName "Page2", element "Page1" arrives as "Page2"; with neither given, the
    // child's present name is used on both sides.
    std::string element = oldName ? oldName : (current ? current : "");
    std::string arrived = newName ? newName : element;
    QzRef<IStorage> sub;
    HRESULT hr = element.empty() ? E_FAIL : from->MoveElementTo(element.c_str(), to, arrived.c_str(), flags);
    // Kept apart from hr, which the open and SaveCompleted below overwrite: the way back must know
    // whether the element has left the source.
    bool moved = SUCCEEDED(hr);
    if (!moved && !element.empty()) PushOle("pStg->MoveElementTo", hr);
    if (moved) {
      hr = to->OpenStorage(arrived.c_str(), nullptr, ReadOnly(target) ? QZSTGM_OPENREAD : QZSTGM_OPENWRITE, nullptr, 0,
                           sub.Put());
      if (FAILED(hr)) PushOle("OpenStorage", hr);
      if (SUCCEEDED(hr)) hr = persist->SaveCompleted(sub.Get());
      if (SUCCEEDED(hr)) return TRUE;
    }
    // Put the storage back where it was and give it back to the child.
    if (sub) persist->HandsOffStorage();
    // Closes the element here as well, so that it can be moved back.
    sub.Reset();
    if (moved) to->MoveElementTo(arrived.c_str(), from, element.c_str(), STGMOVE_MOVE);
    QzRef<IStorage> back;
    // Needed even when the move itself failed, since the child gave up its storage before the
    // attempt.
    if (!element.empty() &&
        SUCCEEDED(from->OpenStorage(element.c_str(), nullptr, ReadOnly(source) ? QZSTGM_OPENREAD : QZSTGM_OPENWRITE,
                                    nullptr, 0, back.Put())))
      persist->SaveCompleted(back.Get());
    QzObjPushObjectError(QZMSG_CANTMOVESTORAGE, child);
    return FALSE;
  });
}

// Removes the child's element from the container's storage. On success the child is left without a
// storage, as it has let go of it.
BOOL16 DESTROYCHILDSTORAGE(IQzObject* container, IQzObject* child) {
  if (!container || !child) return FALSE;
  IStorage* there = StorageOf(container);
  QzRef<IPersistStorage> persist = StoragePart(child);
  if (!there || !persist) return TRUE;
  const char* name = QzObjNameOf(child);
  if (!name) return TRUE;
  persist->HandsOffStorage();
  HRESULT hr = there->DestroyElement(name);
  // An element that is not there is as good as destroyed, for instance when the child was never
  // given one.
  if (SUCCEEDED(hr) || hr == STG_E_FILENOTFOUND) return TRUE;
  PushOle("pStg->DestroyElement", hr);
  // The child keeps its storage.
  QzRef<IStorage> back;
  if (SUCCEEDED(there->OpenStorage(name, nullptr, ReadOnly(child) ? QZSTGM_OPENREAD : QZSTGM_OPENWRITE, nullptr, 0,
                                   back.Put())))
    persist->SaveCompleted(back.Get());
  QzObjPushObjectError(QZMSG_CANTDESTROYSTORAGE, child);
  return FALSE;
}

// Renames the child's element by the same steps as MOVECHILDSTORAGE: let go, rename, reopen, hand
// back, and undo in reverse order on failure.
BOOL16 RENAMECHILDSTORAGE(IQzObject* container, IQzObject* child, LPCSTR newName) {
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    if (!container || !child || !newName) return FALSE;
    const char* current = QzObjNameOf(child);
    // A change of case only, such as "page1" to "PAGE1", leaves the element alone: it is found
    // under either spelling.
    if (!current || SameElementName(current, newName)) return TRUE;
    IStorage* there = StorageOf(container);
    QzRef<IPersistStorage> persist = StoragePart(child);
    if (!there || !persist) return TRUE;
    // A copy, because the old name is needed again for the way back, after calls that may affect
    // the child's own string.
    std::string oldName = current;
    persist->HandsOffStorage();
    HRESULT hr = there->RenameElement(oldName.c_str(), newName);
    bool renamed = SUCCEEDED(hr);
    if (!renamed) PushOle("pStg->RenameElement", hr);
    QzRef<IStorage> sub;
    if (renamed) {
      hr = there->OpenStorage(newName, nullptr, QZSTGM_OPENWRITE, nullptr, 0, sub.Put());
      if (FAILED(hr)) PushOle("OpenStorage", hr);
      if (SUCCEEDED(hr)) hr = persist->SaveCompleted(sub.Get());
      if (SUCCEEDED(hr)) return TRUE;
    }
    // The child may have taken the new storage before SaveCompleted failed, so it must let go
    // again before the element gets its old name back.
    if (sub) persist->HandsOffStorage();
    sub.Reset();
    if (renamed) there->RenameElement(newName, oldName.c_str());
    QzRef<IStorage> back;
    if (SUCCEEDED(there->OpenStorage(oldName.c_str(), nullptr, QZSTGM_OPENWRITE, nullptr, 0, back.Put())))
      persist->SaveCompleted(back.Get());
    QzObjPushObjectError(QZMSG_CANTRENAMESTORAGE, child);
    return FALSE;
  });
}

// ---------------------------------------------------------------------------
// The walks

BOOL16 SAVEPROPERTYOBJECTS(IQzObject* object, IStream* stream) {
  if (!object || !stream) return FALSE;
  CQZOBJECT* h = CQZOBJECT::FromObject(object);
  if (!h) return TRUE;
  return ForEachHeldIn(h, QZKIND_PROPERTY, [&](WORD index, IQzObject* held) {
           WORD slot = 0;
           // Only members with QZEF_OWNBLOCK in their slot write an object; returning true merely
           // goes on to the next one.
           if (!object->ITEMGETSLOT(QZKIND_PROPERTY, index, &slot) || !(slot & QZEF_OWNBLOCK)) return true;
           QzRef<IPersistStream> persist = StreamPart(held);
           // Property objects without a stream part are left out, as CheckSavable expects. FALSE
           // leaves the object's changed state uncleared.
           return !persist || SUCCEEDED(persist->Save(stream, FALSE));
         })
             ? TRUE
             : FALSE;
}

// Writes the owned children of one kind. Stream children go one after another into the shared
// stream, so their order is part of the format; storage children each get a storage, and storage
// may be null only if there are none of these.
BOOL16 SAVECHILDREN(IQzObject* object, WORD kind, IStorage* storage, IStream* stream, BOOL16 sameAsLoad) {
  if (!object || !stream || (kind != QZKIND_EVENT && kind != QZKIND_CONTENT)) return FALSE;
  CQZOBJECT* h = CQZOBJECT::FromObject(object);
  if (!h) return TRUE;
  return ForEachHeldIn(h, kind, [&](WORD, IQzObject* child) {
           if (QzRef<IPersistStream> persist = StreamPart(child)) return SUCCEEDED(persist->Save(stream, FALSE));
           QzRef<IPersistStorage> persist = StoragePart(child);
           if (!persist) return true;
           if (!storage) {
             // Nothing in a stream can hold a storage: it could never be loaded.
             QzObjPushObjectError(QZMSG_SAVEFAILED, child);
             return false;
           }
           QzRef<IStorage> sub;
           // When saving in place, the child writes into the storage it already has; Share takes a
           // reference of its own, so releasing sub leaves the child's intact. Otherwise a new
           // element is made under the target storage.
           if (sameAsLoad) {
             sub = QzRef<IStorage>::Share(StorageOf(child));
             if (!sub) {
               QzObjPushObjectError(QZMSG_SAVEFAILED, child);
               return false;
             }
           } else if (FAILED(CreateChildStorageIn(storage, object, child, sub.Put()))) {
             return false;
           }
           // By the IPersistStorage contract the child now waits for SaveCompleted, which is not
           // called in this walk.
           return SUCCEEDED(persist->Save(sub.Get(), sameAsLoad));
         })
             ? TRUE
             : FALSE;
}

namespace {

// The index ForEachStoredObject gives a value the table did not take.
constexpr WORD kDropped = 0xFFFF;

// Makes the object a stored reference text names; 7008 with its name part
// when it cannot be made.
IQzObject* MakeFromText(const char* text) {
  // The caller owns the returned object and adopts it without adding a reference.
  CQzQualifiedName name(text);
  IQzObject* made = nullptr;
  if (name.CREATEOBJECT(&made) && made) return made;
  name.PARSE();
  QzObjPushError(QZMSG_CANTMAKE, name.GETNAME().c_str());
  return nullptr;
}

// Loads a made object from the stream at its current place (with the header
// the data around it was read with).
bool LoadFromStream(IQzObject* made, IStream* stream, const tagQZSTREAMHEADER* header) {
  QzRef<IPersistStream> persist = StreamPart(made);
  // Nothing was written for an object without a stream part, so the stream stays where it is and
  // this counts as success.
  if (!persist) return true;
  // The header is shared, so it is set again before each Load; whatever an earlier object's load
  // left there does not reach this one.
  if (header) *QzSharedStreamHeader() = *header;
  return SUCCEEDED(persist->Load(stream));
}

}  // namespace

// Makes and reads the property objects that SAVEPROPERTYOBJECTS wrote, replacing each value's text
// with the object. Unlike saving, an object without a CQZOBJECT is a failure here.
BOOL16 LOADPROPERTYOBJECTS(IQzObject* object, IStream* stream, tagQZSTREAMHEADER* header) {
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    CQZOBJECT* h = CQZOBJECT::FromObject(object);
    if (!h || !stream) return FALSE;
    CQzItemTable* table = h->GETTABLE(QZKIND_PROPERTY);
    return ForEachStoredObject(object, QZKIND_PROPERTY, [&](WORD i, tagQZMEMBER* v) {
             // A dropped value comes with index 0xFFFF, so it passes this test and its bytes are
             // still read.
             if (i < 5) return true;  // the first five are never property objects
             // Bytes of the object may follow in the stream: without it the
             // rest of the stream cannot be read.
             QzRef<IQzObject> made = QzRef<IQzObject>::Adopt(MakeFromText(v->prop.var.bstrVal));
             if (!made || !LoadFromStream(made.Get(), stream, header)) return false;
             // The local reference releases the object on return; it was made only to move the
             // stream past its data.
             if (i == kDropped) return true;  // read past: no member keeps it
             // Loading runs the object's own code, which may have changed the table, so the entry
             // is looked up again and compared before v is written to.
             tagQZITEMENTRY* e = table->entry(i);
             if (!e || e->pValue != v) return false;
             tagQZPROPDATA& q = v->prop;
             // Must come before the new pointer is stored: text and pointer share the VARIANT's
             // union, and the BSTR would be lost without being freed.
             VariantClear(&q.var);
             q.var.vt = VT_UNKNOWN;
             // Detach hands the only reference to the VARIANT, which releases it when it is
             // cleared.
             q.var.punkVal = reinterpret_cast<IUnknown*>(made.Detach());
             tagQZMEMBERDEF* def = nullptr;
             LONG id = table->GETDEF(QZKIND_PROPERTY, i, &def) && def ? def->head.lMemberId : 0;
             reinterpret_cast<IQzObject*>(q.var.punkVal)->SETCONTAINER(0, object, static_cast<DWORD>(id));
             return true;
           })
               ? TRUE
               : FALSE;
  });
}

// Makes the children of one kind and reads each from the stream or from its sub-storage, mirroring
// SAVECHILDREN. A failed stream child ends the walk, while a failed storage child need not.
BOOL16 LOADCHILDREN(IQzObject* object, WORD kind, IStorage* storage, IStream* stream, tagQZSTREAMHEADER* header) {
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    CQZOBJECT* h = CQZOBJECT::FromObject(object);
    if (!h || !stream || (kind != QZKIND_EVENT && kind != QZKIND_CONTENT)) return FALSE;
    CQzItemTable* table = h->GETTABLE(kind);
    return ForEachStoredObject(object, kind, [&](WORD i, tagQZMEMBER* v) {
             QzRef<IQzObject> made = QzRef<IQzObject>::Adopt(MakeFromText(v->content.pszRef));
             if (!made) return false;
             // A dropped storage child has its data in a separate element, so not reading it does
             // not disturb the stream.
             if (i == kDropped) {
               // No member keeps it; a stream item is read past.
               return !StreamPart(made.Get()) || LoadFromStream(made.Get(), stream, header);
             }
             tagQZITEMENTRY* e = table->entry(i);
             // A pObject set in the meantime also fails: overwriting it would lose the reference
             // it holds.
             if (!e || e->pValue != v || v->content.pObject) return false;
             IQzObject* child = made.Detach();
             v->content.pObject = child;  // the value holds the reference
             child->SETCONTAINER(0, object, ContainerKey(object, kind, i));
             // A stream item that cannot be read leaves the stream at a place
             // nothing can be read from.
             if (StreamPart(child)) return LoadFromStream(child, stream, header);
             QzRef<IPersistStorage> persist = StoragePart(child);
             if (!persist) return true;
             if (!storage) {
               QzObjPushObjectError(QZMSG_LOADFAILED, child);
               return false;
             }
             QzRef<IStorage> sub;
             // The stream's position does not depend on this child, so the walk can go on with the
             // next one. The child stays a member without its data, unless the recorded error
             // level is above 768.
             if (FAILED(OPENCHILDSTORAGE(storage, ReadOnly(child), child, sub.Put())) ||
                 FAILED(persist->Load(sub.Get())))
               return !SeriousErrors();
             return true;
           })
               ? TRUE
               : FALSE;
  });
}
