// Messages: sending (synchronous, re-entrant), the posted queue, the default
// window procedure, hooks, focus, activation, capture and keyboard state.
#include <algorithm>
#include <cstring>
#include <map>

#include "qzref.h"
#include "userint.h"

namespace qz {

namespace {
// One installed hook. CallFrom runs a hook just when both its kind and its task match, so hooks of
// other tasks in the shared list are passed over.
struct Hook {
  HHOOK h;
  int kind;
  HOOKPROC proc;
  HTASK task;
};
std::vector<Hook> g_hooks;  // most recent first
// Counts handles given out. SetWindowsHookEx uses its low eight bits, so handles run from 0xC000
// to 0xC0FF and come round again.
DWORD g_nextHook = 0;
// Keys are names already passed through Upper, so lookups have to convert the name in the same
// way.
std::map<std::string, UINT> g_registered;
UINT g_nextRegistered = 0xC000;
// A timer holds no interval. It produces a message each time QzFireTimers runs, and a null proc
// leaves WM_TIMER to the window procedure.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  TIMERPROC proc;
};
std::vector<Timer> g_timers;
// Starts at 1 because SetTimer returns 0 for failure.
UINT_PTR g_nextTimer = 1;
}  // namespace

// Calls the window procedure directly, so the message is handled before this returns. A dead
// handle or a window without a procedure gives 0. The procedure may destroy its own window, so
// callers must look the handle up again before they use a Wnd pointer they held across the call.
LRESULT Deliver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  if (!w || !w->proc) return 0;
  auto& u = UserTables();
  ++u.sendDepth;
  LRESULT r = w->proc(h, msg, wp, lp);
  --u.sendDepth;
  return r;
}

// Sends WM_COMMAND to the parent with the control's id in the low word and the code in the high
// word: id 100 with code 2 gives 0x00020064. Ids are cut to 16 bits. Nothing is sent for a window
// without WS_CHILD or with a dead parent.
void NotifyParent(HWND ctl, WORD code) {
  Wnd* w = LookupWindow(ctl);
  if (!w || !(w->style & WS_CHILD) || !LookupWindow(w->parent)) return;
  SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(WORD(w->id), code), (LPARAM)ctl);
}

// Callers test this first to avoid building hook arguments, and because CallHooks returns 0 both
// for no hook and for a hook that lets the event pass.
bool HasHooks(int kind) {
  HTASK t = GetCurrentTask();
  for (auto& k : g_hooks)
    if (k.kind == kind && k.task == t) return true;
  return false;
}

// Runs just the first matching hook at or after start. Older hooks of the same kind run when that
// hook calls CallNextHookEx, which comes back here with a later start.
static LRESULT CallFrom(size_t start, int kind, int code, WPARAM wp, LPARAM lp) {
  HTASK t = GetCurrentTask();
  for (size_t i = start; i < g_hooks.size(); ++i)
    if (g_hooks[i].kind == kind && g_hooks[i].task == t) return g_hooks[i].proc(code, wp, lp);
  return 0;
}

LRESULT CallHooks(int kind, int code, WPARAM wp, LPARAM lp) { return CallFrom(0, kind, code, wp, lp); }

// The counters restart together with the tables, so hook handles, registered message numbers and
// timer ids repeat in the same sequence after a reset.
void ResetMessages() {
  g_hooks.clear();
  g_nextHook = 0;
  g_registered.clear();
  g_nextRegistered = 0xC000;
  g_timers.clear();
  g_nextTimer = 1;
}

static bool IsMouseMsg(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }
// The range covers character messages as well as key presses and releases, so FilterInput has to
// tell them apart itself.
static bool IsKeyMsg(UINT m) { return m >= WM_KEYDOWN && m <= WM_SYSCHAR; }

