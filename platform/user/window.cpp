// Windows and window classes: creation and destruction with the platform's
// message order, the window tree and z-order, geometry, visibility and enable
// state (window words, text and properties are in words.cpp).
#include <algorithm>
#include <cstring>

#include "qzref.h"
#include "userint.h"

namespace qz {

namespace {
UserState* g_state = nullptr;
ATOM g_nextAtom = 0xC000;
}  // namespace

UserState& UserTables() {
  if (!g_state) {
    g_state = new UserState();
    RegisterStandardClasses();
  }
  return *g_state;
}

Wnd* LookupWindow(HWND h) {
  if (!h) return nullptr;
  auto& m = UserTables().windows;
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second.get();
}

std::string Upper(const std::string& s) {
  std::string r = s;
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}
bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }
bool PrefixNoCase(const std::string& prefix, const std::string& s) {
  return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == Upper(prefix);
}

static std::string ClassKey(LPCSTR name) {
  if (!name) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string((WORD)(ULONG_PTR)name);
  return Upper(name);
}

WndClass* FindClass(const std::string& name) {
  auto& c = UserTables().classes;
  auto it = c.find(Upper(name));
  if (it != c.end()) return &it->second;
  // an atom given as "#n"
  for (auto& [k, v] : c)
    if (!name.empty() && name[0] == '#' && ("#" + std::to_string(v.atom)) == name) return &v;
  return nullptr;
}

RECT ClientRect(const Wnd* w) {
  LONG cx = w->rc.right - w->rc.left - w->nc.left - w->nc.right;
  LONG cy = w->rc.bottom - w->rc.top - w->nc.top - w->nc.bottom;
  RECT r{0, 0, std::max<LONG>(0, cx), std::max<LONG>(0, cy)};
  return r;
}

// The window's own origin on the screen; a child's rectangle is kept in its
// parent's client coordinates.
POINT ScreenOrigin(HWND h) {
  POINT p{0, 0};
  for (Wnd* w = LookupWindow(h); w;) {
    p.x += w->rc.left;
    p.y += w->rc.top;
    if (!(w->style & WS_CHILD)) break;
    w = LookupWindow(w->parent);
    if (w) p.x += w->nc.left, p.y += w->nc.top;
  }
  return p;
}

POINT ClientOrigin(HWND h) {
  POINT p = ScreenOrigin(h);
  if (Wnd* w = LookupWindow(h)) p.x += w->nc.left, p.y += w->nc.top;
  return p;
}

void RecalcNonClient(HWND h, bool paint) {
  Wnd* w = LookupWindow(h);
  if (!w) return;
  LONG cx = w->rc.right - w->rc.left, cy = w->rc.bottom - w->rc.top;
  RECT rc{0, 0, cx, cy};
  SendMessage(h, WM_NCCALCSIZE, FALSE, (LPARAM)&rc);
  if (!(w = LookupWindow(h))) return;
  bool inside = rc.left >= 0 && rc.top >= 0 && rc.right <= cx && rc.bottom <= cy && rc.left <= rc.right &&
                rc.top <= rc.bottom;
  w->nc = inside ? RECT{rc.left, rc.top, cx - rc.right, cy - rc.bottom} : RECT{};
  bool own = w->nc.left || w->nc.top || w->nc.right || w->nc.bottom;
  if (paint && own && (w->style & WS_VISIBLE)) SendMessage(h, WM_NCPAINT, 1, 0);
}

// Sibling list a window lives in.
static std::vector<HWND>& Siblings(Wnd* w) {
  if ((w->style & WS_CHILD) && w->parent) {
    if (Wnd* p = LookupWindow(w->parent)) return p->children;
  }
  return UserTables().topLevel;
}

static void Unlink(Wnd* w) {
  auto& s = Siblings(w);
  s.erase(std::remove(s.begin(), s.end(), w->h), s.end());
}

