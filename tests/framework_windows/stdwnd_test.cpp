// The window object base: stock members and window in step, the mnemonic,
// shared resources.
#include "winobj_fixture.h"

namespace winobj {
namespace {

using namespace qzwnd;

TEST(Mnemonic, LastSingleAmpersandGivesTheCharacter) {
  struct Case {
    const char* caption;
    char mnemonic;
  } cases[] = {
      {"Save&&As &File", 'F'}, {"A&&B", 0}, {"Open&", 0}, {"&Open", 'O'}, {"No mnemonic", 0},
      {"&First &Second", 'S'}, {"", 0}, {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CQzStdWnd::MnemonicOf(c.caption), c.mnemonic) << (c.caption ? c.caption : "(null)");
}

TEST_F(WindowObjects, UnitAndPixelMembersFollowEachOtherAndTheWindow) {
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(Show(c, RECT{10, 20, 110, 70}));
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(I2(c, kPixelLeft), 10);
  EXPECT_EQ(I2(c, kPixelWidth), 100);
  EXPECT_FLOAT_EQ(R4(c, kWidth), 1500.0f);  // twips at 96 dots per inch

  // Left moves the window without resizing it and writes only PixelLeft.
  ASSERT_TRUE(SETPROPR4VAL(c, QzMemberId(kLeft), 600.0f));
  RECT r = WindowRect(h);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(I2(c, kPixelLeft), 40);
  EXPECT_EQ(I2(c, kPixelTop), 20);
  EXPECT_EQ(I2(c, kPixelWidth), 100);

  // PixelWidth writes Width in scale units and resizes.
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kPixelWidth), 50));
  EXPECT_FLOAT_EQ(R4(c, kWidth), 750.0f);
  EXPECT_EQ(WindowRect(h).right - WindowRect(h).left, 50);
  EXPECT_FLOAT_EQ(R4(c, kLeft), 600.0f);

  // A move of the window itself is written back as pixels and units.
  SetWindowPos(h, 0, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(I2(c, kPixelLeft), 5);
  EXPECT_EQ(I2(c, kPixelTop), 6);
  EXPECT_FLOAT_EQ(R4(c, kLeft), 75.0f);
  EXPECT_EQ(I2(c, kPixelWidth), 50);
}

// Two windows moved in turn: each compares with its own last rectangle, so
// A moving to where B was still writes A's members.
TEST_F(WindowObjects, EachWindowKeepsItsOwnLastRectangle) {
  IQzObject* a = Make("TestControl", "A");
  IQzObject* b = Make("TestControl", "B");
  ASSERT_TRUE(Show(a, RECT{0, 0, 50, 50}));
  ASSERT_TRUE(Show(b, RECT{100, 100, 150, 150}));
  HWND ha = As<CQzStdWnd>(a)->m_hWnd, hb = As<CQzStdWnd>(b)->m_hWnd;
  SetWindowPos(hb, 0, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(ha, 0, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(I2(a, kPixelLeft), 100);
  EXPECT_EQ(I2(a, kPixelTop), 100);
  EXPECT_EQ(I2(b, kPixelLeft), 200);
  // a size change alone writes width and height only
  SetWindowPos(ha, 0, 0, 0, 70, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(I2(a, kPixelWidth), 70);
  EXPECT_EQ(I2(a, kPixelHeight), 80);
  EXPECT_EQ(I2(a, kPixelLeft), 100);
}

TEST_F(WindowObjects, ScaleModeCodesRewriteTheUnitRectangle) {
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_TRUE(Show(c, RECT{96, 48, 192, 144}));
  CQzStdWnd* w = As<CQzStdWnd>(c);
  struct Case {
    SHORT code;
    bool accepted;
    float left;  // Left after the change (96 pixels = one inch)
  } cases[] = {
      {1, true, 96.0f}, {2, true, 1.0f}, {4, true, 72.0f}, {0, true, 1440.0f}, {9, true, 1000.0f},
      {10, true, 100.0f}, {11, false, 100.0f}, {-1, false, 100.0f},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(w->SetScaleMode(k.code) != FALSE, k.accepted) << k.code;
    EXPECT_NEAR(R4(c, kLeft), k.left, 0.01) << k.code;
    EXPECT_EQ(I2(c, kPixelLeft), 96) << k.code;
  }
  // through the member, and the window stays where it is
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kScaleMode), 3));
  EXPECT_NEAR(R4(c, kLeft), 2.54f, 0.01);
  EXPECT_EQ(WindowRect(w->m_hWnd).left, 96);
  EXPECT_FALSE(SETPROPI2VAL(c, QzMemberId(kScaleMode), 11));
  EXPECT_EQ(I2(c, kScaleMode), 3);
}

TEST_F(WindowObjects, CaptionLeftAtDefaultReadsAsTheNameAndFollowsARename) {
  IQzObject* c = Make("TestControl", "Alpha");
  ASSERT_TRUE(Show(c, RECT{0, 0, 40, 20}));
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  std::string caption;
  ASSERT_TRUE(GETPROPSTRVAL(c, QzMemberId(kCaption), caption));
  EXPECT_EQ(caption, "Alpha");
  char text[64] = {};
  GetWindowText(h, text, sizeof text);
  EXPECT_STREQ(text, "Alpha");
  ASSERT_TRUE(SETOBJECTNAME(c, "Beta"));
  GetWindowText(h, text, sizeof text);
  EXPECT_STREQ(text, "Beta");
  // an own caption is the window text, and its mnemonic follows
  ASSERT_TRUE(SETPROPSTRVAL(c, QzMemberId(kCaption), "Sa&ve"));
  GetWindowText(h, text, sizeof text);
  EXPECT_STREQ(text, "Sa&ve");
  EXPECT_EQ(I2(c, kMnemonic), 'v');
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kUseMnemonic), FALSE));
  EXPECT_EQ(I2(c, kMnemonic), 0);
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kUseMnemonic), TRUE));
  EXPECT_EQ(I2(c, kMnemonic), 'v');
}

