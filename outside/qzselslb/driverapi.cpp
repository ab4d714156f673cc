// Inspection of the control and the person's actions on it, for tests and
// the driver.
#include "driver.h"
#include "listbox.h"

namespace qzselslb {

namespace {

// What `ask` answers for the control of the window; `none` for any other
// window.
template <typename R, typename F>
R Ask(HWND control, R none, F ask) {
  ListBox* box = Find(control);
  return box ? ask(*box) : none;
}

}  // namespace

std::vector<std::string> VisibleRows(HWND control) {
  return Ask(control, std::vector<std::string>(), [](ListBox& b) { return b.VisibleRows(); });
}
LONG TopRow(HWND control) { return Ask(control, LONG(-1), [](ListBox& b) { return b.Top(); }); }
LONG PageSize(HWND control) { return Ask(control, LONG(-1), [](ListBox& b) { return b.Page(); }); }
LONG RowCount(HWND control) { return Ask(control, LONG(-1), [](ListBox& b) { return b.Rows(); }); }
LONG CurrentRow(HWND control) { return Ask(control, LONG(-1), [](ListBox& b) { return b.Current(); }); }
LONG RowPosition(HWND control, LONG row) {
  return Ask(control, LONG(-1), [row](ListBox& b) { return b.PositionOf(row); });
}
LONG SelectedCount(HWND control) { return Ask(control, LONG(-1), [](ListBox& b) { return b.Selected().Count(); }); }
bool IsRowSelected(HWND control, LONG row) {
  return Ask(control, false, [row](ListBox& b) { return b.Selected().Contains(row); });
}
LONG TextReads(HWND control) { return Ask(control, LONG(-1), [](ListBox& b) { return b.TextReads(); }); }

bool GetState(HWND control, ControlState* out) {
  ListBox* box = Find(control);
  if (!box || !out) return false;
  *out = box->State();
  return true;
}

bool ScrollTo(HWND control, LONG topRow) {
  ListBox* box = Find(control);
  if (!box) return false;
  box->ScrollTo(topRow);
  return true;
}

namespace {

// Scrolls the row into view as a person would before clicking it, and
// answers the client y of its middle; -1 for no such row.
int Reach(HWND control, LONG row) {
  ListBox* box = Find(control);
  if (!box || row < 0 || row >= box->Rows()) return -1;
  if (box->RowMiddle(row) < 0) box->ScrollTo(row);
  return box->RowMiddle(row);
}

}  // namespace

bool ClickRow(HWND control, LONG row, WPARAM keys) {
  int y = Reach(control, row);
  if (y < 0) return false;
  LPARAM at = MAKELPARAM(4, y);
  PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
  PostMessage(control, WM_LBUTTONUP, keys, at);
  QzDriverPump();
  return true;
}

bool ActivateRow(HWND control, LONG row) {
  int y = Reach(control, row);
  if (y < 0) return false;
  QzDriverDoubleClick(control, 4, y);
  return true;
}

}  // namespace qzselslb
