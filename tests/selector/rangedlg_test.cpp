// The RANGE step dialog over the sample's TIME dimension: each kind against
// the command the database ran and the values it selected, with start and
// end names holding apostrophes; the level script and its preamble as the
// database ran them; the count N checked on OK and when the focus leaves
// its edit; the controls shown by kind; the answer to the lists' notices.
//
// The value lists are the real control; a person chooses a row at the
// list's keys.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "mr_fixture.h"
#include "qzselslb.h"
#include "rangedlg.h"

namespace seldlg_test {
namespace {

// The dialog's answers to its lists' +280 notices.
std::vector<LRESULT>& Answers() {
  static std::vector<LRESULT> answers;
  return answers;
}

class WatchedRange : public CRangeDlg {
 public:
  using CRangeDlg::CRangeDlg;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    LRESULT answer = CRangeDlg::WindowProc(msg, wp, lp);
    if (msg == SLN_CURRENT) Answers().push_back(answer);
    return answer;
  }
};

std::unique_ptr<CQzStdDialog> MakeWatchedRange(const StepDialogArgs& a) {
  return std::make_unique<WatchedRange>(a.model, a.newStep, a.node, a.edge, a.parent);
}

// A person chooses a row of a list at its keys (Home, then Down, in the
// focused list); answers what the dialog answered the list's last notice.
// Row -1: the choice is emptied through the list's messages and the list
// tells of its current item as after a change.
LRESULT Choose(HWND list, LONG row) {
  QzDriverPump();  // the lists' fill notices
  Answers().clear();
  if (row >= 0) {
    SetFocus(list);
    QzDriverKey(list, VK_HOME);
    for (LONG r = 0; r < row; ++r) QzDriverKey(list, VK_DOWN);
  } else {
    DMHANDLE chosen = 0;
    EXPECT_EQ(SendMessage(list, SLM_GETSELECTED, 0, LPARAM(&chosen)), 0);
    EXPECT_EQ(DM_IndexListDelete(chosen, 0, -1), 0);
    EXPECT_EQ(SendMessage(list, SLM_SETSELECTED, 0, LPARAM(chosen)), 0);
    DM_ObjDestroy(chosen);
    Answers().push_back(SendMessage(GetParent(list), SLN_CURRENT, WPARAM(list), -1));
  }
  return Answers().empty() ? -1 : Answers().back();
}

// Two quarters of the test's copy hold an apostrophe: the second one and
// the last one.
const char* const kQuarters =
    "UPDATE dim_values SET name = name || '''' WHERE dim = 'TIME' AND name IN ('2023 Q2', '2024 Q4')";

class RangeTest : public StepDialogTest {
 protected:
  void SetUp() override {
    StepDialogTest::SetUp();
    Answers().clear();
    SetStepDialogMakerForTests(SELSTEP_RANGE, &MakeWatchedRange);
  }
  void TearDown() override {
    Answers().clear();
    StepDialogTest::TearDown();
  }
  // TIME over the test's copy, the node's context text naming the
  // context the node files its statuses under.
  IQzObject* TimeNode(const char* sql = kQuarters) {
    ChangeSampleAndBind(sql, "TIME");
    IQzObject* node = VisibleNode("TIME");
    return node;
  }
};

// The level script as the database ran it, with its preamble.
std::string LevelScript(const char* context, const char* level) {
  return std::string("CALL QZ_SLLIMIT.PRE('', '") + context + "')\ncall QZ_SLLIMIT('TIME','LEVEL','SELECT','CALENDAR','" +
         level + "')";
}

// The level scripts the database ran, with their preambles.
std::vector<std::string> LevelScriptsRan() {
  std::vector<std::string> out;
  for (const auto& e : qzdb::Log())
    if (e.channel == qzdb::Channel::Script && e.text.rfind("CALL QZ_SLLIMIT.PRE(", 0) == 0) out.push_back(e.text);
  return out;
}

TEST_F(RangeTest, EachKindRunsItsCommandAndSelectsItsValues) {
  struct Row {
    WORD radio;
    const char* count;  // for LATESTN
    LONG startRow, endRow;  // -1: as the dialog opens
    const char* command;
    Names selected;  // the quarters of the test's copy, worked out by hand
  } rows[] = {
      {321, "3", -1, -1, "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','LATESTN','3','NA','NA')",
       {"2024 Q2", "2024 Q3", "2024 Q4'"}},
      {322, nullptr, 1, -1,
       "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','START','NA','2023 Q2\\'','2024 Q4\\'')",
       {"2023 Q2'", "2023 Q3", "2023 Q4", "2024 Q1", "2024 Q2", "2024 Q3", "2024 Q4'"}},
      {323, nullptr, 1, 3,
       "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','STARTEND','NA','2023 Q2\\'','2023 Q4')",
       {"2023 Q2'", "2023 Q3", "2023 Q4"}},
      {323, nullptr, -1, -1,
       "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','STARTEND','NA','2023 Q1','2024 Q4\\'')",
       {"2023 Q1", "2023 Q2'", "2023 Q3", "2023 Q4", "2024 Q1", "2024 Q2", "2024 Q3", "2024 Q4'"}},
  };
  IQzObject* node = TimeNode();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    qzdb::ClearLog();
    QzDriverOnDialog(320, 0, [&](QzDialogUser& u) {
      u.selectRow(324, 1);
      u.click(r.radio);
      if (r.count) u.setText(328, r.count);
      if (r.startRow >= 0) {
        EXPECT_EQ(Choose(u.item(326), r.startRow), 0);
      }
      if (r.endRow >= 0) {
        EXPECT_EQ(Choose(u.item(327), r.endRow), 0);
      }
      u.click(IDOK);
    });
    ExpectCommitted(SELSTEP_RANGE, node, r.command, r.selected);
    EXPECT_EQ(LevelScriptsRan(), (std::vector<std::string>{LevelScript("Time", "YEAR"), LevelScript("Time", "QUARTER")}));
  }
}