TEST_F(WindowObjects, EnabledAndVisibleActOnlyInRunMode) {
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_TRUE(Show(c, RECT{0, 0, 40, 20}));
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kEnabled), FALSE));
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kVisible), FALSE));
  EXPECT_TRUE(IsWindowEnabled(h));
  EXPECT_TRUE(IsWindowVisible(h));
  services->app.runFlags = 1;
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kEnabled), FALSE));
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kVisible), FALSE));
  EXPECT_FALSE(IsWindowEnabled(h));
  EXPECT_FALSE(IsWindowVisible(h));
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kVisible), TRUE));
  EXPECT_TRUE(IsWindowVisible(h));
  services->app.runFlags = 0;
}

TEST_F(WindowObjects, BackStyleBackColorAndReadOnlyMembers) {
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_TRUE(Show(c, RECT{0, 0, 40, 20}));
  CQzStdWnd* w = As<CQzStdWnd>(c);
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kBackStyle), FALSE));
  EXPECT_TRUE(GetWindowLong(w->m_hWnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  ASSERT_TRUE(SETPROPBOOLVAL(c, QzMemberId(kBackStyle), TRUE));
  EXPECT_FALSE(GetWindowLong(w->m_hWnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT);

  // a system colour is resolved now and again after a colour change (the
  // change reaches top-level windows: a popup here)
  IQzObject* popup = Make("TestControl", "Popup");
  tagQZINITCONTEXT top{};
  top.right = 30, top.bottom = 30;
  ASSERT_TRUE(popup->INIT(&top));
  CQzStdWnd* p = As<CQzStdWnd>(popup);
  ASSERT_TRUE(SETPROPI4VAL(popup, QzMemberId(kBackColor), LONG(0x80000005)));
  EXPECT_EQ(p->BackgroundColor(), GetSysColor(COLOR_WINDOW));
  QzDriverChangeSysColor(COLOR_WINDOW, RGB(1, 2, 3));
  EXPECT_EQ(p->BackgroundColor(), RGB(1, 2, 3));
  // the erase paints the window colour with the brush origin at the
  // top-level window's position modulo 8
  SetWindowPos(p->m_hWnd, 0, 13, 21, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  QzClearWindowRecord(p->m_hWnd);
  HDC paint = GetDC(p->m_hWnd);
  EXPECT_EQ(SendMessage(p->m_hWnd, WM_ERASEBKGND, WPARAM(paint), 0), 1);
  ReleaseDC(p->m_hWnd, paint);
  std::vector<std::string> drawn = QzGetWindowRecord(p->m_hWnd);
  bool patBlt = false, origin = false;
  for (const std::string& line : drawn) {
    if (line.rfind("PatBlt(0,0,30,30", 0) == 0) patBlt = true;
    if (line.rfind("SetBrushOrgEx(5,5", 0) == 0) origin = true;
  }
  EXPECT_TRUE(patBlt);
  EXPECT_TRUE(origin);

  // hWnd is read as the window and refuses writes
  LONG h = 0;
  ASSERT_TRUE(GETPROPI4VAL(c, QzMemberId(kHWnd), &h));
  EXPECT_EQ(HWND(ULONG_PTR(h)), w->m_hWnd);
  EXPECT_FALSE(SETPROPI4VAL(c, QzMemberId(kHWnd), 5));
  // the class has an hDC member: its window has its own DC
  LONG dc = 0;
  ASSERT_TRUE(GETPROPI4VAL(c, QzMemberId(kHDC), &dc));
  EXPECT_NE(dc, 0);
  EXPECT_EQ(HDC(ULONG_PTR(dc)), GetDC(w->m_hWnd)) << "the window's own DC";
}

TEST_F(WindowObjects, MousePointerKindsGiveTheirCursors) {
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_TRUE(Show(c, RECT{0, 0, 40, 20}));
  CQzStdWnd* w = As<CQzStdWnd>(c);
  const LPCSTR kinds[] = {IDC_ARROW, IDC_CROSS, IDC_IBEAM, IDC_ICON, IDC_SIZE, IDC_SIZENESW,
                          IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE, IDC_UPARROW, IDC_WAIT};
  for (SHORT k = 1; k <= 11; ++k) {
    ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), k));
    EXPECT_EQ(w->CurrentCursor(), LoadCursor(0, kinds[k - 1])) << k;
  }
  // 12 without a MouseIcon: the default cursor; 0 and 13: none
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 12));
  EXPECT_EQ(w->CurrentCursor(), HCURSOR(0));
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 13));
  EXPECT_EQ(w->CurrentCursor(), HCURSOR(0));
  // in run mode the window sets its cursor
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 2));
  services->app.runFlags = 1;
  EXPECT_TRUE(SendMessage(w->m_hWnd, WM_SETCURSOR, WPARAM(w->m_hWnd), 0));
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_CROSS));
  services->app.runFlags = 0;
}

