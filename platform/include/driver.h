// The headless user.
//
// A test (or the demo host) queues what a person would do next: act inside
// the next modal dialog of a template, answer the next message box or common
// dialog, choose an item of the next popup menu, type or click into a window.
// Everything shown is recorded. A modal dialog or message box that nothing
// answers ends with IDCANCEL and is reported to the failure handler (a test
// fixture turns that into a test failure), so no run ever waits for input.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include "wintypes.h"
#include "gdi.h"
#include "dragdrop.h"

// One control of a dialog as it was shown.
struct QzShownControl {
  WORD id = 0;
  std::string className;
  DWORD style = 0;
  std::string text;
  bool enabled = true, visible = true;
  int checked = -1;  // buttons with a check state: 0, 1 or 2; -1 for others
  std::vector<std::string> items;  // list and combo boxes
  std::vector<int> selected;       // selected rows
};
struct QzShownDialog {
  HINSTANCE module = 0;
  WORD templateId = 0;
  std::string title;
  bool modal = true;
  bool scripted = false;
  int depth = 0;                        // 1 for a dialog over no other modal dialog
  std::vector<QzShownControl> controls;  // after WM_INITDIALOG
  std::vector<QzShownControl> final;     // just before it closed
  INT_PTR result = 0;
  const QzShownControl* control(WORD id) const;
  const QzShownControl* finalControl(WORD id) const;
};
struct QzShownMessageBox {
  HWND owner = 0;
  std::string text, caption;
  UINT style = 0;
  int answer = 0;
  bool scripted = false;
};
struct QzShownMenu {
  std::vector<std::pair<UINT, std::string>> items;  // id and text; separators have id 0 and no text
  std::vector<UINT> itemFlags;
  std::vector<QzShownMenu> submenus;  // of the MF_POPUP items, in item order
  int position = -1;                  // a submenu's item position in its parent
  bool hasExclude = false;
  RECT exclude{};                     // the rectangle the menu keeps clear of
  int x = 0, y = 0;
  UINT flags = 0;
  UINT chosen = 0;
  bool scripted = false;
};
enum class QzCommonDialogKind { Open, Save, Font, Color, Print, PrintSetup };
struct QzShownCommonDialog {
  QzCommonDialogKind kind = QzCommonDialogKind::Open;
  std::string title;
  std::string initialFile;
  DWORD flags = 0;
  bool ok = false;
  bool scripted = false;
};

// What the driver hands a dialog script: the dialog as a person sees it.
class QzDialogUser {
 public:
  explicit QzDialogUser(HWND dlg) : dlg_(dlg) {}
  HWND hwnd() const { return dlg_; }
  HWND item(int id) const;
  std::string text(int id) const;
  bool enabled(int id) const;
  bool visible(int id) const;
  int checked(int id) const;  // BM_GETCHECK
  std::vector<std::string> items(int id) const;
  int curSel(int id) const;  // list or combo box current row, -1 for none
  std::vector<int> selected(int id) const;
  // Typing into an edit (or a combo box's edit): focus, new text, EN_CHANGE.
  bool setText(int id, const std::string& text);
  // Choosing rows as with the mouse (with the selection notifications).
  bool selectRow(int id, int row);
  bool selectRowText(int id, const std::string& text);  // exact, ignoring case
  bool selectRows(int id, const std::vector<int>& rows);  // multiple-selection lists
  bool doubleClickRow(int id, int row);
  // Clicking a button: a check box toggles, a radio button becomes checked.
  bool click(int id);
  bool setCheck(int id, int state);  // clicks until the state is reached
  bool notify(int id, WORD code);    // WM_COMMAND with that notification
  // A click at a point of the dialog's client area, delivered like any
  // screen-point click (to the window under the point).
  bool clickAt(int x, int y);
  bool pressEnter();
  bool pressEscape();
  bool focus(int id);
  // A click outside the dialog: the dialog's focus goes (its focused control
  // hears WM_KILLFOCUS and tells its parent).
  bool clickOutside();
  bool ended() const;

 private:
  HWND dlg_;
};

// Actions ------------------------------------------------------------------------------
using QzDialogScript = std::function<void(QzDialogUser&)>;
// "When dialog `templateId` of `module` (0: any module) comes up, do this."
// Scripts are matched in the order queued; each is used once.
void QzDriverOnDialog(WORD templateId, HINSTANCE module, QzDialogScript script);
// The same for the next modal dialog of any template.
void QzDriverOnAnyDialog(QzDialogScript script);
// The answer to the next message box (whose text contains `textPart`, when given).
void QzDriverAnswerMessageBox(int answer, const char* textPart = nullptr);
// The next popup menu chooses this item id (0: dismissed without a choice).
void QzDriverChooseMenuItem(UINT id);
// The next file dialog answers this path (empty: cancelled) and filter index.
void QzDriverAnswerFileDialog(const std::string& path, DWORD filterIndex = 0);
// The next font dialog answers this font and size (tenths of a point); or cancel.
void QzDriverAnswerFontDialog(const LOGFONT& font, int pointSize10, COLORREF color = 0);
void QzDriverAnswerColorDialog(COLORREF color);
// The next print (or print setup) dialog: OK with these choices.
struct QzPrintAnswer {
  bool ok = true;
  DWORD flags = 0;  // PD_PAGENUMS, PD_SELECTION, PD_COLLATE, PD_PRINTTOFILE
  WORD fromPage = 1, toPage = 1, copies = 1;
  std::string device;  // empty: the default printer
  short orientation = 0;  // DMORIENT_*, 0 keeps the printer's
};
void QzDriverAnswerPrintDialog(const QzPrintAnswer& answer);
void QzDriverCancelCommonDialog();
// The next common dialog first has its Help button pressed (its hook hears
// CDN_HELP or the button's WM_COMMAND; without a hook the owner gets the
// HELPMSGSTRING message), then takes the next answer.
void QzDriverPressCommonDialogHelp();
// A print dialog with the caller's template (PD_ENABLEPRINTTEMPLATE or
// PD_ENABLEPRINTTEMPLATEHANDLE) is a modal dialog like any other: script it
// with QzDriverOnDialog (template id 0 for a template handle); OK reads the
// standard controls (1056-1058 range, 1152/1153 pages, 1154 copies, 1041
// collate, 1040 print to file; 1088 shows the printer).