// The context text comes from an item that scripts and projects set: it
// stays inside one literal of the preamble.
TEST_F(RangeTest, TheContextTextIsOneEscapedLiteralOfThePreamble) {
  IQzObject* node = TimeNode();
  ASSERT_TRUE(SETPROPSTRVAL(node, QzMemberId(QZNODE_DISPLAYNAME), "T'me\\"));
  qzdb::ClearLog();
  EXPECT_TRUE(model->RunStep(SELSTEP_RANGE, TRUE, nullptr, nullptr));
  std::vector<qzdb::LogEntry> log;
  for (const auto& e : qzdb::Log())
    if (e.channel == qzdb::Channel::Script && e.detail == "TIME") log.push_back(e);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, LevelScript("T\\'me\\\\", "YEAR"));
  EXPECT_FALSE(log[0].ok);
  // The database's own record opens the chain the runner showed last.
  EH_RECORD first;
  ASSERT_GT(QzEhDisplayCount(), 0u);
  ASSERT_TRUE(QzEhGetDisplayedRecord(QzEhDisplayCount() - 1, 0, &first));
  EXPECT_NE(std::string(first.message).find("unknown context 'T'me\\'"), std::string::npos) << first.message;
  // Filed under that text, the context is found and the dialog opens.
  ASSERT_TRUE(Apply(node, "call QZ_SLLIMIT('TIME', 'ALL', 'SELECT', 'CALENDAR')"));
  qzdb::ClearLog();
  QzDriverOnDialog(320, 0, [&](QzDialogUser& u) { u.click(IDOK); });
  EXPECT_TRUE(model->RunStep(SELSTEP_RANGE, TRUE, nullptr, nullptr));
  EXPECT_EQ(LevelScriptsRan(), (std::vector<std::string>{LevelScript("T\\'me\\\\", "YEAR")}));
  EXPECT_EQ(Applied(), One("call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','YEAR','STARTEND','NA','2023','2024')"));
  EXPECT_EQ(Selected(node), (Names{"2023", "2024"}));
}

