// The headless user: queued scripts and answers, input, and the record of
// everything shown.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>

#include "../dragdrop/dragscripts.h"
#include "../user/userdriver.h"
#include "qzref.h"

namespace qz {
namespace {

// Plays the person at the screen: scripts and answers are queued ahead and used when a dialog,
// message box, menu, common dialog or drag comes up. ScriptedUser and ScriptedDrags register
// themselves while the library loads and pass calls on to functions that match a queued entry,
// record what was shown and report a failure when nothing fits. A dialog script acts through
// QzDialogUser, which sends messages to the real controls. The mouse and keyboard functions post
// messages and then pump them. Text scripts are parsed into the same queues. The queues, records
// and failure handler sit in one shared Driver object.
struct DialogScriptEntry {
  bool any = false;
  WORD templateId = 0;
  HINSTANCE module = 0;
  QzDialogScript script;
  std::string moduleName;  // text scripts name the module; it is found when the dialog comes up
};
// An empty textPart fits whatever the box says; otherwise it has to occur somewhere in the text,
// case included.
struct MessageBoxAnswer {
  int answer;
  std::string textPart;
};
// Kinds of entry in the one common queue. Cancel fits a common dialog of whatever kind, and Help
// is a button press taken ahead of the dialog's answer.
enum class CommonKind { File, Font, Color, Print, Cancel, Help };
struct CommonAnswer {
  CommonKind kind;
  std::string path;
  DWORD filterIndex = 0;
  LOGFONT font{};
  int pointSize = 0;
  COLORREF color = 0;
  QzPrintAnswer print;
};

struct Driver {
  std::deque<DialogScriptEntry> dialogs;
  std::deque<MessageBoxAnswer> boxes;
  std::deque<UINT> menus;
  std::deque<CommonAnswer> common;
  std::deque<std::vector<QzDragStep>> drags;
  std::vector<QzShownDialog> shownDialogs;
  std::vector<QzShownMessageBox> shownBoxes;
  std::vector<QzShownMenu> shownMenus;
  std::vector<QzShownCommonDialog> shownCommon;
  // An index is kept rather than a pointer, because shownDialogs may move its elements when it
  // grows, as it does for a nested dialog.
  std::vector<std::pair<HWND, size_t>> open;  // modal dialogs up and their record index
  QzDriverFailureHandler fail = nullptr;
  void* failContext = nullptr;
  size_t failures = 0;
  HWND activeBeforeSwitch = 0;
};
Driver& TheDriver() {
  static Driver d;
  return d;
}

void DefaultFailure(const std::string& what, void*) { std::fprintf(stderr, "headless user: %s\n", what.c_str()); }

std::string ClassOf(HWND h) {
  char b[64] = {};
  GetClassName(h, b, sizeof b);
  return b;
}

std::string TextOf(HWND h) {
  int n = GetWindowTextLength(h);
  // One byte more for the terminator. The text fetched can be shorter than the length announced,
  // so the string is cut at the first NUL afterwards.
  std::string s(size_t(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(std::strlen(s.c_str()));
  return s;
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }

// Takes direct children in z-order. enabled and visible come from the control's own style bits, so
// a control in a hidden dialog can be recorded as visible, unlike what IsWindowVisible would say.
// checked, items and selected keep their defaults where SnapshotControl returns false.
std::vector<QzShownControl> Snapshot(HWND dlg) {
  std::vector<QzShownControl> out;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    QzShownControl sc;
    sc.id = WORD(GetWindowLongPtr(c, GWLP_ID));
    sc.className = ClassOf(c);
    sc.style = StyleOf(c);
    sc.text = TextOf(c);
    sc.enabled = !(sc.style & WS_DISABLED);
    sc.visible = (sc.style & WS_VISIBLE) != 0;
    ControlSnapshot snap;
    if (SnapshotControl(c, snap)) {
      sc.checked = snap.checked;
      sc.items = snap.items;
      sc.selected = snap.selected;
    }
    out.push_back(sc);
  }
  return out;
}

const char* AnswerName(int a) {
  switch (a) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDABORT: return "IDABORT";
    case IDRETRY: return "IDRETRY";
    case IDIGNORE: return "IDIGNORE";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
  }
  return "?";
}

// Gives size_t(-1) for a dialog that isn't in open; callers have to test for it before they index
// shownDialogs.
size_t RecordIndex(HWND dlg) {
  for (auto& [h, i] : TheDriver().open)
    if (h == dlg) return i;
  return size_t(-1);
}

}  // namespace

// The count goes up before the handler is called, so a handler that reads QzDriverFailureCount
// finds its own failure included. A handler takes the place of the stderr line.
static void DriverFail(const std::string& what) {
  Driver& d = TheDriver();
  ++d.failures;
  if (d.fail) d.fail(what, d.failContext);
  else DefaultFailure(what, nullptr);
}

static std::string DescribeDialog(const QzShownDialog& dlg) {
  std::ostringstream o;
  o << "dialog " << dlg.templateId << " (module " << dlg.module << ") \"" << dlg.title << "\"";
  for (auto& c : dlg.controls) {
    o << "\n  [" << c.id << "] " << c.className << " \"" << c.text << "\"";
    if (!c.enabled) o << " disabled";
    if (!c.visible) o << " hidden";
    if (c.checked >= 0) o << " checked=" << c.checked;
    if (!c.items.empty()) {
      o << " rows:";
      for (size_t i = 0; i < c.items.size(); ++i) o << (i ? "|" : " ") << c.items[i];
    }
  }
  return o.str();
}

static bool DriverIdle() { return false; }

// Records the dialog as it first looks, then picks and runs a script for it. The record and the
// open entry are made before the script runs, because the script can bring up further dialogs or
// close this one, and closing needs to find the record.
static void DriverDialogShown(HWND dlg, int depth) {
  Driver& d = TheDriver();
  QzShownDialog shown;
  QzGetDialogOrigin(dlg, &shown.module, &shown.templateId);
  shown.title = TextOf(dlg);
  shown.modal = true;
  shown.depth = depth;
  shown.controls = Snapshot(dlg);
  if (IsWindow(dlg) && DialogEnded(dlg)) {
    // it ended before anyone could see it: recorded, no script used
    d.shownDialogs.push_back(shown);
    d.open.emplace_back(dlg, d.shownDialogs.size() - 1);
    return;
  }
  // The first entry that fits is taken, wherever it stands. With scripts queued for dialog 10 and
  // then for any dialog, dialog 20 takes the second and the first stays. A module name is looked
  // up now, as the module may not have been loaded at queueing time. With neither name nor handle
  // the id alone decides.
  auto it = std::find_if(d.dialogs.begin(), d.dialogs.end(), [&](const DialogScriptEntry& e) {
    if (e.any) return true;
    if (e.templateId != shown.templateId) return false;
    if (!e.moduleName.empty()) return GetModuleHandle(e.moduleName.c_str()) == shown.module;
    return !e.module || e.module == shown.module;
  });
  QzDialogScript script;
  if (it != d.dialogs.end()) {
    // Moved out and erased before it runs, so a dialog that opens inside the script can't match
    // the same entry, and changes to the queue don't touch the running script.
    script = std::move(it->script);
    d.dialogs.erase(it);
    shown.scripted = true;
  }
  d.shownDialogs.push_back(shown);
  d.open.emplace_back(dlg, d.shownDialogs.size() - 1);
  if (!script) return;
  QzDialogUser user(dlg);
  script(user);
}

// Reports and does nothing else. The controls are described as they were when the dialog came up,
// not as they are now.
static void DriverDialogLeftOpen(HWND dlg) {
  size_t i = RecordIndex(dlg);
  if (i == size_t(-1)) return;
  const QzShownDialog& s = TheDriver().shownDialogs[i];
  DriverFail(std::string(s.scripted ? "modal dialog left open by its script, cancelled: "
                                    : "unscripted modal dialog, cancelled: ") +
             DescribeDialog(s));
}

// Takes the second snapshot, so the controls still have to exist when this is called. The open
// entry goes last, because RecordIndex needs it.
static void DriverDialogClosing(HWND dlg, INT_PTR result) {
  Driver& d = TheDriver();
  size_t i = RecordIndex(dlg);
  if (i == size_t(-1)) return;
  d.shownDialogs[i].final = Snapshot(dlg);
  d.shownDialogs[i].result = result;
  std::erase_if(d.open, [dlg](const auto& p) { return p.first == dlg; });
}

static int DriverMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  Driver& d = TheDriver();
  QzShownMessageBox box;
  box.owner = owner, box.text = text, box.caption = caption, box.style = style;
  // The first answer whose text part fits wins, so an answer queued for some other text stays
  // behind while a later one is used.
  auto it = std::find_if(d.boxes.begin(), d.boxes.end(), [&](const MessageBoxAnswer& a) {
    return a.textPart.empty() || box.text.find(a.textPart) != std::string::npos;
  });
  std::vector<int> offered = QzMessageBoxButtons(style);
  if (it == d.boxes.end()) {
    box.answer = IDCANCEL;
    d.shownBoxes.push_back(box);
    DriverFail("unscripted message box \"" + box.caption + "\": \"" + box.text + "\", answered IDCANCEL");
    return IDCANCEL;
  }
  int a = it->answer;
  // The answer is used up even if the box turns out not to offer it. IDYES queued for a box with
  // just an OK button is reported as a failure and becomes IDCANCEL, with scripted still set.
  d.boxes.erase(it);
  box.scripted = true;
  if (std::find(offered.begin(), offered.end(), a) == offered.end()) {
    DriverFail(std::string("message box \"") + box.text + "\" does not offer " + AnswerName(a) +
               ", answered IDCANCEL");
    a = IDCANCEL;
  }
  box.answer = a;
  d.shownBoxes.push_back(box);
  return a;
}

