// CQZSTDPERSISTSTORAGE and CQZSTDPERSISTSTREAM: the OLE persistence parts of
// every object. The object's own data is its LOAD and SAVE; these parts place
// it in streams and storages and walk the objects stored behind it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "persistint.h"
#include "qzobjectint.h"
#include "qzobjectsvc.h"
#include "qzv1load.h"

using namespace qzpersist;

namespace {

tagQZSTREAMHEADER g_sharedHeader = {QZSTREAM_MARKER, QZSTREAM_FORMAT_VERSION, 0, 0, {}};
int g_loadDepth = 0;
int g_saveDepth = 0;

// The owner's object interface, one reference.
QzRef<IQzObject> ObjectOf(IUnknown* owner) { return Ask<IQzObject>(owner, IID_IQzObject); }

// Save checks the whole tree once, at the top, before anything is written.
class SaveNesting {
 public:
  SaveNesting() { ++g_saveDepth; }
  ~SaveNesting() { --g_saveDepth; }
  bool outermost() const { return g_saveDepth == 1; }
};

// The data of one storage stream is gathered in memory and written in
// large pieces: the records are many small writes, each of which a storage
// stream would map onto its sectors. The bytes stand in blocks of a fixed
// size, so that a large tree is never copied as it grows.
class BufferStream final : public IStream {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IStream)) return E_NOINTERFACE;
    *out = static_cast<IStream*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // lives on its user's stack
  ULONG Release() override { return 1; }
  // A load reads the records back a few bytes at a time as well.
  HRESULT Read(void* pv, ULONG cb, ULONG* got) override {
    BYTE* to = static_cast<BYTE*>(pv);
    size_t in = pos_ % kBlock;
    if (pos_ < size_ && cb <= size_ - pos_ && cb <= kBlock - in) {
      const BYTE* from = blocks_[pos_ / kBlock].get() + in;
      for (ULONG i = 0; i < cb; ++i) to[i] = from[i];
      pos_ += cb;
      if (got) *got = cb;
      return S_OK;
    }
    ULONG n = pos_ < size_ ? ULONG(std::min<size_t>(cb, size_ - pos_)) : 0;
    for (ULONG done = 0; done < n;) {
      size_t at = pos_ + done, in = at % kBlock;
      size_t piece = std::min<size_t>(n - done, kBlock - in);
      std::memcpy(to + done, blocks_[at / kBlock].get() + in, piece);
      done += ULONG(piece);
    }
    pos_ += n;
    if (got) *got = n;
    return S_OK;
  }
  // The records come a few bytes at a time, nearly always into the block
  // at hand.
  HRESULT Write(const void* pv, ULONG cb, ULONG* put) override {
    if (put) *put = 0;
    const BYTE* from = static_cast<const BYTE*>(pv);
    size_t in = pos_ % kBlock;
    if (cb <= kBlock - in && pos_ / kBlock < blocks_.size()) {
      BYTE* to = blocks_[pos_ / kBlock].get() + in;
      for (ULONG i = 0; i < cb; ++i) to[i] = from[i];
    } else {
      try {
        if (!Reach(pos_ + cb)) return STG_E_MEDIUMFULL;
      } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
      }
      for (ULONG done = 0; done < cb;) {
        size_t at = pos_ + done;
        in = at % kBlock;
        size_t piece = std::min<size_t>(cb - done, kBlock - in);
        std::memcpy(blocks_[at / kBlock].get() + in, from + done, piece);
        done += ULONG(piece);
      }
    }
    pos_ += cb;
    size_ = std::max(size_, pos_);
    if (put) *put = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override {
    LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? LONGLONG(pos_) : LONGLONG(size_);
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    pos_ = size_t(base + move.QuadPart);
    if (at) at->QuadPart = pos_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    size_t n = size_t(size.QuadPart);
    try {
      if (!Reach(n)) return STG_E_MEDIUMFULL;
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (n < size_) {
      // What lies past the end reads as zeros when the stream grows again.
      if (n % kBlock) std::memset(blocks_[n / kBlock].get() + n % kBlock, 0, kBlock - n % kBlock);
      blocks_.resize((n + kBlock - 1) / kBlock);
    }
    size_ = n;
    return S_OK;
  }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* st, DWORD) override {
    *st = STATSTG{};
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = size_;
    return S_OK;
  }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  // Takes the whole of a stream, from its start; false (holding nothing)
  // when it cannot be had.
  bool ReadFrom(IStream* stream) {
    STATSTG st{};
    if (FAILED(stream->Stat(&st, STATFLAG_NONAME)) || st.cbSize.QuadPart == 0 || st.cbSize.QuadPart > 0x7FFFFFFF)
      return false;
    size_t n = size_t(st.cbSize.QuadPart);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    bool ok = false;
    try {
      ok = Reach(n) && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    } catch (const std::bad_alloc&) {
    }
    for (size_t at = 0; ok && at < n; at += kBlock) {
      ULONG piece = ULONG(std::min<size_t>(kBlock, n - at)), got = 0;
      ok = SUCCEEDED(stream->Read(blocks_[at / kBlock].get(), piece, &got)) && got == piece;
    }
    if (!ok) {
      blocks_.clear();
      return false;
    }
    size_ = n;
    pos_ = 0;
    return true;
  }

  // Puts the gathered bytes into the stream, which then holds nothing else
  // (a save into an older, longer stream leaves none of it behind).
  HRESULT WriteTo(IStream* stream) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    for (size_t at = 0; SUCCEEDED(hr) && at < size_; at += kBlock) {
      ULONG piece = ULONG(std::min<size_t>(kBlock, size_ - at)), put = 0;
      hr = stream->Write(blocks_[at / kBlock].get(), piece, &put);
      if (SUCCEEDED(hr) && put != piece) hr = STG_E_MEDIUMFULL;
    }
    ULARGE_INTEGER size;
    size.QuadPart = size_;
    return SUCCEEDED(hr) ? stream->SetSize(size) : hr;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  // Blocks (zero-filled) up to byte n; false past what a stream can hold.
  bool Reach(size_t n) {
    if (n > 0xFFFFFFFFu) return false;
    while (blocks_.size() * kBlock < n) blocks_.emplace_back(new BYTE[kBlock]());
    return true;
  }
  std::vector<std::unique_ptr<BYTE[]>> blocks_;
  size_t size_ = 0;
  size_t pos_ = 0;
};

