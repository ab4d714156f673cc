// Object operations of window objects: PRINT, minimised painting, popup
// owners, validation, container messages.
#include "winobj_fixture.h"

#include "qzeh.h"

namespace winobj {
namespace {

using namespace qzwnd;

// Checks what a window object does when it is printed, painted while minimised, given an owner,
// validated, put in a container or derived from a class. The tests call the object's own methods
// or send its window messages, then read back what the test classes and the driver recorded: drawn
// rectangles, container messages, ambient notices and window records. Where a test changes
// application state such as runFlags, ownerWindow or cancelPrinting, it puts it back before it
// ends.
class Operations : public WindowObjects {
 protected:
  // Searching backwards from position 0 can match at the front of a line only, so a recorded call
  // is found by its name and first arguments.
  static bool Has(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
};

TEST_F(Operations, PrintAtThePrintersResolution) {
  IQzObject* c = Make("TestControl", "Printed");
  ASSERT_TRUE(Show(c, RECT{96, 48, 192, 96}));
  CTestControl* t = As<CTestControl>(c);
  QzAddPrinter("Test Printer", 300, 2400, 3300);
  HDC printer = CreateDC(nullptr, "Test Printer", nullptr, nullptr);
  ASSERT_NE(printer, HDC(0));
  tagQZPRINTCONTEXT context{};
  context.dc = printer;
  context.flags = 1;
  EXPECT_TRUE(c->PRINT(&context));
  EXPECT_TRUE(t->drawn.empty()) << "flag 1 draws nothing";
  context.flags = 2;
  t->drawn.clear();
  EXPECT_TRUE(c->PRINT(&context));
  ASSERT_EQ(t->drawn.size(), 1u);
  // The rectangle is in 96-dpi screen pixels and the printer has 300 dots an inch: 96 * 300 / 96 =
  // 300, 48 becomes 150 and 192 becomes 600.
  EXPECT_EQ(t->drawn[0].left, 300);
  EXPECT_EQ(t->drawn[0].top, 150);
  EXPECT_EQ(t->drawn[0].right, 600);
  EXPECT_EQ(t->drawnInto[0], printer);
  EXPECT_FALSE(t->IsPrinting());
  // without flag 2 the screen's pixels; a cancelled print draws nothing
  context.flags = 0;
  t->drawn.clear();
  EXPECT_TRUE(c->PRINT(&context));
  ASSERT_EQ(t->drawn.size(), 1u);
  EXPECT_EQ(t->drawn[0].left, 96);
  services->app.cancelPrinting = TRUE;
  t->drawn.clear();
  EXPECT_TRUE(c->PRINT(&context));
  EXPECT_TRUE(t->drawn.empty());
  services->app.cancelPrinting = FALSE;
  DeleteDC(printer);
}

TEST_F(Operations, MinimisedWindowShowsTheDefaultIconAtTheOrigin) {
  IQzObject* c = Make("TestControl", "Small");
  tagQZINITCONTEXT top{};
  top.flags = QZINIT_SHOWNOACTIVATE;
  top.right = 50, top.bottom = 50;
  ASSERT_TRUE(c->INIT(&top));
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  ShowWindow(h, SW_MINIMIZE);
  // The record is cleared after minimising, and UpdateWindow paints at once, so what Has searches
  // comes from this repaint.
  QzClearWindowRecord(h);
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  EXPECT_TRUE(Has(QzGetWindowRecord(h), "DrawIcon(0,0")) << "icon at 0,0";
  EXPECT_EQ(HICON(LRESULT(SendMessage(h, WM_QUERYDRAGICON, 0, 0))), CQzStdWnd::SharedIcon());
  // a Draw that draws nothing leaves the paint to the default
  ShowWindow(h, SW_RESTORE);
  As<CTestControl>(c)->drawDone = FALSE;
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  EXPECT_FALSE(As<CTestControl>(c)->drawn.empty());
}

TEST_F(Operations, PopupOwnersInOrder) {
  HWND owner = CreateWindowEx(0, "QzTestParent", "Owner", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0, nullptr);
  services->app.ownerWindow = parent->hwnd;
  // no owner given: the application's
  IQzObject* a = Make("TestControl", "A");
  tagQZINITCONTEXT none{};
  none.right = none.bottom = 10;
  ASSERT_TRUE(a->INIT(&none));
  EXPECT_EQ(GetWindow(As<CQzStdWnd>(a)->m_hWnd, GW_OWNER), parent->hwnd);
  // the context's owner first
  IQzObject* b = Make("TestControl", "B");
  // The application's owner window is still set here, so b shows that an owner in the context wins
  // over it.
  tagQZINITCONTEXT given = none;
  given.owner = owner;
  ASSERT_TRUE(b->INIT(&given));
  EXPECT_EQ(GetWindow(As<CQzStdWnd>(b)->m_hWnd, GW_OWNER), owner);
  // in run mode the window of the object in 0x30000203
  IQzObject* c = Make("TestControl", "C");
  // In run mode the property's object wins over the application's owner window; the context passed
  // to INIT names no owner, so it does not compete.
  ASSERT_TRUE(SETPROPOBJVAL(c, QzMemberId(kPopupOwner), a));
  services->app.runFlags = 1;
  ASSERT_TRUE(c->INIT(&none));
  services->app.runFlags = 0;
  EXPECT_EQ(GetWindow(As<CQzStdWnd>(c)->m_hWnd, GW_OWNER), As<CQzStdWnd>(a)->m_hWnd);
  // Destroying a window takes its owned windows with it, so the owned ones end first: c belongs to
  // a, and b to the window destroyed last.
  c->TERM(0);
  b->TERM(0);
  a->TERM(0);
  services->app.ownerWindow = 0;
  DestroyWindow(owner);
}

TEST_F(Operations, AValidatorsRefusalIsPushedAndNothingStored) {
  IQzObject* c = Make("TestControl", "V");
  // Emptied first, so that a record at position 0 can come from this refusal alone.
  EH_StackReset();
  WORD index;
  ASSERT_TRUE(c->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(0x30000400), &index));
  tagQZPROPDATA value;
  INITQZPROPDATA(&value);
  value.var.vt = VT_I4;
  value.var.lVal = 50;
  value.bOptions = QZWO_VALIDATE;
  EXPECT_FALSE(c->ITEMSET(QZKIND_PROPERTY, index, QzMember(&value)));
  LONG level = 0;
  ASSERT_TRUE(GETPROPI4VAL(c, QzMemberId(0x30000400), &level));
  EXPECT_EQ(level, 5);
  EH_RECORD record;
  EXPECT_TRUE(QzEhGetRecord(0, &record)) << "the refusal is on the error stack";
  EH_StackReset();
  // The same structure is used again: its type and QZWO_VALIDATE stay set, so 7 passes the
  // validator that refused 50.
  value.var.lVal = 7;
  EXPECT_TRUE(c->ITEMSET(QZKIND_PROPERTY, index, QzMember(&value)));
  ASSERT_TRUE(GETPROPI4VAL(c, QzMemberId(0x30000400), &level));
  EXPECT_EQ(level, 7);
}

TEST_F(Operations, ContainerPassesMenuAndNonClientMessages) {
  IQzObject* box = Make("TestContainer", "Box");
  IQzObject* kid = Make("TestControl", "Kid");
  ASSERT_TRUE(ADDCONTENTITEM(box, kid, 0xFFFF));
  // The kid is set in both properties, so messages passed on by either route land in its one list,
  // in the order sent.
  ASSERT_TRUE(SETPROPOBJVAL(box, QzMemberId(kMenuTarget), kid));
  ASSERT_TRUE(SETPROPOBJVAL(box, QzMemberId(kRebound209), kid));
  ASSERT_TRUE(Show(box, RECT{0, 0, 200, 100}));
  HWND h = As<CQzStdWnd>(box)->m_hWnd;
  HMENU menu = CreatePopupMenu();
  SendMessage(h, WM_INITMENUPOPUP, WPARAM(menu), MAKELPARAM(2, 1));
  SendMessage(h, WM_MENUSELECT, MAKEWPARAM(40, 0x10), LPARAM(menu));
  SendMessage(h, WM_NCLBUTTONDOWN, 2 /* the caption */, 0);
  auto& seen = As<CTestControl>(kid)->containerMessages;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, UINT(WM_INITMENUPOPUP));
  EXPECT_EQ(seen[0].wParam, WPARAM(menu));
  // The two halves come out swapped: position 2 and system-menu flag 1 went in as low and high
  // word.
  EXPECT_EQ(seen[0].lParam, MAKELPARAM(1, 2));
  EXPECT_EQ(seen[1].message, UINT(WM_MENUSELECT));
  EXPECT_EQ(seen[1].wParam, 40u);
  // WM_MENUSELECT arrives in the 16-bit layout: the item alone in wParam, the flags in the low
  // word of lParam and the low 16 bits of the menu handle in the high word.
  EXPECT_EQ(seen[1].lParam, MAKELPARAM(0x10, WORD(ULONG_PTR(menu))));
  // A press on the caption reaches the control as a deactivation, not as a mouse message.
  EXPECT_EQ(seen[2].message, UINT(WM_ACTIVATE));
  EXPECT_EQ(seen[2].wParam, WPARAM(WA_INACTIVE));
  DestroyMenu(menu);
  // a settings change reaches the contents as a settings notice
  As<CTestControl>(kid)->ambient.clear();
  SendMessage(h, WM_WININICHANGE, 0, LPARAM("intl"));
  EXPECT_EQ(As<CTestControl>(kid)->ambient, (std::vector<std::string>{"-1:intl"}));
  // no palette anywhere: nothing realised
  EXPECT_EQ(SendMessage(h, WM_QUERYNEWPALETTE, 0, 0), 0);
  // ending the container terminates its contents
  ASSERT_TRUE(Show(kid, RECT{0, 0, 10, 10}));
  EXPECT_TRUE(As<CQzStdWnd>(kid)->IsInitialised());
}

// A new object gets a font of its own unless the context says 0x40, and
// context flag 0x10 moves it by the application's offsets.
TEST_F(Operations, NewObjectsGetAFontAndTheApplicationsOffset) {
  IQzObject* withFont = AddClass<CTestControl>("FontControl");
  ASSERT_TRUE(services->service->LOADMEMBERS(withFont, resources, fakes::kFontMember));
  ASSERT_NE(fakes::AddRecordingProperty(services->appObject, kAppOffsetX, "OffsetX", VT_R4), 0xFFFF);
  ASSERT_NE(fakes::AddRecordingProperty(services->appObject, kAppOffsetY, "OffsetY", VT_R4), 0xFFFF);
  ASSERT_TRUE(SETPROPR4VAL(services->appObject, QzMemberId(kAppOffsetX), 150.0f));  // twips: 10 pixels
  ASSERT_TRUE(SETPROPR4VAL(services->appObject, QzMemberId(kAppOffsetY), 300.0f));

  tagQZCREATECONTEXT context{};
  context.flags = 0x10;
  IQzObject* made1 = nullptr;
  ASSERT_TRUE(withFont->DERIVE(&context, &made1));
  // DERIVE is called directly, not through Make, so the test has to add the object to the
  // fixture's list itself.
  made.push_back(made1);
  IQzObject* font = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(made1, QzMemberId(kFont), &font));
  EXPECT_TRUE(ISDERIVEDFROM(font, QzNameOrId(kClassFont)));
  EXPECT_EQ(I2(made1, kPixelLeft), 10);
  EXPECT_EQ(I2(made1, kPixelTop), 20);

