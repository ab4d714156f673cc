// Windows: creation and destruction order, geometry, z-order, state, words,
// properties, messages, focus and hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

std::vector<std::string> g_log;
std::vector<WINDOWPOS> g_pos;

std::string Name(UINT m) {
  switch (m) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_NCCALCSIZE: return "NCCALCSIZE";
    case WM_CREATE: return "CREATE";
    case WM_SIZE: return "SIZE";
    case WM_MOVE: return "MOVE";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_WINDOWPOSCHANGING: return "POSCHANGING";
    case WM_WINDOWPOSCHANGED: return "POSCHANGED";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_PARENTNOTIFY: return "PARENTNOTIFY";
    case WM_ACTIVATE: return "ACTIVATE";
    case WM_NCACTIVATE: return "NCACTIVATE";
    case WM_SETFOCUS: return "SETFOCUS";
    case WM_KILLFOCUS: return "KILLFOCUS";
    case WM_ENABLE: return "ENABLE";
  }
  return "";
}

LRESULT CALLBACK LogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // the window's text is set while WM_NCCREATE is handled
  if (m == WM_NCCREATE) {
    LRESULT r = DefWindowProc(h, m, wp, lp);
    char t[64] = {};
    GetWindowText(h, t, sizeof t);
    g_log.push_back(std::string(t) + ":NCCREATE");
    return r;
  }
  std::string n = Name(m);
  if (!n.empty()) {
    char t[64] = {};
    GetWindowText(h, t, sizeof t);
    g_log.push_back(std::string(t) + ":" + n);
  }
  if (m == WM_WINDOWPOSCHANGED) g_pos.push_back(*(WINDOWPOS*)lp);
  return DefWindowProc(h, m, wp, lp);
}

class WindowTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    g_log.clear();
    g_pos.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = "QzLog";
    wc.cbWndExtra = 8;
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  HWND Top(const char* name, DWORD style = WS_OVERLAPPEDWINDOW, DWORD ex = 0) {
    return CreateWindowEx(ex, "QzLog", name, style, 10, 20, 200, 100, 0, 0, 0, nullptr);
  }
  HWND Child(HWND parent, const char* name, int id, DWORD ex = 0) {
    return CreateWindowEx(ex, "QzLog", name, WS_CHILD | WS_VISIBLE, 1, 2, 30, 40, parent, HMENU(id), 0, nullptr);
  }
};

