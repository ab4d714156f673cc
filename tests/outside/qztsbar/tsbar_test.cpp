// The toolbar library: layout, hit testing, self-sizing, refusals, input
// events and the tooltip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "qztsbar.h"

namespace {

struct Heard {
  int code;
  DWORD ctl;
  LONG value;
};
std::vector<Heard> g_heard;
const char* g_tip = "Open a file";

ULONG_PTR Listener(int code, TBEVBLOCK* b) {
  g_heard.push_back(Heard{code, b->ctlId, b->value});
  EXPECT_EQ(b->code, code);
  EXPECT_EQ(b->userData, &g_heard);
  return code == TBN_TOOLTIP ? ULONG_PTR(g_tip) : 0;
}

class Toolbar : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    TBResetForTests();
    g_heard.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "TbHost";
    RegisterClass(&wc);
    host = CreateWindowEx(0, "TbHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 500, 300, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    DestroyWindow(host);
    TBResetForTests();
    QzDriverTest::TearDown();
  }
  // A toolbar with the creation rectangle (empty: it sizes itself).
  HWND Make(int cx, int cy, DWORD value = 0) {
    ToolbarCreateParams p{DWORD(ULONG_PTR(host)), value};
    HWND tb = CreateWindowEx(0, QZTSBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 10, 10, cx, cy, host, HMENU(5), 0, &p);
    if (tb) TBSetCallback(tb, Listener, &g_heard);
    return tb;
  }
  static std::vector<TBControlInfo> Controls(HWND tb) {
    std::vector<TBControlInfo> out;
    TBInspectControls(tb, &out);
    return out;
  }
  HWND host = 0;
};