// Input passes the task's hooks before a loop sees it; TRUE when a hook ate it.
static bool FilterInput(MSG& m) {
  auto& u = UserTables();
  if (IsMouseMsg(m.message)) {
    // The coordinates are signed 16-bit values. Without the SHORT casts a point left of the client
    // area, such as 0xFFFF for -1, would become 65535.
    POINT pt{(SHORT)LOWORD(m.lParam), (SHORT)HIWORD(m.lParam)};
    ClientToScreen(m.hwnd, &pt);
    u.cursorPos = pt;
    m.pt = pt;
    // The hook runs before the cursor, activation and button handling below, so a click it eats
    // changes none of these. The cursor position has already been updated by then.
    if (HasHooks(WH_MOUSE)) {
      MOUSEHOOKSTRUCT mh{pt, m.hwnd, HTCLIENT, 0};
      if (CallHooks(WH_MOUSE, HC_ACTION, m.message, (LPARAM)&mh)) return true;
    }
    if (LookupWindow(m.hwnd)) {
      // the window under the mouse chooses the cursor, and a click may activate
      SendMessage(m.hwnd, WM_SETCURSOR, m.hwnd, MAKELPARAM(HTCLIENT, m.message));
      // Double-click messages are left out here: they can set the button state further down, but
      // they do not start activation.
      bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN;
      HWND top = m.hwnd;
      // Climbs from the clicked window to the first ancestor without WS_CHILD, since activation
      // applies to top-level windows. If the chain breaks, top holds a handle that is no window,
      // and the checks below skip the activation.
      while (Wnd* tw = LookupWindow(top)) {
        if (!(tw->style & WS_CHILD)) break;
        top = tw->parent;
      }
      // The WM_SETCURSOR handler may have destroyed the clicked window, so it is looked up again
      // before it is asked about activation.
      if (down && LookupWindow(m.hwnd) && top && top != u.active) {
        LRESULT ma = SendMessage(m.hwnd, WM_MOUSEACTIVATE, top, MAKELPARAM(HTCLIENT, m.message));
        if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && LookupWindow(top)) SetActiveWindow(top);
        // The two eating answers drop the click after any activation is done. The button is then
        // not marked as down, because this returns before the key table is updated.
        if (ma == MA_ACTIVATEANDEAT || ma == 4 /* MA_NOACTIVATEANDEAT */) return true;
      }
      // A handler destroyed the target during the cursor or activation messages, so the click is
      // dropped instead of reaching the loop with a dead handle.
      if (!LookupWindow(m.hwnd)) return true;
    }
    BYTE down = 0x80;
    switch (m.message) {
      // the second press of a double-click is a press too
      case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: u.keys[VK_LBUTTON] |= down; break;
      case WM_LBUTTONUP: u.keys[VK_LBUTTON] &= ~down; break;
      case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: u.keys[VK_RBUTTON] |= down; break;
      case WM_RBUTTONUP: u.keys[VK_RBUTTON] &= ~down; break;
      case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: u.keys[VK_MBUTTON] |= down; break;
      case WM_MBUTTONUP: u.keys[VK_MBUTTON] &= ~down; break;
    }
  } else if (IsKeyMsg(m.message)) {
    // Character messages skip the keyboard hook, which gets its chance at the key messages they
    // are made from.
    if (m.message != WM_CHAR && m.message != WM_SYSCHAR && HasHooks(WH_KEYBOARD)) {
      LPARAM flags = m.lParam;
      if (CallHooks(WH_KEYBOARD, HC_ACTION, m.wParam, flags)) return true;
    }
    BYTE vk = BYTE(m.wParam);
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      // The toggle bit flips just on the change from up to down, so auto-repeat leaves it alone.
      // From 0x00 a press gives 0x81, repeats keep 0x81 and release gives 0x01; the next press
      // gives 0x80 and its release 0x00.
      if (!(u.keys[vk] & 0x80)) u.keys[vk] ^= 0x01;  // toggle state
      u.keys[vk] |= 0x80;
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
      u.keys[vk] &= ~0x80;
    }
  }
  return false;
}

// A null hwnd accepts messages for every window, otherwise the window and its descendants match.
// The range 0 to 0 means no range limit; other ranges include both ends.
static bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Finds a window that needs painting (top-level order, parents first).
static HWND FindPaint(const std::vector<HWND>& list, HWND filter) {
  for (HWND h : list) {
    Wnd* w = LookupWindow(h);
    // An invisible window is skipped with its whole subtree, so a visible child of a hidden parent
    // gets no paint message.
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // The filter is tested per window and not used to prune, because the filtered window may lie
    // deeper in the tree than the one being visited.
    if (w->hasUpdate && (!filter || filter == h || IsChild(filter, h))) return h;
    if (HWND c = FindPaint(w->children, filter)) return c;
  }
  return 0;
}