static UINT DriverPopupMenu(QzShownMenu shown) {
  Driver& d = TheDriver();
  if (d.menus.empty()) {
    std::string items;
    for (auto& [id, t] : shown.items)
      if (id) items += " [" + std::to_string(id) + "] " + t;
    d.shownMenus.push_back(shown);
    DriverFail("unscripted popup menu, dismissed:" + items);
    return 0;
  }
  shown.chosen = d.menus.front();
  shown.scripted = true;
  d.menus.pop_front();
  d.shownMenus.push_back(shown);
  return shown.chosen;
}

// Takes a press only from the front, so it has to be queued ahead of the answer: with Help and
// then File queued, the dialog first gets its help press and then the path. A press that isn't
// asked for holds up the entries behind it, because TakeCommon doesn't accept Help.
static bool DriverTakeHelpPress() {
  Driver& d = TheDriver();
  if (d.common.empty() || d.common.front().kind != CommonKind::Help) return false;
  d.common.pop_front();
  return true;
}

// Looks at the front entry and no further. If a file dialog comes up while a colour answer is in
// front, the dialog is cancelled and the queue stays as it is. Both ways out add a record, which
// lets callers correct shownCommon.back() afterwards.
static bool TakeCommon(QzShownCommonDialog shown, CommonKind want, CommonAnswer& out) {
  Driver& d = TheDriver();
  if (d.common.empty() || (d.common.front().kind != want && d.common.front().kind != CommonKind::Cancel)) {
    d.shownCommon.push_back(shown);
    // Indexed by the value of QzCommonDialogKind, so the order here has to follow that enum.
    const char* names[] = {"open", "save", "font", "colour", "print", "print setup"};
    DriverFail(std::string("unscripted ") + names[int(shown.kind)] + " dialog \"" + shown.title + "\", cancelled");
    return false;
  }
  out = d.common.front();
  d.common.pop_front();
  shown.scripted = true;
  shown.ok = out.kind != CommonKind::Cancel;
  d.shownCommon.push_back(shown);
  return shown.ok;
}

static FileAnswer DriverFileDialog(QzCommonDialogKind kind, const std::string& title, const std::string& initial,
                            DWORD flags) {
  QzShownCommonDialog s;
  s.kind = kind, s.title = title, s.initialFile = initial, s.flags = flags;
  CommonAnswer a;
  FileAnswer r;
  // An answer without a path counts as a cancel, and the record that TakeCommon marked ok is set
  // back.
  if (TakeCommon(s, CommonKind::File, a) && !a.path.empty()) {
    r.ok = true;
    r.path = a.path;
    r.filterIndex = a.filterIndex;
  } else {
    TheDriver().shownCommon.back().ok = false;
  }
  return r;
}

static bool DriverFontDialog(LOGFONT& lf, int& pointSize10, COLORREF& color, DWORD flags) {
  QzShownCommonDialog s;
  s.kind = QzCommonDialogKind::Font, s.title = "Font", s.initialFile = lf.lfFaceName, s.flags = flags;
  CommonAnswer a;
  if (!TakeCommon(s, CommonKind::Font, a)) return false;
  lf = a.font;
  pointSize10 = a.pointSize;
  color = a.color;
  return true;
}

