// Storage, stream and enumerator objects over the sector engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cfb.h"
#include "filebytes.h"

namespace qzstg {

// What one root open holds: the engine and, for files, the file and its
// share mode. Objects of the file keep it alive; `open` ends with the root.
struct RootCtx {
  std::unique_ptr<Docfile> doc;
  FileLockBytes* file = nullptr;  // counted; null for caller-supplied byte arrays
  std::string name;               // file path (or empty)
  bool deleteOnRelease = false;
  bool open = true;
  ~RootCtx();
};

class StorageImpl;

class Element {
 public:
  virtual ~Element() = default;
  // The element is gone (its storage was reverted or released).
  virtual void invalidate() = 0;

 protected:
  std::shared_ptr<RootCtx> ctx_;
  StorageImpl* parent_ = nullptr;  // not counted
  Node* node_ = nullptr;
  int level_ = 0;
  DWORD mode_ = 0;
  bool reverted_ = false;
  friend class StorageImpl;
};

// The stream position that a Seek from `pos` in a stream of `size` bytes
// asks for; STG_E_INVALIDFUNCTION for an unknown origin or a place before
// the start.
inline HRESULT SeekTarget(uint64_t pos, uint64_t size, LARGE_INTEGER move, DWORD origin, uint64_t* target) {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET:
      base = 0;
      break;
    case STREAM_SEEK_CUR:
      base = int64_t(pos);
      break;
    case STREAM_SEEK_END:
      base = int64_t(size);
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  int64_t p = base + move.QuadPart;
  if ((move.QuadPart < 0 && p > base) || p < 0) return STG_E_INVALIDFUNCTION;
  *target = uint64_t(p);
  return S_OK;
}

// Creates the root storage object of an engine that has been loaded or initialised.
HRESULT MakeRootStorage(std::shared_ptr<RootCtx> ctx, DWORD mode, IStorage** out);

}  // namespace qzstg