// One message from the queue, the quit flag or a paint request.
static bool Retrieve(MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
  auto& u = UserTables();
  // Sources are tried in a fixed order: queued messages, then the quit flag, then painting. Each
  // eaten input message restarts the search from the front, since the handlers that ran may have
  // changed the queue.
  for (;;) {
    auto it = std::find_if(u.queue.begin(), u.queue.end(),
                           [&](const MSG& m) { return Matches(m, hwnd, first, last); });
    if (it == u.queue.end()) break;
    MSG m = *it;
    // A peek at a message that is not input needs no filtering, so it is copied out and the queue
    // stays untouched.
    if (!remove && !IsMouseMsg(m.message) && !IsKeyMsg(m.message)) {
      *out = m;
      return true;
    }
    // The message leaves the queue before FilterInput runs. Hooks and window procedures called
    // there may post or retrieve messages, which would invalidate the iterator, so just the index
    // is kept.
    size_t at = size_t(it - u.queue.begin());
    u.queue.erase(it);
    if (FilterInput(m)) continue;  // eaten by a hook or by activation
    // A peeked input message goes back to its old place. The index is limited to the present size
    // because handlers may have shortened the queue: with index 5 and 3 messages left it is
    // inserted at the end.
    if (!remove) u.queue.insert(u.queue.begin() + long(std::min(at, u.queue.size())), m);
    *out = m;
    return true;
  }
  // The quit flag is looked at after no queued message matches, so messages posted before or after
  // PostQuitMessage are still delivered first. A peek without removal leaves the flag set.
  if (u.quitPosted && ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
    *out = MSG{0, WM_QUIT, WPARAM(u.quitCode), 0, u.msgTime, u.cursorPos};
    if (remove) u.quitPosted = false;
    return true;
  }
  // Paint messages are made on demand and not stored in the queue. Retrieving one does not clear
  // the request, even with remove set; the same window is reported until its hasUpdate flag is
  // cleared.
  if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
    if (HWND p = FindPaint(u.topLevel, hwnd)) {
      *out = MSG{p, WM_PAINT, 0, 0, u.msgTime, u.cursorPos};
      return true;
    }
  }
  return false;
}

}  // namespace qz

using namespace qz;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return QzGuarded<LRESULT>(0, [&]() -> LRESULT {
    if (hwnd == HWND_BROADCAST) {
      // Works on a copy of the list, because a window procedure may create or destroy top-level
      // windows. Each handle is checked again just before its turn.
      std::vector<HWND> tops = UserTables().topLevel;
      for (HWND h : tops)
        if (LookupWindow(h)) Deliver(h, msg, wp, lp);
      return 0;
    }
    return Deliver(hwnd, msg, wp, lp);
  });
}
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return SendMessage(hwnd, msg, wp, lp); }

// A null hwnd is accepted and queues a message that belongs to no window; a dead handle is
// refused. A broadcast queues one separate message for each top-level window, leaving out child
// windows.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    auto& u = UserTables();
    if (hwnd == HWND_BROADCAST) {
      for (HWND h : u.topLevel) u.queue.push_back(MSG{h, msg, wp, lp, u.msgTime, u.cursorPos});
      return TRUE;
    }
    if (hwnd && !LookupWindow(hwnd)) return FALSE;
    u.queue.push_back(MSG{hwnd, msg, wp, lp, u.msgTime, u.cursorPos});
    return TRUE;
  });
}

// Sets a flag instead of queuing a message, so a second call before retrieval replaces the exit
// code and still gives one WM_QUIT.
void PostQuitMessage(int code) {
  UserTables().quitPosted = true;
  UserTables().quitCode = code;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!msg) return FALSE;
    if (Retrieve(msg, hwnd, first, last, (remove & PM_REMOVE) != 0)) return TRUE;
    // nothing queued: the headless user may act now
    if (HeadlessUser().Idle() && Retrieve(msg, hwnd, first, last, (remove & PM_REMOVE) != 0)) return TRUE;
    return FALSE;
  });
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!msg) return -1;
    // Allows two attempts with a chance for the headless user between them. When Idle reports that
    // it did nothing, another look at the queue would be pointless and the loop stops early.
    for (int rounds = 0; rounds < 2; ++rounds) {
      if (Retrieve(msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
      if (!HeadlessUser().Idle()) break;
    }
    // nobody will ever send input: end the loop instead of waiting for ever
    *msg = MSG{0, WM_QUIT, 0, 0, UserTables().msgTime, UserTables().cursorPos};
    return FALSE;
  });
}

