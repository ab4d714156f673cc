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
bool IsRowMarked(HWND control, LONG row) {
  return Ask(control, false, [row](ListBox& b) { return b.IsMarked(row); });
}
LONG RowLevel(HWND control, LONG row) {
  return Ask(control, LONG(-1), [row](ListBox& b) { return b.LevelOf(row); });
}
bool OrderChanged(HWND control) { return Ask(control, false, [](ListBox& b) { return b.OrderChanged(); }); }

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

bool MoveRow(HWND control, LONG from, LONG to) {
  int y = Reach(control, from);
  ListBox* box = Find(control);
  if (y < 0 || !box || to < 0 || to >= box->Rows()) return false;
  PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, y));
  QzDriverPump();
  // Held at the edge, the list scrolls until the target row shows.
  box = Find(control);
  if (!box) return false;
  if (box->RowMiddle(to) < 0) box->ScrollTo(to < from ? to : to - box->Page() + 1);
  int target = box->RowMiddle(to);
  if (target < 0) return false;
  PostMessage(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, target));
  PostMessage(control, WM_LBUTTONUP, 0, MAKELPARAM(4, target));
  QzDriverPump();
  return true;
}

namespace {

// The control of a dialog's item, with the driver told when there is none.
HWND ControlOf(QzDialogUser& user, int id, const char* action) {
  HWND control = user.item(id);
  if (Find(control)) return control;
  QzDriverReportFailure(std::string(action) + ": control " + std::to_string(id) + " is no value list");
  return 0;
}

bool Reported(bool ok, const char* action, int id) {
  if (!ok) QzDriverReportFailure(std::string(action) + ": value list " + std::to_string(id) + " has no such row");
  return ok;
}

}  // namespace

void RegisterScriptActions(bool on) {
  auto act = [](const char* name, auto f) -> QzDriverAction {
    return [name, f](QzDialogUser& user, int id, const std::vector<long>& n) {
      HWND control = ControlOf(user, id, name);
      return control && Reported(f(control, n), name, id);
    };
  };
  if (!on) {
    for (const char* name : {"chooserow", "addrow", "extendrow", "activaterow", "moverow"})
      QzDriverRegisterAction(name, 0, nullptr);
    return;
  }
  QzDriverRegisterAction("chooserow", 1, act("chooserow", [](HWND c, const std::vector<long>& n) {
    return ClickRow(c, LONG(n[0]));
  }));
  QzDriverRegisterAction("addrow", 1, act("addrow", [](HWND c, const std::vector<long>& n) {
    return ClickRow(c, LONG(n[0]), MK_CONTROL);
  }));
  QzDriverRegisterAction("extendrow", 1, act("extendrow", [](HWND c, const std::vector<long>& n) {
    return ClickRow(c, LONG(n[0]), MK_SHIFT);
  }));
  QzDriverRegisterAction("activaterow", 1, act("activaterow", [](HWND c, const std::vector<long>& n) {
    return ActivateRow(c, LONG(n[0]));
  }));
  QzDriverRegisterAction("moverow", 2, act("moverow", [](HWND c, const std::vector<long>& n) {
    return MoveRow(c, LONG(n[0]), LONG(n[1]));
  }));
}

}  // namespace qzselslb
