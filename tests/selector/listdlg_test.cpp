// The LIST step over the sample: the four buttons with the command and
// selection each gives, double-click adding or removing exactly one value,
// a second action while one is running, the lists reporting their filling
// inside the filling call or later (host input balanced either way, also
// under a lock held before), OK, an ADD on an empty selection, and a list
// that never reports.
#include <gtest/gtest.h>

#include <string>

#include "listdlg.h"
#include "selwindows_fixture.h"

namespace selwin_test {
namespace {

class ListTest : public WindowTest {
 protected:
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& a : Applied()) out.push_back(a.first);
    return out;
  }
  void Start(const char* values) {
    BindOpen("REGION");
    node_ = VisibleNode("REGION");
    Pick(node_, "REGION", values);
  }
  IQzObject* node_ = nullptr;
};

TEST_F(ListTest, EachButtonAppliesItsActionToThePickedValuesAtOnce) {
  struct Row {
    WORD button;
    WORD list;
    std::vector<LONG> rows;  // rows of that list
    const char* command;
    Names selected;
  } rows[] = {
      {161, 165, {1, 3}, "LIMIT REGION TO 'SOUTH' 'WEST'", {"SOUTH", "WEST"}},
      {162, 165, {2}, "LIMIT REGION ADD 'EAST'", {"NORTH", "SOUTH", "EAST"}},
      {163, 120, {1}, "LIMIT REGION KEEP 'SOUTH'", {"SOUTH"}},
      {164, 120, {0}, "LIMIT REGION REMOVE 'NORTH'", {"SOUTH"}},
  };
  for (bool inside : {false, true})
    for (bool held : {false, true})
      for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.button) + (inside ? " inside" : " later") + (held ? " held" : ""));
        ReportFillingInside(inside);
        Start("NORTH\\nSOUTH");
        QzDriverOnDialog(160, 0, [&](QzDialogUser& u) {
          EXPECT_FALSE(u.enabled(IDOK));
          for (WORD id = 161; id <= 164; ++id) EXPECT_FALSE(u.enabled(id)) << id;
          EXPECT_EQ(ShownPositions(u.item(165)), (std::vector<LONG>{0, 1, 2, 3}));
          EXPECT_EQ(ShownPositions(u.item(120)), (std::vector<LONG>{0, 1}));
          ClickRows(u.item(r.list), r.rows);
          EXPECT_TRUE(u.enabled(r.button));
          u.click(r.button);
          EXPECT_EQ(ShownPositions(u.item(120)).size(), r.selected.size());
          EXPECT_TRUE(u.enabled(IDOK));
          for (WORD id = 161; id <= 164; ++id) EXPECT_FALSE(u.enabled(id)) << id;
          u.click(IDOK);
          EXPECT_TRUE(u.ended());
        });
        if (held) HoldInput();
        EXPECT_TRUE(model->RunStep(SELSTEP_LIST, TRUE, nullptr, nullptr));
        CheckInputHeld();
        EXPECT_TRUE(Result());
        EXPECT_EQ(Commands(), std::vector<std::string>{r.command});
        EXPECT_EQ(Selected(node_), r.selected);
        EXPECT_EQ(Errors(), Chain{});
      }
}

TEST_F(ListTest, DoubleClickAddsOrRemovesExactlyThatValue) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    ReportFillingInside(inside);
    Start("NORTH\\nSOUTH");
    QzDriverOnDialog(160, 0, [&](QzDialogUser& u) {
      // The node's list is read through the chosen list only: the node
      // hands out a new list each time it is asked.
      ActivateRow(u.item(165), 3);
      EXPECT_EQ(ShownPositions(u.item(120)), (std::vector<LONG>{0, 1, 3}));
      ActivateRow(u.item(120), 0);
      EXPECT_EQ(ShownPositions(u.item(120)), (std::vector<LONG>{1, 3}));
      EXPECT_TRUE(u.enabled(IDOK));
      u.click(IDCANCEL);
    });
    HoldInput();
    EXPECT_TRUE(model->RunStep(SELSTEP_LIST, TRUE, nullptr, nullptr));
    CheckInputHeld();
    // Cancel does not undo the applied actions.
    EXPECT_EQ(Selected(node_), (Names{"SOUTH", "WEST"}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"LIMIT REGION ADD 'WEST'", "LIMIT REGION REMOVE 'NORTH'"}));
    EXPECT_EQ(Errors(), Chain{});
  }
}