BOOL WaitMessage() { return TRUE; }

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = UINT(msg->wParam);
  char c = 0;
  // Reads the live key table, not the state at the time the key was posted, so shift has to be
  // down when the message is translated.
  bool shift = (UserTables().keys[VK_SHIFT] & 0x80) != 0;
  // Letter key codes equal the upper-case characters. Without shift, 'A' (0x41) becomes 'a'
  // (0x61).
  if (vk >= 'A' && vk <= 'Z') c = shift ? char(vk) : char(vk - 'A' + 'a');
  else if (vk >= '0' && vk <= '9') c = char(vk);
  else if (vk == VK_SPACE) c = ' ';
  else if (vk == VK_RETURN) c = '\r';
  else if (vk == VK_BACK) c = '\b';
  else if (vk == VK_TAB) c = '\t';
  else if (vk == VK_ESCAPE) c = 0x1B;
  // Keys without a character, such as arrows and function keys, leave the queue unchanged.
  if (!c) return FALSE;
  // The character goes to the front so that it is retrieved next, before keys already waiting. At
  // the back, fast input would deliver characters after later key messages.
  UserTables().queue.push_front(
      MSG{msg->hwnd, UINT(msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR), WPARAM(BYTE(c)), msg->lParam, msg->time, msg->pt});
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  return QzGuarded<LRESULT>(0, [&]() -> LRESULT {
    if (!msg) return 0;
    // a timer with a procedure runs it, also a timer that belongs to no window
    if (msg->message == WM_TIMER && msg->lParam) {
      ((TIMERPROC)msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, UserTables().msgTime);
      return 0;
    }
    // This test stands after the timer case, because a timer without a window still has to reach
    // its procedure.
    if (!msg->hwnd) return 0;
    if (msg->message == WM_PAINT) {
      LRESULT r = SendMessage(msg->hwnd, WM_PAINT, 0, 0);
      // a window that did not paint must not be asked again for ever
      if (Wnd* w = LookupWindow(msg->hwnd)) w->hasUpdate = false;
      return r;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  });
}

// Gives the same number for names that differ just in case, since the key is upper-cased. After a
// reset the first new name gets 0xC000 and the second 0xC001. A null or empty name gives 0.
UINT RegisterWindowMessage(LPCSTR name) {
  return QzGuarded<UINT>(0, [&]() -> UINT {
    if (!name || !*name) return 0;
    std::string k = Upper(name);
    auto it = g_registered.find(k);
    if (it != g_registered.end()) return it->second;
    UINT id = g_nextRegistered++;
    g_registered[k] = id;
    return id;
  });
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc) return 0;
  return proc(hwnd, msg, wp, lp);
}

