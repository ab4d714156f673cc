// Private tables of the windowing layer, shared by its files only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../gdi/usergdi.h"
#include "userdriver.h"
#include "win32.h"

namespace qz {

// State of a standard control, by kind.
struct CtlState {
  virtual ~CtlState() = default;
};

struct WndClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0, wndExtra = 0;
  HINSTANCE inst = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  std::string menuName;
  std::vector<BYTE> extra;
  bool system = false;
  bool keepOnReset = false;  // a loaded library's class: QzKeepClassOnReset
};

struct Wnd {
  HWND h = 0;
  std::string className;  // key into the class table
  WNDPROC proc = nullptr;
  std::string text;
  DWORD style = 0, exStyle = 0;
  HWND parent = 0, owner = 0;
  UINT_PTR id = 0;  // control id of a child
  HMENU menu = 0;   // menu of a top-level window
  HINSTANCE inst = 0;
  HTASK task = 0;
  RECT rc{};      // in the parent's client coordinates (screen for top-level)
  RECT normal{};  // restored rectangle while minimised or maximised
  std::vector<HWND> children;  // z-order, top first
  std::vector<std::pair<std::string, HANDLE>> props;
  std::vector<BYTE> extra;
  LONG_PTR userData = 0;
  HFONT font = 0;
  bool destroying = false;
  bool created = false;
  bool redraw = true;
  // update region (kept as its bounding rectangle)
  bool hasUpdate = false, eraseUpdate = false;
  RECT update{};
  bool acceptFiles = false;
  // How far the client area lies inside the window on each side, as the
  // window's WM_NCCALCSIZE answered (0 for windows that keep the default).
  RECT nc{};
  // dialog part
  bool isDialog = false;
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0, dlgUser = 0;
  bool modal = false, ended = false;
  INT_PTR endResult = 0;
  WORD templateId = 0;
  HINSTANCE templateInst = 0;
  HWND lastFocus = 0;
  WORD defId = 0;  // 0: none set through DM_SETDEFID
  HFONT dlgFont = 0;
  bool ownsFont = false;
  int baseX = 0, baseY = 0;
  std::unique_ptr<CtlState> ctl;
};

struct UserState {
  std::map<std::string, WndClass> classes;  // key: upper-cased name
  std::map<HWND, std::unique_ptr<Wnd>> windows;
  DWORD nextHwnd = 0;
  std::vector<HWND> topLevel;  // z-order, top first
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  HWND focus = 0, active = 0, capture = 0;
  BYTE keys[256] = {};
  POINT cursorPos{};
  int sendDepth = 0;
  DWORD msgTime = 0;
};

UserState& UserTables();
Wnd* LookupWindow(HWND h);  // null for a stale or unknown handle
WndClass* FindClass(const std::string& name);
std::string Upper(const std::string& s);
bool PrefixNoCase(const std::string& prefix, const std::string& s);

// Calls one window's procedure (with the send-message bookkeeping).
LRESULT Deliver(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Runs the hooks of a kind; returns the first hook's answer (0 without hooks).
LRESULT CallHooks(int kind, int code, WPARAM wp, LPARAM lp);
bool HasHooks(int kind);
// Registers the standard classes (BUTTON, EDIT, ...), the dialog class
// "#32770" and the class-library window class; called by the reset.
void RegisterStandardClasses();
WNDPROC StandardProc(const char* className);
// Client rectangle in the window's own coordinates and the client origin
// on the screen.
RECT ClientRect(const Wnd* w);
POINT ScreenOrigin(HWND h);
POINT ClientOrigin(HWND h);
// Asks the window for its client area (WM_NCCALCSIZE) and keeps the insets;
// a window with a non-client area of its own then hears WM_NCPAINT.
void RecalcNonClient(HWND h, bool paint);
// Makes the default push button of a dialog follow the focus.
void DialogFocusChanged(HWND dlg, HWND newFocus);
// Dialog of a control (its parent when that is a dialog), else 0.
HWND DialogOf(HWND ctl);
// Called by reset paths in other files.
void ResetMenus();
void ResetClipboard();
void ResetMisc();
void ResetControls();
// Pumps posted messages for the modal loop of a dialog until it ends or the
// queue is empty; TRUE when it ended.
bool PumpForDialog(HWND dlg);
// Destroys the system menu of a window that is going away.
void MenuWindowDestroyed(HWND h);
// Default brush and colours for WM_CTLCOLOR*.
LRESULT DefCtlColor(HDC dc, UINT msg);

}  // namespace qz