TEST_F(RangeTest, NOutsideTheLevelIsRefusedOnOkAndWhenTheFocusLeavesItsEdit) {
  IQzObject* node = TimeNode();
  QzDriverOnDialog(320, 0, [&](QzDialogUser& u) {
    u.selectRow(324, 1);
    u.click(321);
    u.setText(328, "0");
    QzDriverAnswerMessageBox(IDOK, "between 1 and 8");
    u.focus(102);
    EXPECT_TRUE(QzDriverPending().empty());
    // Leaving for Cancel tests nothing.
    u.setText(328, "9");
    u.focus(IDCANCEL);
    QzDriverAnswerMessageBox(IDOK, "between 1 and 8");
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_TRUE(QzDriverPending().empty());
    u.setText(328, "8");
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_RANGE, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), One("call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','LATESTN','8','NA','NA')"));
  EXPECT_EQ(Selected(node).size(), 8u);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(RangeTest, EachKindShowsItsControls) {
  TimeNode();
  struct Shows {
    bool start, end, count, countLabel, last;
    std::string from, to;
    bool operator==(const Shows& o) const {
      return start == o.start && end == o.end && count == o.count && countLabel == o.countLabel && last == o.last &&
             from == o.from && to == o.to;
    }
  };
  std::vector<Shows> seen;
  auto look = [&](QzDialogUser& u) {
    seen.push_back({u.visible(326), u.visible(327), u.visible(328), u.visible(335), u.visible(338), u.text(332),
                    u.text(333)});
  };
  QzDriverOnDialog(320, 0, [&](QzDialogUser& u) {
    look(u);
    for (int radio : {321, 322, 323}) {
      u.click(radio);
      look(u);
    }
    // A kind radio's notice while another control has the focus changes nothing.
    u.focus(102);
    u.notify(321, BN_CLICKED);
    look(u);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_RANGE, TRUE, nullptr, nullptr));
  const Shows startEnd{true, true, false, false, false, "From:", "To:"};
  EXPECT_EQ(seen, (std::vector<Shows>{startEnd,
                                      {false, false, true, true, true, "Latest:", "To the last value:"},
                                      {true, false, false, false, true, "From:", "To the last value:"},
                                      startEnd, startEnd}));
  EXPECT_EQ(Shown(), (Chain{{4309, 8940}}));
  EXPECT_EQ(Errors(), Chain{});
}

// +280 is answered with the number of errors it pushed: 0 after a good
// description, the whole chain after a failed one.
TEST_F(RangeTest, TheListNoticeIsAnsweredWithTheErrorsItPushed) {
  TimeNode();
  // The dimension's short label (the dictionary object's first label item).
  ASSERT_TRUE(SETPROPSTRVAL(database->Object("TIME"), QzMemberId(0x30000002), "Tm"));
  std::vector<LRESULT> answers;
  std::vector<std::string> blocks;
  QzDriverOnDialog(320, 0, [&](QzDialogUser& u) {
    blocks.push_back(LastBlock());
    answers.push_back(Choose(u.item(326), 1));
    blocks.push_back(LastBlock());
    u.click(321);
    blocks.push_back(LastBlock());
    u.setText(328, "2");
    blocks.push_back(LastBlock());
    blocks.push_back(u.text(335));
    u.click(322);
    answers.push_back(Choose(u.item(326), -1));
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_RANGE, TRUE, nullptr, nullptr));
  EXPECT_EQ(answers, (std::vector<LRESULT>{0, 3}));
  EXPECT_EQ(blocks, (std::vector<std::string>{
                        "RangeDescFillBuf verb=0 dimensionLabel=Time hierarchyLabel=Calendar kind=2 count=1 "
                        "startLabel=Year 2023 endLabel=Year 2024 levelLabel=Year",
                        "RangeDescFillBuf verb=0 dimensionLabel=Time hierarchyLabel=Calendar kind=2 count=1 "
                        "startLabel=Year 2024 endLabel=Year 2024 levelLabel=Year",
                        "RangeDescFillBuf verb=0 dimensionLabel=Tm hierarchyLabel=Calendar kind=0 count=1 "
                        "startLabel=(none) endLabel=Year 2024 levelLabel=Year",
                        "RangeDescFillBuf verb=0 dimensionLabel=Time hierarchyLabel=Calendar kind=0 count=2 "
                        "startLabel=(none) endLabel=Year 2024 levelLabel=Year",
                        "Time",
                    }));
  EXPECT_EQ(Shown(), (Chain{{4127, 9011}, {4484, 9076}, {4428, 9038}}));
  EXPECT_EQ(Errors(), Chain{});
}

// The first and last value lists test the new list at once: a list that
// cannot be made over the level list's dimension for the model's task (here
// a level list of another database) fails there, not at the insertion.
TEST_F(RangeTest, TheEdgeValueListsFailWhereTheirListCannotBeMade) {
  TimeNode();
  auto other = qzdb::Database::Open(database->file);
  ASSERT_TRUE(other);
  auto otherTask = qzdb::Task::Create(other);
  DMHANDLE otherDb = qzdm::DatabaseHandle(other);
  DMHANDLE otherTaskHandle = qzdm::TaskHandle(otherDb, otherTask);
  ASSERT_NE(otherTaskHandle, 0u);
  DMHANDLE foreign = DM_IndexListCreate(DMGethDim("TIME", otherTaskHandle), 0, otherTaskHandle);
  ASSERT_EQ(DM_IndexListInsert(foreign, -1, 1), 0);
  {
    CRangeDlg dlg(model.get(), TRUE, nullptr, nullptr);
    dlg.m_hLevelList = foreign;
    DMHANDLE made = 0;
    EXPECT_FALSE(dlg.FirstValueList(&made));
    EXPECT_FALSE(dlg.LastValueList(&made));
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(Errors(), (Chain{{4127, 8894}, {4127, 8904}}));
    dlg.m_hLevelList = 0;
  }
  EH_StackReset();
  EXPECT_TRUE(qzdm::ReleaseHandle(otherDb));
}

}  // namespace
}  // namespace seldlg_test