// A whole stream copied into memory and read from there; the stream itself
// when that cannot be done.
class BufferedStream {
 public:
  explicit BufferedStream(IStream* source) : stream_(memory_.ReadFrom(source) ? &memory_ : source) {}
  IStream* get() const { return stream_; }
  BufferedStream(const BufferedStream&) = delete;
  BufferedStream& operator=(const BufferedStream&) = delete;

 private:
  BufferStream memory_;
  IStream* stream_;
};

// Every persisted child an object keeps in its contents and event values
// follows the object's storage.
template <class F>
HRESULT ForEachStorageChild(IQzObject* object, F&& fn) {
  HRESULT result = S_OK;
  for (WORD kind : {QZKIND_EVENT, QZKIND_CONTENT}) {
    ForEachHeld(object, kind, [&](WORD, IQzObject* child) {
      QzRef<IPersistStorage> persist = StoragePart(child);
      if (!persist) return true;
      result = fn(child, persist.Get());
      return SUCCEEDED(result);
    });
    if (FAILED(result)) return result;
  }
  return result;
}

// Objects of this class in files of the first format get the stock event
// that refers to the object itself (set as a reference, so the object is
// never saved into itself).
constexpr WORD kSelfEventClass = 1026;

void SetSelfReference(IQzObject* object) {
  if (QzObjIsOfClass(object, kSelfEventClass)) SETV1SELFEVENT(object);
}

}  // namespace

tagQZSTREAMHEADER* QzSharedStreamHeader() { return &g_sharedHeader; }

QzLoadDepth::QzLoadDepth() { ++g_loadDepth; }
QzLoadDepth::~QzLoadDepth() { --g_loadDepth; }
bool QzLoadDepth::tooDeep() const { return g_loadDepth > QZ_MAX_LOAD_DEPTH; }

// ---------------------------------------------------------------------------
// Factories

template <class Handler, class I>
static BOOL16 MakeHandler(IUnknown* outer, I** out) {
  if (!out) return FALSE;
  *out = nullptr;
  if (!outer) return FALSE;
  Handler* handler = new (std::nothrow) Handler(outer);
  if (!handler) return FALSE;
  // The handler's first reference goes through to the outer; give that one back.
  handler->AddRef();
  outer->Release();
  *out = handler;
  return TRUE;
}

BOOL16 QzCreateStorageHandler(IUnknown* outer, IPersistStorage** out) {
  return MakeHandler<CQZSTDPERSISTSTORAGE>(outer, out);
}