// MousePointer 12 takes its cursor from MouseIcon: a cursor picture's
// handle, an icon itself from Windows 95 on, else a cursor made from the
// icon, destroyed when another kind replaces it.
TEST_F(WindowObjects, CustomCursorFromTheMouseIcon) {
  IQzObject* pictures = nullptr;
  ASSERT_TRUE(QzNewStdObject<CTestPicture>(QZOF_BUILTIN, &pictures));
  prototypes.push_back(pictures);
  ASSERT_TRUE(services->service->LOADMEMBERS(pictures, resources, fakes::kPictureMembers));
  SETOBJECTNAME(pictures, "TestPicture");
  services->names->ADDBUILTIN(pictures);
  IQzObject* picture = Make("TestPicture", "Pic");
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_TRUE(Show(c, RECT{0, 0, 40, 20}));
  CQzStdWnd* w = As<CQzStdWnd>(c);
  static const BYTE bits[32] = {};
  HICON icon = CreateIcon(0, 16, 16, 1, 1, bits, bits);
  ASSERT_TRUE(SETPROPI2VAL(picture, QZID_PICTURETYPE, 3));
  ASSERT_TRUE(SETPROPI4VAL(picture, QZID_PICTUREHANDLE, LONG(ULONG_PTR(icon))));
  ASSERT_TRUE(SETPROPOBJVAL(c, QzMemberId(kMouseIcon), picture));

  QzSetVersion(0x80000A03);  // before Windows 95: a cursor is made from the icon
  size_t live = QzLiveCursorCount();
  CTestPicture::MadeCursors() = 0;
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 12));
  EXPECT_EQ(CTestPicture::MadeCursors(), 1);
  EXPECT_NE(w->CurrentCursor(), HCURSOR(0));
  EXPECT_NE(w->CurrentCursor(), HCURSOR(icon));
  EXPECT_EQ(QzLiveCursorCount(), live + 1);
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 1));
  EXPECT_EQ(QzLiveCursorCount(), live) << "the made cursor is destroyed";

  QzSetVersion(0);  // the default version: the icon is the cursor
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 12));
  EXPECT_EQ(w->CurrentCursor(), HCURSOR(icon));
  EXPECT_EQ(CTestPicture::MadeCursors(), 1);
  // a cursor picture gives its handle
  ASSERT_TRUE(SETPROPI2VAL(picture, QZID_PICTURETYPE, 5));
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 12));
  EXPECT_EQ(w->CurrentCursor(), HCURSOR(icon));
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kMousePointer), 1));
  ASSERT_TRUE(SETPROPOBJVAL(c, QzMemberId(kMouseIcon), nullptr));
  DestroyIcon(icon);
}

