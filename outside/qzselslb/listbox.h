// The value-list control's state: what it was told, what it shows, and the
// page of texts it has read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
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

// Rows in an order the user gave them: every row's position, held once the
// user moved a row.
class OrderedRows : public RowSource {
 public:
  explicit OrderedRows(std::vector<LONG> positions) : positions_(std::move(positions)) {}
  LONG Count() const override { return LONG(positions_.size()); }
  LONG PositionAt(LONG row) const override;
  std::vector<LONG> RowsOf(const std::vector<LONG>& positions) const override;
  LONG RowOf(LONG position) const override;
  DMHANDLE OrderedList(DMHANDLE dimension, DMHANDLE owner) const override;
  // Row `from` goes to place `to`; the rows between shift by one.
  void Move(LONG from, LONG to);

 private:
  std::vector<LONG> positions_;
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
  bool IsMarked(LONG row) const;
  bool OrderChanged() const { return orderChanged_; }
  // The level a visible row is shown at in the tree display; -1 for a row
  // that is not visible or a flat display.
  LONG LevelOf(LONG row);
  // The dimension whose values are shown (the index list's own one when
  // the settings give an index list in place of the dimension).
  DMHANDLE Dimension() const { return dimension_; }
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
  void OnButtonUp(int y);
  // Tells the notify window that the person activated the row's value
  // (double-click, Enter).
  void Activate(LONG row);
  // The user's move of a row to another place.
  void MoveRow(LONG from, LONG to);
  LONG RowAt(int y) const;
  // Whether several values may be chosen, and whether Shift chooses a run
  // of rows.
  bool Multiple() const;
  bool Ranges() const;
  // In choice mode 1 the fill's choice is the marked values (one of them
  // when one value is chosen at a time).
  void ChooseMarked();
  bool TreeShown() const;
  // The level of a value from its parents; -1 when it cannot be read.
  LONG ReadLevel(LONG position);
  bool ReadMarked();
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
  LONG requestedCurrent_ = -1;  // row asked for before the fill
  RowRanges selected_;
  LONG pageTop_ = -1;
  std::vector<std::string> pageTexts_;
  LONG textReads_ = 0;
  HFONT font_ = 0;
  DMHANDLE dimension_ = 0;
  std::unordered_set<LONG> marked_;  // positions of the marked list
  std::vector<LONG> pageLevels_;     // tree levels of the visible page
  bool orderChanged_ = false;
  LONG dragRow_ = -1;  // the row the button went down on
  bool dragged_ = false;
};

// The control of a window, nullptr for any other window.
ListBox* Find(HWND window);
// Adds the control's actions to the driver's scripts (on) or removes them.
void RegisterScriptActions(bool on);
// The control's window procedure.
LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qzselslb