TEST_F(WindowTest, CreationSendsMessagesInPlatformOrder) {
  HWND top = Top("top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_TRUE(IsWindow(top));
  std::vector<std::string> want = {"top:NCCREATE", "top:NCCALCSIZE", "top:CREATE",     "top:SIZE",
                                   "top:MOVE",     "top:SHOWWINDOW", "top:POSCHANGING", "top:NCACTIVATE",
                                   "top:ACTIVATE", "top:SETFOCUS",   "top:POSCHANGED"};
  EXPECT_EQ(g_log, want);
  g_log.clear();
  HWND kid = Child(top, "kid", 5);
  ASSERT_TRUE(kid);
  want = {"kid:NCCREATE", "kid:NCCALCSIZE", "kid:CREATE", "kid:SIZE", "kid:MOVE", "top:PARENTNOTIFY",
          "kid:SHOWWINDOW", "kid:POSCHANGING", "kid:POSCHANGED"};
  EXPECT_EQ(g_log, want);
  EXPECT_EQ(GetDlgCtrlID(kid), 5);
  EXPECT_EQ(GetParent(kid), top);
}

TEST_F(WindowTest, DestructionGoesOwnedFirstThenDestroyDownAndNcDestroyUp) {
  HWND top = Top("top");
  HWND kid = Child(top, "kid", 1, WS_EX_NOPARENTNOTIFY);
  HWND grand = Child(kid, "grand", 2, WS_EX_NOPARENTNOTIFY);
  HWND popup = CreateWindowEx(0, "QzLog", "owned", WS_POPUP, 0, 0, 5, 5, top, 0, 0, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  g_log.clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::string> want = {"owned:DESTROY", "owned:NCDESTROY", "top:DESTROY",    "kid:DESTROY",
                                   "grand:DESTROY", "grand:NCDESTROY", "kid:NCDESTROY", "top:NCDESTROY"};
  EXPECT_EQ(g_log, want);
  for (HWND h : {top, kid, grand, popup}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(QzLiveWindowCount(), 0u);
}

TEST_F(WindowTest, AKeptClassOutlivesTheResetUntilUnregistered) {
  WNDCLASS wc{};
  wc.lpfnWndProc = LogProc;
  wc.lpszClassName = "QzKept";
  ASSERT_NE(RegisterClass(&wc), 0);
  EXPECT_TRUE(QzKeepClassOnReset("qzkept"));
  EXPECT_FALSE(QzKeepClassOnReset("QzNoSuchClass"));
  EXPECT_FALSE(QzKeepClassOnReset("BUTTON")) << "the standard classes come back by themselves";
  HWND w = CreateWindowEx(0, "QzKept", "k", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(w, 0u);
  QzUserResetForTests();
  EXPECT_FALSE(IsWindow(w)) << "its windows go";
  WNDCLASS out{};
  EXPECT_TRUE(GetClassInfo(0, "QzKept", &out));
  EXPECT_FALSE(GetClassInfo(0, "QzLog", &out));
  EXPECT_TRUE(GetClassInfo(0, "BUTTON", &out));
  EXPECT_NE(CreateWindowEx(0, "QzKept", "k", 0, 0, 0, 10, 10, 0, 0, 0, nullptr), 0u);
  QzUserResetForTests();
  EXPECT_TRUE(UnregisterClass("QzKept", 0));
  QzUserResetForTests();
  EXPECT_FALSE(GetClassInfo(0, "QzKept", &out));
}

TEST_F(WindowTest, SetParentRefusesALoopOfParents) {
  HWND a = CreateWindowEx(0, "STATIC", "a", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  HWND b = CreateWindowEx(0, "STATIC", "b", WS_CHILD, 0, 0, 5, 5, a, 0, 0, nullptr);
  HWND c = CreateWindowEx(0, "STATIC", "c", WS_CHILD, 0, 0, 5, 5, b, 0, 0, nullptr);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(SetParent(a, a), HWND(0));
  EXPECT_EQ(SetParent(a, b), HWND(0));
  EXPECT_EQ(SetParent(a, c), HWND(0));
  EXPECT_EQ(GetParent(a), HWND(0));
  EXPECT_EQ(GetParent(c), b);
  // Moving a window under an unrelated one still works.
  HWND d = CreateWindowEx(0, "STATIC", "d", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EXPECT_EQ(SetParent(c, d), b);
  EXPECT_EQ(GetParent(c), d);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_TRUE(DestroyWindow(d));
}

TEST_F(WindowTest, StaleHandlesFailWithoutHarm) {
  HWND top = Top("gone");
  DestroyWindow(top);
  char buf[8] = "x";
  EXPECT_FALSE(SetWindowText(top, "a"));
  EXPECT_EQ(GetWindowText(top, buf, sizeof buf), 0);
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(top, WM_USER, 0, 0));
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_FALSE(SetProp(top, "p", 1));
  EXPECT_FALSE(DestroyWindow(top));
  RECT r;
  EXPECT_FALSE(GetWindowRect(top, &r));
  EXPECT_EQ(CreateWindowEx(0, "QzLog", "c", WS_CHILD, 0, 0, 1, 1, top, 0, 0, nullptr), 0u);
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "c", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
}

TEST_F(WindowTest, SetWindowPosFillsMoveAndSizeFlags) {
  HWND top = Top("w");
  g_pos.clear();
  g_log.clear();
  SetWindowPos(top, 0, 10, 20, 50, 60, SWP_NOZORDER);  // same place, new size
  ASSERT_EQ(g_pos.size(), 1u);
  EXPECT_TRUE(g_pos[0].flags & SWP_NOMOVE);
  EXPECT_FALSE(g_pos[0].flags & SWP_NOSIZE);
  // the default handling of WM_WINDOWPOSCHANGED sends WM_SIZE
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:POSCHANGING", "w:POSCHANGED", "w:SIZE"}));
  g_pos.clear();
  g_log.clear();
  MoveWindow(top, 30, 40, 50, 60, TRUE);  // new place, same size
  ASSERT_EQ(g_pos.size(), 1u);
  EXPECT_TRUE(g_pos[0].flags & SWP_NOSIZE);
  EXPECT_FALSE(g_pos[0].flags & SWP_NOMOVE);
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:POSCHANGING", "w:POSCHANGED", "w:MOVE"}));
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 100);
}

TEST_F(WindowTest, CoordinatesMapThroughParents) {
  HWND top = Top("t");
  HWND kid = Child(top, "k", 1);
  HWND grand = Child(kid, "g", 2);
  POINT p{0, 0};
  ClientToScreen(grand, &p);
  EXPECT_EQ(p.x, 10 + 1 + 1);
  EXPECT_EQ(p.y, 20 + 2 + 2);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 4);
  POINT q{5, 5};
  MapWindowPoints(grand, top, &q, 1);
  EXPECT_EQ(q.x, 7);
  EXPECT_EQ(q.y, 9);
  ShowWindow(top, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(POINT{13, 25}), grand);
  EXPECT_EQ(WindowFromPoint(POINT{100, 100}), top);
}

TEST_F(WindowTest, ZOrderKeepsTopMostWindowsFirst) {
  HWND a = Top("a"), b = Top("b"), c = Top("c");
  // newest first
  EXPECT_EQ(GetTopWindow(0), c);
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(0), a);
  EXPECT_TRUE(GetWindowLong(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(0), a);  // a normal window stays below top-most ones
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLong(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
  SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
  std::vector<HWND> seen;
  EnumWindows([](HWND h, LPARAM lp) { return ((std::vector<HWND>*)lp)->push_back(h), TRUE; }, LPARAM(&seen));
  EXPECT_EQ(seen.size(), 3u);
  // A top-most window placed after a normal one leaves the top-most band
  // and takes that place.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLong(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
}

TEST_F(WindowTest, ChildrenKeepCreationOrder) {
  HWND top = Top("t");
  HWND c1 = Child(top, "1", 1), c2 = Child(top, "2", 2), c3 = Child(top, "3", 3);
  EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c3);
  ShowWindow(c1, SW_HIDE);
  ShowWindow(c1, SW_SHOW);  // showing a child again keeps its place
  EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  HWND g = Child(c2, "g", 9);
  std::vector<HWND> all;
  EnumChildWindows(top, [](HWND h, LPARAM lp) { return ((std::vector<HWND>*)lp)->push_back(h), TRUE; },
                   LPARAM(&all));
  EXPECT_EQ(all, (std::vector<HWND>{c1, c2, g, c3}));
  EXPECT_EQ(FindWindow("qzlog", "t"), top);
  EXPECT_EQ(FindWindow(nullptr, "nothing"), 0u);
}

TEST_F(WindowTest, ShowMinimiseMaximiseRestore) {
  HWND top = Top("w");
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(top));
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  QzSetScreenSize(640, 480);
  ShowWindow(top, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_FALSE(IsIconic(top));
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 640);
  ShowWindow(top, SW_RESTORE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
  HWND kid = Child(top, "k", 1);
  EXPECT_FALSE(IsWindowVisible(kid));  // a hidden parent hides its children
}

TEST_F(WindowTest, DialogWindowWordsStayInsideTheExtraBytes) {
  HWND dlg = CreateWindowEx(0, "#32770", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(SetWindowLongPtr(dlg, DWLP_USER, 5), 0);
  EXPECT_EQ(GetWindowLongPtr(dlg, DWLP_USER), 5);
  // Offsets among the dialog's own bytes, up to their very end, are no extra
  // bytes: they read as 0 and writes leave everything as it was.
  for (int index : {4, 40, 44, 46, 47}) {
    EXPECT_EQ(SetWindowWord(dlg, index, 0x1234), 0) << index;
    EXPECT_EQ(GetWindowWord(dlg, index), 0) << index;
    EXPECT_EQ(SetWindowLong(dlg, index, 0x12345678), 0) << index;
    EXPECT_EQ(GetWindowLong(dlg, index), 0) << index;
    if (index != DWLP_MSGRESULT && index != DWLP_DLGPROC && index != DWLP_USER) {
      EXPECT_EQ(SetWindowLongPtr(dlg, index, 0x12345678), 0) << index;
      EXPECT_EQ(GetWindowLongPtr(dlg, index), 0) << index;
    }
  }
  EXPECT_EQ(GetWindowLongPtr(dlg, DWLP_USER), 5);
  DestroyWindow(dlg);
}

TEST_F(WindowTest, WindowWordsAndProperties) {
  HWND top = Top("w");
  EXPECT_EQ(SetWindowLong(top, 0, 0x12345678), 0);
  EXPECT_EQ(GetWindowLong(top, 0), 0x12345678);
  EXPECT_EQ(GetWindowWord(top, 0), 0x5678);
  EXPECT_EQ(GetWindowLong(top, 6), 0);  // past the window's extra bytes
  SetWindowLongPtr(top, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtr(top, GWLP_USERDATA), 77);
  EXPECT_TRUE(SetProp(top, "IQzDrawTarget", 42));
  EXPECT_EQ(GetProp(top, "iqzdrawtarget"), 42u);
  EXPECT_EQ(RemoveProp(top, "IQZDRAWTARGET"), 42u);
  EXPECT_EQ(GetProp(top, "IQzDrawTarget"), 0u);
  char cls[16];
  EXPECT_EQ(GetClassName(top, cls, sizeof cls), 5);
  EXPECT_STREQ(cls, "QzLog");
}

LRESULT CALLBACK Sub(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  static WNDPROC old = nullptr;
  if (m == WM_NULL && wp == 1) return old = (WNDPROC)lp, 0;
  if (m == WM_USER) return 99;
  return CallWindowProc(old, h, m, wp, lp);
}

TEST_F(WindowTest, SubclassingChainsToTheOldProcedure) {
  HWND top = Top("w");
  WNDPROC old = (WNDPROC)SetWindowLongPtr(top, GWLP_WNDPROC, (LONG_PTR)Sub);
  Sub(0, WM_NULL, 1, (LPARAM)old);
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 99);
  SetWindowText(top, "renamed");
  char t[16];
  GetWindowText(top, t, sizeof t);
  EXPECT_STREQ(t, "renamed");
}

TEST_F(WindowTest, FocusEnableAndActivation) {
  HWND top = Top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = Child(top, "a", 1), b = Child(top, "b", 2);
  SetFocus(a);
  g_log.clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:KILLFOCUS", "b:SETFOCUS"}));
  g_log.clear();
  EXPECT_FALSE(EnableWindow(b, FALSE));  // was enabled
  EXPECT_EQ(GetFocus(), 0u);              // a disabled window loses the focus
  EXPECT_EQ(g_log, (std::vector<std::string>{"b:KILLFOCUS", "b:ENABLE"}));
  EXPECT_TRUE(EnableWindow(b, TRUE));
  EXPECT_FALSE(EnableWindow(b, TRUE));  // no change: no message
  HWND other = Top("o", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), other);
  SetFocus(a);  // focusing a child activates its top-level window
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), a);
}