BOOL16 QzCreateStreamHandler(IUnknown* outer, IPersistStream** out) {
  return MakeHandler<CQZSTDPERSISTSTREAM>(outer, out);
}

// ---------------------------------------------------------------------------
// Counting, shared by both handlers

#define QZ_PERSIST_COUNTING(Class)                                                        \
  HRESULT Class::QueryInterface(REFIID iid, void** out) {                                 \
    if (!out) return E_INVALIDARG;                                                        \
    *out = nullptr;                                                                       \
    return m_owner ? m_owner->QueryInterface(iid, out) : E_NOINTERFACE;                   \
  }                                                                                       \
  ULONG Class::AddRef() {                                                                 \
    ++m_cRef;                                                                             \
    return m_owner ? m_owner->AddRef() : m_cRef;                                          \
  }                                                                                       \
  ULONG Class::Release() {                                                                \
    if (m_cRef == 0) return 0;                                                            \
    if (--m_cRef == 0) {                                                                  \
      delete this;                                                                        \
      return 0;                                                                           \
    }                                                                                     \
    return m_owner ? m_owner->Release() : m_cRef;                                         \
  }                                                                                       \
  HRESULT Class::GetClassID(CLSID* clsid) {                                               \
    if (clsid) *clsid = GUID_NULL;                                                        \
    return E_FAIL;                                                                        \
  }                                                                                       \
  HRESULT Class::IsDirty() {                                                              \
    QzRef<IQzObject> object = ObjectOf(m_owner);                                          \
    return object && object->ISDIRTY() ? S_OK : S_FALSE;                                  \
  }

QZ_PERSIST_COUNTING(CQZSTDPERSISTSTORAGE)
QZ_PERSIST_COUNTING(CQZSTDPERSISTSTREAM)

// ---------------------------------------------------------------------------
// CQZSTDPERSISTSTORAGE

CQZSTDPERSISTSTORAGE::CQZSTDPERSISTSTORAGE(IUnknown* owner)
    : m_owner(owner), m_cRef(0), m_objectStream(nullptr), m_contentsStream(nullptr), m_state(2) {}

CQZSTDPERSISTSTORAGE::~CQZSTDPERSISTSTORAGE() { ReleaseStreams(); }

void CQZSTDPERSISTSTORAGE::ReleaseStreams() {
  if (m_objectStream) m_objectStream->Release();
  if (m_contentsStream) m_contentsStream->Release();
  m_objectStream = m_contentsStream = nullptr;
}

IQzObject* CQZSTDPERSISTSTORAGE::Object() { return ObjectOf(m_owner).Detach(); }

HRESULT CQZSTDPERSISTSTORAGE::InitNew(IStorage* storage) {
  QzRef<IQzObject> object = QzRef<IQzObject>::Adopt(Object());
  if (!object) return E_FAIL;
  if (StorageOf(object.Get())) return E_UNEXPECTED;
  if (!storage) return E_INVALIDARG;
  IStream* o = nullptr;
  IStream* c = nullptr;
  HRESULT hr = CREATEOBJECTSTREAMS(storage, &o, &c);
  if (FAILED(hr)) return hr;
  ReleaseStreams();
  m_objectStream = o;
  m_contentsStream = c;
  storage->AddRef();
  object->SETSTORAGE(storage);
  bool ok = ForEachHeld(object.Get(), QZKIND_CONTENT,
                        [&](WORD, IQzObject* child) { return INITCHILDSTORAGE(object.Get(), child) != FALSE; });
  if (!ok) {
    HandsOffStorage();
    return E_FAIL;
  }
  m_state = 0;
  return S_OK;
}