TEST_F(Toolbar, ClassSurvivesAWindowingReset) {
  QzResetHeadlessUser();
  ASSERT_TRUE(TBRegisterClass());
  WNDCLASS info;
  EXPECT_TRUE(GetClassInfo(0, QZTSBAR_CLASS, &info));
  host = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

TEST_F(Toolbar, LaysOutInOrderAndSizesItselfWhenMadeEmpty) {
  HWND tb = Make(0, 0);
  ASSERT_TRUE(tb);
  ASSERT_TRUE(TBAddButton(tb, 101, 0, 0, 1, 1, 1, "Open"));
  ASSERT_TRUE(TBAddSeparator(tb, 0, 6));
  ASSERT_TRUE(TBAddStockButton(tb, 102, 3, 1, 1));
  ASSERT_TRUE(TBAddStockGap(tb, 2, 5));
  ASSERT_TRUE(TBAddTextPane(tb, 103, 40, 0, 1));
  std::vector<TBControlInfo> c = Controls(tb);
  ASSERT_EQ(c.size(), 5u);
  // border 2, buttons 24x22
  EXPECT_EQ(c[0].rect.left, 2);
  EXPECT_EQ(c[0].rect.right, 26);
  EXPECT_EQ(c[1].rect.left, 26);
  EXPECT_EQ(c[2].rect.left, 32);
  EXPECT_EQ(c[3].rect.left, 56);
  EXPECT_EQ(c[4].rect.left, 66);
  EXPECT_EQ(c[4].rect.right, 106);
  RECT r;
  GetWindowRect(tb, &r);
  EXPECT_EQ(r.right - r.left, 108);
  EXPECT_EQ(r.bottom - r.top, 26);
  EXPECT_EQ(TBGetExtent(tb), MAKELONG(108, 26));
  // vertical: the same controls stand in a column
  ASSERT_TRUE(TBSetOrientation(tb, 0, TBO_LEFT));
  c = Controls(tb);
  EXPECT_EQ(c[1].rect.top, 2 + 22);
  GetWindowRect(tb, &r);
  EXPECT_EQ(r.right - r.left, 28);
  // hit testing
  EXPECT_EQ(TBGetCtlUnderPt(tb, 5, 5), 101);
  EXPECT_EQ(TBGetCtlUnderPt(tb, 200, 200), LONG(TB_NOCTL));
  EXPECT_EQ(TBGetIndexFromCtl(tb, 102), 2);
  EXPECT_EQ(TBGetCtlFromIndex(tb, 0), 101);
  EXPECT_EQ(TBGetCtlFromIndex(tb, 9), -1);
}

TEST_F(Toolbar, RefusesUnknownControlsStaleWindowsAndUnlistedSizes) {
  HWND tb = Make(200, 30);
  ASSERT_TRUE(TBAddButton(tb, 1, 0, 0, 1, 1, 1, ""));
  EXPECT_FALSE(TBAddButton(tb, 1, 0, 0, 1, 1, 1, "")) << "a second control with the id";
  EXPECT_FALSE(TBEnableCtl(tb, 99, 0));
  EXPECT_FALSE(TBSetBtnText(tb, 99, "x"));
  EXPECT_FALSE(TBDestroyCtl(tb, 99));
  EXPECT_FALSE(TBSetOrientation(tb, 0, 3));
  for (LONG index : {-3, -2, -1, 1, 2}) EXPECT_TRUE(TBSetBtnSize(tb, index, 0, 0, 0, 0)) << index;
  for (LONG index : {-4, 3, 7}) EXPECT_FALSE(TBSetBtnSize(tb, index, 0, 0, 0, 0)) << index;
  EXPECT_FALSE(TBSetBtnSize(tb, 0, 0, 10, 0, 0));
  EXPECT_TRUE(TBSetBtnSize(tb, 0, 30, 28, 0, 0));
  EXPECT_EQ(TBGetBtnSize(tb, 0), MAKELONG(30, 28));
  EXPECT_EQ(TBInspectSizeIndex(tb), 0);
  // a window made with a rectangle keeps it
  RECT r;
  GetWindowRect(tb, &r);
  EXPECT_EQ(r.right - r.left, 200);
  DestroyWindow(tb);
  EXPECT_FALSE(TBAddButton(tb, 2, 0, 0, 1, 1, 1, ""));
  EXPECT_FALSE(TBIsEnabled(tb));
  EXPECT_EQ(TBGetCtlFromIndex(tb, 0), -1);
  HWND plain = CreateWindowEx(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, host, 0, 0, nullptr);
  EXPECT_FALSE(TBAddSeparator(plain, 0, 4));
}

TEST_F(Toolbar, InputRaisesItsEventsAndTheTooltipIsAsked) {
  HWND tb = Make(0, 0);
  ASSERT_TRUE(TBAddButton(tb, 101, 0, 0, 1, 1, 1, "Open"));
  ASSERT_TRUE(TBAddButton(tb, 102, 0, 1, 0, 1, 1, "Off"));
  ASSERT_TRUE(TBEnableToolTips(tb, 500));
  POINT p{12, 12};  // the first button, in client coordinates
  ClientToScreen(tb, &p);
  QzDriverMouseMoveAt(p.x, p.y);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].code, TBN_ENTER);
  EXPECT_EQ(g_heard[0].ctl, 101u);
  QzFireTimers();
  QzDriverPump();
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[1].code, TBN_TOOLTIP);
  std::string tip;
  ASSERT_TRUE(TBInspectTooltip(tb, &tip));
  EXPECT_EQ(tip, "Open a file");
  QzDriverClickAt(p.x, p.y);
  ASSERT_EQ(g_heard.size(), 4u);
  EXPECT_EQ(g_heard[2].code, TBN_PRESS);
  EXPECT_EQ(g_heard[3].code, TBN_CLICK);
  EXPECT_EQ(g_heard[3].value, 101);
  // right button, double-click, leaving
  g_heard.clear();
  QzDriverMouseDownAt(p.x, p.y, QZMOUSE_RIGHT);
  QzDriverMouseUpAt(p.x, p.y, QZMOUSE_RIGHT);
  QzDriverMouseDownAt(p.x, p.y, QZMOUSE_LEFT, 0, true);
  QzDriverMouseUpAt(p.x, p.y);
  POINT away{1, 1};  // the border: no button
  ClientToScreen(tb, &away);
  QzDriverMouseMoveAt(away.x, away.y);
  std::vector<int> codes;
  for (const Heard& h : g_heard) codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<int>{TBN_RCLICK, TBN_DBLCLK, TBN_LEAVE}));
  EXPECT_TRUE(TBInspectTooltip(tb, &tip) && tip.empty()) << "leaving forgets the tooltip";
  // orientation and showing are told too
  g_heard.clear();
  TBSetOrientation(tb, 0, TBO_BOTTOM);
  TBShow(tb, 0);
  TBShow(tb, 0);
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[0].code, TBN_ORIENTED);
  EXPECT_EQ(g_heard[0].value, TBO_BOTTOM);
  EXPECT_EQ(g_heard[1].code, TBN_SHOWN);
  EXPECT_EQ(g_heard[1].value, 0);
  TBShow(tb, 1);
  // a disabled button and a release away from the press give no click
  g_heard.clear();
  POINT off{36, 12};
  ClientToScreen(tb, &off);
  QzDriverClickAt(off.x, off.y);
  for (const Heard& h : g_heard) EXPECT_NE(h.code, TBN_CLICK);
  g_heard.clear();
  QzDriverMouseDownAt(p.x, p.y);
  QzDriverMouseUpAt(p.x + 200, p.y);
  for (const Heard& h : g_heard) EXPECT_NE(h.code, TBN_CLICK);
  // painting draws each shown button's strip image
  HBITMAP strip = CreateBitmap(48, 22, 1, 32, nullptr);
  ASSERT_TRUE(TBSetBtnBitmap(tb, 101, strip, 1));
  QzClearWindowRecord(tb);
  UpdateWindow(tb);
  bool blitted = false;
  for (const std::string& line : QzGetWindowRecord(tb))
    if (line.rfind("BitBlt(2,2,24,22", 0) == 0 && line.find(",24,0,") != std::string::npos) blitted = true;
  EXPECT_TRUE(blitted);
  DestroyWindow(tb);
  DeleteObject(strip);
  // the record keeps the calls in order with their arguments
  const std::vector<TBCall>& calls = *TBCallRecord();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().name, "TBSetCallback");
  EXPECT_EQ(calls[1].name, "TBAddButton");
  EXPECT_EQ(calls[1].args, (std::vector<LONG_PTR>{101, 0, 0, 1, 1, 1}));
  EXPECT_EQ(calls[1].text, "Open");
}

}  // namespace
