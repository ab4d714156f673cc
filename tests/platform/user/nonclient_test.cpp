// A window that answers WM_NCCALCSIZE with a smaller client area gets that
// client area: client rectangle, client coordinates and WM_NCPAINT.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "win32.h"

namespace {

int g_ncPaints = 0;

LRESULT CALLBACK Framed(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCALCSIZE) {
    RECT* rc = reinterpret_cast<RECT*>(lp);
    rc->left += 2, rc->top += 3, rc->right -= 4, rc->bottom -= 5;
    return 0;
  }
  if (msg == WM_NCPAINT) {
    ++g_ncPaints;
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

class NonClientTest : public QzDriverTest {};

TEST_F(NonClientTest, TheClientAreaIsWhatTheWindowAnswered) {
  g_ncPaints = 0;
  WNDCLASS wc{};
  wc.lpfnWndProc = Framed;
  wc.lpszClassName = "FramedWnd";
  RegisterClass(&wc);
  HWND h = CreateWindow("FramedWnd", "", WS_POPUP, 100, 200, 50, 40, 0, 0, 0, nullptr);
  ASSERT_NE(h, HWND(0));
  RECT rc{};
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.right, 50 - 2 - 4);
  EXPECT_EQ(rc.bottom, 40 - 3 - 5);
  GetWindowRect(h, &rc);
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.right, 150);
  POINT pt{0, 0};
  ClientToScreen(h, &pt);
  EXPECT_EQ(pt.x, 102);
  EXPECT_EQ(pt.y, 203);
  EXPECT_EQ(g_ncPaints, 0);  // hidden so far
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(g_ncPaints, 1);
  MoveWindow(h, 100, 200, 80, 60, TRUE);
  EXPECT_EQ(g_ncPaints, 2);
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.right, 80 - 6);
  // a child sits in the client area
  HWND child = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, h, 0, 0, nullptr);
  GetWindowRect(child, &rc);
  EXPECT_EQ(rc.left, 103);
  EXPECT_EQ(rc.top, 204);
  EXPECT_EQ(WindowFromPoint(POINT{104, 205}), child);
  DestroyWindow(h);
}

}  // namespace