HRESULT CQZSTDPERSISTSTORAGE::Load(IStorage* storage) {
  if (!storage) return E_INVALIDARG;
  QzLoadDepth depth;
  QzRef<IQzObject> object = QzRef<IQzObject>::Adopt(Object());
  if (!object) return E_FAIL;
  if (StorageOf(object.Get())) return E_UNEXPECTED;
  if (depth.tooDeep()) {
    QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
    return E_FAIL;
  }
  storage->AddRef();
  m_state = 3;
  object->SETSTORAGE(storage);
  HRESULT hr = QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    ReleaseStreams();
    HRESULT status = OPENOBJECTSTREAMS(storage, ReadOnly(object.Get()), &m_objectStream, &m_contentsStream);
    if (FAILED(status)) return status;
    BufferedStream objectData(m_objectStream);
    BufferedStream contentsData(m_contentsStream);
    tagQZSTREAMHEADER header{};
    status = READSTREAMHEADER(objectData.get(), &header);
    if (FAILED(status)) {
      QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
      return status;
    }
    tagQZOBJECTHEADER objectHeader{};
    if (!object->LOAD(objectData.get(), &header, &objectHeader)) {
      QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
      return E_FAIL;
    }
    if (header.formatVersion < 2) SetSelfReference(object.Get());
    if (!LOADPROPERTYOBJECTS(object.Get(), objectData.get(), &header) ||
        !LOADCHILDREN(object.Get(), QZKIND_EVENT, storage, objectData.get(), &header))
      return E_FAIL;
    tagQZSTREAMHEADER contentsHeader{};
    status = READSTREAMHEADER(contentsData.get(), &contentsHeader);
    if (FAILED(status)) {
      QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
      return status;
    }
    if (!LOADCHILDREN(object.Get(), QZKIND_CONTENT, storage, contentsData.get(), &contentsHeader)) return E_FAIL;
    return S_OK;
  });
  if (FAILED(hr)) {
    // Nothing of the storage stays bound: not to the object, not to the
    // contents made so far.
    HandsOffStorage();
    return hr;
  }
  object->ISDIRTY(FALSE);
  m_state = 0;
  return S_OK;
}

HRESULT CQZSTDPERSISTSTORAGE::SaveInto(IQzObject* object, IStream* objectStream, IStream* contentsStream,
                                       IStorage* storage, BOOL sameAsLoad) {
  BufferStream o, c;
  HRESULT hr = WRITESTREAMHEADER(&o);
  if (FAILED(hr)) return hr;
  if (!object->SAVE(&o)) {
    QzObjPushObjectError(QZMSG_SAVEFAILED, object);
    return E_FAIL;
  }
  if (!SAVEPROPERTYOBJECTS(object, &o) || !SAVECHILDREN(object, QZKIND_EVENT, storage, &o, sameAsLoad ? TRUE : FALSE))
    return E_FAIL;
  hr = WRITESTREAMHEADER(&c);
  if (FAILED(hr)) return hr;
  if (!SAVECHILDREN(object, QZKIND_CONTENT, storage, &c, sameAsLoad ? TRUE : FALSE)) return E_FAIL;
  hr = o.WriteTo(objectStream);
  return SUCCEEDED(hr) ? c.WriteTo(contentsStream) : hr;
}

HRESULT CQZSTDPERSISTSTORAGE::Save(IStorage* storage, BOOL sameAsLoad) {
  if (!storage) return STG_E_CANTSAVE;
  SaveNesting nesting;
  QzRef<IQzObject> object = QzRef<IQzObject>::Adopt(Object());
  if (!object) return E_FAIL;
  if (sameAsLoad && !object->ISDIRTY()) return S_OK;
  if (nesting.outermost() && !CheckSavable(object.Get(), false)) return E_FAIL;
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    QzRef<IStream> o, c;
    HRESULT hr = S_OK;
    if (sameAsLoad) {
      if (!m_objectStream || !m_contentsStream) {
        // Read by a reader that opens no streams: the first save makes them.
        IStorage* own = StorageOf(object.Get());
        ReleaseStreams();
        hr = CREATEOBJECTSTREAMS(own ? own : storage, &m_objectStream, &m_contentsStream);
        if (FAILED(hr)) {
          QzObjPushObjectError(QZMSG_CANTOPENSTORAGE, object.Get());
          return hr;
        }
      }
      o = QzRef<IStream>::Share(m_objectStream);
      c = QzRef<IStream>::Share(m_contentsStream);
    } else {
      hr = CREATEOBJECTSTREAMS(storage, o.Put(), c.Put());
      if (FAILED(hr)) {
        QzObjPushObjectError(QZMSG_CANTOPENSTORAGE, object.Get());
        return hr;
      }
    }
    // Streams made here are released when the save is done: they are open
    // exclusively, and SaveCompleted opens them again.
    hr = SaveInto(object.Get(), o.Get(), c.Get(), storage, sameAsLoad);
    if (SUCCEEDED(hr)) m_state = 1;
    return hr;
  });
}