BOOL InSendMessage() { return FALSE; }
// Packs x in the low word and y in the high word: (10, 20) gives 0x0014000A. It reads the current
// cursor position, which FilterInput updates for each mouse message.
DWORD GetMessagePos() { return DWORD(MAKELONG(WORD(UserTables().cursorPos.x), WORD(UserTables().cursorPos.y))); }
LONG GetMessageTime() { return LONG(UserTables().msgTime); }

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return QzGuarded<LRESULT>(0, [&]() -> LRESULT {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return 0;
    switch (msg) {
      case WM_NCCREATE: {
        auto* cs = (LPCREATESTRUCT)lp;
        // The name field can hold a small resource number in place of a pointer. IS_INTRESOURCE
        // keeps such a number from being read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
      }
      case WM_SETTEXT:
        w->text = lp ? (const char*)lp : "";
        return TRUE;
      case WM_GETTEXT: {
        // A zero size must leave here: the subtraction below would wrap to a huge number.
        if (!lp || wp == 0) return 0;
        // The size in wp includes the terminator. For the text "Hello" and wp 4, three characters
        // and a zero are stored and 3 is returned.
        size_t n = std::min(w->text.size(), size_t(wp) - 1);
        std::memcpy((char*)lp, w->text.data(), n);
        ((char*)lp)[n] = 0;
        return LRESULT(n);
      }
      case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
      case WM_CLOSE: DestroyWindow(hwnd); return 0;
      // Begins and ends painting without drawing, so that the pending update is taken even when
      // the window has no paint code.
      case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND: {
        WndClass* k = FindClass(w->className);
        if (!k || !k->background) return 0;
        HBRUSH br = k->background;
        // A class background may be a colour number plus one instead of a brush handle.
        // COLOR_WINDOW is 5, so a stored 6 is turned back into the brush of colour 5.
        if (br <= COLOR_INFOBK + 1) br = GetSysColorBrush(int(br) - 1);  // COLOR_x + 1 form
        RECT rc = ClientRect(w);
        FillRect(HDC(wp), &rc, br);
        return 1;
      }
      case WM_ICONERASEBKGND: return 0;
      // WM_SIZE and WM_MOVE come from here. A window procedure that handles this message without
      // passing it on does not get them from this path.
      case WM_WINDOWPOSCHANGED: {
        auto* p = (WINDOWPOS*)lp;
        if (!p) return 0;
        if (!(p->flags & SWP_NOSIZE) || (p->flags & SWP_FRAMECHANGED)) {
          WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
          if (!(p->flags & SWP_NOSIZE))
            SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(w->rc.right - w->rc.left, w->rc.bottom - w->rc.top));
        }
        // The WM_SIZE handler may have destroyed the window, so it is looked up again before its
        // position is read.
        if ((w = LookupWindow(hwnd)) && !(p->flags & SWP_NOMOVE)) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rc.left, w->rc.top));
        return 0;
      }
      case WM_ACTIVATE:
        // Default activation gives the focus to the window itself. SetFocus relies on this when it
        // checks whether activation already moved the focus.
        if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
        return 0;
      case WM_NCACTIVATE: return TRUE;
      case WM_MOUSEACTIVATE:
        // The parent chain is asked first and a non-zero answer wins, so a parent can refuse
        // activation for all its children. FilterInput acts on the result.
        if ((w->style & WS_CHILD) && LookupWindow(w->parent)) {
          LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wp, lp);
          if (r) return r;
        }
        return MA_ACTIVATE;
      case WM_SETCURSOR: {
        // A parent that returns non-zero has settled the cursor, and the class cursor of the child
        // is not applied.
        if ((w->style & WS_CHILD) && LookupWindow(w->parent) && SendMessage(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
        if (LOWORD(lp) == HTCLIENT) {
          WndClass* k = FindClass(w->className);
          if (k && k->cursor) {
            SetCursor(k->cursor);
            return TRUE;
          }
        }
        return FALSE;
      }
      case WM_SYSCOMMAND:
        // The low four bits are masked off because the system uses them internally: 0xF063 still
        // compares equal to SC_CLOSE, 0xF060.
        switch (wp & 0xFFF0) {
          case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
          case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
          case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
          case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        }
        return 0;
      case WM_QUERYENDSESSION: return TRUE;
      case WM_QUERYDRAGICON: {
        WndClass* k = FindClass(w->className);
        return k ? LRESULT(k->icon) : 0;
      }
      case WM_SETREDRAW: w->redraw = wp != 0; return 0;
      case WM_SETFONT: w->font = HFONT(wp); return 0;
      case WM_GETFONT: return LRESULT(w->font);
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC: return DefCtlColor(HDC(wp), msg);
      case WM_KEYDOWN:
        if (wp == VK_F1 && (w->style & WS_CHILD) == 0) return 0;
        return 0;
    }
    return 0;
  });
}

namespace qz {
// Edit and list box controls use the window colours, the other kinds the button face. The text
// background and the returned brush take the same colour, so that text drawn opaque blends with
// the filled area.
LRESULT DefCtlColor(HDC dc, UINT msg) {
  bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  return LRESULT(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
}
}  // namespace qz

// Hooks ---------------------------------------------------------------------------------------
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE inst, HTASK task) {
  return QzGuarded<HHOOK>(0, [&]() -> HHOOK {
    (void)inst;
    if (!proc) return 0;
    switch (kind) {
      case WH_MSGFILTER: case WH_KEYBOARD: case WH_GETMESSAGE: case WH_CALLWNDPROC:
      case WH_CBT: case WH_SYSMSGFILTER: case WH_MOUSE: break;
      default: return 0;
    }
    auto taken = [](HHOOK h) { return std::any_of(g_hooks.begin(), g_hooks.end(), [h](const Hook& k) { return k.h == h; }); };
    // The first handle after a reset is 0xC001, since the counter is raised before use; 0xC000
    // comes up after 0xC0FF.
    HHOOK h = 0xC000 + (++g_nextHook & 0xFF);
    // After a wrap the next number may belong to a hook that is still installed. At most 256
    // candidates are tried, the size of the range, and then installation fails with 0.
    for (int tries = 1; taken(h); ++tries) {
      if (tries >= 0x100) return 0;  // every handle of the range is in use
      h = 0xC000 + (++g_nextHook & 0xFF);
    }
    // Inserting at the front makes the newest hook run first and lets CallNextHookEx reach older
    // ones by going forward. A null task means the calling task.
    g_hooks.insert(g_hooks.begin(), Hook{h, kind, proc, task ? task : GetCurrentTask()});
    return h;
  });
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [hook](const Hook& k) { return k.h == hook; });
    if (it == g_hooks.end()) return FALSE;
    g_hooks.erase(it);
    return TRUE;
  });
}