LRESULT CALLBACK Counter(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_USER) g_log.push_back(std::to_string(m - WM_USER) + "/" + std::to_string(wp));
  if (m == WM_USER + 9) SendMessage(h, WM_USER + 10, wp + 1, 0);  // re-entrant send
  return DefWindowProc(h, m, wp, lp);
}

TEST_F(WindowTest, PostedMessagesAndTheLoop) {
  WNDCLASS wc{};
  wc.lpfnWndProc = Counter;
  wc.lpszClassName = "QzCounter";
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, "QzCounter", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  PostMessage(h, WM_USER + 1, 1, 0);
  PostMessage(h, WM_USER + 2, 2, 0);
  SendMessage(h, WM_USER + 9, 5, 0);
  PostQuitMessage(3);
  MSG m;
  int n = 0;
  while (GetMessage(&m, 0, 0, 0)) {
    DispatchMessage(&m);
    ++n;
  }
  EXPECT_EQ(n, 2);
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"9/5", "10/6", "1/1", "2/2"}));
  // with nothing left to come, the loop ends instead of waiting
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(RegisterWindowMessage("VosseQZObjects"), RegisterWindowMessage("vosseqzobjects"));
  EXPECT_GE(RegisterWindowMessage("VosseQZObjects"), 0xC000u);
}

