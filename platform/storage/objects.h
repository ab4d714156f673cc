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

// Creates the root storage object of an engine that has been loaded or initialised.
HRESULT MakeRootStorage(std::shared_ptr<RootCtx> ctx, DWORD mode, IStorage** out);

}  // namespace qzstg
