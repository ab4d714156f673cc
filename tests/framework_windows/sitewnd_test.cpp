// The container and control protocol with a recording site, and the
// container class's own site.
#include "winobj_fixture.h"

#include "userclipboard.h"

namespace winobj {
namespace {

using namespace qzwnd;

// Exercises the exchange between a control and the site it reports to, with a recording site or
// with the container class's own. Sited shows a control and only afterwards gives it the fixture's
// site, so that site hears nothing of the showing; ControlOf fetches the control interface for
// calls made from the container's side. Tests then compare site.messages and site.rects with the
// events, window rectangles and property values on the control. Both logs keep growing, so a test
// clears them where earlier entries would count.
class Controls : public WindowObjects {
 protected:
  // A control with the recording site, shown as a child of the parent.
  IQzObject* Sited(const char* name, RECT rect) {
    IQzObject* c = Make("TestControl", name);
    if (!c || !Show(c, rect)) return nullptr;
    As<CQzStdCtlWnd>(c)->SetSite(&site);
    return c;
  }
  // The reference QueryInterface adds is given back at once, so the result is borrowed: callers
  // must not release it, and it lasts only as long as the object. A missing interface gives
  // nullptr.
  static IQzControl* ControlOf(IQzObject* o) {
    IQzControl* control = nullptr;
    AsUnknown(o)->QueryInterface(IID_IQzControl, reinterpret_cast<void**>(&control));
    if (control) control->Release();
    return control;
  }
  RecordingSite site;
};

TEST_F(Controls, TabIndexIsCheckedAgainstTheContainersControls) {
  IQzObject* box = Make("TestContainer", "Box");
  IQzObject* kids[3];
  for (int i = 0; i < 3; ++i) {
    kids[i] = Make("TestControl", ("K" + std::to_string(i)).c_str());
    ASSERT_TRUE(ADDCONTENTITEM(box, kids[i], 0xFFFF));
  }
  ASSERT_TRUE(Show(box, RECT{0, 0, 300, 200}));
  ASSERT_TRUE(Show(kids[0], RECT{0, 0, 20, 20}));
  // The recording site takes the place of the container's for this one control, so its messages
  // can be counted.
  As<CQzStdCtlWnd>(kids[0])->SetSite(&site);
  for (SHORT v : {0, 1, 2}) EXPECT_TRUE(SETPROPI2VAL(kids[0], QzMemberId(kTabIndex), v)) << v;
  for (SHORT v : {3, -1}) EXPECT_FALSE(SETPROPI2VAL(kids[0], QzMemberId(kTabIndex), v)) << v;
  EXPECT_EQ(I2(kids[0], kTabIndex), 2) << "a refused value is not stored";
  // Five writes but three messages: 3 and -1 are refused without the site being told. With three
  // controls the range is 0 to 2.
  ASSERT_EQ(site.messages.size(), 3u);
  EXPECT_EQ(site.messages[2].message, UINT(QZSITE_TABINDEX));
  EXPECT_EQ(site.messages[2].wParam, 2u);
  EXPECT_EQ(site.messages[2].routing, 1);
  // the container's own site is what its children take at INIT
  EXPECT_NE(As<CQzStdCtlWnd>(kids[1])->Site(), nullptr);
  ASSERT_TRUE(Show(kids[1], RECT{30, 0, 50, 20}));
  IQzSite* boxSite = nullptr;
  ASSERT_EQ(AsUnknown(box)->QueryInterface(IID_IQzSite, reinterpret_cast<void**>(&boxSite)), S_OK);
  EXPECT_EQ(As<CQzStdCtlWnd>(kids[1])->Site(), boxSite);
  boxSite->Release();
  // a terminating control tells its site
  site.messages.clear();
  ASSERT_TRUE(kids[0]->TERM(0));
  ASSERT_EQ(site.messages.size(), 1u);
  EXPECT_EQ(site.messages[0].message, UINT(QZSITE_CONTROLTERM));
}

TEST_F(Controls, DesignModeMouseGoesToTheSiteOnly) {
  IQzObject* c = Sited("C", RECT{10, 10, 60, 40});
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  POINT p{4, 5};
  ClientToScreen(h, &p);
  QzDriverClickAt(p.x, p.y);
  EXPECT_TRUE(lang.events.empty());
  ASSERT_FALSE(site.messages.empty());
  EXPECT_EQ(site.messages[0].message, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(site.messages[0].lParam, MAKELPARAM(4, 5));
  site.messages.clear();
  services->app.runFlags = 1;
  QzDriverClickAt(p.x, p.y);
  services->app.runFlags = 0;
  EXPECT_FALSE(lang.events.empty());
  EXPECT_TRUE(site.messages.empty());
  // keys are offered to the site first; a site that takes them keeps them
  site.messageAnswer = 1;
  QzDriverKey(h, 'K');
  // The log still holds the mouse lines from the run-mode click, so the check looks for a KeyDown
  // of 'K' (75) instead of an empty list.
  EXPECT_TRUE(std::none_of(lang.events.begin(), lang.events.end(),
                           [](const std::string& e) { return e.rfind("KeyDown(75", 0) == 0; }));
  EXPECT_FALSE(site.messages.empty());
}

TEST_F(Controls, ASitedRectangleWriteGoesToTheSiteAndSetRectComesBack) {
  IQzObject* c = Sited("C", RECT{10, 10, 60, 40});
  HWND h = As<CQzStdWnd>(c)->m_hWnd;
  site.rects.clear();
  As<CTestControl>(c)->adviceSeen.clear();
  ASSERT_TRUE(SETPROPR4VAL(c, QzMemberId(kWidth), 1500.0f));  // 100 pixels
  // 1500 twips / 15 = 100 pixels, so the left edge of 10 gives a proposed right edge of 110. The
  // site gets the proposal while the window keeps 60.
  ASSERT_EQ(site.rects.size(), 1u);
  EXPECT_EQ(site.rects[0].left, 10);
  EXPECT_EQ(site.rects[0].right, 110);
  EXPECT_EQ(WindowRect(h).right, 60) << "the window waits for the container";
  WORD widthIndex;
  ASSERT_TRUE(c->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kWidth), &widthIndex));
  ASSERT_FALSE(As<CTestControl>(c)->adviceSeen.empty());
  EXPECT_EQ(As<CTestControl>(c)->adviceSeen[0], std::to_string(0x84000001u) + ",0,1," + std::to_string(widthIndex));