// Puts a window into its sibling list after `after` (HWND_TOP, HWND_BOTTOM,
// HWND_TOPMOST, HWND_NOTOPMOST or a sibling), keeping top-most windows first.
static void Link(Wnd* w, HWND after) {
  auto& s = Siblings(w);
  s.erase(std::remove(s.begin(), s.end(), w->h), s.end());
  bool topLevel = &s == &UserTables().topLevel;
  auto isTopmost = [](HWND h) {
    Wnd* x = LookupWindow(h);
    return x && (x->exStyle & WS_EX_TOPMOST);
  };
  if (topLevel) {
    if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) w->exStyle &= ~WS_EX_TOPMOST;
    // Placed after a window of the normal band, a top-most window joins it.
    if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST && after != HWND_BOTTOM &&
        std::find(s.begin(), s.end(), after) != s.end() && !isTopmost(after))
      w->exStyle &= ~WS_EX_TOPMOST;
  }
  bool mine = topLevel && (w->exStyle & WS_EX_TOPMOST);
  size_t firstNormal = 0;
  if (topLevel)
    while (firstNormal < s.size() && isTopmost(s[firstNormal])) ++firstNormal;
  size_t pos = 0;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    pos = mine ? 0 : firstNormal;
  } else if (after == HWND_BOTTOM) {
    pos = s.size();
  } else {
    auto it = std::find(s.begin(), s.end(), after);
    pos = it == s.end() ? (mine ? 0 : firstNormal) : size_t(it - s.begin()) + 1;
    if (topLevel) pos = mine ? std::min(pos, firstNormal) : std::max(pos, firstNormal);
  }
  s.insert(s.begin() + std::min(pos, s.size()), w->h);
}

static ATOM NewAtom() { return g_nextAtom++; }

ATOM AddClass(const WNDCLASS* wc, bool system) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  std::string key = ClassKey(wc->lpszClassName);
  auto& c = UserTables().classes;
  auto it = c.find(key);
  if (it != c.end()) {
    if (!system && !it->second.system && it->second.inst == wc->hInstance) return 0;  // already there
    if (!system && it->second.system) {
      // an application class may replace a standard one only by its own name
    }
    if (!system && !it->second.system) return 0;
  }
  WndClass k;
  k.name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::string(wc->lpszClassName);
  k.atom = NewAtom();
  k.style = wc->style;
  k.proc = wc->lpfnWndProc;
  k.clsExtra = std::max(0, wc->cbClsExtra);
  k.wndExtra = std::max(0, wc->cbWndExtra);
  k.inst = wc->hInstance;
  k.icon = wc->hIcon;
  k.cursor = wc->hCursor;
  k.background = wc->hbrBackground;
  if (wc->lpszMenuName)
    k.menuName = IS_INTRESOURCE(wc->lpszMenuName) ? "#" + std::to_string((WORD)(ULONG_PTR)wc->lpszMenuName)
                                                  : std::string(wc->lpszMenuName);
  k.extra.assign(size_t(k.clsExtra), 0);
  k.system = system;
  ATOM a = k.atom;
  c[key] = std::move(k);
  return a;
}

// Destroys without messages (reset path).
static void DropAll() {
  auto& u = UserTables();
  u.windows.clear();
  u.topLevel.clear();
  u.queue.clear();
  u.quitPosted = false;
  u.focus = u.active = u.capture = 0;
  std::memset(u.keys, 0, sizeof u.keys);
}

void ResetWindows() {
  DropAll();
  auto& u = UserTables();
  for (auto it = u.classes.begin(); it != u.classes.end();)
    it = it->second.keepOnReset ? std::next(it) : u.classes.erase(it);
  u.nextHwnd = 0;
  u.sendDepth = 0;
  RegisterStandardClasses();
}

static HWND NewHandle() {
  auto& u = UserTables();
  for (int tries = 0; tries < 0x4000; ++tries) {
    u.nextHwnd = (u.nextHwnd >= 0x4FFF || u.nextHwnd < 0x1000) ? 0x1000 : u.nextHwnd + 1;
    if (!u.windows.count(u.nextHwnd)) return u.nextHwnd;
  }
  return 0;
}