static bool DriverColorDialog(COLORREF& color, DWORD flags) {
  QzShownCommonDialog s;
  s.kind = QzCommonDialogKind::Color, s.title = "Color", s.flags = flags;
  CommonAnswer a;
  if (!TakeCommon(s, CommonKind::Color, a)) return false;
  color = a.color;
  return true;
}

static bool DriverPrintDialog(QzPrintAnswer& answer, bool setup, DWORD flags) {
  QzShownCommonDialog s;
  s.kind = setup ? QzCommonDialogKind::PrintSetup : QzCommonDialogKind::Print;
  s.title = setup ? "Print Setup" : "Print";
  s.initialFile = answer.device;
  s.flags = flags;
  CommonAnswer a;
  if (!TakeCommon(s, CommonKind::Print, a) || !a.print.ok) {
    if (!TheDriver().shownCommon.empty()) TheDriver().shownCommon.back().ok = false;
    return false;
  }
  QzPrintAnswer p = a.print;
  // An answer that names no device keeps the one the dialog came up with.
  if (p.device.empty()) p.device = answer.device;
  answer = p;
  return true;
}

// The driver answers for the windowing layer from the moment the library loads.
class ScriptedUser final : public UserDriver {
 public:
  ScriptedUser() { RegisterUserDriver(this); }
  bool Idle() override { return DriverIdle(); }
  void DialogShown(HWND dlg, int depth) override { DriverDialogShown(dlg, depth); }
  void DialogLeftOpen(HWND dlg) override { DriverDialogLeftOpen(dlg); }
  void DialogClosing(HWND dlg, INT_PTR result) override { DriverDialogClosing(dlg, result); }
  int AnswerMessageBox(HWND owner, const char* text, const char* caption, UINT style) override {
    return DriverMessageBox(owner, text, caption, style);
  }
  UINT ChoosePopupMenuItem(QzShownMenu shown) override { return DriverPopupMenu(std::move(shown)); }
  FileAnswer AnswerFileDialog(QzCommonDialogKind kind, const std::string& title, const std::string& initial,
                              DWORD flags) override {
    return DriverFileDialog(kind, title, initial, flags);
  }
  bool AnswerFontDialog(LOGFONT& lf, int& pointSize10, COLORREF& color, DWORD flags) override {
    return DriverFontDialog(lf, pointSize10, color, flags);
  }
  bool AnswerColorDialog(COLORREF& color, DWORD flags) override { return DriverColorDialog(color, flags); }
  bool AnswerPrintDialog(QzPrintAnswer& answer, bool setup, DWORD flags) override {
    return DriverPrintDialog(answer, setup, flags);
  }
  bool TakeHelpPress() override { return DriverTakeHelpPress(); }
};
ScriptedUser g_scriptedUser;

class ScriptedDrags final : public DragScriptSource {
 public:
  ScriptedDrags() { RegisterDragScriptSource(this); }
  bool TakeDragScript(std::vector<QzDragStep>& steps) override {
    Driver& d = TheDriver();
    if (d.drags.empty()) return false;
    steps = std::move(d.drags.front());
    d.drags.pop_front();
    return true;
  }
  void DragFailed(const std::string& what) override { DriverFail(what); }
};
ScriptedDrags g_scriptedDrags;

}  // namespace qz

using namespace qz;

// QzDialogUser ------------------------------------------------------------------------------
HWND QzDialogUser::item(int id) const { return GetDlgItem(dlg_, id); }
// A missing control reads as empty text, without a failure. The reading methods don't go through
// Usable, so disabled and hidden controls can be read too.
std::string QzDialogUser::text(int id) const {
  return QzGuarded<std::string>(std::string{}, [&]() -> std::string {
    HWND c = item(id);
    return c ? TextOf(c) : std::string();
  });
}
bool QzDialogUser::enabled(int id) const { return IsWindowEnabled(item(id)) != 0; }
bool QzDialogUser::visible(int id) const { return IsWindowVisible(item(id)) != 0; }
int QzDialogUser::checked(int id) const { return int(IsDlgButtonChecked(dlg_, id)); }
std::vector<std::string> QzDialogUser::items(int id) const {
  return QzGuarded<std::vector<std::string>>(std::vector<std::string>{}, [&]() -> std::vector<std::string> {
    ControlSnapshot s;
    SnapshotControl(item(id), s);
    return s.items;
  });
}
// -1 stands for a missing control as well as for no selection, which is what both messages return
// then. Whatever isn't a combo box is asked as a list box.
int QzDialogUser::curSel(int id) const {
  return QzGuarded<int>(-1, [&]() -> int {
    HWND c = item(id);
    if (!c) return -1;
    std::string cls = ClassOf(c);
    if (EqualNoCase(cls, "COMBOBOX")) return int(SendMessage(c, CB_GETCURSEL, 0, 0));
    return int(SendMessage(c, LB_GETCURSEL, 0, 0));
  });
}
std::vector<int> QzDialogUser::selected(int id) const {
  return QzGuarded<std::vector<int>>(std::vector<int>{}, [&]() -> std::vector<int> {
    ControlSnapshot s;
    SnapshotControl(item(id), s);
    return s.selected;
  });
}

// A person can only act on an enabled, visible control of a dialog still up.
static HWND Usable(HWND dlg, int id, const char* action) {
  // Tested first so that the failure names the real obstacle; a dead dialog would otherwise be
  // reported as a missing control.
  if (!IsWindow(dlg)) {
    DriverFail(std::string(action) + ": the dialog is gone");
    return 0;
  }
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    DriverFail(std::string(action) + ": no control " + std::to_string(id));
    return 0;
  }
  if (!IsWindowEnabled(c) || !IsWindowVisible(c)) {
    DriverFail(std::string(action) + ": control " + std::to_string(id) + " is disabled or hidden");
    return 0;
  }
  return c;
}

