// The popup list: placement on the screen, lines, choosing, focus loss and
// the non-client frame with its shadow.
#include <algorithm>

#include "drop_world.h"
#include "qzgenservice.h"
#include "qzintnat.h"

namespace {

class PopupListTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    previous = AfxGetResourceHandle();
    AfxSetResourceHandle(INTGetLibHandle("qzobsres"));
  }
  void TearDown() override {
    AfxSetResourceHandle(previous);
    QzDriverTest::TearDown();
  }
  HINSTANCE previous = 0;
};

TEST_F(PopupListTest, LinesBecomeEntriesWithoutAnEmptyLast) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  } cases[] = {{"one", {"one"}}, {"one\n", {"one"}}, {"a\nb\nc", {"a", "b", "c"}}, {"", {}}, {"a\n\nb\n", {"a", "", "b"}}};
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
      rows = u.items(QZPOPUPLIST_LIST);
      u.pressEscape();
    });
    CQzPopupList list(POINT{10, 10}, c.text, nullptr);
    EXPECT_EQ(list.DoModal(), IDCANCEL);
    EXPECT_EQ(rows, c.rows) << c.text;
  }
}

TEST_F(PopupListTest, ChoosingByDoubleClickOrOkGivesTextAndIndex) {
  for (bool dbl : {true, false}) {
    QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
      if (dbl) {
        u.doubleClickRow(QZPOPUPLIST_LIST, 1);
      } else {
        u.selectRow(QZPOPUPLIST_LIST, 2);
        u.pressEnter();
      }
    });
    CQzPopupList list(POINT{10, 10}, "red\ngreen\nblue", nullptr);
    EXPECT_EQ(list.DoModal(), IDOK);
    EXPECT_EQ(list.m_strChosen, dbl ? "green" : "blue");
    EXPECT_EQ(list.m_nChosen, dbl ? 1 : 2);
  }
}

TEST_F(PopupListTest, ClickingOutsideClosesWithoutAChoice) {
  QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
    u.focus(QZPOPUPLIST_LIST);
    u.selectRow(QZPOPUPLIST_LIST, 0);
    u.clickOutside();
  });
  CQzPopupList list(POINT{10, 10}, "a\nb", nullptr);
  EXPECT_EQ(list.DoModal(), IDCANCEL);
  EXPECT_EQ(list.m_strChosen, "");
  EXPECT_EQ(list.m_nChosen, -1);
}

TEST_F(PopupListTest, NearTheLowerRightCornerItEndsAtTheScreenEdges) {
  RECT placed{};
  QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
    GetWindowRect(u.hwnd(), &placed);
    u.pressEscape();
  });
  CQzPopupList list(POINT{1020, 765}, "a", nullptr);
  list.DoModal();
  EXPECT_EQ(placed.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(placed.bottom, GetSystemMetrics(SM_CYSCREEN));
  // away from the edges it opens at the point, grown by the shadow
  RECT inner{};
  QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
    GetWindowRect(u.hwnd(), &inner);
    u.pressEscape();
  });
  CQzPopupList near(POINT{30, 40}, "a", nullptr);
  near.DoModal();
  EXPECT_EQ(inner.left, 30);
  EXPECT_EQ(inner.top, 40);
  EXPECT_EQ((inner.right - inner.left) - (placed.right - placed.left), 0);
}

TEST_F(PopupListTest, TheFrameAndShadowBandsAreDrawnInTheWindow) {
  for (BOOL16 shadow : {TRUE, FALSE}) {
    std::vector<std::string> record;
    RECT rc{}, client{}, real{};
    int subclass = 7;
    LRESULT subclassAnswer = 1;
    QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
      GetWindowRect(u.hwnd(), &rc);
      GetClientRect(u.hwnd(), &real);
      client = rc;
      OffsetRect(&client, -rc.left, -rc.top);
      SendMessage(u.hwnd(), WM_NCCALCSIZE, FALSE, LPARAM(&client));
      QzClearWindowRecord(u.hwnd());
      SendMessage(u.hwnd(), WM_NCPAINT, 1, 0);
      record = QzGetWindowRecord(u.hwnd());
      subclassAnswer = SendMessage(u.hwnd(), 0x11F0, 0, LPARAM(&subclass));
      u.pressEscape();
    });
    CQzPopupList list(POINT{30, 40}, "a", shadow, RGB(1, 2, 3), RGB(4, 5, 6), nullptr);
    list.DoModal();
    int w = int(rc.right - rc.left), h = int(rc.bottom - rc.top), s = shadow ? 6 : 0;
    std::vector<std::string> bands;
    for (const std::string& r : record)
      if (r.rfind("PatBlt", 0) == 0) bands.push_back(r);
    if (shadow) {
      ASSERT_EQ(bands.size(), 2u);
      EXPECT_NE(bands[0].find("PatBlt(6," + std::to_string(h - 6) + "," + std::to_string(w - 6) + ",6"),
                std::string::npos)
          << bands[0];
      EXPECT_NE(bands[0].find("A000C9"), std::string::npos) << bands[0];
      EXPECT_NE(bands[1].find("PatBlt(" + std::to_string(w - 6) + ",6,6," + std::to_string(h - 6)), std::string::npos)
          << bands[1];
    } else {
      EXPECT_TRUE(bands.empty());
    }
    std::string frame = "FrameRect(0,0," + std::to_string(w - s) + "," + std::to_string(h - s) + ")";
    EXPECT_NE(std::find(record.begin(), record.end(), frame), record.end()) << frame;
    EXPECT_EQ(client.left, 1);
    EXPECT_EQ(client.right, w - s - 1);
    EXPECT_EQ(client.bottom, h - s - 1);
    EXPECT_EQ(real.right, w - s - 2);  // the window keeps the client area it answered
    EXPECT_EQ(real.bottom, h - s - 2);
    EXPECT_EQ(subclass, 0);
    EXPECT_EQ(subclassAnswer, 0);
  }
}

TEST_F(PopupListTest, TheGeneralServiceShowsItAndKeepsTheChoiceInItsBuffer) {
  CQZSERVICE service;
  HINSTANCE mine = AfxGetResourceHandle();
  for (bool choose : {true, false}) {
    std::vector<std::string> rows;
    QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
      rows = u.items(QZPOPUPLIST_LIST);
      if (choose) u.doubleClickRow(QZPOPUPLIST_LIST, 1);
      else u.clickOutside();
    });
    LPSTR text = reinterpret_cast<LPSTR>(1);
    WORD index = 7;
    EXPECT_EQ(service.POPUPLIST(POINT{5, 5}, "north\nsouth", FALSE, RGB(1, 1, 1), RGB(2, 2, 2), &text, &index), choose);
    EXPECT_EQ(rows, (std::vector<std::string>{"north", "south"}));
    if (choose) {
      EXPECT_STREQ(text, "south");
      EXPECT_EQ(index, 1);
    } else {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(index, 0xFFFF);
    }
    EXPECT_EQ(AfxGetResourceHandle(), mine);  // put back
  }
}

}  // namespace