static void SendPosChanged(HWND h, WINDOWPOS* wp) { SendMessage(h, WM_WINDOWPOSCHANGED, 0, (LPARAM)wp); }

// The heart of SetWindowPos, also used by ShowWindow and creation.
static BOOL DoSetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = LookupWindow(h);
  if (!w) return FALSE;
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  // fill in the move and size flags the way the platform does
  if (!(flags & SWP_NOMOVE) && x == w->rc.left && y == w->rc.top) flags |= SWP_NOMOVE;
  if (!(flags & SWP_NOSIZE) && cx == w->rc.right - w->rc.left && cy == w->rc.bottom - w->rc.top)
    flags |= SWP_NOSIZE;
  if ((w->style & WS_VISIBLE) && (flags & SWP_SHOWWINDOW)) flags &= ~SWP_SHOWWINDOW;
  if (!(w->style & WS_VISIBLE) && (flags & SWP_HIDEWINDOW)) flags &= ~SWP_HIDEWINDOW;
  if (after == h) flags |= SWP_NOZORDER;
  if (w->style & WS_CHILD) flags |= SWP_NOACTIVATE;
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) wp.x = w->rc.left, wp.y = w->rc.top;
  if (flags & SWP_NOSIZE) wp.cx = w->rc.right - w->rc.left, wp.cy = w->rc.bottom - w->rc.top;
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessage(h, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
    w = LookupWindow(h);
    if (!w) return FALSE;
    // a handler may have changed the values: settle the flags again
    if (!(wp.flags & SWP_NOMOVE) && wp.x == w->rc.left && wp.y == w->rc.top) wp.flags |= SWP_NOMOVE;
    if (!(wp.flags & SWP_NOSIZE) && wp.cx == w->rc.right - w->rc.left && wp.cy == w->rc.bottom - w->rc.top)
      wp.flags |= SWP_NOSIZE;
  }
  if (!(wp.flags & SWP_NOMOVE)) {
    int wdt = w->rc.right - w->rc.left, hgt = w->rc.bottom - w->rc.top;
    w->rc.left = wp.x, w->rc.top = wp.y, w->rc.right = wp.x + wdt, w->rc.bottom = wp.y + hgt;
  }
  if (!(wp.flags & SWP_NOSIZE)) {
    w->rc.right = w->rc.left + std::max(0, wp.cx);
    w->rc.bottom = w->rc.top + std::max(0, wp.cy);
  }
  if (!(wp.flags & SWP_NOZORDER)) Link(w, wp.hwndInsertAfter);
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) {
    w->style &= ~WS_VISIBLE;
    auto& u = UserTables();
    if (u.focus && (u.focus == h || IsChild(h, u.focus))) {
      HWND p = (w->style & WS_CHILD) ? w->parent : 0;
      SetFocus(p);
      w = LookupWindow(h);
      if (!w) return FALSE;
    }
    if (u.capture == h) u.capture = 0;
  }
  // only a window with a non-client area of its own is asked again
  if ((w->nc.left || w->nc.top || w->nc.right || w->nc.bottom) &&
      (!(wp.flags & SWP_NOSIZE) || (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)))) {
    RecalcNonClient(h, !(wp.flags & SWP_NOREDRAW));
    if (!(w = LookupWindow(h))) return FALSE;
  }
  if ((w->style & WS_VISIBLE) && !(wp.flags & SWP_NOREDRAW) &&
      (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED) || !(wp.flags & SWP_NOSIZE)))
    InvalidateRect(h, nullptr, TRUE);
  if ((wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD))
    SetActiveWindow(h);
  if (!LookupWindow(h)) return FALSE;
  SendPosChanged(h, &wp);
  return TRUE;
}

}  // namespace qz

using namespace qz;