bool QzDialogUser::setText(int id, const std::string& t) {
  return QzGuarded<bool>(false, [&]() -> bool {
    HWND c = Usable(dlg_, id, "set text");
    if (!c) return false;
    std::string cls = ClassOf(c);
    // Moving the focus notifies the control that loses it, and the dialog may react by closing. So
    // the control is checked again before it is used.
    SetFocus(c);
    if (!IsWindow(c)) return false;
    if (EqualNoCase(cls, "EDIT")) {
      if (StyleOf(c) & ES_READONLY) {
        DriverFail("set text: edit " + std::to_string(id) + " is read-only");
        return false;
      }
      // as if typed over a full selection: the edit's limit and filters apply
      SendMessage(c, EM_SETSEL, 0, -1);
      SendMessage(c, EM_REPLACESEL, TRUE, (LPARAM)t.c_str());
      if (IsWindow(c) && TextOf(c).empty() && t.empty()) {
        // replacing empty by empty changes nothing, as typing would
      }
      return true;
    }
    if (EqualNoCase(cls, "COMBOBOX")) {
      // The low two bits hold the combo box type as a number: simple 1, drop-down 2, drop-down
      // list 3. A plain bit test would take the first two for a drop-down list.
      if ((StyleOf(c) & 3) == CBS_DROPDOWNLIST) {
        DriverFail("set text: combo box " + std::to_string(id) + " is a drop-down list");
        return false;
      }
      SendMessage(c, WM_SETTEXT, 0, (LPARAM)t.c_str());
      // The dialog hears of the new text through these two notifications. The handler of the first
      // can destroy the control, hence the test before the second.
      NotifyParent(c, CBN_EDITUPDATE);
      if (IsWindow(c)) NotifyParent(c, CBN_EDITCHANGE);
      return true;
    }
    DriverFail("set text: control " + std::to_string(id) + " is a " + cls);
    return false;
  });
}

// Sets the row and then notifies, because CB_SETCURSEL, LB_SETCURSEL and LB_SETSEL send the parent
// no notification by themselves. Rows count from 0: with three rows, 0 to 2 are accepted and 3 is
// a failure.
bool QzDialogUser::selectRow(int id, int row) {
  return QzGuarded<bool>(false, [&]() -> bool {
    HWND c = Usable(dlg_, id, "select row");
    if (!c) return false;
    std::string cls = ClassOf(c);
    SetFocus(c);
    if (!IsWindow(c)) return false;
    if (EqualNoCase(cls, "COMBOBOX")) {
      if (row < 0 || row >= int(SendMessage(c, CB_GETCOUNT, 0, 0))) {
        DriverFail("select row: combo box " + std::to_string(id) + " has no row " + std::to_string(row));
        return false;
      }
      SendMessage(c, CB_SETCURSEL, WPARAM(row), 0);
      NotifyParent(c, CBN_SELCHANGE);
      if (IsWindow(c)) NotifyParent(c, CBN_SELENDOK);
      return true;
    }
    if (EqualNoCase(cls, "LISTBOX")) {
      if (row < 0 || row >= int(SendMessage(c, LB_GETCOUNT, 0, 0))) {
        DriverFail("select row: list box " + std::to_string(id) + " has no row " + std::to_string(row));
        return false;
      }
      // LB_SETCURSEL is for single-selection lists. Here index -1 first clears the whole
      // selection, so that just the one row ends up selected.
      if (StyleOf(c) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        SendMessage(c, LB_SETSEL, FALSE, -1);
        SendMessage(c, LB_SETSEL, TRUE, row);
      } else {
        SendMessage(c, LB_SETCURSEL, WPARAM(row), 0);
      }
      if (IsWindow(c) && (StyleOf(c) & LBS_NOTIFY)) NotifyParent(c, LBN_SELCHANGE);
      return true;
    }
    DriverFail("select row: control " + std::to_string(id) + " is a " + cls);
    return false;
  });
}

// Compares whole rows without regard to case and takes the first match; selectRow then does the
// checks and the notification.
bool QzDialogUser::selectRowText(int id, const std::string& t) {
  return QzGuarded<bool>(false, [&]() -> bool {
    std::vector<std::string> rows = items(id);
    for (size_t i = 0; i < rows.size(); ++i)
      if (EqualNoCase(rows[i], t)) return selectRow(id, int(i));
    DriverFail("select row: no row \"" + t + "\" in control " + std::to_string(id));
    return false;
  });
}