LRESULT CALLBACK EatKeys(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    MessageBeep(0);
    return 1;  // input is off
  }
  return CallNextHookEx(0, code, wp, lp);
}
int g_mouseSeen = 0;
HHOOK g_mouseHook = 0;
LRESULT CALLBACK SeeMouse(int code, WPARAM wp, LPARAM lp) {
  ++g_mouseSeen;
  return CallNextHookEx(g_mouseHook, code, wp, lp);
}

TEST_F(WindowTest, TaskHooksFilterInput) {
  HWND top = Top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, top, HMENU(1), 0, nullptr);
  SetFocus(edit);
  HHOOK k = SetWindowsHookEx(WH_KEYBOARD, EatKeys, 0, 0);
  ASSERT_NE(k, 0u);
  EXPECT_EQ(QzHookCount(WH_KEYBOARD), 1u);
  QzDriverKey(edit, 'A');
  EXPECT_EQ(QzGetBeepLog().size(), 2u);  // key down and key up were refused
  EXPECT_TRUE(UnhookWindowsHookEx(k));
  EXPECT_FALSE(UnhookWindowsHookEx(k));
  g_mouseHook = SetWindowsHookEx(WH_MOUSE, SeeMouse, 0, 0);
  QzDriverClick(top, 3, 3);
  EXPECT_EQ(g_mouseSeen, 2);
  UnhookWindowsHookEx(g_mouseHook);
  QzDriverKey(edit, 'B', true);
  char t[8];
  GetWindowText(edit, t, sizeof t);
  EXPECT_STREQ(t, "B");
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