// Classes -------------------------------------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc) {
  return QzGuarded<ATOM>(0, [&]() -> ATOM { return AddClass(wc, false); });
}
ATOM RegisterClassA(const WNDCLASS* wc) {
  return QzGuarded<ATOM>(0, [&]() -> ATOM { return AddClass(wc, false); });
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE inst) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    std::string key = ClassKey(className);
    auto& c = UserTables().classes;
    auto it = c.find(key);
    if (it == c.end() || it->second.system) return FALSE;
    (void)inst;
    for (auto& [h, w] : UserTables().windows)
      if (Upper(w->className) == key) return FALSE;  // still in use
    c.erase(it);
    return TRUE;
  });
}

BOOL QzKeepClassOnReset(LPCSTR className) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    WndClass* k = FindClass(ClassKey(className));
    if (!k || k->system) return FALSE;
    k->keepOnReset = true;
    return TRUE;
  });
}

BOOL GetClassInfo(HINSTANCE inst, LPCSTR className, WNDCLASS* out) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    (void)inst;
    WndClass* k = FindClass(ClassKey(className));
    if (!k || !out) return FALSE;
    out->style = k->style;
    out->lpfnWndProc = k->proc;
    out->cbClsExtra = k->clsExtra;
    out->cbWndExtra = k->wndExtra;
    out->hInstance = k->inst;
    out->hIcon = k->icon;
    out->hCursor = k->cursor;
    out->hbrBackground = k->background;
    out->lpszMenuName = nullptr;
    out->lpszClassName = className;
    return TRUE;
  });
}

int GetClassName(HWND hwnd, LPSTR buf, int size) {
  return QzGuarded<int>(0, [&]() -> int {
    Wnd* w = LookupWindow(hwnd);
    if (!w || !buf || size <= 0) return 0;
    WndClass* k = FindClass(w->className);
    std::string n = k ? k->name : w->className;
    int len = std::min<int>(int(n.size()), size - 1);
    std::memcpy(buf, n.data(), size_t(len));
    buf[len] = 0;
    return len;
  });
}

DWORD GetClassLong(HWND hwnd, int index) {
  return QzGuarded<DWORD>(0, [&]() -> DWORD {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return 0;
    WndClass* k = FindClass(w->className);
    if (!k) return 0;
    switch (index) {
      case GCL_STYLE: return k->style;
      case GCL_HCURSOR: return k->cursor;
      case GCL_HICON: return k->icon;
      case GCL_HBRBACKGROUND: return k->background;
      case GCL_CBWNDEXTRA: return DWORD(k->wndExtra);
      case GCL_CBCLSEXTRA: return DWORD(k->clsExtra);
      case GCW_ATOM: return k->atom;
    }
    if (index >= 0 && size_t(index) + 4 <= k->extra.size()) {
      DWORD v;
      std::memcpy(&v, &k->extra[size_t(index)], 4);
      return v;
    }
    return 0;
  });
}

DWORD SetClassLong(HWND hwnd, int index, LONG value) {
  return QzGuarded<DWORD>(0, [&]() -> DWORD {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return 0;
    WndClass* k = FindClass(w->className);
    if (!k) return 0;
    DWORD old = GetClassLong(hwnd, index);
    switch (index) {
      case GCL_STYLE: k->style = UINT(value); return old;
      case GCL_HCURSOR: k->cursor = HCURSOR(value); return old;
      case GCL_HICON: k->icon = HICON(value); return old;
      case GCL_HBRBACKGROUND: k->background = HBRUSH(value); return old;
    }
    if (index >= 0 && size_t(index) + 4 <= k->extra.size()) {
      std::memcpy(&k->extra[size_t(index)], &value, 4);
      return old;
    }
    return 0;
  });
}

WORD GetClassWord(HWND hwnd, int index) { return WORD(GetClassLong(hwnd, index)); }