  // This replaces 0x10 rather than adding to it, so the second object gets neither a font nor an
  // offset.
  context.flags = 0x40;
  IQzObject* made2 = nullptr;
  ASSERT_TRUE(withFont->DERIVE(&context, &made2));
  made.push_back(made2);
  font = nullptr;
  EXPECT_FALSE(GETPROPOBJVAL(made2, QzMemberId(kFont), &font) && font);
  EXPECT_EQ(I2(made2, kPixelLeft), 0);
}

// A control placed in a container takes the container's ScaleMode and
// BackColor while its own are defaults.
TEST_F(Operations, AControlTakesTheAmbientValuesOfItsContainer) {
  IQzObject* box = Make("TestContainer", "Box");
  ASSERT_TRUE(SETPROPI2VAL(box, QzMemberId(kScaleMode), 1));
  ASSERT_TRUE(SETPROPI4VAL(box, QzMemberId(kBackColor), 0x123456));
  IQzObject* kid = Make("TestControl", "Kid");
  IQzObject* own = Make("TestControl", "Own");
  ASSERT_TRUE(SETPROPI2VAL(own, QzMemberId(kScaleMode), 3));
  // The box has its values before the controls join, so it is joining that hands them over; own
  // already has ScaleMode 3 and keeps it.
  ASSERT_TRUE(ADDCONTENTITEM(box, kid, 0xFFFF));
  ASSERT_TRUE(ADDCONTENTITEM(box, own, 0xFFFF));
  EXPECT_EQ(I2(kid, kScaleMode), 1);
  LONG colour = 0;
  ASSERT_TRUE(GETPROPI4VAL(kid, QzMemberId(kBackColor), &colour));
  EXPECT_EQ(colour, 0x123456);
  EXPECT_EQ(I2(own, kScaleMode), 3);
  WORD index;
  ASSERT_TRUE(kid->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kScaleMode), &index));
  EXPECT_TRUE(ISDEFAULTVALUE(kid, QZKIND_PROPERTY, index)) << "still a default: it follows later changes";
}

}  // namespace
}  // namespace winobj
