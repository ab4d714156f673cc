// Streams and byte arrays over global memory blocks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "comimpl.h"
#include "kernel.h"
#include "objects.h"
#include "storage.h"

namespace {

// The block and its logical size, shared by a stream and its clones. The
// block is kept exactly as large as the data; growth reads as zeros.
struct Block {
  HGLOBAL mem = 0;
  bool freeOnRelease = false;
  ~Block() {
    if (freeOnRelease && mem) GlobalFree(mem);
  }
  uint64_t size() const { return GlobalSize(mem); }
  HRESULT setSize(uint64_t n) {
    if (n > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    if (n == size()) return S_OK;
    if (GlobalReAlloc(mem, DWORD(n), GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) return STG_E_MEDIUMFULL;
    return S_OK;
  }
  // Object formats are read in pieces of a few bytes: the block is looked
  // up again only once some block has moved since the last look.
  HRESULT read(uint64_t off, void* pv, ULONG cb, ULONG* got) {
    *got = 0;
    if (!viewed || viewMoves != QzGlobalMoves()) {
      viewed = QzGlobalView(mem, &view, &viewSize, &viewMoves) != FALSE;
      if (!viewed) return STG_E_READFAULT;
    }
    if (off >= viewSize || cb == 0) return S_OK;
    ULONG n = ULONG(std::min<uint64_t>(cb, viewSize - off));
    std::memcpy(pv, static_cast<const uint8_t*>(view) + off, n);
    *got = n;
    return S_OK;
  }
  bool viewed = false;
  const void* view = nullptr;
  DWORD viewSize = 0;
  DWORD viewMoves = 0;
  HRESULT write(uint64_t off, const void* pv, ULONG cb) {
    if (cb == 0) return S_OK;
    uint64_t end = off + cb;
    if (end > size()) {
      HRESULT hr = setSize(end);
      if (FAILED(hr)) return hr;
    }
    auto* p = static_cast<uint8_t*>(GlobalLock(mem));
    if (p == nullptr) return STG_E_WRITEFAULT;
    std::memcpy(p + off, pv, cb);
    GlobalUnlock(mem);
    return S_OK;
  }
};

HRESULT makeBlock(HGLOBAL mem, BOOL freeOnRelease, std::shared_ptr<Block>& out) {
  try {
    out = std::make_shared<Block>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (mem == 0) {
    mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (mem == 0) return E_OUTOFMEMORY;
  } else if (GlobalFlags(mem) == GMEM_INVALID_HANDLE) {
    return E_INVALIDARG;
  }
  out->mem = mem;
  out->freeOnRelease = freeOnRelease != 0;
  return S_OK;
}

class HGlobalStream final : public QzComObject<HGlobalStream, QzInterface<IStream, IID_IStream>> {
 public:
  explicit HGlobalStream(std::shared_ptr<Block> b) : b_(std::move(b)) {}
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    ULONG got = 0;
    if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
    HRESULT hr = b_->read(pos_, pv, cb, &got);
    pos_ += got;
    if (pcbRead) *pcbRead = got;
    return hr;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
    HRESULT hr = b_->write(pos_, pv, cb);
    if (FAILED(hr)) return hr;
    pos_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    HRESULT hr = qzstg::SeekTarget(pos_, b_->size(), move, origin, &pos_);
    if (FAILED(hr)) return hr;
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override { return b_->setSize(size.QuadPart); }
  HRESULT CopyTo(IStream* dst, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (dst == nullptr) return STG_E_INVALIDPOINTER;
    uint64_t sz = b_->size();
    uint64_t n = pos_ >= sz ? 0 : std::min<uint64_t>(cb.QuadPart, sz - pos_);
    uint64_t done = 0;
    HRESULT hr = S_OK;
    uint8_t buf[65536];
    while (done < n) {
      ULONG chunk = ULONG(std::min<uint64_t>(sizeof buf, n - done)), got = 0, put = 0;
      hr = b_->read(pos_, buf, chunk, &got);
      if (FAILED(hr) || got == 0) break;
      pos_ += got;
      if (pcbRead) pcbRead->QuadPart += got;
      hr = dst->Write(buf, got, &put);
      if (pcbWritten) pcbWritten->QuadPart += put;
      if (FAILED(hr)) break;
      done += got;
    }
    return hr;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = b_->size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }
  HRESULT Clone(IStream** out) override {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    auto* s = new (std::nothrow) HGlobalStream(b_);
    if (s == nullptr) return E_OUTOFMEMORY;
    s->pos_ = pos_;
    *out = s;
    return S_OK;
  }
  HGLOBAL mem() const { return b_->mem; }

 private:
  std::shared_ptr<Block> b_;
  uint64_t pos_ = 0;
};

class HGlobalLockBytes final : public QzComObject<HGlobalLockBytes, QzInterface<ILockBytes, IID_ILockBytes>> {
 public:
  explicit HGlobalLockBytes(std::shared_ptr<Block> b) : b_(std::move(b)) {}
  HRESULT ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* pcbRead) override {
    ULONG got = 0;
    if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
    HRESULT hr = b_->read(offset.QuadPart, pv, cb, &got);
    if (pcbRead) *pcbRead = got;
    return hr;
  }
  HRESULT WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
    HRESULT hr = b_->write(offset.QuadPart, pv, cb);
    if (FAILED(hr)) return hr;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT Flush() override { return S_OK; }
  HRESULT SetSize(ULARGE_INTEGER cb) override { return b_->setSize(cb.QuadPart); }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize.QuadPart = b_->size();
    return S_OK;
  }
  HGLOBAL mem() const { return b_->mem; }

 private:
  std::shared_ptr<Block> b_;
};

// A stream or byte array of kind T over `mem` (a fresh block when 0).
template <class T, class I>
HRESULT createOn(HGLOBAL mem, BOOL deleteOnRelease, I** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  std::shared_ptr<Block> b;
  HRESULT hr = makeBlock(mem, deleteOnRelease, b);
  if (FAILED(hr)) return hr;
  auto* obj = new (std::nothrow) T(std::move(b));
  if (obj == nullptr) return E_OUTOFMEMORY;
  *out = obj;
  return S_OK;
}

// The block under `obj`, which must be one of ours of kind T.
template <class T, class I>
HRESULT blockOf(I* obj, HGLOBAL* mem) {
  if (obj == nullptr || mem == nullptr) return E_INVALIDARG;
  *mem = 0;
  auto* own = dynamic_cast<T*>(obj);
  if (own == nullptr) return E_INVALIDARG;
  *mem = own->mem();
  return S_OK;
}

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream** out) {
  return createOn<HGlobalStream>(mem, deleteOnRelease, out);
}

HRESULT GetHGlobalFromStream(IStream* stm, HGLOBAL* mem) { return blockOf<HGlobalStream>(stm, mem); }

HRESULT CreateILockBytesOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, ILockBytes** out) {
  return createOn<HGlobalLockBytes>(mem, deleteOnRelease, out);
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* lkbyt, HGLOBAL* mem) { return blockOf<HGlobalLockBytes>(lkbyt, mem); }