// Creation and destruction ----------------------------------------------------------------------
HWND CreateWindow(LPCSTR className, LPCSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent,
                  HMENU menuOrId, HINSTANCE inst, LPVOID param) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    return CreateWindowEx(0, className, name, style, x, y, cx, cy, parent, menuOrId, inst, param);
  });
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menuOrId, HINSTANCE inst, LPVOID param) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    WndClass* k = FindClass(ClassKey(className));
    if (!k) return 0;
    if ((style & WS_CHILD) && !LookupWindow(parent)) return 0;
    if (parent && !LookupWindow(parent)) return 0;
    HWND h = NewHandle();
    if (!h) return 0;
    auto owned = std::make_unique<Wnd>();
    Wnd* w = owned.get();
    w->h = h;
    w->className = k->name;
    w->proc = k->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->inst = inst;
    w->task = GetCurrentTask();
    w->extra.assign(size_t(k->wndExtra), 0);
    if (style & WS_CHILD) {
      w->parent = parent;
      w->id = (UINT_PTR)menuOrId;
    } else {
      // the owner of a popup or overlapped window is the top-level ancestor
      HWND o = parent;
      while (Wnd* ow = LookupWindow(o)) {
        if (!(ow->style & WS_CHILD)) break;
        o = ow->parent;
      }
      w->owner = o;
      w->menu = menuOrId;
    }
    if (x == CW_USEDEFAULT) x = 0, y = (y == CW_USEDEFAULT ? 0 : y);
    if (cx == CW_USEDEFAULT) {
      cx = GetSystemMetrics(SM_CXSCREEN) / 2;
      cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    }
    w->rc = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
    w->normal = w->rc;
    UserTables().windows.emplace(h, std::move(owned));
    Link(w, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP);
    if (style & WS_CHILD) {
      // a new child goes to the bottom of its siblings' z-order
      Link(w, HWND_BOTTOM);
    }

    CREATESTRUCT cs{param, inst, menuOrId, parent, cy, cx, y, x, LONG(style), name, className, exStyle};
    if (HasHooks(WH_CBT)) {
      CBT_CREATEWND cbt{&cs, HWND_TOP};
      if (CallHooks(WH_CBT, HCBT_CREATEWND, h, (LPARAM)&cbt)) {
        if (Wnd* x2 = LookupWindow(h)) Unlink(x2);
        UserTables().windows.erase(h);
        return 0;
      }
    }
    if (!SendMessage(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
      if (LookupWindow(h)) {
        SendMessage(h, WM_NCDESTROY, 0, 0);
        if (Wnd* x2 = LookupWindow(h)) Unlink(x2);
        UserTables().windows.erase(h);
      }
      return 0;
    }
    if (!LookupWindow(h)) return 0;
    RecalcNonClient(h, false);
    if (!LookupWindow(h)) return 0;
    if (SendMessage(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
      DestroyWindow(h);
      return 0;
    }
    w = LookupWindow(h);
    if (!w) return 0;
    w->created = true;
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->rc.right - w->rc.left, w->rc.bottom - w->rc.top));
    if ((w = LookupWindow(h)) == nullptr) return 0;
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(w->rc.left, w->rc.top));
    if ((w = LookupWindow(h)) == nullptr) return 0;
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
      SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, WORD(w->id)), (LPARAM)h);
    if (!LookupWindow(h)) return 0;
    if (style & WS_MINIMIZE) {
      LookupWindow(h)->style &= ~WS_MINIMIZE;
      ShowWindow(h, SW_SHOWMINNOACTIVE);
    } else if (style & WS_MAXIMIZE) {
      LookupWindow(h)->style &= ~WS_MAXIMIZE;
      ShowWindow(h, SW_SHOWMAXIMIZED);
    }
    if (!LookupWindow(h)) return 0;
    if (style & WS_VISIBLE) ShowWindow(h, (style & WS_CHILD) ? SW_SHOWNOACTIVATE : SW_SHOW);
    return LookupWindow(h) ? h : 0;
  });
}