LRESULT CALLBACK RefuseCreate(int code, WPARAM, LPARAM) { return code == HCBT_CREATEWND ? 1 : 0; }

TEST_F(WindowTest, CbtHookCanRefuseCreation) {
  HHOOK h = SetWindowsHookEx(WH_CBT, RefuseCreate, 0, 0);
  EXPECT_EQ(Top("no"), 0u);
  EXPECT_TRUE(g_log.empty());
  UnhookWindowsHookEx(h);
  EXPECT_NE(Top("yes"), 0u);
}

TEST_F(WindowTest, HooksAreTaskLocal) {
  QzSetCurrentTask(7);
  HHOOK h = SetWindowsHookEx(WH_CBT, RefuseCreate, 0, 0);
  QzSetCurrentTask(0);
  EXPECT_NE(Top("other task's hook does not apply"), 0u);
  UnhookWindowsHookEx(h);
}

TEST_F(WindowTest, PaintRequestsAreDeliveredByTheLoop) {
  HWND top = Top("p", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  RECT r{1, 1, 5, 5};
  InvalidateRect(top, &r, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  EXPECT_EQ(u.right, 5);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_PAINT));
  DispatchMessage(&m);
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
}

TEST_F(WindowTest, SystemColoursAndMetricsAreSettable) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  HBRUSH b = GetSysColorBrush(COLOR_WINDOW);
  QzSetSysColor(COLOR_WINDOW, RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
  LOGBRUSH lb;
  GetObject(GetSysColorBrush(COLOR_WINDOW), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), b);  // the system brush follows its colour
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  QzSetScreenSize(640, 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(GetDeviceCaps(GetDC(0), HORZRES), 640);
}

TEST(Rectangles, HelpersFollowThePlatform) {
  RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, r;
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 10);
  RECT c{20, 20, 30, 30};
  EXPECT_FALSE(IntersectRect(&r, &a, &c));
  EXPECT_TRUE(IsRectEmpty(&r));
  UnionRect(&r, &a, &c);
  EXPECT_EQ(r.right, 30);
  EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));  // right and bottom edges are outside
  EXPECT_EQ(MulDiv(8, 96, 72), 11);
  EXPECT_EQ(MulDiv(-8, 96, 72), -11);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);  // halves round away from zero
}

}  // namespace

namespace {

class InputTest : public QzDriverTest {};

TEST_F(InputTest, ClicksActivateAndSetTheClassCursor) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = LoadCursor(0, IDC_CROSS);
  wc.lpszClassName = "QzCursor";
  RegisterClass(&wc);
  HWND a = CreateWindowEx(0, "QzCursor", "a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
  HWND b = CreateWindowEx(0, "QzCursor", "b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 0, 50, 50, 0, 0, 0, nullptr);
  HWND kid = CreateWindowEx(0, "QzCursor", "k", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, HMENU(1), 0, nullptr);
  EXPECT_EQ(GetActiveWindow(), b);
  QzDriverClick(kid, 1, 1);
  EXPECT_EQ(GetActiveWindow(), a);  // a click in an inactive window activates it
  ASSERT_FALSE(QzGetCursorLog().empty());
  EXPECT_EQ(QzGetCursorLog().back(), wc.hCursor);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 1);
}

}  // namespace