// The next DoDragDrop plays these steps: each moves the cursor with the
// buttons and keys held; the script ends with a step that holds no button
// (the release) or presses Escape. Scripts are used in the order queued.
void QzDriverDrag(const std::vector<QzDragStep>& steps);

// Input, delivered through the queue and the task's hooks, then dispatched.
void QzDriverClick(HWND hwnd, int x, int y, bool right = false);
void QzDriverDoubleClick(HWND hwnd, int x, int y);
void QzDriverMouseMove(HWND hwnd, int x, int y, WPARAM keys = 0);
void QzDriverKey(HWND hwnd, UINT vk, bool withShift = false, bool withCtrl = false);
// Mouse input at a screen point, one step at a time, with keys held during
// the step (QZKEYS_*). Each step goes to the window with the capture, else
// to the window under the point, in that window's client coordinates, with
// the MK_ flags of the buttons and keys held (GetKeyState agrees); then the
// queue is pumped. A press with doubleClick is the second press of a
// double-click (WM_xBUTTONDBLCLK).
enum : UINT { QZKEYS_SHIFT = 1, QZKEYS_CTRL = 2, QZKEYS_ALT = 4 };
enum QzMouseButton { QZMOUSE_LEFT, QZMOUSE_RIGHT, QZMOUSE_MIDDLE };
void QzDriverMouseDownAt(int x, int y, QzMouseButton button = QZMOUSE_LEFT, UINT keys = 0, bool doubleClick = false);
void QzDriverMouseMoveAt(int x, int y, UINT keys = 0);
void QzDriverMouseUpAt(int x, int y, QzMouseButton button = QZMOUSE_LEFT, UINT keys = 0);
// Press and release at one screen point.
void QzDriverClickAt(int x, int y, QzMouseButton button = QZMOUSE_LEFT, UINT keys = 0);
void QzDriverType(HWND hwnd, const std::string& text);
// A mouse message at a screen point, as the mouse would send it: to the
// window with the capture, else to the window under the point, in that
// window's client coordinates.
void QzDriverMouseAt(POINT screen, UINT message, WPARAM keys = 0);
// The user switches to another application (away) and back: every top-level
// window hears WM_ACTIVATEAPP, the active window is deactivated and later
// activated again.
void QzDriverSwitchApplication(bool away);
// A setting changed system-wide: the colour is set and every top-level window
// gets WM_SYSCOLORCHANGE.
void QzDriverChangeSysColor(int index, COLORREF color);
// Dispatches every queued message (input and posted); returns how many.
int QzDriverPump();

// Records -----------------------------------------------------------------------------------
const std::vector<QzShownDialog>& QzDriverDialogs();
const std::vector<QzShownMessageBox>& QzDriverMessageBoxes();
const std::vector<QzShownMenu>& QzDriverMenus();
const std::vector<QzShownCommonDialog>& QzDriverCommonDialogs();
// Queued answers and scripts not used yet (a fixture checks none are left).
std::vector<std::string> QzDriverPending();

// Failures ----------------------------------------------------------------------------------
// Called with a readable description of what was shown when nothing answered
// it. The default handler writes to standard error.
typedef void (*QzDriverFailureHandler)(const std::string& what, void* context);
void QzDriverSetFailureHandler(QzDriverFailureHandler fn, void* context);

// Scripts in text form (for the demo host): one action a line.
//   dialog <id> [<module name>]    following indented lines act in it:
//     settext <ctl> <text...>  |  click <ctl>  |  check <ctl> <0|1|2>
//     select <ctl> <row>  |  selecttext <ctl> <text...>  |  notify <ctl> <code>
//     clickat <x> <y>  (dialog-client coordinates)  |  enter  |  escape
//     outside  (a click outside the dialog)
//   messagebox <answer>   (IDOK, IDCANCEL, IDYES, IDNO, ... or a number)
//   menu <id>  |  file <path> | file-cancel  |  color <r> <g> <b>
//   drag                  following indented lines are its steps:
//     move <x> <y> [right] [ctrl] [shift] [alt]  |  release <x> <y> [ctrl] [shift] [alt]
//     escape <x> <y>
// Answers false with a message for a line it does not understand.
bool QzDriverLoadScript(const std::string& text, std::string* error);
// The same from a file (a DOS-style or Linux path).
bool QzDriverLoadScriptFile(const char* path, std::string* error);
// Reports made since the last reset (whatever the handler did with them).
size_t QzDriverFailureCount();

// Forgets scripts, answers and records; restores the default failure handler.
void QzDriverResetForTests();