static void SendDestroy(HWND h) {
  SendMessage(h, WM_DESTROY, 0, 0);
  Wnd* w = LookupWindow(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    if (Wnd* cw = LookupWindow(c)) {
      cw->destroying = true;
      SendDestroy(c);
    }
}

static void SendNcDestroy(HWND h) {
  Wnd* w = LookupWindow(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendNcDestroy(c);
  auto& u = UserTables();
  if (u.focus == h) u.focus = 0;
  if (u.active == h) u.active = 0;
  if (u.capture == h) u.capture = 0;
  KillTimer(h, 0xFFFFFFFF);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  if ((w = LookupWindow(h)) == nullptr) return;
  Unlink(w);
  GdiWindowDestroyed(h);
  MenuWindowDestroyed(h);
  u.windows.erase(h);
  // posted messages for a gone window are dropped
  std::erase_if(u.queue, [h](const MSG& m) { return m.hwnd == h; });
}

BOOL DestroyWindow(HWND hwnd) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Wnd* w = LookupWindow(hwnd);
    if (!w || w->destroying) return w ? TRUE : FALSE;
    if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, hwnd, 0)) return FALSE;
    w = LookupWindow(hwnd);
    if (!w) return FALSE;
    w->destroying = true;
    // owned windows go first
    std::vector<HWND> ownedList;
    for (auto& [h, x] : UserTables().windows)
      if (x->owner == hwnd && !(x->style & WS_CHILD)) ownedList.push_back(h);
    for (HWND o : ownedList) DestroyWindow(o);
    if ((w = LookupWindow(hwnd)) == nullptr) return TRUE;
    if (w->style & WS_VISIBLE)
      DoSetWindowPos(hwnd, 0, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if ((w = LookupWindow(hwnd)) == nullptr) return TRUE;
    auto& u = UserTables();
    if (u.focus && (u.focus == hwnd || IsChild(hwnd, u.focus))) {
      HWND p = (w->style & WS_CHILD) ? w->parent : 0;
      SetFocus(p && !LookupWindow(p)->destroying ? p : 0);
    }
    if (u.active == hwnd) {
      SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
      SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
      u.active = 0;
      // the owner takes over activation, as when a dialog closes
      Wnd* x = LookupWindow(hwnd);
      if (x && x->owner && LookupWindow(x->owner) && !LookupWindow(x->owner)->destroying) SetActiveWindow(x->owner);
    }
    if ((w = LookupWindow(hwnd)) == nullptr) return TRUE;
    if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && LookupWindow(w->parent) &&
        !LookupWindow(w->parent)->destroying)
      SendMessage(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, WORD(w->id)), (LPARAM)hwnd);
    if (!LookupWindow(hwnd)) return TRUE;
    SendDestroy(hwnd);
    SendNcDestroy(hwnd);
    return TRUE;
  });
}

BOOL IsWindow(HWND hwnd) { return LookupWindow(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = LookupWindow(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  Wnd* w = LookupWindow(hwnd);
  if (!w || (parent && !LookupWindow(parent)) || parent == hwnd) return 0;
  // A window cannot become the child of one of its own descendants: the
  // loop of parents would make every walk up or down the tree endless.
  for (Wnd* p = LookupWindow(parent); p; p = LookupWindow(p->parent))
    if (p->parent == hwnd) return 0;
  HWND old = GetParent(hwnd);
  Unlink(w);
  if (parent) {
    w->style = (w->style & ~WS_POPUP) | WS_CHILD;
    w->parent = parent;
    w->owner = 0;
  } else {
    w->style &= ~WS_CHILD;
    w->parent = 0;
  }
  Link(w, HWND_TOP);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return 0;
    if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? 0 : w->owner;
    auto& s = Siblings(w);
    auto it = std::find(s.begin(), s.end(), hwnd);
    if (it == s.end()) return 0;
    switch (cmd) {
      case GW_HWNDFIRST: return s.front();
      case GW_HWNDLAST: return s.back();
      case GW_HWNDNEXT: return (it + 1 == s.end()) ? 0 : *(it + 1);
      case GW_HWNDPREV: return (it == s.begin()) ? 0 : *(it - 1);
    }
    return 0;
  });
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) return UserTables().topLevel.empty() ? 0 : UserTables().topLevel.front();
  return GetWindow(hwnd, GW_CHILD);
}
HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }
HWND GetDesktopWindow() { return 0; }