  // the container answers with SetRect: pixels follow, no report back
  site.rects.clear();
  RECT placed{10, 10, 110, 40};
  ASSERT_TRUE(ControlOf(c)->SETRECT(&placed));
  EXPECT_EQ(WindowRect(h).right, 110);
  EXPECT_EQ(I2(c, kPixelWidth), 100);
  // An echo of the rectangle just set is accepted; a last report with another right edge would
  // mean the control disputes what its container decided.
  EXPECT_TRUE(site.rects.empty() || site.rects.back().right == 110);
  EXPECT_FALSE(ControlOf(c)->SETRECT(nullptr));
  RECT drawn{};
  ASSERT_TRUE(ControlOf(c)->GETRECT(&drawn));
  EXPECT_EQ(drawn.right, 110);
  EXPECT_EQ(ControlOf(c)->GETWINDOW(), h);
}

TEST_F(Controls, AmbientChangesReachOnlyChildrenStillAtTheirDefault) {
  IQzObject* box = Make("TestContainer", "Box");
  IQzObject* plain = Make("TestControl", "Plain");
  IQzObject* own = Make("TestControl", "Own");
  ASSERT_TRUE(ADDCONTENTITEM(box, plain, 0xFFFF));
  ASSERT_TRUE(ADDCONTENTITEM(box, own, 0xFFFF));
  // This colour is written before the box changes: a value set on the control itself is no longer
  // a default, which shields it from the container's.
  ASSERT_TRUE(SETPROPI4VAL(own, QzMemberId(kBackColor), 0x0000FF));
  ASSERT_TRUE(SETPROPI4VAL(box, QzMemberId(kBackColor), 0x00FF00));
  LONG colour = 0;
  ASSERT_TRUE(GETPROPI4VAL(plain, QzMemberId(kBackColor), &colour));
  EXPECT_EQ(colour, 0x00FF00);
  ASSERT_TRUE(GETPROPI4VAL(own, QzMemberId(kBackColor), &colour));
  EXPECT_EQ(colour, 0x0000FF);
  ASSERT_TRUE(SETPROPI2VAL(box, QzMemberId(kScaleMode), 1));
  EXPECT_EQ(I2(plain, kScaleMode), 1);
  // a settings notice changes nothing
  EXPECT_TRUE(ControlOf(plain)->AMBIENTCHANGE(-1, "intl"));
}

TEST_F(Controls, CopyToClipboardPutsNameAndTextAndClosesOnEveryPath) {
  IQzObject* c = Sited("Named", RECT{0, 0, 40, 20});
  ASSERT_TRUE(SETPROPSTRVAL(c, QzMemberId(kCaption), "Shown text"));
  ASSERT_TRUE(ControlOf(c)->COPYTOCLIPBOARD());
  // The test keeps the clipboard open from here until after the second COPYTOCLIPBOARD, which has
  // to fail because of it.
  ASSERT_TRUE(OpenClipboard(0));
  HGLOBAL data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, HGLOBAL(0));
  const char* text = static_cast<const char*>(GlobalLock(data));
  // The text is copied before GlobalUnlock, after which the pointer may no longer be used; the
  // handle stays the clipboard's and is not freed.
  std::string got = text ? text : "";
  GlobalUnlock(data);
  EXPECT_NE(got.find("Named\nShown text"), std::string::npos) << got;
  // held by another window: FALSE, and the clipboard is not left open by us
  EXPECT_FALSE(ControlOf(c)->COPYTOCLIPBOARD());
  EXPECT_TRUE(CloseClipboard());
  // Opening succeeds only when no other window holds the clipboard, so this shows the failed copy
  // did not leave it open; emptying it then drops the copied text.
  EXPECT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Controls, ActionsAreAssignedAndOtherObjectsAccepted) {
  IQzObject* c = Sited("C", RECT{0, 0, 40, 20});
  IQzObject* other = Make("TestControl", "Other");
  EXPECT_TRUE(ControlOf(c)->ASSIGNOBJECT(other)) << "not an action: taken, nothing done";
  EXPECT_FALSE(ControlOf(c)->ASSIGNOBJECT(nullptr));
  EXPECT_TRUE(ControlOf(c)->DODROPEFFECT(1)) << "no drop service";
  EXPECT_TRUE(ControlOf(c)->DETACH());
  // DETACH does not end the interface: asking the object again still yields it.
  IQzControl* again = ControlOf(c);
  EXPECT_NE(again, nullptr) << "the interface part lives with its object";
}

TEST_F(Controls, CopiedContainerRebindsItsPartnerToItsOwnContent) {
  IQzObject* box = Make("TestContainer", "Box");
  IQzObject* kid = Make("TestControl", "Kid");
  ASSERT_TRUE(ADDCONTENTITEM(box, kid, 0xFFFF));
  ASSERT_TRUE(SETPROPOBJVAL(box, QzMemberId(kRebound209), kid));
  tagQZCREATECONTEXT context{};
  IQzObject* copy = nullptr;
  ASSERT_TRUE(box->COPY(&context, &copy));
  ASSERT_NE(copy, nullptr);
  made.push_back(copy);
  IQzObject* partner = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(copy, QzMemberId(kRebound209), &partner));
  IQzObject* copiedKid = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(copy, QzNameOrId("Kid"), &copiedKid));
  // The copy's property points at the copy's own Kid, found by name, and not at the control the
  // original refers to.
  EXPECT_EQ(partner, copiedKid);
  EXPECT_NE(partner, kid);
}

}  // namespace
}  // namespace winobj