// Replaces the selection instead of adding to it, so an empty list of rows clears it. The dialog
// gets one LBN_SELCHANGE for the whole set.
bool QzDialogUser::selectRows(int id, const std::vector<int>& rows) {
  return QzGuarded<bool>(false, [&]() -> bool {
    HWND c = Usable(dlg_, id, "select rows");
    if (!c) return false;
    if (!EqualNoCase(ClassOf(c), "LISTBOX") || !(StyleOf(c) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
      DriverFail("select rows: control " + std::to_string(id) + " is not a multiple-selection list");
      return false;
    }
    int n = int(SendMessage(c, LB_GETCOUNT, 0, 0));
    SetFocus(c);
    SendMessage(c, LB_SETSEL, FALSE, -1);
    for (int r : rows) {
      if (r < 0 || r >= n) {
        DriverFail("select rows: list box " + std::to_string(id) + " has no row " + std::to_string(r));
        return false;
      }
      SendMessage(c, LB_SETSEL, TRUE, r);
    }
    if (IsWindow(c) && (StyleOf(c) & LBS_NOTIFY)) NotifyParent(c, LBN_SELCHANGE);
    return true;
  });
}

bool QzDialogUser::doubleClickRow(int id, int row) {
  return QzGuarded<bool>(false, [&]() -> bool {
    if (!selectRow(id, row)) return false;
    // Looked up again, since the selection notification may have closed the dialog.
    HWND c = item(id);
    if (!c) return false;
    if (EqualNoCase(ClassOf(c), "COMBOBOX")) NotifyParent(c, CBN_DBLCLK);
    else if (IsWindow(c) && (StyleOf(c) & LBS_NOTIFY)) NotifyParent(c, LBN_DBLCLK);
    return true;
  });
}

bool QzDialogUser::click(int id) {
  return QzGuarded<bool>(false, [&]() -> bool {
    HWND c = Usable(dlg_, id, "click");
    if (!c) return false;
    if (!EqualNoCase(ClassOf(c), "BUTTON")) {
      DriverFail("click: control " + std::to_string(id) + " is not a button");
      return false;
    }
    // Sent, not posted: the dialog's handler has run by the time this returns, and may have ended
    // the dialog.
    SendMessage(c, BM_CLICK, 0, 0);
    return true;
  });
}

bool QzDialogUser::setCheck(int id, int state) {
  return QzGuarded<bool>(false, [&]() -> bool {
    // Clicks until the state is right, so the dialog sees what it would see from a person. A
    // three-state box that goes 0, 1, 2 takes two clicks from 0 to 2, and a box already in the
    // state takes none. Three clicks go round the full cycle, so a state not met by then can't be
    // reached by clicking.
    for (int i = 0; i < 3; ++i) {
      if (checked(id) == state) return true;
      if (!click(id)) return false;
    }
    if (checked(id) == state) return true;
    DriverFail("set check: control " + std::to_string(id) + " does not reach state " + std::to_string(state));
    return false;
  });
}

bool QzDialogUser::notify(int id, WORD code) {
  return QzGuarded<bool>(false, [&]() -> bool {
    HWND c = Usable(dlg_, id, "notify");
    if (!c) return false;
    // The control's own state doesn't change here; the dialog just gets the code in the high word
    // and the id in the low word.
    SendMessage(dlg_, WM_COMMAND, MAKEWPARAM(WORD(id), code), LPARAM(c));
    return true;
  });
}

static bool Press(HWND dlg, UINT vk) {
  if (!IsWindow(dlg)) return false;
  // The key goes to the focused control if that belongs to this dialog, else to the dialog itself.
  // IsDialogMessage turns Enter into the default button and Escape into IDCANCEL. The result true
  // says that the key was delivered, not that something reacted to it.
  HWND target = GetFocus();
  if (!target || (target != dlg && !IsChild(dlg, target))) target = dlg;
  MSG m{target, WM_KEYDOWN, vk, 1, 0, {0, 0}};
  IsDialogMessage(dlg, &m);
  return true;
}
bool QzDialogUser::pressEnter() { return Press(dlg_, VK_RETURN); }
bool QzDialogUser::pressEscape() { return Press(dlg_, VK_ESCAPE); }
bool QzDialogUser::focus(int id) {
  return QzGuarded<bool>(false, [&]() -> bool {
    HWND c = Usable(dlg_, id, "focus");
    if (!c) return false;
    // TRUE says that wParam is a control handle. Unlike a bare SetFocus, WM_NEXTDLGCTL lets the
    // dialog update its default button too.
    SendMessage(dlg_, WM_NEXTDLGCTL, WPARAM(c), TRUE);
    return true;
  });
}
// Takes the focus away, so the control that had it goes through its loss-of-focus handling, such
// as validating its text.
bool QzDialogUser::clickOutside() {
  if (ended()) return false;
  SetFocus(0);
  return true;
}
bool QzDialogUser::ended() const {
  return QzGuarded<bool>(false, [&]() -> bool {
    return DialogEnded(dlg_);
  });
}

// The first control with the id wins, so labels that share an id can't be told apart here; null
// means that none has it. The pointer aims into the record and lasts no longer than that.
const QzShownControl* QzShownDialog::control(WORD id) const {
  for (auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}
// Looks in the snapshot taken at closing, so it finds nothing while the dialog is still up.
const QzShownControl* QzShownDialog::finalControl(WORD id) const {
  for (auto& c : final)
    if (c.id == id) return &c;
  return nullptr;
}

// Queuing ------------------------------------------------------------------------------------
void QzDriverOnDialog(WORD templateId, HINSTANCE module, QzDialogScript script) {
  QzGuardedVoid([&] {
    TheDriver().dialogs.push_back(DialogScriptEntry{false, templateId, module, std::move(script), {}});
  });
}
void QzDriverOnAnyDialog(QzDialogScript script) {
  QzGuardedVoid([&] {
    TheDriver().dialogs.push_back(DialogScriptEntry{true, 0, 0, std::move(script), {}});
  });
}
void QzDriverAnswerMessageBox(int answer, const char* textPart) {
  QzGuardedVoid([&] {
    TheDriver().boxes.push_back(MessageBoxAnswer{answer, textPart ? textPart : ""});
  });
}
void QzDriverChooseMenuItem(UINT id) {
  QzGuardedVoid([&] { TheDriver().menus.push_back(id); });
}
void QzDriverAnswerFileDialog(const std::string& path, DWORD filterIndex) {
  QzGuardedVoid([&] {
    CommonAnswer a;
    // An empty path is queued as a cancel, which a common dialog of another kind would take too.
    a.kind = path.empty() ? CommonKind::Cancel : CommonKind::File;
    a.path = path;
    a.filterIndex = filterIndex;
    TheDriver().common.push_back(a);
  });
}
void QzDriverAnswerFontDialog(const LOGFONT& font, int pointSize10, COLORREF color) {
  QzGuardedVoid([&] {
    CommonAnswer a;
    a.kind = CommonKind::Font, a.font = font, a.pointSize = pointSize10, a.color = color;
    TheDriver().common.push_back(a);
  });
}
void QzDriverAnswerColorDialog(COLORREF color) {
  QzGuardedVoid([&] {
    CommonAnswer a;
    a.kind = CommonKind::Color, a.color = color;
    TheDriver().common.push_back(a);
  });
}
void QzDriverAnswerPrintDialog(const QzPrintAnswer& answer) {
  QzGuardedVoid([&] {
    CommonAnswer a;
    a.kind = answer.ok ? CommonKind::Print : CommonKind::Cancel;
    a.print = answer;
    TheDriver().common.push_back(a);
  });
}
void QzDriverPressCommonDialogHelp() {
  QzGuardedVoid([&] {
    CommonAnswer a;
    a.kind = CommonKind::Help;
    TheDriver().common.push_back(a);
  });
}
void QzDriverCancelCommonDialog() {
  QzGuardedVoid([&] {
    CommonAnswer a;
    a.kind = CommonKind::Cancel;
    TheDriver().common.push_back(a);
  });
}

void QzDriverDrag(const std::vector<QzDragStep>& steps) {
  QzGuardedVoid([&] { TheDriver().drags.push_back(steps); });
}

// Input ----------------------------------------------------------------------------------------
void QzDriverClick(HWND hwnd, int x, int y, bool right) {
  QzGuardedVoid([&] {
    // A negative coordinate keeps its low 16 bits: -5 becomes 0xFFFB, which a handler that reads
    // signed words gets back as -5.
    LPARAM lp = MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y)));
    PostMessage(hwnd, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, lp);
    PostMessage(hwnd, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, lp);
    QzDriverPump();
  });
}
void QzDriverDoubleClick(HWND hwnd, int x, int y) {
  QzGuardedVoid([&] {
    LPARAM lp = MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y)));
    PostMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    PostMessage(hwnd, WM_LBUTTONUP, 0, lp);
    PostMessage(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
    PostMessage(hwnd, WM_LBUTTONUP, 0, lp);
    QzDriverPump();
  });
}
void QzDriverMouseMove(HWND hwnd, int x, int y, WPARAM keys) {
  QzGuardedVoid([&] {
    PostMessage(hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))));
    QzDriverPump();
  });
}
void QzDriverKey(HWND hwnd, UINT vk, bool withShift, bool withCtrl) {
  QzGuardedVoid([&] {
    // The modifiers go around the key, pressed first and let go last in reverse order, so they are
    // down when vk is handled.
    if (withShift) PostMessage(hwnd, WM_KEYDOWN, VK_SHIFT, 1);
    if (withCtrl) PostMessage(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
    PostMessage(hwnd, WM_KEYDOWN, vk, 1);
    PostMessage(hwnd, WM_KEYUP, vk, LPARAM(0xC0000001u));
    if (withCtrl) PostMessage(hwnd, WM_KEYUP, VK_CONTROL, LPARAM(0xC0000001u));
    if (withShift) PostMessage(hwnd, WM_KEYUP, VK_SHIFT, LPARAM(0xC0000001u));
    QzDriverPump();
  });
}
namespace {
// Holds the keys of one mouse step down while it is delivered.
struct HeldKeys {
  // The pump has to run within this object's life: the messages are posted, and their handlers
  // read the key state when they are dispatched.
  explicit HeldKeys(UINT keys) : keys(keys) { Set(true); }
  ~HeldKeys() { Set(false); }
  void Set(bool down) const {
    if (keys & QZKEYS_SHIFT) QzSetKeyDown(VK_SHIFT, down);
    if (keys & QZKEYS_CTRL) QzSetKeyDown(VK_CONTROL, down);
    if (keys & QZKEYS_ALT) QzSetKeyDown(VK_MENU, down);
  }
  UINT keys;
};

// Posts one mouse message for a screen point to the window that takes it.
void PostMouseAt(int x, int y, UINT message, WPARAM buttonFlags, UINT keys, WPARAM released = 0) {
  SetCursorPos(x, y);
  POINT p{x, y};
  // A window that holds the capture gets the mouse wherever it is, so it comes before the window
  // under the point.
  HWND target = GetCapture();
  if (!target) target = WindowFromPoint(p);
  if (!target) return;
  ScreenToClient(target, &p);
  WPARAM wp = buttonFlags;
  // GetKeyState is negative while a key is down. Buttons still held are added to the flags, so a
  // move between down and up looks like a drag.
  if (GetKeyState(VK_LBUTTON) < 0) wp |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) wp |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) wp |= MK_MBUTTON;
  if (keys & QZKEYS_SHIFT) wp |= MK_SHIFT;
  if (keys & QZKEYS_CTRL) wp |= MK_CONTROL;
  // An up message doesn't list the button it releases, though the key state may still show it as
  // down. For the left button MK_LBUTTON is taken out again here.
  wp &= ~released;
  PostMessage(target, message, wp, MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y))));
}

