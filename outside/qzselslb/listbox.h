// The value-list control's state: what it was told, what it shows, and the
// page of texts it has read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qzselslb.h"

namespace qzselslb {

// The rows the control shows, each one value of the dimension. The flat
// list is the only kind so far; a tree of a hierarchy is another kind.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual LONG Count() const = 0;
  // The value position of a row; negative when it cannot be read.
  virtual LONG PositionAt(LONG row) const = 0;
  // The rows that show the given positions (positions not shown are left
  // out), in no particular order.
  virtual std::vector<LONG> RowsOf(const std::vector<LONG>& positions) const = 0;
  // The row that shows a position; -1 for none.
  virtual LONG RowOf(LONG position) const = 0;
  // A new list of every row's position in row order, owned by `owner`.
  virtual DMHANDLE OrderedList(DMHANDLE dimension, DMHANDLE owner) const = 0;
};

// Rows of an index list (kept by handle, never copied), or of every value
// of the dimension when there is no list.
class FlatRows : public RowSource {
 public:
  FlatRows(DMHANDLE list, LONG count) : list_(list), count_(count) {}
  LONG Count() const override { return count_; }
  LONG PositionAt(LONG row) const override;
  std::vector<LONG> RowsOf(const std::vector<LONG>& positions) const override;
  LONG RowOf(LONG position) const override;
  DMHANDLE OrderedList(DMHANDLE dimension, DMHANDLE owner) const override;

 private:
  DMHANDLE list_;
  LONG count_;
};

// Selected rows as disjoint ranges, so that selecting a million rows costs
// no more than selecting one.
class RowRanges {
 public:
  void Clear() { ranges_.clear(); }
  void Add(LONG first, LONG last);
  void Remove(LONG first, LONG last);
  bool Contains(LONG row) const;
  LONG Count() const;
  template <typename F>
  void ForEach(F f) const {
    for (const auto& [first, last] : ranges_)
      for (LONG r = first; r <= last; ++r) f(r);
  }

 private:
  std::map<LONG, LONG> ranges_;  // first -> last
};

// The switch of ReportFillingInside.
bool FillingReportedInside();

class ListBox {
 public:
  explicit ListBox(HWND window) : window_(window) {}
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  // For the inspection functions.
  std::vector<std::string> VisibleRows();
  LONG Top() const { return top_; }
  LONG Page() const;
  LONG Rows() const { return rows_ ? rows_->Count() : 0; }
  LONG Current() const { return current_; }
  LONG PositionOf(LONG row) const;
  const RowRanges& Selected() const { return selected_; }
  LONG TextReads() const { return textReads_; }
  const ControlState& State() const { return state_; }
  void ScrollTo(LONG top);
  // The client y of a visible row's middle; -1 when it is not visible.
  int RowMiddle(LONG row) const;

 private:
  LRESULT Apply(const SelListSettings* settings);
  LRESULT SetContents(DMHANDLE list);
  // Takes the shown list (0: every value), reads the first page and tells
  // the notify window: filled, or failed with an error pushed.
  void Fill(DMHANDLE list);
  bool Refill(DMHANDLE list);
  void Notify(UINT message, LPARAM lParam, bool post);
  LRESULT HandOut(DMHANDLE* out, bool ordered);
  LRESULT Select(DMHANDLE list);
  LRESULT SetCurrent(LONG position);

  // The person's input.
  void OnKey(UINT key);
  void OnClick(int y, WPARAM keys, bool activate);
  void MoveTo(LONG row, bool extend, bool keepSelection);
  void Paint();

  int HeaderHeight() const;
  LONG MaxTop() const;
  void EnsureVisible(LONG row);
  // Reads the texts of the visible rows; false when one could not be read.
  bool ReadPage();
  bool ReadText(LONG position, std::string* out);
  DMHANDLE ListOwner() const;

  HWND window_;
  ControlState state_;
  std::unique_ptr<RowSource> rows_;
  DMHANDLE shownList_ = 0;
  LONG top_ = 0;
  LONG current_ = -1;
  LONG anchor_ = -1;
  LONG requestedCurrent_ = -1;  // position asked for before the fill
  RowRanges selected_;
  LONG pageTop_ = -1;
  std::vector<std::string> pageTexts_;
  LONG textReads_ = 0;
  HFONT font_ = 0;
};

// The control of a window, nullptr for any other window.
ListBox* Find(HWND window);
// The control's window procedure.
LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qzselslb