namespace {

class TaskTest : public QzDriverTest {};

TEST_F(TaskTest, TaskWindowsAreTheirTasksOnly) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "QzTaskWnd";
  RegisterClass(&wc);
  QzSetCurrentTask(5);
  HWND mine = CreateWindowEx(0, "QzTaskWnd", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  QzSetCurrentTask(6);
  CreateWindowEx(0, "QzTaskWnd", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  QzSetCurrentTask(0);
  std::vector<HWND> seen;
  EnumTaskWindows(5, [](HWND h, LPARAM lp) { return ((std::vector<HWND>*)lp)->push_back(h), TRUE; }, LPARAM(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{mine}));
  EXPECT_EQ(GetWindowTask(mine), 5u);
}

int g_windowlessTicks = 0;
void CALLBACK CountTick(HWND hwnd, UINT msg, UINT_PTR, DWORD) {
  if (!hwnd && msg == WM_TIMER) ++g_windowlessTicks;
}

TEST_F(WindowTest, TimerWithoutAWindowRunsItsProcedure) {
  g_windowlessTicks = 0;
  UINT_PTR id = SetTimer(0, 0, 100, CountTick);
  ASSERT_NE(id, 0u);
  QzFireTimers();
  QzDriverPump();
  EXPECT_EQ(g_windowlessTicks, 1);
  EXPECT_TRUE(KillTimer(0, id));
}

LRESULT CALLBACK PassOn(int, WPARAM, LPARAM) { return 0; }

TEST_F(WindowTest, HookHandlesRunOutCleanly) {
  std::vector<HHOOK> hooks;
  for (int i = 0; i < 0x100; ++i) {
    HHOOK h = SetWindowsHookEx(WH_CBT, PassOn, 0, 0);
    ASSERT_NE(h, 0u) << i;
    hooks.push_back(h);
  }
  EXPECT_EQ(SetWindowsHookEx(WH_CBT, PassOn, 0, 0), 0u);  // every handle is taken
  for (HHOOK h : hooks) EXPECT_TRUE(UnhookWindowsHookEx(h));
  HHOOK again = SetWindowsHookEx(WH_CBT, PassOn, 0, 0);
  EXPECT_NE(again, 0u);
  UnhookWindowsHookEx(again);
}

TEST_F(WindowTest, OwnersThatMakeALoopAreRefused) {
  HWND a = Top("a"), b = Top("b"), c = Top("c");
  SetWindowLongPtr(b, GWLP_HWNDPARENT, LONG_PTR(a));
  SetWindowLongPtr(c, GWLP_HWNDPARENT, LONG_PTR(b));
  ASSERT_EQ(GetWindow(c, GW_OWNER), b);
  EXPECT_EQ(SetWindowLongPtr(a, GWLP_HWNDPARENT, LONG_PTR(a)), 0);
  EXPECT_EQ(SetWindowLongPtr(a, GWLP_HWNDPARENT, LONG_PTR(c)), 0);
  EXPECT_EQ(SetWindowLong(a, GWLP_HWNDPARENT, LONG(c)), 0);
  EXPECT_EQ(GetWindow(a, GW_OWNER), HWND(0));
  // moving c to another owner is fine
  EXPECT_EQ(SetWindowLongPtr(c, GWLP_HWNDPARENT, LONG_PTR(a)), LONG_PTR(b));
  EXPECT_EQ(GetWindow(c, GW_OWNER), a);
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(c));
}

TEST_F(WindowTest, SystemMenuGoesWithItsWindow) {
  HWND a = Top("a");
  HMENU sys = GetSystemMenu(a, FALSE);
  ASSERT_TRUE(IsMenu(sys));
  EXPECT_EQ(GetSystemMenu(a, FALSE), sys);
  DestroyWindow(a);
  EXPECT_FALSE(IsMenu(sys));
}

}  // namespace