HRESULT CQZSTDPERSISTSTORAGE::SaveCompleted(IStorage* storage) {
  QzRef<IQzObject> object = QzRef<IQzObject>::Adopt(Object());
  if (!object) return E_FAIL;
  if (storage) {
    HandsOffStorage();
    IStream* o = nullptr;
    IStream* c = nullptr;
    HRESULT hr = OPENOBJECTSTREAMS(storage, ReadOnly(object.Get()), &o, &c);
    if (FAILED(hr)) {
      QzObjPushObjectError(QZMSG_CANTOPENSTORAGE, object.Get());
      return hr;
    }
    m_objectStream = o;
    m_contentsStream = c;
    storage->AddRef();
    object->SETSTORAGE(storage);
  }
  HRESULT hr = ForEachStorageChild(object.Get(), [&](IQzObject* child, IPersistStorage* persist) -> HRESULT {
    if (!storage) return persist->SaveCompleted(nullptr);
    QzRef<IStorage> sub;
    HRESULT status = OPENCHILDSTORAGE(storage, ReadOnly(child), child, sub.Put());
    return SUCCEEDED(status) ? persist->SaveCompleted(sub.Get()) : status;
  });
  if (FAILED(hr)) return hr;
  m_state = 0;
  return S_OK;
}

HRESULT CQZSTDPERSISTSTORAGE::HandsOffStorage() {
  QzRef<IQzObject> object = QzRef<IQzObject>::Adopt(Object());
  // Contents first: their storages are elements of this one.
  if (object)
    ForEachStorageChild(object.Get(), [](IQzObject*, IPersistStorage* persist) -> HRESULT {
      persist->HandsOffStorage();
      return S_OK;
    });
  ReleaseStreams();
  if (IStorage* storage = StorageOf(object.Get())) {
    object->SETSTORAGE(nullptr);
    storage->Release();
  }
  m_state = 2;
  return S_OK;
}

// ---------------------------------------------------------------------------
// CQZSTDPERSISTSTREAM

CQZSTDPERSISTSTREAM::CQZSTDPERSISTSTREAM(IUnknown* owner) : m_owner(owner), m_cRef(0) {}

HRESULT CQZSTDPERSISTSTREAM::Load(IStream* stream) {
  if (!stream) return E_INVALIDARG;
  QzLoadDepth depth;
  QzRef<IQzObject> object = ObjectOf(m_owner);
  if (!object) return E_FAIL;
  if (depth.tooDeep()) {
    QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
    return E_FAIL;
  }
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    if (ISSTREAMATSTART(stream) && FAILED(READSTREAMHEADER(stream, QzSharedStreamHeader()))) {
      QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
      return E_FAIL;
    }
    tagQZSTREAMHEADER header = *QzSharedStreamHeader();
    tagQZOBJECTHEADER objectHeader{};
    if (!object->LOAD(stream, &header, &objectHeader)) {
      QzObjPushObjectError(QZMSG_LOADFAILED, object.Get());
      return E_FAIL;
    }
    if (!LOADPROPERTYOBJECTS(object.Get(), stream, &header) ||
        !LOADCHILDREN(object.Get(), QZKIND_EVENT, nullptr, stream, &header) ||
        !LOADCHILDREN(object.Get(), QZKIND_CONTENT, nullptr, stream, &header))
      return E_FAIL;
    return S_OK;
  });
}

HRESULT CQZSTDPERSISTSTREAM::Save(IStream* stream, BOOL) {
  if (!stream) return E_INVALIDARG;
  SaveNesting nesting;
  QzRef<IQzObject> object = ObjectOf(m_owner);
  if (!object) return E_FAIL;
  if (nesting.outermost() && !CheckSavable(object.Get(), true)) return E_FAIL;
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    if (ISSTREAMATSTART(stream)) {
      HRESULT hr = WRITESTREAMHEADER(stream);
      if (FAILED(hr)) return hr;
    }
    if (!object->SAVE(stream)) {
      QzObjPushObjectError(QZMSG_SAVEFAILED, object.Get());
      return E_FAIL;
    }
    if (!SAVEPROPERTYOBJECTS(object.Get(), stream) ||
        !SAVECHILDREN(object.Get(), QZKIND_EVENT, nullptr, stream, TRUE) ||
        !SAVECHILDREN(object.Get(), QZKIND_CONTENT, nullptr, stream, TRUE))
      return E_FAIL;
    return S_OK;
  });
}

HRESULT CQZSTDPERSISTSTREAM::GetSizeMax(ULARGE_INTEGER* size) {
  if (size) size->QuadPart = 4096;
  return S_OK;
}
