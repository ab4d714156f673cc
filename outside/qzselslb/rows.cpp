// The rows of the flat list and the ranges of selected rows.
#include <algorithm>
#include <unordered_set>

#include "listbox.h"

namespace qzselslb {

namespace {
// Up to this many positions are looked up one by one; more are found in one
// pass over the list.
constexpr size_t kLookupsOneByOne = 16;
}  // namespace

// Maps between the rows on show and the positions of a dimension, and keeps the selected rows as
// ranges. FlatRows asks an index list that it holds only by handle, or equates row and position
// when the handle is 0; OrderedRows answers from its own vector, which Move rearranges. A row
// outside the list answers -1. RowRanges keeps inclusive ranges that neither overlap nor touch, a
// rule that Add and Remove keep on each change and that Contains depends on.
LONG FlatRows::PositionAt(LONG row) const {
  if (row < 0 || row >= count_) return -1;
  return list_ ? DM_IndexListGetNth(list_, row) : row;
}

LONG FlatRows::RowOf(LONG position) const {
  if (position < 0) return -1;
  if (!list_) return position < count_ ? position : -1;
  LONG row = DM_IndexListLookup(list_, 0, -1, position, 0);
  return row < count_ ? row : -1;
}

std::vector<LONG> FlatRows::RowsOf(const std::vector<LONG>& positions) const {
  std::vector<LONG> rows;
  // Without a list RowOf is a mere range check, so many positions cost little. This branch answers
  // in the order asked, repeats included; the pass below answers in ascending rows.
  if (!list_ || positions.size() <= kLookupsOneByOne) {
    for (LONG p : positions) {
      LONG r = RowOf(p);
      if (r >= 0) rows.push_back(r);
    }
    return rows;
  }
  std::unordered_set<LONG> wanted(positions.begin(), positions.end());
  for (LONG r = 0; r < count_; ++r)
    if (wanted.count(DM_IndexListGetNth(list_, r))) rows.push_back(r);
  return rows;
}

DMHANDLE FlatRows::OrderedList(DMHANDLE dimension, DMHANDLE owner) const {
  if (list_) return DM_IndexListExtract(list_, 0, -1, owner);
  // Every value once, in order: made without the distinct flag, whose check
  // would make each insertion cost the length of the list.
  DMHANDLE list = DM_IndexListCreate(dimension, 0, owner);
  for (LONG p = 0; list && p < count_; ++p)
    if (DM_IndexListInsert(list, -1, p) != 0) {
      // A partly filled list is destroyed, so the caller gets every row or 0.
      DM_ObjDestroy(list);
      return 0;
    }
  return list;
}

LONG OrderedRows::PositionAt(LONG row) const {
  return row < 0 || row >= Count() ? -1 : positions_[size_t(row)];
}

LONG OrderedRows::RowOf(LONG position) const {
  auto it = std::find(positions_.begin(), positions_.end(), position);
  return position < 0 || it == positions_.end() ? -1 : LONG(it - positions_.begin());
}

std::vector<LONG> OrderedRows::RowsOf(const std::vector<LONG>& positions) const {
  std::unordered_set<LONG> wanted(positions.begin(), positions.end());
  std::vector<LONG> rows;
  for (size_t r = 0; r < positions_.size(); ++r)
    if (wanted.count(positions_[r])) rows.push_back(LONG(r));
  return rows;
}

DMHANDLE OrderedRows::OrderedList(DMHANDLE dimension, DMHANDLE owner) const {
  DMHANDLE list = DM_IndexListCreate(dimension, 0, owner);
  for (size_t r = 0; list && r < positions_.size(); ++r)
    if (DM_IndexListInsert(list, -1, positions_[r]) != 0) {
      DM_ObjDestroy(list);
      return 0;
    }
  return list;
}

void OrderedRows::Move(LONG from, LONG to) {
  if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to) return;
  auto at = positions_.begin();
  // In A B C D, moving 0 to 2 gives B C A D; the other branch moves 2 to 0, giving C A B D.
  if (from < to) {
    std::rotate(at + from, at + from + 1, at + to + 1);
  } else {
    std::rotate(at + to, at + from, at + from + 1);
  }
}

void RowRanges::Add(LONG first, LONG last) {
  if (first > last) return;
  auto it = ranges_.upper_bound(first);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    // A range that ends right before first is joined too: adding 6-8 to 3-5 gives 3-8.
    if (before->second >= first - 1) {
      first = before->first;
      last = std::max(last, before->second);
      it = ranges_.erase(before);
    }
  }
  // Takes in later ranges that overlap or adjoin: with 9-10 also present, that result grows to
  // 3-10.
  while (it != ranges_.end() && it->first <= last + 1) {
    last = std::max(last, it->second);
    it = ranges_.erase(it);
  }
  ranges_[first] = last;
}

void RowRanges::Remove(LONG first, LONG last) {
  if (first > last) return;
  auto it = ranges_.lower_bound(first);
  // A range that begins before first may still reach into the cut.
  if (it != ranges_.begin() && std::prev(it)->second >= first) --it;
  std::vector<std::pair<LONG, LONG>> kept;
  while (it != ranges_.end() && it->first <= last) {
    // Cutting 4-6 out of 1-10 keeps 1-3 here and 7-10 below.
    if (it->first < first) kept.emplace_back(it->first, first - 1);
    if (it->second > last) kept.emplace_back(last + 1, it->second);
    it = ranges_.erase(it);
  }
  for (const auto& [a, b] : kept) ranges_[a] = b;
}

bool RowRanges::Contains(LONG row) const {
  auto it = ranges_.upper_bound(row);
  if (it == ranges_.begin()) return false;
  // Only the last range that starts at or before row can hold it.
  return std::prev(it)->second >= row;
}

LONG RowRanges::Count() const {
  LONG n = 0;
  for (const auto& [first, last] : ranges_) n += last - first + 1;
  return n;
}

}  // namespace qzselslb