// These four tables share one index in the order left, right, middle, which QzMouseButton has to
// follow.
const UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kDouble[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
const UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
const WPARAM kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
}  // namespace

void QzDriverMouseDownAt(int x, int y, QzMouseButton button, UINT keys, bool doubleClick) {
  QzGuardedVoid([&] {
    HeldKeys held(keys);
    int b = int(button) % 3;
    PostMouseAt(x, y, doubleClick ? kDouble[b] : kDown[b], kFlag[b], keys);
    QzDriverPump();
  });
}
void QzDriverMouseMoveAt(int x, int y, UINT keys) {
  QzGuardedVoid([&] {
    HeldKeys held(keys);
    PostMouseAt(x, y, WM_MOUSEMOVE, 0, keys);
    QzDriverPump();
  });
}
void QzDriverMouseUpAt(int x, int y, QzMouseButton button, UINT keys) {
  QzGuardedVoid([&] {
    HeldKeys held(keys);
    int b = int(button) % 3;
    PostMouseAt(x, y, kUp[b], 0, keys, kFlag[b]);
    QzDriverPump();
  });
}
void QzDriverClickAt(int x, int y, QzMouseButton button, UINT keys) {
  // The press is pumped before the release is posted, so a window that takes the capture on the
  // press also gets the release.
  QzDriverMouseDownAt(x, y, button, keys);
  QzDriverMouseUpAt(x, y, button, keys);
}

bool QzDialogUser::clickAt(int x, int y) {
  if (!IsWindow(dlg_)) return false;
  POINT p{x, y};
  // Goes through the screen point, so a child control lying there gets the click instead of the
  // dialog.
  ClientToScreen(dlg_, &p);
  QzDriverClickAt(int(p.x), int(p.y));
  return true;
}

void QzDriverType(HWND hwnd, const std::string& text) {
  QzGuardedVoid([&] {
    // One WM_CHAR per byte. The unsigned type matters: byte 0xE4 arrives as 228, where a signed
    // char would give a negative value.
    for (unsigned char c : text) PostMessage(hwnd, WM_CHAR, c, 1);
    QzDriverPump();
  });
}
void QzDriverMouseAt(POINT screen, UINT message, WPARAM keys) {
  QzGuardedVoid([&] {
    // Unlike PostMouseAt, this neither moves the cursor nor adds held buttons; message and keys go
    // out as given.
    HWND target = GetCapture();
    if (!target) target = WindowFromPoint(screen);
    if (!target) return;
    POINT pt = screen;
    ScreenToClient(target, &pt);
    PostMessage(target, message, keys, MAKELPARAM(WORD(SHORT(pt.x)), WORD(SHORT(pt.y))));
    QzDriverPump();
  });
}
void QzDriverSwitchApplication(bool away) {
  QzGuardedVoid([&] {
    HWND& wasActive = TheDriver().activeBeforeSwitch;
    if (away) {
      wasActive = GetActiveWindow();
      SendMessage(HWND_BROADCAST, WM_ACTIVATEAPP, FALSE, 0);
      SetActiveWindow(0);
    } else {
      SendMessage(HWND_BROADCAST, WM_ACTIVATEAPP, TRUE, 0);
      // The remembered window may have been destroyed while the application was away.
      if (IsWindow(wasActive)) SetActiveWindow(wasActive);
      wasActive = 0;
    }
  });
}

