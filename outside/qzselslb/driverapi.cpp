// Inspection of the control and the person's actions on it, for tests and
// the driver.
#include "driver.h"
#include "listbox.h"

namespace qzselslb {

std::vector<std::string> VisibleRows(HWND control) {
  ListBox* box = Find(control);
  return box ? box->VisibleRows() : std::vector<std::string>();
}

LONG TopRow(HWND control) {
  ListBox* box = Find(control);
  return box ? box->Top() : -1;
}

LONG PageSize(HWND control) {
  ListBox* box = Find(control);
  return box ? box->Page() : -1;
}

LONG RowCount(HWND control) {
  ListBox* box = Find(control);
  return box ? box->Rows() : -1;
}

LONG CurrentRow(HWND control) {
  ListBox* box = Find(control);
  return box ? box->Current() : -1;
}

LONG RowPosition(HWND control, LONG row) {
  ListBox* box = Find(control);
  return box ? box->PositionOf(row) : -1;
}

LONG SelectedCount(HWND control) {
  ListBox* box = Find(control);
  return box ? box->Selected().Count() : -1;
}

bool IsRowSelected(HWND control, LONG row) {
  ListBox* box = Find(control);
  return box && box->Selected().Contains(row);
}

LONG TextReads(HWND control) {
  ListBox* box = Find(control);
  return box ? box->TextReads() : -1;
}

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
