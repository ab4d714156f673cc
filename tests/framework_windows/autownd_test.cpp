// The event-firing window: mouse, key and character events through the
// headless user's screen-point input, and window-message events.
#include "winobj_fixture.h"

namespace winobj {
namespace {

using namespace qzwnd;

// Drives one shown control with simulated mouse, key and character input and compares what
// lang.events and lang.windowMessages recorded with what should have fired. SetUp leaves the
// control in run mode with pixel scale and empty logs; Down and Up turn client points into screen
// points for the input driver. Tests steer the outcome through lang.onEvent, which may change a
// character, destroy the window or release the object. TearDown puts the application back in
// design mode before the base class ends the services.
class Events : public WindowObjects {
 protected:
  void SetUp() override {
    WindowObjects::SetUp();
    control = Make("TestControl", "C1");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(SETPROPI2VAL(control, QzMemberId(kScaleMode), 1));  // pixels
    services->app.runFlags = 1;
    ASSERT_TRUE(Show(control, RECT{20, 30, 120, 80}));
    window = As<CQzStdWnd>(control)->m_hWnd;
    lang.events.clear();
    lang.windowMessages.clear();
  }
  void TearDown() override {
    services->app.runFlags = 0;
    WindowObjects::TearDown();
  }
  // A client point of the control on the screen.
  POINT At(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }
  void Down(int x, int y, QzMouseButton b = QZMOUSE_LEFT, UINT keys = 0, bool dbl = false) {
    POINT p = At(x, y);
    QzDriverMouseDownAt(p.x, p.y, b, keys, dbl);
  }
  void Up(int x, int y, QzMouseButton b = QZMOUSE_LEFT, UINT keys = 0) {
    POINT p = At(x, y);
    QzDriverMouseUpAt(p.x, p.y, b, keys);
  }
  IQzObject* control = nullptr;
  HWND window = 0;
};

using Lines = std::vector<std::string>;

TEST_F(Events, ClickDoubleClickReleaseOutsideAndRightButton) {
  // An event line reads button, shift state, x, y: button 1 is left and 2 right, and the shift
  // state adds 1 for Shift, 2 for Ctrl and 4 for Alt.
  Down(5, 6);
  Up(5, 6);
  EXPECT_EQ(lang.events, (Lines{"MouseDown(1,0,5,6)", "MouseUp(1,0,5,6)", "Click()"}));
  EXPECT_EQ(GetCapture(), HWND(0));
  lang.events.clear();
  Down(5, 6);
  Up(5, 6);
  // The last argument makes this press a double click: DblClick takes the place of the second
  // MouseDown, and its release brings MouseUp but no second Click.
  Down(5, 6, QZMOUSE_LEFT, 0, true);
  Up(5, 6);
  EXPECT_EQ(lang.events,
            (Lines{"MouseDown(1,0,5,6)", "MouseUp(1,0,5,6)", "Click()", "DblClick()", "MouseUp(1,0,5,6)"}));
  lang.events.clear();
  // the capture brings the release outside back to the control: no click
  Down(5, 6);
  // The control is 100 by 50 pixels, so client point 300,300 lies well outside it, yet MouseUp
  // still reports it relative to the control.
  POINT outside = At(300, 300);
  QzDriverMouseUpAt(outside.x, outside.y);
  EXPECT_EQ(lang.events, (Lines{"MouseDown(1,0,5,6)", "MouseUp(1,0,300,300)"}));
  lang.events.clear();
  Down(7, 8, QZMOUSE_RIGHT, QZKEYS_SHIFT | QZKEYS_CTRL);
  Up(7, 8, QZMOUSE_RIGHT);
  EXPECT_EQ(lang.events, (Lines{"MouseDown(2,3,7,8)", "MouseUp(2,0,7,8)", "Click()"}));
}

TEST_F(Events, MoveCancelModeAndTwips) {
  // The button stays down so that MouseMove can report button 1, and so that WM_CANCELMODE has a
  // capture to end.
  Down(5, 6);
  POINT p = At(9, 10);
  QzDriverMouseMoveAt(p.x, p.y, QZKEYS_ALT);
  EXPECT_EQ(lang.events.back(), "MouseMove(1,4,9,10)");
  SendMessage(window, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(GetCapture(), HWND(0));
  lang.events.clear();
  Up(5, 6);
  EXPECT_TRUE(lang.events.empty()) << "no button is down after WM_CANCELMODE";
  // coordinates in the object's scale units: a pixel is 15 twips
  ASSERT_TRUE(SETPROPI2VAL(control, QzMemberId(kScaleMode), 0));
  Down(2, 3);
  Up(2, 3);
  EXPECT_EQ(lang.events.front(), "MouseDown(1,0,30,45)");
}

TEST_F(Events, KeysCarryTheShiftStateAndKeyPressCanSwallowOrReplace) {
  SetFocus(window);
  // Shift goes down first and up last, so 'A' (65) sees state 1 on its events while the Shift key
  // (16) itself ends with 0.
  QzDriverKey(window, 'A', true, false);
  EXPECT_EQ(lang.events, (Lines{"KeyDown(16,1)", "KeyDown(65,1)", "KeyPress(65)", "KeyUp(65,1)", "KeyUp(16,0)"}));

  lang.onEvent = [](LONG id, SHORT* character) {
    if (id == kKeyPress && character) *character = *character == 'x' ? 0 : SHORT('Z');
  };
  lang.events.clear();
  As<CTestControl>(control)->defaultChars.clear();
  QzDriverType(window, "xya");
  // The log shows the characters as they reached KeyPress, 120, 121 and 97, not what the handler
  // made of them.
  EXPECT_EQ(lang.events, (Lines{"KeyPress(120)", "KeyPress(121)", "KeyPress(97)"}));
  // x swallowed, the others replaced by Z
  EXPECT_EQ(As<CTestControl>(control)->defaultChars, (std::vector<WPARAM>{'Z', 'Z'}));
  lang.onEvent = nullptr;
  As<CTestControl>(control)->defaultChars.clear();
  QzDriverType(window, "q");
  EXPECT_EQ(As<CTestControl>(control)->defaultChars, (std::vector<WPARAM>{'q'}));
}

// A MouseDown handler that closes the window: nothing more happens to it,
// no capture is kept and the object is still whole.
TEST_F(Events, AHandlerThatDestroysTheWindowEndsTheInput) {
  lang.onEvent = [this](LONG id, SHORT*) {
    if (id == kMouseDown) DestroyWindow(window);
  };
  Down(5, 6);
  Up(5, 6);
  EXPECT_EQ(lang.events, (Lines{"MouseDown(1,0,5,6)"}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetCapture(), HWND(0));
  lang.onEvent = nullptr;
  // a handler that lets the object go: the fixture's reference is the last
  IQzObject* other = Make("TestControl", "C2");
  ASSERT_TRUE(Show(other, RECT{200, 30, 260, 80}));
  HWND second = As<CQzStdWnd>(other)->m_hWnd;
  // The handler below drops the last reference, so the object leaves the fixture's list first;
  // pop_back relies on it being the latest one made.
  made.pop_back();
  lang.events.clear();
  lang.onEvent = [other](LONG id, SHORT*) {
    if (id == kMouseDown) other->RELEASE();
  };
  POINT p{5, 5};
  ClientToScreen(second, &p);
  QzDriverMouseDownAt(p.x, p.y);
  QzDriverMouseUpAt(p.x, p.y);
  EXPECT_EQ(lang.events, (Lines{"MouseDown(1,0,75,75)"}));  // twips
  EXPECT_FALSE(IsWindow(second));
  lang.onEvent = nullptr;
}

TEST_F(Events, WindowMessageEventsOnlyInRunModeAndFollowTheirMembers) {
  // Windows sends WM_SIZE only for a changed size, so the widths step through 90, 80 and 70; a
  // repeated one would make the empty checks prove nothing.
  SetWindowPos(window, 0, 0, 0, 90, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(std::count(lang.windowMessages.begin(), lang.windowMessages.end(), UINT(WM_SIZE)), 1);
  // an event that answers handled keeps the message from the window
  lang.windowMessageAnswer = FALSE;
  lang.windowMessages.clear();
  SendMessage(window, WM_MOVE, 0, 0);
  EXPECT_TRUE(lang.windowMessages.empty()) << "no OnMove member";
  lang.windowMessageAnswer = TRUE;
  services->app.runFlags = 0;
  SetWindowPos(window, 0, 0, 0, 80, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(lang.windowMessages.empty()) << "design mode fires none";
  services->app.runFlags = 1;

  // removing the event member stops its events at once
  WORD index;
  // The member id of a window-message event is the base plus the message number; removal wants a
  // position, hence the lookup.
  ASSERT_TRUE(control->ITEMINDEX(QZKIND_EVENT, QzMemberId(kWinMsgEvents + WM_SIZE), &index));
  ASSERT_TRUE(control->ITEMREMOVE(QZKIND_EVENT, index));
  EXPECT_EQ(As<CQzStdAutoWnd>(control)->EventMask() & CQzStdAutoWnd::MessageEventBit(WM_SIZE), 0u);
  SetWindowPos(window, 0, 0, 0, 70, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(lang.windowMessages.empty());
  // and adding one (OnMove) starts its events at once
  tagQZMEMBERDEF* onMove = nullptr;
  ASSERT_TRUE(services->lang->GETEVENTDEF(QzMemberId(kWinMsgEvents + WM_MOVE), &onMove) && onMove);
  ASSERT_TRUE(control->ITEMADD(QZKIND_EVENT, control->ITEMGETCOUNT(QZKIND_EVENT), onMove, nullptr));
  EXPECT_NE(As<CQzStdAutoWnd>(control)->EventMask() & CQzStdAutoWnd::MessageEventBit(WM_MOVE), 0u);
  SetWindowPos(window, 0, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(std::count(lang.windowMessages.begin(), lang.windowMessages.end(), UINT(WM_MOVE)), 1);
}

TEST_F(Events, MaskHasTheStockEventsAndTheMessagesWithMembers) {
  DWORD mask = As<CQzStdAutoWnd>(control)->EventMask();
  // The low twelve bits are the stock events; above them a bit is set for a message that has a
  // member, here WM_SIZE alone.
  EXPECT_EQ(mask & 0xFFF, 0xFFFu);
  EXPECT_EQ(mask & ~0xFFFu, CQzStdAutoWnd::MessageEventBit(WM_SIZE));
  // The bits above 0xFFF don't follow the message numbers: WM_PAINT (0x0F) has bit 20 but WM_CLOSE
  // (0x10) bit 14. A message without a bit, such as WM_CHAR, gives 0.
  struct Case {
    UINT message;
    DWORD bit;
  } table[] = {{WM_ACTIVATE, 0x1000},          {WM_CLOSE, 0x4000},         {WM_COMMAND, 0x8000},
               {WM_ENABLE, 0x20000},           {WM_PAINT, 0x100000},       {WM_TIMER, 0x10000000},
               {WM_WININICHANGE, 0x80000000u}, {WM_WINDOWPOSCHANGING, 0x40000000}, {WM_CHAR, 0}};
  for (const Case& c : table) EXPECT_EQ(CQzStdAutoWnd::MessageEventBit(c.message), c.bit) << c.message;
}

}  // namespace
}  // namespace winobj