// The dialog run directly, so that its handlers can be called while a
// report is still in the queue.
class DirectList : public CListDlg {
 public:
  using CListDlg::CListDlg;
  std::function<void(DirectList&)> whileShown;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    LRESULT r = CListDlg::WindowProc(msg, wp, lp);
    if (msg == WM_INITDIALOG && whileShown) PostMessage(WM_USER + 900);
    if (msg == WM_USER + 900 && whileShown) {
      auto act = std::move(whileShown);
      act(*this);
    }
    return r;
  }
};

TEST_F(ListTest, ASecondActionWhileOneRunsIsIgnoredAndAnUnreportedFillingGivesInputBack) {
  Start("NORTH\\nSOUTH");
  IQzEdgeNode* edge = Iface(node_).Get();
  for (bool report : {true, false}) {
    SCOPED_TRACE(report);
    qzdb::ClearLog();
    DirectList dialog(model.get(), FALSE, node_, edge);
    int offDuring = -1;
    dialog.whileShown = [&](DirectList& d) {
      ClickRows(d.m_availableList.Window(), {2});
      // Without a report the action would hold input for ever.
      if (!report) d.m_chosenList.EnableNotify(FALSE);
      // The chosen list's report is posted: the action is still running.
      d.OnAction(1);
      EXPECT_TRUE(d.m_bActionBusy);
      offDuring = services->app.inputOff;
      d.OnAction(0);
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      EXPECT_EQ(d.m_bActionBusy, report ? FALSE : TRUE);
      EXPECT_EQ(services->app.inputOff, report ? offDuring - 1 : offDuring);
      d.EndDialog(IDCANCEL);
    };
    HoldInput();
    dialog.DOMODAL(LISTHELP_DIALOG);
    CheckInputHeld();
    EXPECT_GT(offDuring, 1);
    EXPECT_EQ(Commands(), std::vector<std::string>{"LIMIT REGION ADD 'EAST'"});
    Pick(node_, "REGION", "NORTH\\nSOUTH");
  }
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ListTest, AddOnAnEmptySelectionBecomesSelectUnlessTheNoticeIsCancelled) {
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    Start("NORTH");
    LONG over = 0, second = 0;
    ASSERT_TRUE(Iface(node_)->APPLYLIMIT("LIMIT REGION REMOVE 'NORTH'", "none", FALSE, TRUE, 1, 0, &over, &second));
    ASSERT_EQ(Selected(node_), Names{});
    qzdb::ClearLog();
    QzDriverOnDialog(160, 0, [&](QzDialogUser& u) {
      QzDriverOnDialog(369, 0, [&](QzDialogUser& n) { n.click(answer); });
      ClickRows(u.item(165), {1});
      u.click(162);
      u.click(IDOK);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_LIST, TRUE, nullptr, nullptr));
    EXPECT_EQ(Commands(), std::vector<std::string>{answer == IDOK ? "LIMIT REGION TO 'SOUTH'" : "LIMIT REGION ADD 'SOUTH'"});
    EXPECT_EQ(Selected(node_), Names{"SOUTH"});
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(ListTest, OkIsOffUntilAnActionSucceededAndThenAddsNoOrderStep) {
  Start("NORTH\\nSOUTH");
  QzDriverOnDialog(160, 0, [&](QzDialogUser& u) {
    EXPECT_FALSE(u.enabled(IDOK));
    EXPECT_EQ(u.text(166), "Values of Region:");
    EXPECT_EQ(u.text(167), "Chosen values of Region:");
    ActivateRow(u.item(165), 2);
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_LIST, TRUE, nullptr, nullptr));
  EXPECT_TRUE(Result());
  EXPECT_EQ(Commands(), std::vector<std::string>{"LIMIT REGION ADD 'EAST'"});
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace selwin_test