// Continues with the next older hook of the same kind for the current task. The given handle marks
// the place in the list, so a hook that has already removed itself gets 0 and the chain ends.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  return QzGuarded<LRESULT>(0, [&]() -> LRESULT {
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [hook](const Hook& k) { return k.h == hook; });
    if (it == g_hooks.end()) return 0;
    return CallFrom(size_t(it - g_hooks.begin()) + 1, it->kind, code, wp, lp);
  });
}

BOOL CallMsgFilter(LPMSG msg, int code) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!msg) return FALSE;
    // System-wide filters come first, and a non-zero answer keeps the message from the ordinary
    // filter.
    if (HasHooks(WH_SYSMSGFILTER) && CallHooks(WH_SYSMSGFILTER, code, 0, (LPARAM)msg)) return TRUE;
    return CallHooks(WH_MSGFILTER, code, 0, (LPARAM)msg) ? TRUE : FALSE;
  });
}

// Counts the hooks of all tasks, unlike HasHooks, which looks at the current task alone.
size_t QzHookCount(int kind) {
  return QzGuarded<size_t>(0, [&]() -> size_t {
    return size_t(std::count_if(g_hooks.begin(), g_hooks.end(), [kind](const Hook& k) { return k.kind == kind; }));
  });
}

// Focus and activation ------------------------------------------------------------------------
static HWND TopLevelOf(HWND h) {
  Wnd* w = LookupWindow(h);
  // Stops at the first window without WS_CHILD or whose parent is gone. An orphaned child
  // therefore counts as its own top level, while a dead handle gives 0.
  while (w && (w->style & WS_CHILD) && LookupWindow(w->parent)) {
    h = w->parent;
    w = LookupWindow(h);
  }
  return w ? h : 0;
}

// Moves the focus in the order hook, activation, state, WM_KILLFOCUS, WM_SETFOCUS. Each message
// can re-enter this function, so the focus and the handles are tested again after each step. The
// result is the previous focus, and 0 can also mean a dead handle or a refusal by a hook.
HWND SetFocus(HWND hwnd) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    auto& u = UserTables();
    HWND old = u.focus;
    if (hwnd && !LookupWindow(hwnd)) return 0;
    if (hwnd == old) return old;
    if (hwnd && HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SETFOCUS, hwnd, old)) return 0;
    if (hwnd) {
      HWND top = TopLevelOf(hwnd);
      if (top && top != u.active) {
        SetActiveWindow(top);
        // activation may have moved the focus already
        if (u.focus == hwnd) return old;
        // Activation can hand the focus to another window, and that one must get WM_KILLFOCUS, not
        // the window that held it at the start.
        old = u.focus;
      }
    }
    // The state changes before the messages go out, so GetFocus called inside the WM_KILLFOCUS
    // handler already returns the new window.
    u.focus = hwnd;
    if (old && LookupWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
    if (u.focus != hwnd) return old;  // a handler moved it
    if (hwnd && LookupWindow(hwnd)) {
      // The dialog is told before the control gets WM_SETFOCUS. Its reaction may destroy the
      // control or move the focus, hence the double test on the next line.
      if (HWND dlg = DialogOf(hwnd)) DialogFocusChanged(dlg, hwnd);
      if (LookupWindow(hwnd) && u.focus == hwnd) SendMessage(hwnd, WM_SETFOCUS, old, 0);
    }
    return old;
  });
}

HWND GetFocus() { return UserTables().focus; }