static BOOL EnumList(std::vector<HWND> list, WNDENUMPROC fn, LPARAM lp, HTASK task, bool deep) {
  for (HWND h : list) {
    Wnd* w = LookupWindow(h);
    if (!w) continue;
    if (task && w->task != task) continue;
    std::vector<HWND> kids = w->children;
    if (!fn(h, lp)) return FALSE;
    if (deep && !EnumList(kids, fn, lp, 0, true)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC fn, LPARAM lp) {
  if (!fn) return FALSE;
  EnumList(UserTables().topLevel, fn, lp, 0, false);
  return TRUE;
}
BOOL EnumTaskWindows(HTASK task, WNDENUMPROC fn, LPARAM lp) {
  if (!fn) return FALSE;
  EnumList(UserTables().topLevel, fn, lp, task ? task : GetCurrentTask(), false);
  return TRUE;
}
BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC fn, LPARAM lp) {
  (void)thread;
  return EnumWindows(fn, lp);
}
BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  Wnd* w = LookupWindow(parent);
  if (!fn) return FALSE;
  if (!parent) return EnumWindows(fn, lp);
  if (!w) return FALSE;
  EnumList(w->children, fn, lp, 0, true);
  return TRUE;
}

HWND FindWindow(LPCSTR className, LPCSTR title) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    for (HWND h : UserTables().topLevel) {
      Wnd* w = LookupWindow(h);
      if (!w) continue;
      if (className) {
        WndClass* k = FindClass(w->className);
        std::string key = ClassKey(className);
        if (!k || (Upper(k->name) != key && ("#" + std::to_string(k->atom)) != key)) continue;
      }
      if (title && w->text != title) continue;
      return h;
    }
    return 0;
  });
}

HTASK GetWindowTask(HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  return w ? w->task : 0;
}
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  if (pid) *pid = 1;
  return LookupWindow(hwnd) ? 1 : 0;
}

// Visibility, state and position ---------------------------------------------------------------------
BOOL ShowWindow(HWND hwnd, int cmd) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    if (cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA || cmd == SW_SHOWMINNOACTIVE || cmd == SW_HIDE ||
        cmd == SW_MINIMIZE)
      flags |= SWP_NOACTIVATE;
    // a shown top-level window comes to the top; children keep their order
    if ((cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
         cmd == SW_SHOWDEFAULT) &&
        !(w->style & WS_CHILD))
      flags &= ~SWP_NOZORDER;
    RECT target = w->rc;
    bool stateChange = false;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
      if (!(w->style & WS_MINIMIZE)) {
        if (!(w->style & WS_MAXIMIZE)) w->normal = w->rc;
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        int ix = GetSystemMetrics(SM_CXICON), iy = GetSystemMetrics(SM_CYICON);
        target = RECT{w->rc.left, w->rc.top, w->rc.left + ix, w->rc.top + iy};
        stateChange = true;
      }
    } else if (cmd == SW_SHOWMAXIMIZED) {
      if (!(w->style & WS_MAXIMIZE)) {
        if (!(w->style & WS_MINIMIZE)) w->normal = w->rc;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        if ((w->style & WS_CHILD) && LookupWindow(w->parent))
          target = ClientRect(LookupWindow(w->parent));
        else
          target = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        stateChange = true;
      }
    } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT) {
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        target = w->normal;
        stateChange = true;
      }
    }
    if (show != bool(wasVisible)) {
      SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
      if (!LookupWindow(hwnd)) return wasVisible;
      flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    }
    if (stateChange) {
      flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
      flags |= SWP_FRAMECHANGED;
    }
    if (!(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) && !stateChange) {
      if (show && !(flags & SWP_NOACTIVATE) && !(LookupWindow(hwnd)->style & WS_CHILD)) SetActiveWindow(hwnd);
      return wasVisible;
    }
    DoSetWindowPos(hwnd, HWND_TOP, target.left, target.top, target.right - target.left, target.bottom - target.top,
                   flags);
    if ((w = LookupWindow(hwnd)) && stateChange) {
      WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
      // the position change already reported the size; report the kind too
      if (kind == SIZE_MINIMIZED)
        SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(w->rc.right - w->rc.left, w->rc.bottom - w->rc.top));
    }
    return wasVisible;
  });
}