// Two prototypes hold the shared resources: releasing one leaves them to
// the other; the last frees them.
TEST_F(WindowObjects, SharedResourcesStayWhileAPrototypeHoldsThem) {
  ASSERT_EQ(CQzStdWnd::SharedResourceHolders(), 3);
  IQzObject* c = Make("TestControl", "C1");
  HBITMAP small = 0, large = 0;
  ASSERT_TRUE(c->GETBITMAP(QZBITMAP_DEFAULT, &small));
  ASSERT_TRUE(c->GETBITMAP(QZBITMAP_LARGE, &large));
  EXPECT_NE(small, large);
  HCURSOR cursor = 0;
  ASSERT_TRUE(c->GETCURSOR(&cursor));
  EXPECT_NE(cursor, HCURSOR(0));
  EXPECT_NE(CQzStdWnd::SharedIcon(), HICON(0));

  IQzObject* toolbarClass = prototypes.back();
  prototypes.pop_back();
  toolbarClass->RELEASE();
  EXPECT_EQ(CQzStdWnd::SharedResourceHolders(), 2);
  HBITMAP again = 0;
  ASSERT_TRUE(c->GETBITMAP(QZBITMAP_DEFAULT, &again));
  EXPECT_EQ(again, small);
  BITMAP info{};
  EXPECT_NE(GetObject(again, sizeof info, &info), 0) << "the bitmap was freed under a living class";
}

TEST_F(WindowObjects, ReapplyAndNoWindowContexts) {
  IQzObject* c = Make("TestControl", "C1");
  ASSERT_TRUE(SETPROPSTRVAL(c, QzMemberId(kCaption), "Given"));
  // 0x20000: initialised without a window
  tagQZINITCONTEXT none{};
  none.flags = QZINIT_NOWINDOW;
  ASSERT_TRUE(c->INIT(&none));
  EXPECT_EQ(As<CQzStdWnd>(c)->m_hWnd, HWND(0));
  ASSERT_TRUE(c->TERM(0));

  // 0x10: the object's rectangle goes into the context
  ASSERT_TRUE(SETPROPI2VAL(c, QzMemberId(kPixelLeft), 33));
  tagQZINITCONTEXT read{};
  read.flags = QZINIT_READRECT | QZINIT_REAPPLY;
  read.parent = parent->hwnd;
  ASSERT_TRUE(c->INIT(&read));
  EXPECT_EQ(read.left, 33);
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  char text[32] = {};
  GetWindowText(h, text, sizeof text);
  EXPECT_STREQ(text, "Given");
  EXPECT_TRUE(IsWindowVisible(h));  // the re-applied Visible shows it in design mode
  ASSERT_TRUE(c->TERM(0));
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
}  // namespace winobj