void QzDriverChangeSysColor(int index, COLORREF color) {
  QzGuardedVoid([&] {
    QzSetSysColor(index, color);
    SendMessage(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
  });
}

int QzDriverPump() {
  return QzGuarded<int>(0, [&]() -> int {
    int n = 0;
    MSG m;
    // The limit ends the loop when handlers keep posting, as a window that answers a message by
    // posting another one would.
    while (n < 100000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The break has to follow: the reposted WM_QUIT would otherwise be peeked again at once,
        // over and over.
        PostQuitMessage(int(m.wParam));  // stays for the application's loop
        break;
      }
      ++n;
      // Message filter hooks come first; a message they take reaches neither the dialog handling
      // nor the window.
      if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
      // keys for a dialog's controls go through the dialog's keyboard handling
      HWND dlg = m.hwnd;
      // a chain longer than the window count has a loop in it: no dialog then
      size_t steps = QzLiveWindowCount();
      while (dlg && !IsDialogWindow(dlg)) dlg = steps-- ? GetParent(dlg) : 0;
      // IsDialogMessage has already translated and dispatched what it accepts, so going on would
      // deliver the message twice.
      if (dlg && IsDialogMessage(dlg, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return n;
  });
}

// Records ------------------------------------------------------------------------------------
const std::vector<QzShownDialog>& QzDriverDialogs() { return TheDriver().shownDialogs; }
// Like its neighbours this returns the live vector, not a copy: a held reference shows later
// records too, but a pointer to an element can go stale when the vector grows or is reset.
const std::vector<QzShownMessageBox>& QzDriverMessageBoxes() { return TheDriver().shownBoxes; }
const std::vector<QzShownMenu>& QzDriverMenus() { return TheDriver().shownMenus; }
const std::vector<QzShownCommonDialog>& QzDriverCommonDialogs() { return TheDriver().shownCommon; }

// Lists what is queued and not used yet, grouped by queue and not in the order of queueing.
std::vector<std::string> QzDriverPending() {
  return QzGuarded<std::vector<std::string>>(std::vector<std::string>{}, [&]() -> std::vector<std::string> {
    Driver& d = TheDriver();
    std::vector<std::string> out;
    for (auto& e : d.dialogs)
      out.push_back(e.any ? "script for any dialog" : "script for dialog " + std::to_string(e.templateId));
    for (auto& b : d.boxes)
      out.push_back(std::string("message box answer ") + AnswerName(b.answer) +
                    (b.textPart.empty() ? "" : " for \"" + b.textPart + "\""));
    for (UINT m : d.menus) out.push_back("popup menu choice " + std::to_string(m));
    for (auto& c : d.common) out.push_back(c.kind == CommonKind::Help ? "common dialog help press" : "common dialog answer");
    for (auto& g : d.drags) out.push_back("drag of " + std::to_string(g.size()) + " steps");
    return out;
  });
}

void QzDriverSetFailureHandler(QzDriverFailureHandler fn, void* context) {
  QzGuardedVoid([&] {
    // A null function brings back the stderr line.
    TheDriver().fail = fn;
    TheDriver().failContext = context;
  });
}

void QzDriverResetForTests() {
  Driver& d = TheDriver();
  d.dialogs.clear();
  d.boxes.clear();
  d.menus.clear();
  d.common.clear();
  d.drags.clear();
  QzDragDropResetForTests();
  d.shownDialogs.clear();
  d.shownBoxes.clear();
  d.shownMenus.clear();
  d.shownCommon.clear();
  d.open.clear();
  d.fail = nullptr;
  d.failContext = nullptr;
  d.failures = 0;
  d.activeBeforeSwitch = 0;
}

size_t QzDriverFailureCount() { return TheDriver().failures; }

bool QzDriverLoadScriptFile(const char* path, std::string* error) {
  return QzGuarded<bool>(false, [&]() -> bool {
    char mapped[4096];
    // A null path skips the mapping and ends in the same error branch as a path that can't be
    // mapped or opened.
    size_t n = path ? QzMapDosPath(path, mapped, sizeof mapped) : 0;
    std::FILE* f = n ? std::fopen(mapped, "rb") : nullptr;
    if (!f) {
      if (error) *error = std::string("cannot read ") + (path ? path : "(no path)");
      return false;
    }
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
      text.append(buf, got);
      // The limit is 1048576 bytes. It is checked after each block, so a huge file isn't read to
      // its end.
      if (text.size() > (1u << 20)) {  // a script is a short text
        std::fclose(f);
        if (error) *error = "script too long";
        return false;
      }
    }
    std::fclose(f);
    return QzDriverLoadScript(text, error);
  });
}

// Text scripts ----------------------------------------------------------------------------------
static int ParseAnswer(const std::string& s) {
  static const std::pair<const char*, int> names[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                                                      {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                                                      {"IDNO", IDNO}};
  for (auto& [n, v] : names)
    if (EqualNoCase(s, n)) return v;
  // Not a name, so a number: base 0 takes decimal, hex with 0x and octal with a leading zero. "6"
  // and "0x6" both give 6, while "6x" and an empty text give -1.
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  return (end && *end == 0 && !s.empty()) ? int(v) : -1;
}

// The whole text has to be a number, so "12a" and an empty text fail. v may be overwritten even on
// failure.
static bool ParseInt(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 0);
  return end && *end == 0;
}

bool QzDriverLoadScript(const std::string& text, std::string* error) {
  return QzGuarded<bool>(false, [&]() -> bool {
    struct Step {
      std::string verb;
      long a = 0, b = 0;
      std::string rest;
    };
    struct Pending {
      WORD id;
      std::string module;
      std::vector<Step> steps;
    };
    // The queued functions reach into this vector by index, as its elements may move while it
    // grows. cur stays good because it is set anew right after each push.
    std::vector<Pending> dialogs;
    std::vector<std::function<void()>> queue;  // applied only when the whole script parses
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // At most one of cur and curDrag is set. It names the block that indented lines go to, and an
    // unindented line ends it.
    Pending* cur = nullptr;
    std::deque<std::vector<QzDragStep>> drags;
    std::vector<QzDragStep>* curDrag = nullptr;
    auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    std::vector<size_t> dialogOrder;
    while (std::getline(in, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
      std::istringstream ls(line);
      std::string verb;
      // Skipped before the block handling, so a blank line or a # line doesn't end a dialog or
      // drag block.
      if (!(ls >> verb) || verb[0] == '#') continue;
      std::string rest;
      std::getline(ls, rest);
      size_t p = rest.find_first_not_of(" \t");
      rest = p == std::string::npos ? "" : rest.substr(p);
      if (indented && curDrag) {
        std::istringstream rs(rest);
        QzDragStep step;
        long x = 0, y = 0;
        std::string xs, ys, word;
        rs >> xs >> ys;
        if (!ParseInt(xs, x) || !ParseInt(ys, y)) return fail("a point x y is expected");
        step.pt = POINT{LONG(x), LONG(y)};
        // The drag loop takes a step without a button bit as the release. Modifiers are added
        // afterwards, so "release 10 20 ctrl" gives MK_CONTROL alone and still counts as one.
        if (verb == "release") step.keys = 0;
        else if (verb == "escape") step.escape = true;
        else if (verb != "move") return fail("unknown drag step \"" + verb + "\"");
        while (rs >> word) {
          if (word == "ctrl") step.keys |= MK_CONTROL;
          else if (word == "shift") step.keys |= MK_SHIFT;
          else if (word == "alt") step.keys |= MK_ALT;
          else if (word == "right" && verb == "move") step.keys = (step.keys & ~DWORD(MK_LBUTTON)) | MK_RBUTTON;
          else return fail("unknown key \"" + word + "\"");
        }
        curDrag->push_back(step);
        continue;
      }
      if (indented) {
        if (!cur) return fail("an action outside a dialog");
        Step s;
        s.verb = verb;
        std::istringstream rs(rest);
        std::string first, second;
        rs >> first;
        std::string tail;
        // What follows the first word stays in one piece, so "settext 101 New name" gives a = 101
        // and rest = "New name".
        std::getline(rs, tail);
        size_t q = tail.find_first_not_of(" \t");
        tail = q == std::string::npos ? "" : tail.substr(q);
        if (verb == "enter" || verb == "escape" || verb == "outside") {
        } else if (verb == "settext" || verb == "selecttext") {
          if (!ParseInt(first, s.a)) return fail("a control id is expected");
          s.rest = tail;
        } else if (verb == "click") {
          if (!ParseInt(first, s.a)) return fail("a control id is expected");
        } else if (verb == "check" || verb == "select" || verb == "notify") {
          if (!ParseInt(first, s.a) || !ParseInt(tail, s.b)) return fail("a control id and a number are expected");
        } else if (verb == "clickat") {
          if (!ParseInt(first, s.a) || !ParseInt(tail, s.b)) return fail("two coordinates are expected");
        } else {
          return fail("unknown action \"" + verb + "\"");
        }
        cur->steps.push_back(s);
        continue;
      }
      cur = nullptr;
      curDrag = nullptr;
      if (verb == "drag") {
        drags.emplace_back();
        curDrag = &drags.back();
        // Holds a reference to the local drags, which works because the queue runs before this
        // function returns.
        queue.push_back([&drags, index = drags.size() - 1]() { QzDriverDrag(drags[index]); });
      } else if (verb == "dialog") {
        std::istringstream rs(rest);
        std::string id, module;
        rs >> id >> module;
        long v;
        // The id has to fit a WORD, so 1 to 65535 pass. The module name may be left out; it is
        // then empty and doesn't narrow the match.
        if (!ParseInt(id, v) || v <= 0 || v > 0xFFFF) return fail("a dialog id is expected");
        dialogs.push_back(Pending{WORD(v), module, {}});
        cur = &dialogs.back();
        size_t index = dialogs.size() - 1;
        queue.push_back([&dialogs, index]() {
          Pending pd = dialogs[index];
          // The steps are copied into the script, because it runs when the dialog comes up, after
          // the local dialogs vector is gone.
          QzDriverOnDialog(pd.id, 0, [steps = pd.steps](QzDialogUser& u) {
            for (const Step& s : steps) {
              // A step such as a click can end the dialog; the remaining steps are then skipped
              // quietly instead of being reported as failures.
              if (u.ended()) break;
              if (s.verb == "settext") u.setText(int(s.a), s.rest);
              else if (s.verb == "selecttext") u.selectRowText(int(s.a), s.rest);
              else if (s.verb == "click") u.click(int(s.a));
              else if (s.verb == "check") u.setCheck(int(s.a), int(s.b));
              else if (s.verb == "select") u.selectRow(int(s.a), int(s.b));
              else if (s.verb == "notify") u.notify(int(s.a), WORD(s.b));
              else if (s.verb == "clickat") u.clickAt(int(s.a), int(s.b));
              else if (s.verb == "enter") u.pressEnter();
              else if (s.verb == "escape") u.pressEscape();
              else if (s.verb == "outside") u.clickOutside();
            }
          });
          // Has to follow QzDriverOnDialog directly, as back() is the entry it has just added.
          TheDriver().dialogs.back().moduleName = pd.module;
        });
      } else if (verb == "messagebox") {
        int a = ParseAnswer(rest);
        if (a < 0) return fail("an answer is expected");
        queue.push_back([a]() { QzDriverAnswerMessageBox(a); });
      } else if (verb == "menu") {
        long v;
        if (!ParseInt(rest, v) || v < 0) return fail("a menu item id is expected");
        queue.push_back([v]() { QzDriverChooseMenuItem(UINT(v)); });
      } else if (verb == "file") {
        // The path is the whole rest of the line, spaces included. An empty one is refused because
        // it would be queued as a cancel, which has its own line, file-cancel.
        if (rest.empty()) return fail("a path is expected");
        queue.push_back([rest]() { QzDriverAnswerFileDialog(rest); });
      } else if (verb == "file-cancel") {
        queue.push_back([]() { QzDriverCancelCommonDialog(); });
      } else if (verb == "color") {
        std::istringstream rs(rest);
        // Starting at -1 catches missing values: "color 10 20" leaves b at -1 and fails, as a
        // value of 256 does.
        int r = -1, g = -1, b = -1;
        rs >> r >> g >> b;
        if (r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) return fail("three values 0-255 are expected");
        queue.push_back([r, g, b]() { QzDriverAnswerColorDialog(RGB(r, g, b)); });
      } else {
        return fail("unknown line \"" + verb + "\"");
      }
    }
    // Runs in the order of the lines. A parse error has returned before this point, so a faulty
    // script queues nothing.
    for (auto& f : queue) f();
    return true;
  });
}