BOOL IsWindowVisible(HWND hwnd) {
  for (Wnd* w = LookupWindow(hwnd); w; w = (w->style & WS_CHILD) ? LookupWindow(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}
BOOL IsIconic(HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  return (w && (w->style & WS_MINIMIZE)) ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  return (w && (w->style & WS_MAXIMIZE)) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (bool(enable) == !wasDisabled) return wasDisabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      auto& u = UserTables();
      if (u.focus && (u.focus == hwnd || IsChild(hwnd, u.focus))) SetFocus(0);
      if (u.capture == hwnd) ReleaseCapture();
    }
    if (LookupWindow(hwnd)) SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
  });
}

BOOL IsWindowEnabled(HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!LookupWindow(hwnd)) return FALSE;
    if (!(flags & SWP_NOZORDER) && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
        insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST && !LookupWindow(insertAfter))
      return FALSE;
    return DoSetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
  });
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    return SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
  });
}
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
BOOL CloseWindow(HWND hwnd) { return LookupWindow(hwnd) ? (ShowWindow(hwnd, SW_MINIMIZE), TRUE) : FALSE; }
BOOL OpenIcon(HWND hwnd) { return LookupWindow(hwnd) ? (ShowWindow(hwnd, SW_RESTORE), TRUE) : FALSE; }

BOOL GetWindowRect(HWND hwnd, LPRECT rc) {
  Wnd* w = LookupWindow(hwnd);
  if (!w || !rc) return FALSE;
  POINT o = ScreenOrigin(hwnd);
  *rc = RECT{o.x, o.y, o.x + (w->rc.right - w->rc.left), o.y + (w->rc.bottom - w->rc.top)};
  return TRUE;
}
BOOL GetClientRect(HWND hwnd, LPRECT rc) {
  Wnd* w = LookupWindow(hwnd);
  if (!w || !rc) return FALSE;
  *rc = ClientRect(w);
  return TRUE;
}
BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!LookupWindow(hwnd) || !pt) return FALSE;
    POINT o = ClientOrigin(hwnd);
    pt->x += o.x, pt->y += o.y;
    return TRUE;
  });
}
BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  if (!LookupWindow(hwnd) || !pt) return FALSE;
  POINT o = ClientOrigin(hwnd);
  pt->x -= o.x, pt->y -= o.y;
  return TRUE;
}
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  return QzGuarded<int>(0, [&]() -> int {
    POINT a = from ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to ? ClientOrigin(to) : POINT{0, 0};
    if ((from && !LookupWindow(from)) || (to && !LookupWindow(to))) return 0;
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts && i < count; ++i) pts[i].x += dx, pts[i].y += dy;
    return MAKELONG(WORD(dx), WORD(dy));
  });
}

// The deepest visible window under a screen point, among the given windows
// (top of the z-order first) and their descendants.
static HWND HitAmong(const std::vector<HWND>& windows, POINT screen) {
  for (HWND h : windows) {
    Wnd* w = LookupWindow(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT r;
    GetWindowRect(h, &r);
    if (PtInRect(&r, screen)) {
      HWND deeper = HitAmong(w->children, screen);
      return deeper ? deeper : h;
    }
  }
  return 0;
}

HWND WindowFromPoint(POINT pt) { return HitAmong(UserTables().topLevel, pt); }

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Wnd* w = LookupWindow(parent);
  if (!w) return 0;
  RECT cr = ClientRect(w);
  if (!PtInRect(&cr, pt)) return 0;
  for (HWND c : w->children) {
    Wnd* cw = LookupWindow(c);
    if (cw && PtInRect(&cw->rc, pt)) return c;
  }
  return parent;
}

size_t QzLiveWindowCount() { return UserTables().windows.size(); }
