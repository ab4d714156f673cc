// The toolbar window object over the toolbar library: every IQzToolbar
// slot reaches its library call, events reach the parent, and a real click
// through the headless user arrives as WM_USER+500.
#include "winobj_fixture.h"

namespace winobj {
namespace {

using namespace qzwnd;

// Adds one shown toolbar, 300 by 26 pixels, to the window object fixture. Tests call it through tb
// and look at the results through Bar() and window; the base fixture's made list owns the object
// and releases it in TearDown.
class Toolbars : public WindowObjects {
 protected:
  void SetUp() override {
    WindowObjects::SetUp();
    toolbar = Make("TestToolbar", "Bar");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(Show(toolbar, RECT{0, 0, 300, 26}));
    window = As<CQzStdWnd>(toolbar)->m_hWnd;
    ASSERT_TRUE(IsWindow(window));
    AsUnknown(toolbar)->QueryInterface(IID_IQzToolbar, reinterpret_cast<void**>(&tb));
    ASSERT_NE(tb, nullptr);
    // The reference from QueryInterface is given back at once, so tb is a borrowed pointer that
    // stays good only while the fixture holds the toolbar.
    tb->Release();
  }
  CTestToolbar* Bar() { return As<CTestToolbar>(toolbar); }
  IQzObject* toolbar = nullptr;
  IQzToolbar* tb = nullptr;
  HWND window = 0;
};

// Reads the calls that Show made in SetUp, so nothing may clear the record before these checks.
// The callback has to come first in that record, then the tooltip delay, then the lock.
TEST_F(Toolbars, CreationRegistersTheCallbackAndReadsTheCreateParams) {
  const std::vector<TBCall>& calls = *TBCallRecord();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "TBSetCallback");
  EXPECT_EQ(calls[1].name, "TBEnableToolTips");
  EXPECT_EQ(calls[1].args, (std::vector<LONG_PTR>{1500}));
  EXPECT_EQ(calls[2].name, "TBSetLock");
  EXPECT_EQ(calls[2].args, (std::vector<LONG_PTR>{0}));
  char cls[32] = {};
  GetClassName(window, cls, sizeof cls);
  EXPECT_STREQ(cls, QZTSBAR_CLASS);
  EXPECT_EQ(Bar()->ButtonSizeIndex(), -1);
  // the library's class has no own DC: hDC reads 0
  LONG dc = -1;
  // Starting dc at -1 shows that the read really stored 0 and did not just leave the variable
  // alone.
  ASSERT_TRUE(GETPROPI4VAL(toolbar, QzMemberId(kHDC), &dc));
  EXPECT_EQ(dc, 0);
  // activation switches the tooltips on and off
  TBClearCallRecord();
  // Deactivation is expected to pass -1 as the delay, and activation to restore the 1500 used at
  // creation.
  SendMessage(window, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessage(window, WM_ACTIVATE, 1, 0);
  ASSERT_EQ(TBCallRecord()->size(), 2u);
  EXPECT_EQ((*TBCallRecord())[0].args, (std::vector<LONG_PTR>{-1}));
  EXPECT_EQ((*TBCallRecord())[1].args, (std::vector<LONG_PTR>{1500}));
}

// Each slot of the scripting interface, called once, and the library call
// it makes with its arguments.
TEST_F(Toolbars, EverySlotReachesItsLibraryCall) {
  // The cases below share this toolbar and run in order: control 1 must exist beforehand, case two
  // adds the button 2 that later cases change, and gap 12 is added before SETGAPCOUNT uses it.
  // Moving a row can break the ones after it.
  ASSERT_TRUE(tb->ADDBUTTON(1, 0, 0, "one"));
  // A made-up handle, used only so that the 7 can be recognised among the recorded arguments.
  HBITMAP strip = HBITMAP(ULONG_PTR(7));
  // args holds what the library records, which can differ from what the slot was given. Texts are
  // left out, so SETBTNTEXT(2, "new") expects just {2}; the short ADDBUTTON fills in three
  // trailing ones; the rectangle pointer of GETORIENTATION shows up as 1.
  struct Case {
    std::function<void()> call;
    const char* name;
    std::vector<LONG_PTR> args;
  } cases[] = {
      {[&] { tb->ACTIVATE(); }, "TBActivate", {}},
      {[&] { tb->ADDBUTTON(2, strip, 3, "two"); }, "TBAddButton", {2, 7, 3, 1, 1, 1}},
      {[&] { tb->ADDBUTTON(3, strip, 4, 0, 1, 2, "three"); }, "TBAddButton", {3, 7, 4, 0, 1, 2}},
      {[&] { tb->ADDCTL(5, 10, 40); }, "TBAddCtl", {5, 10, 40}},
      {[&] { tb->ADDSEPARATOR(0, 6); }, "TBAddSeparator", {0, 6}},
      {[&] { tb->ADDSTOCKBUTTON(11, 2, 1, 1); }, "TBAddStockButton", {11, 2, 1, 1}},
      {[&] { tb->ADDSTOCKGAP(9, 4); }, "TBAddStockGap", {1, 4}},
      {[&] { tb->ADDSTOCKGAPEX(12, 2, 5); }, "TBAddStockGapEx", {12, 2, 5}},
      {[&] { tb->ADDTEXTPANE(13, 50, 1, 1); }, "TBAddTextPane", {13, 50, 1, 1}},
      {[&] { tb->DESTROYCTL(13); }, "TBDestroyCtl", {13}},
      {[&] { tb->ENABLECTL(2, 0); }, "TBEnableCtl", {2, 0}},
      {[&] { tb->ENABLE(1); }, "TBEnable", {1}},
      {[&] { tb->ENABLETOOLTIPS(700); }, "TBEnableToolTips", {700}},
      {[&] { tb->GETBTNSIZE(1); }, "TBGetBtnSize", {1}},
      {[&] { tb->GETCTLFROMINDEX(0); }, "TBGetCtlFromIndex", {0}},
      {[&] { tb->GETCTLUNDERPT(3, 4); }, "TBGetCtlUnderPt", {3, 4}},
      {[&] { tb->GETINDEXFROMCTL(2); }, "TBGetIndexFromCtl", {2}},
      {[&] { tb->GETLOCK(); }, "TBGetLock", {}},
      {[&] { RECT r; tb->GETORIENTATION(&r, 0); }, "TBGetOrientation", {1, 0}},
      {[&] { tb->GETEXTENT(); }, "TBGetExtent", {}},
      {[&] { tb->GETEXTENTHIGH(); }, "TBGetExtent", {}},
      {[&] { tb->ISENABLED(); }, "TBIsEnabled", {}},
      {[&] { tb->ISVISIBLE(); }, "TBIsVisible", {}},
      {[&] { tb->MOVECTLPOS(0, 1); }, "TBMoveCtlPos", {0, 1}},
      {[&] { tb->MOVECTL(1, 0, 0); }, "TBMoveCtl", {1, 0, 0}},
      {[&] { tb->REPOSITION(); }, "TBReposition", {}},
      {[&] { tb->SELECT(2, 1); }, "TBSelect", {2, 1}},
      {[&] { tb->SETBORDERS(3, 4, 1); }, "TBSetBorders", {3, 4, 1}},
      {[&] { tb->SETBTNBITMAP(2, strip, 5); }, "TBSetBtnBitmap", {2, 7, 5}},
      {[&] { tb->SETBTNSIZE(-3, 0, 0, 0, 0); }, "TBSetBtnSize", {-3, 0, 0, 0, 0}},
      {[&] { tb->SETBTNTEXT(2, "new"); }, "TBSetBtnText", {2}},
      {[&] { tb->SETCTLLOCK(1); }, "TBSetCtlLock", {1}},
      {[&] { tb->SETCTLSTATE(2, 3); }, "TBSetCtlState", {2, 3}},
      {[&] { tb->SETCTLTEXT(2, "t"); }, "TBSetCtlText", {2}},
      {[&] { tb->SETGAPCOUNT(12, 3); }, "TBSetGapCount", {12, 3}},
      {[&] { tb->SETLOCK(2); }, "TBSetLock", {2}},
      {[&] { tb->SETORIENTATION(0, TBO_BOTTOM); }, "TBSetOrientation", {0, TBO_BOTTOM}},
      {[&] { tb->SETSTAYONTOP(1, 0); }, "TBSetStayOnTop", {1, 0}},
      {[&] { tb->SETSTYLE(4, 1); }, "TBSetStyle", {4, 1}},
      {[&] { tb->SHOW(1); }, "TBShow", {1}},
      {[&] { tb->SHOWCTL(2, 0); }, "TBShowCtl", {2, 0}},
  };
  for (const Case& c : cases) {
    TBClearCallRecord();
    c.call();
    const std::vector<TBCall>& calls = *TBCallRecord();
    ASSERT_FALSE(calls.empty()) << c.name;
    // Only the first call is compared, which leaves room for a library function that calls others
    // in turn. Clearing the record before each case makes that first entry the slot's own.
    EXPECT_EQ(calls.front().name, c.name);
    EXPECT_EQ(calls.front().toolbar, window) << c.name;
    EXPECT_EQ(calls.front().args, c.args) << c.name;
  }
  // the slots that do not call the library
  TBClearCallRecord();
  EXPECT_EQ(tb->GETHWND(), window);
  EXPECT_EQ(tb->TOOLBARVALUE22(), TRUE);
  EXPECT_TRUE(tb->DETACH());
  EXPECT_TRUE(TBCallRecord()->empty());
  // the extent's high word twice
  LONG extent = tb->GETEXTENT();
  // Both halves must equal the high word of GETEXTENT: a high word of 26 (0x1A) gives 0x001A001A.
  EXPECT_EQ(tb->GETEXTENTHIGH(), LONG(MAKELONG(HIWORD(extent), HIWORD(extent))));
  // The -3 comes from the SETBTNSIZE row of the table, the last accepted size, so this line
  // depends on that row.
  EXPECT_EQ(Bar()->ButtonSizeIndex(), -3);
}

TEST_F(Toolbars, EventsReachTheParentOrNobody) {
  TBEVBLOCK block{};
  // The callback is static and gets its toolbar object from the block, so userData must point at
  // the toolbar before any code is sent.
  block.userData = Bar();
  block.ctlId = 42;
  for (int code : {1, 3, 7, 8, 9, 10, 18, 22}) {
    block.code = code;
    ParentWindow::Events().clear();
    // 77 is the parent window procedure's answer to a toolbar event. Getting it back shows that
    // the event was sent synchronously and that the parent's result is passed on to the library.
    EXPECT_EQ(CQzStdToolbar::Callback(code, &block), 77u) << code;
    ASSERT_EQ(ParentWindow::Events().size(), 1u) << code;
    EXPECT_EQ(ParentWindow::Events()[0].ctlId, 42u);
  }
  ParentWindow::Events().clear();
  // These codes are not forwarded: the result is 0 and the parent records nothing. They go in
  // through the free function, so that entry is covered too.
  for (int code : {2, 6, 11, 30}) EXPECT_EQ(QzStdToolbarCallback(code, &block), 0u) << code;
  EXPECT_TRUE(ParentWindow::Events().empty());
  // 25 writes the flag member
  block.value = 1;
  // Code 25 is handled by the object itself: the block's value, 1 and then 0, ends up in the flag
  // member and the callback returns 0.
  EXPECT_EQ(CQzStdToolbar::Callback(25, &block), 0u);
  BOOL16 flag = FALSE;
  ASSERT_TRUE(GETPROPBOOLVAL(toolbar, QzMemberId(kToolbarFlag), &flag));
  EXPECT_TRUE(flag);
  block.value = 0;
  CQzStdToolbar::Callback(25, &block);
  ASSERT_TRUE(GETPROPBOOLVAL(toolbar, QzMemberId(kToolbarFlag), &flag));
  EXPECT_FALSE(flag);
  // A null block is answered with 0 instead of being read.
  EXPECT_EQ(CQzStdToolbar::Callback(3, nullptr), 0u);
}

// The index follows the library's answer: size 7 is refused and leaves the initial -1, size 2 is
// accepted and stored.
TEST_F(Toolbars, ARefusedButtonSizeKeepsTheIndex) {
  EXPECT_FALSE(tb->SETBTNSIZE(7, 0, 0, 0, 0));
  EXPECT_EQ(Bar()->ButtonSizeIndex(), -1);
  EXPECT_TRUE(tb->SETBTNSIZE(2, 0, 0, 0, 0));
  EXPECT_EQ(Bar()->ButtonSizeIndex(), 2);
}

// With 0x20 in createValue, right = 200 is the width itself, where an edge would give 200 - 10 =
// 190. Bottom is still an edge, so the height is 30 - 10 = 20.
TEST_F(Toolbars, WidthBitTurnsTheRightFieldIntoAWidth) {
  IQzObject* other = Make("TestToolbar", "Wide");
  tagQZINITCONTEXT context{};
  context.flags = QZINIT_SHOWNOACTIVATE;
  context.parent = parent->hwnd;
  context.left = 10, context.top = 10, context.right = 200, context.bottom = 30;
  context.createValue = 0x20;
  ASSERT_TRUE(other->INIT(&context));
  RECT r = WindowRect(As<CQzStdWnd>(other)->m_hWnd);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_EQ(As<CTestToolbar>(other)->CreateParams().createValue, 0x20u);
}

TEST_F(Toolbars, AClickThroughTheUserReachesTheParent) {
  ASSERT_TRUE(tb->ADDBUTTON(101, 0, 0, "Go"));
  ASSERT_TRUE(tb->ADDBUTTON(102, 0, 1, "Stop"));
  ParentWindow::Events().clear();
  POINT p{30, 10};  // the second button
  // The driver clicks at screen coordinates, so the client point has to be converted first.
  ClientToScreen(window, &p);
  QzDriverClickAt(p.x, p.y);
  bool clicked = false;
  // One click may raise several events, so the test looks for code 3 from control 102 anywhere
  // among them.
  for (const TBEVBLOCK& b : ParentWindow::Events())
    if (b.code == 3 && b.ctlId == 102) clicked = true;
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(lang.events.empty()) << "mouse input of a toolbar fires no stock events";
  // the tooltip asked through the parent keeps the parent's answer (none here)
  std::string tip = "x";
  // The initial "x" proves that the empty answer was written.
  ASSERT_TRUE(TBInspectTooltip(window, &tip));
  EXPECT_EQ(tip, "");
}

TEST_F(Toolbars, OrientationWithASiteReportsTheNewRectangle) {
  RecordingSite site;
  Bar()->SetSite(&site);
  ASSERT_TRUE(tb->ADDBUTTON(1, 0, 0, "a"));
  site.rects.clear();
  tb->SETORIENTATION(0, TBO_LEFT);
  ASSERT_FALSE(site.rects.empty());
  // The width member must match the last rectangle the site was given, since one change of
  // orientation may report more than one.
  EXPECT_EQ(I2(toolbar, kPixelWidth), SHORT(site.rects.back().right - site.rects.back().left));
  site.rects.clear();
  // Floating reports exactly one rectangle, and its width is zero.
  tb->SETORIENTATION(0, TBO_FLOAT);
  ASSERT_EQ(site.rects.size(), 1u);
  EXPECT_EQ(site.rects[0].right - site.rects[0].left, 0);
  // hiding the window reports a null rectangle
  site.rects.clear();
  ShowWindow(window, SW_HIDE);
  EXPECT_TRUE(std::any_of(site.rects.begin(), site.rects.end(), [](const RECT& r) { return r.left == -1; }));
  // The site lives on this test's stack while the toolbar lives until TearDown, so it must be
  // detached before the function returns.
  Bar()->SetSite(nullptr);
}

}  // namespace
}  // namespace winobj
