// Global memory: blocks named by handle-table ids.
//
// A block's address changes only in GlobalReAlloc, and only when the block is
// not locked (or the caller allows the move with GMEM_MOVEABLE).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "handletable.h"
#include "kernel.h"
#include "kernelint.h"

namespace {

struct Block {
  void* data = nullptr;  // nullptr while discarded (moveable block of size 0)
  DWORD size = 0;
  DWORD capacity = 0;
  UINT flags = 0;        // the allocation flags
  UINT locks = 0;
};

struct GlobalTable {
  std::mutex lock;
  // Counts the changes of any block's bytes (moved, resized, freed), so that
  // a view of a block can tell it is still good without the lock.
  std::atomic<DWORD> moves{0};
  void moved() { moves.fetch_add(1, std::memory_order_release); }
  qz::HandleTable<Block> blocks{0x00010000u, 0x7FFFFFFFu};
  std::unordered_map<const void*, HGLOBAL> byAddress;
};

GlobalTable& table() {
  static GlobalTable* t = new GlobalTable;  // outlives static destructors of users
  return *t;
}

bool isMoveable(const Block& b) { return (b.flags & GMEM_MOVEABLE) != 0; }

// Allocates at least one byte so that a fixed block of size 0 still has an address.
void* allocBytes(DWORD bytes, bool zero) {
  size_t n = bytes == 0 ? 1 : bytes;
  return zero ? std::calloc(n, 1) : std::malloc(n);
}

// The block of `mem`, or null with ERROR_INVALID_HANDLE; the caller holds the table lock.
Block* findBlock(GlobalTable& t, HGLOBAL mem) {
  Block* b = t.blocks.find(mem);
  if (b == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

// Runs body(t, b) on the block of `mem` under the table lock; `missing` when
// there is no such block (ERROR_INVALID_HANDLE is set then).
template <class R, class F>
R withBlock(HGLOBAL mem, R missing, F&& body) {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = findBlock(t, mem);
  if (b == nullptr) return missing;
  return body(t, b);
}

// Gives back a block's bytes (the handle stays).
void freeData(GlobalTable& t, Block& b) {
  t.moved();
  if (b.data) {
    t.byAddress.erase(b.data);
    std::free(b.data);
  }
  b.data = nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  Block b;
  b.flags = flags & (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_SHARE | GMEM_NOCOMPACT | GMEM_NODISCARD);
  if (!(bytes == 0 && (flags & GMEM_MOVEABLE))) {
    b.data = allocBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (b.data == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    b.size = bytes;
    b.capacity = bytes == 0 ? 1 : bytes;
  }
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  void* data = b.data;
  HGLOBAL h = 0;
  bool added = QzGuarded(false, [&] {
    h = t.blocks.add(b);
    if (h != 0 && data) t.byAddress[data] = h;
    return h != 0;
  });
  if (!added) {  // no id left, or out of memory for the tables
    if (h != 0) t.blocks.remove(h);
    std::free(data);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
  return withBlock<HGLOBAL>(mem, 0, [&](GlobalTable& t, Block* b) -> HGLOBAL {
    if (flags & GMEM_MODIFY) {
      // Only the kind of the block changes; size and contents stay.
      if (flags & GMEM_DISCARDABLE)
        b->flags |= GMEM_DISCARDABLE;
      else
        b->flags &= ~static_cast<UINT>(GMEM_DISCARDABLE);
      return mem;
    }
    if (bytes == 0 && isMoveable(*b)) {
      if (b->locks != 0) {  // a locked block cannot be discarded
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      freeData(t, *b);
      b->size = b->capacity = 0;
      return mem;
    }
    if (b->data != nullptr && bytes <= b->capacity) {
      if (bytes > b->size && (flags & GMEM_ZEROINIT))
        std::memset(static_cast<char*>(b->data) + b->size, 0, bytes - b->size);
      b->size = bytes;
      t.moved();
      return mem;
    }
    // Growing needs a move; a pinned block moves only when the caller allows it.
    const bool pinned = b->data != nullptr && (!isMoveable(*b) || b->locks != 0);
    if (pinned && !(flags & GMEM_MOVEABLE)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // Room in the address index first: once the block has moved, moving its
    // entry cannot fail.
    if (!QzGuarded(false, [&] {
          t.byAddress.reserve(t.byAddress.size() + 1);
          return true;
        })) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    void* data = std::realloc(b->data, bytes);
    if (data == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    if (b->data == nullptr) {
      // A discarded block had no entry; the new one needs memory.
      if (!QzGuarded(false, [&] { return t.byAddress.emplace(data, mem).second; })) {
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
    } else {
      auto entry = t.byAddress.extract(b->data);
      if (!entry.empty()) {
        entry.key() = data;
        t.byAddress.insert(std::move(entry));
      }
    }
    if (flags & GMEM_ZEROINIT) std::memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
    b->data = data;
    b->size = bytes;
    b->capacity = bytes;
    t.moved();
    return mem;
  });
}

LPVOID GlobalLock(HGLOBAL mem) {
  return withBlock<LPVOID>(mem, nullptr, [&](GlobalTable&, Block* b) -> LPVOID {
    if (b->data == nullptr) {
      SetLastError(ERROR_DISCARDED);
      return nullptr;
    }
    if (isMoveable(*b) && b->locks < 0xFF) ++b->locks;
    return b->data;
  });
}

BOOL GlobalUnlock(HGLOBAL mem) {
  return withBlock<BOOL>(mem, FALSE, [&](GlobalTable&, Block* b) -> BOOL {
    if (b->locks == 0) {
      SetLastError(isMoveable(*b) ? ERROR_NOT_LOCKED : ERROR_SUCCESS);
      return FALSE;
    }
    --b->locks;
    if (b->locks == 0) {
      SetLastError(ERROR_SUCCESS);
      return FALSE;
    }
    return TRUE;
  });
}

DWORD GlobalSize(HGLOBAL mem) {
  return withBlock<DWORD>(mem, 0, [&](GlobalTable&, Block* b) -> DWORD { return b->size; });
}

BOOL QzGlobalView(HGLOBAL mem, const void** data, DWORD* size, DWORD* moves) {
  return withBlock<BOOL>(mem, FALSE, [&](GlobalTable& t, Block* b) -> BOOL {
    *data = b->data;
    *size = b->data ? b->size : 0;
    *moves = t.moves.load(std::memory_order_relaxed);
    return TRUE;
  });
}

DWORD QzGlobalMoves() { return table().moves.load(std::memory_order_acquire); }

UINT GlobalFlags(HGLOBAL mem) {
  return withBlock<UINT>(mem, GMEM_INVALID_HANDLE, [&](GlobalTable&, Block* b) -> UINT {
    UINT f = b->locks & GMEM_LOCKCOUNT;
    if (b->flags & GMEM_DISCARDABLE) f |= GMEM_DISCARDABLE;
    if (b->data == nullptr) f |= GMEM_DISCARDED;
    return f;
  });
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  return withBlock<HGLOBAL>(mem, mem, [&](GlobalTable& t, Block* b) -> HGLOBAL {
    freeData(t, *b);
    t.blocks.remove(mem);
    return 0;
  });
}

HGLOBAL GlobalHandle(LPCVOID p) {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byAddress.find(p);
  if (it == t.byAddress.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second;
}

size_t QzGlobalCountForTests() {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.blocks.size();
}

void qz::kernel::resetGlobalMemory() {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& [id, b] : t.blocks) std::free(b.data);
  t.moved();
  t.blocks.clear();
  t.byAddress.clear();
}