HWND SetActiveWindow(HWND hwnd) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    auto& u = UserTables();
    HWND old = u.active;
    if (hwnd && !LookupWindow(hwnd)) return 0;
    // A child handle is replaced by its top-level window, so activating a child of the active
    // window changes nothing and sends no messages.
    hwnd = TopLevelOf(hwnd);
    if (hwnd == old) return old;
    if (hwnd && HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_ACTIVATE, hwnd, 0)) return 0;
    if (old && LookupWindow(old)) {
      // The old window is told first, while it is still recorded as active. It may be destroyed by
      // the first message, so it is checked before the second.
      SendMessage(old, WM_NCACTIVATE, FALSE, 0);
      if (LookupWindow(old)) SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), (LPARAM)hwnd);
    }
    u.active = hwnd;
    if (hwnd) {
      SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
      // The WM_NCACTIVATE handler may destroy the window or activate another one; WM_ACTIVATE
      // would then be out of date.
      if (LookupWindow(hwnd) && u.active == hwnd)
        SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd)), (LPARAM)old);
    } else if (u.focus && !TopLevelOf(u.focus)) {
      u.focus = 0;
    }
    return old;
  });
}

HWND GetActiveWindow() { return UserTables().active; }
BOOL SetForegroundWindow(HWND hwnd) { return LookupWindow(hwnd) ? (SetActiveWindow(hwnd), TRUE) : FALSE; }
HWND GetForegroundWindow() { return UserTables().active; }

// Hands over the capture without a message to the previous holder, which is returned. A null hwnd
// clears it silently, unlike ReleaseCapture.
HWND SetCapture(HWND hwnd) {
  auto& u = UserTables();
  HWND old = u.capture;
  if (hwnd && !LookupWindow(hwnd)) return 0;
  u.capture = hwnd;
  return old;
}
HWND GetCapture() { return UserTables().capture; }
BOOL ReleaseCapture() {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    auto& u = UserTables();
    HWND old = u.capture;
    // Cleared before the message is sent, so the handler sees no capture and a nested
    // ReleaseCapture does not send the message again.
    u.capture = 0;
    if (old && LookupWindow(old)) SendMessage(old, WM_CANCELMODE, 0, 0);
    return TRUE;
  });
}

// The down bit moves to the sign bit, so a pressed key tests as negative, and the toggle state
// goes to bit 0: a stored 0x81 returns 0x8001.
SHORT GetKeyState(int vk) {
  BYTE s = UserTables().keys[BYTE(vk)];
  SHORT r = 0;
  if (s & 0x80) r = SHORT(0x8000);
  if (s & 0x01) r |= 1;
  return r;
}
// Changes the down bit and keeps the toggle bit, whereas a key message passing through FilterInput
// can change both.
void QzSetKeyDown(int vk, bool down) {
  BYTE& s = UserTables().keys[BYTE(vk)];
  s = down ? BYTE(s | 0x80) : BYTE(s & ~0x80);
}
SHORT GetAsyncKeyState(int vk) { return (UserTables().keys[BYTE(vk)] & 0x80) ? SHORT(0x8000) : 0; }
BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = UserTables().cursorPos;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  UserTables().cursorPos = POINT{x, y};
  return TRUE;
}

// Timers ----------------------------------------------------------------------------------------
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  return QzGuarded<UINT_PTR>(0, [&]() -> UINT_PTR {
    (void)elapse;
    if (hwnd && !LookupWindow(hwnd)) return 0;
    if (hwnd) {
      // Setting a timer again with the same window and id replaces its procedure and adds no
      // second entry.
      for (auto& t : g_timers)
        if (t.hwnd == hwnd && t.id == id) return t.proc = proc, id;
      g_timers.push_back(Timer{hwnd, id, proc});
      return id ? id : 1;
    }
    // Without a window the id passed in is ignored and a new one is made, which the caller needs
    // for KillTimer.
    UINT_PTR nid = g_nextTimer++;
    g_timers.push_back(Timer{0, nid, proc});
    return nid;
  });
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    size_t before = g_timers.size();
    // The id 0xFFFFFFFF removes all timers of the given window; with a null hwnd these are the
    // timers that belong to no window.
    std::erase_if(g_timers, [&](const Timer& t) { return t.hwnd == hwnd && (t.id == id || id == 0xFFFFFFFF); });
    return before != g_timers.size();
  });
}

void QzFireTimers() {
  QzGuardedVoid([&] {
    // Posts one WM_TIMER per timer, in the order they were set. The procedure travels in lParam,
    // where DispatchMessage finds and calls it. PostMessage refuses timers whose window is gone.
    std::vector<Timer> list = g_timers;
    for (auto& t : list) PostMessage(t.hwnd, WM_TIMER, t.id, (LPARAM)t.proc);
  });
}
