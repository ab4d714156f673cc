// A table that hands out small integer ids for records of one kind.
//
// Ids cycle through [first, last] and skip ids still in use, so a stale id
// is not handed out again at once. Not thread-safe: callers hold a lock.
#pragma once

#include <map>
#include <utility>

#include "wintypes.h"

namespace qz {

template <typename T>
class HandleTable {
 public:
  HandleTable(DWORD first, DWORD last) : first_(first), last_(last), next_(first) {}

  // Returns 0 when every id of the range is in use.
  DWORD add(T value) {
    const DWORD span = last_ - first_ + 1;
    for (DWORD tries = 0; tries < span; ++tries) {
      DWORD id = next_;
      next_ = (next_ == last_) ? first_ : next_ + 1;
      if (items_.find(id) == items_.end()) {
        items_.emplace(id, std::move(value));
        return id;
      }
    }
    return 0;
  }

  T* find(DWORD id) {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
  }

  bool remove(DWORD id) { return items_.erase(id) != 0; }
  size_t size() const { return items_.size(); }
  void clear() {
    items_.clear();
    next_ = first_;
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

 private:
  DWORD first_, last_, next_;
  std::map<DWORD, T> items_;
};

}  // namespace qz
