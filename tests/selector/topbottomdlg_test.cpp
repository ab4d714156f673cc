// The TOP/BOTTOM step dialog over the sample: the command table read from
// the database log with the values each row must select (worked out from
// the sample's fact table with SQL of the test's own), the counts' checks,
// the description blocks, the measure and qualifier buttons, and the sort
// flag a refused commit leaves behind.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "compact_fixture.h"
#include "sample_facts.h"
#include "driver.h"
#include "qzpropacc.h"
#include "qzsellng.h"
#include "seldlg_fixture.h"
#include "topbottomdlg.h"

namespace seldlg_test {
namespace {

// Drives the TOP/BOTTOM dialog from its controls to the values left in the node. A test binds a
// dimension, queues the user's actions for template 240 and then runs the step, which calls them
// while the dialog is up. The logged command is compared with literal text and the node's values
// with a ranking made from the fact table, so a wrong command and a wrong result show separately.
// The fixture keeps the description library loaded, so that the block it decoded last can be read
// at any time during a test.
class TopBottomTest : public DialogTest {
 protected:
  // Gives each value's sales for one time and one region. The tests pass the same pair that the
  // dialog's default qualifiers name, otherwise the two rankings would not agree.
  std::map<std::string, double> Sales(const char* time, const char* region) {
    return facts::Sales(database->file, time, region);
  }
  std::vector<std::pair<std::string, double>> Universe(bool standard, int level = 0) {
    return facts::Universe(database->file, standard, level);
  }
  // Keeps only the step commands of the log, in order, and drops their success flags.
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& a : Applied())
      if (a.first.rfind("call QZ_SLLIMIT", 0) == 0) out.push_back(a.first);
    return out;
  }
  // The description library's last block, read while the library is held
  // by the test.
  qzsellng::DecodedBlock LastBlock() {
    qzsellng::DecodedBlock block;
    using Fn = bool (*)(qzsellng::DecodedBlock*);
    // The function is looked up by its mangled C++ name, so renaming it or changing its namespace
    // or parameter makes dlsym return null. The check then fails and the block comes back empty.
    auto fn = reinterpret_cast<Fn>(dlsym(sellng_, "_ZN8qzsellng9LastBlockEPNS_12DecodedBlockE"));
    EXPECT_TRUE(fn && fn(&block));
    return block;
  }
  void SetUp() override {
    DialogTest::SetUp();
    std::string dir = getenv("QZ_LIBRARY_DIR") ? getenv("QZ_LIBRARY_DIR") : ".";
    // This handle adds a reference of the test's own, so the library and its last block outlive
    // the moment when a dialog releases it.
    sellng_ = dlopen((dir + "/libqzsellng.so").c_str(), RTLD_NOW);
    ASSERT_TRUE(sellng_);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, and then there is no handle to close.
    if (sellng_) dlclose(sellng_);
    // Takes the scripted compact selector away after each test, also after those that never
    // installed one.
    compact_test::Stop();
    DialogTest::TearDown();
  }
  // The sort flag of the node's selection object.
  static BOOL16 SortFlag(IQzObject* node) {
    IQzObject* selection = nullptr;
    // Starts as 2, neither TRUE nor FALSE, so a property that could not be read is not mistaken
    // for a cleared flag.
    BOOL16 flag = 2;
    if (GETPROPOBJVAL(node, QzMemberId(SELNODE_SELECTION), &selection) && selection)
      GETPROPBOOLVAL(selection, QzMemberId(SELOBJ_SORTED), &flag);
    return flag;
  }
  static void SetSortFlag(IQzObject* node, BOOL16 flag) {
    IQzObject* selection = nullptr;
    // The flag belongs to the selection object, not to the node, so the node must already have a
    // selection.
    ASSERT_TRUE(GETPROPOBJVAL(node, QzMemberId(SELNODE_SELECTION), &selection) && selection);
    ASSERT_TRUE(SETPROPBOOLVAL(selection, QzMemberId(SELOBJ_SORTED), flag));
  }

  void* sellng_ = nullptr;
};

// The end of the command with default settings: the two option flags, the measure, then the
// qualifying dimensions and their values in matching order (TIME with 2023, REGION with NORTH).
// The separator is a backslash followed by the letter n, two characters, not a line break.
const char kDefaultTail[] = ",'YES','YES','SALES', 'TIME\\nREGION', '2023\\nNORTH')";

TEST_F(TopBottomTest, EachModeAndUnitRunsItsCommandAndSelectsTheValuesTheFactsGive) {
  // Each row gives what is typed and the part of the command it must produce. Unit row 1 is
  // percent and becomes 'YES'. Top 10 percent with bottom 3 gives 'TOPBOTTOM','10','YES','3','NO'.
  // A zero count becomes 'NA' but keeps its unit, so "007" with "0" percent gives
  // 'TOP','7','NO','NA','YES'.
  struct Row {
    const char* top;
    int topUnit;
    const char* bottom;
    int bottomUnit;
    WORD radio;
    const char* middle;  // from the mode to the bottom unit
    facts::Count topCount, bottomCount;
  } rows[] = {
      {"5", 0, "0", 0, 103, "'TOP','5','NO','NA','NO'", {5, false}, {0, false}},
      {"0", 0, "3", 0, 103, "'BOTTOM','NA','NO','3','NO'", {0, false}, {3, false}},
      {"2", 0, "2", 0, 103, "'TOPBOTTOM','2','NO','2','NO'", {2, false}, {2, false}},
      {"10", 1, "0", 0, 103, "'TOP','10','YES','NA','NO'", {10, true}, {0, false}},
      {"0", 0, "20", 1, 103, "'BOTTOM','NA','NO','20','YES'", {0, false}, {20, true}},
      {"10", 1, "3", 0, 103, "'TOPBOTTOM','10','YES','3','NO'", {10, true}, {3, false}},
      // A count whose value is 0 is left out, however it is typed.
      {"5", 0, "00", 0, 103, "'TOP','5','NO','NA','NO'", {5, false}, {0, false}},
      {"007", 0, "0", 1, 103, "'TOP','7','NO','NA','YES'", {7, false}, {0, false}},
  };
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const auto sales = Sales("2023", "NORTH");
  const auto all = Universe(false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.middle);
    // The node starts with three values, so a SELECT that ranked only these, or added to them,
    // would give a different result.
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
      // Row 0 is the entry without a hierarchy; it puts 'NONE','ALL' into the command and makes
      // all values of the dimension compete.
      u.selectRow(118, 0);
      u.setText(258, r.top);
      u.selectRow(256, r.topUnit);
      u.setText(259, r.bottom);
      u.selectRow(257, r.bottomUnit);
      u.click(r.radio);
      u.click(IDOK);
      EXPECT_TRUE(u.ended());
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
    EXPECT_EQ(Commands(), std::vector<std::string>{std::string("call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE',"
                                                               "'ALL',") +
                                                   r.middle + kDefaultTail});
    // The last two arguments stand for the two options that are 'YES' in the command. Both sides
    // are sorted because only the set of values is checked, not its order.
    EXPECT_EQ(Sorted(Selected(node)), Sorted(facts::Extreme(all, sales, r.topCount, r.bottomCount, true, true)));
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(TopBottomTest, ActionsOptionsHierarchyAndLevelsGoIntoTheCommand) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const auto sales = Sales("2023", "NORTH");
  // CITY_50 has no sales, which lets the last row show what the two options change.
  const Names picked = {"CHAIN", "SADDLE", "PEDALS", "ACME", "CITY_50"};
  // KEEP and REMOVE rank only the values the node has.
  std::vector<std::pair<std::string, double>> pickedRows;
  // Filters the full list rather than building a new one, so each value keeps the number that
  // Universe paired it with.
  for (const auto& v : Universe(false))
    if (std::find(picked.begin(), picked.end(), v.first) != picked.end()) pickedRows.push_back(v);
  struct Row {
    WORD radio;
    int hierarchyRow;
    int levelRow;  // -1: the list as it is
    bool optionsOff;
    std::string command;
    Names expected;
  } rows[] = {
      {105, 0, -1, false,
       "call QZ_SLLIMIT('PRODUCT','EXTREME','KEEP','NONE','ALL','TOP','2','NO','NA','NO','YES','YES','SALES', "
       "'TIME\\nREGION', '2023\\nNORTH')",
       facts::Extreme(pickedRows, sales, {2, false}, {0, false}, true, true)},
      {106, 0, -1, false,
       "call QZ_SLLIMIT('PRODUCT','EXTREME','REMOVE','NONE','ALL','TOP','2','NO','NA','NO','YES','YES','SALES', "
       "'TIME\\nREGION', '2023\\nNORTH')",
       {}},
      {104, 1, 3, false,
       "call QZ_SLLIMIT('PRODUCT','EXTREME','ADD','STANDARD','ITEM','TOP','2','NO','NA','NO','YES','YES','SALES', "
       "'TIME\\nREGION', '2023\\nNORTH')",
       {}},
      // Without "leave out missing data" CITY_50, which has no sales, counts as 0.
      {105, 0, -1, true,
       "call QZ_SLLIMIT('PRODUCT','EXTREME','KEEP','NONE','ALL','TOP','2','NO','NA','NO','NO','NO','SALES', "
       "'TIME\\nREGION', '2023\\nNORTH')",
       facts::Extreme(pickedRows, sales, {2, false}, {0, false}, false, false)},
  };
  // REMOVE drops the two KEEP would keep; ADD adds the two best items.
  rows[1].expected = picked;
  // Erasing the result of find needs every name to be present. It is, because KEEP's expected
  // values were ranked from the picked ones alone.
  for (const auto& n : rows[0].expected) rows[1].expected.erase(std::find(rows[1].expected.begin(), rows[1].expected.end(), n));
  rows[2].expected = picked;
  // Level 3 of the standard hierarchy matches level row 3, 'ITEM' in the command. Values the node
  // already has are skipped, since ADD must not make them appear twice.
  for (const auto& n : facts::Extreme(Universe(true, 3), sales, {2, false}, {0, false}, true, true))
    if (std::find(picked.begin(), picked.end(), n) == picked.end()) rows[2].expected.push_back(n);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nPEDALS\\nACME\\nCITY_50");
    QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
      // The hierarchy is chosen before the level, because the level list belongs to the hierarchy.
      u.selectRow(118, r.hierarchyRow);
      if (r.levelRow >= 0) u.selectRow(108, r.levelRow);
      u.click(r.radio);
      u.setText(258, "2");
      if (r.optionsOff) {
        // Clearing the two boxes turns the pair 'YES','YES' before the measure into 'NO','NO'.
        u.setCheck(244, 0);
        u.setCheck(214, 0);
      }
      u.click(IDOK);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
    EXPECT_EQ(Commands(), std::vector<std::string>{r.command});
    EXPECT_EQ(Sorted(Selected(node)), Sorted(r.expected));
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(TopBottomTest, AMeasureWithoutOtherDimensionsGivesTheShortestCommand) {
  // The test's copy of the sample: SALES by PRODUCT alone (the 2023 North
  // figures).
  {
    // The inner block ends this SQL object before the database is reopened below.
    facts::SampleSql sql(database->file);
    // The dimension list and the fact table must change together. Only rows at position 0 of the
    // second and third keys are kept, which leaves one row for each product, so k1 alone can be
    // the new primary key.
    sql.Run(
        "DELETE FROM measure_dims WHERE measure = 'SALES' AND dim <> 'PRODUCT';"
        "CREATE TABLE s1 AS SELECT k1, v FROM fact_SALES WHERE k2 = 0 AND k3 = 0;"
        "DROP TABLE fact_SALES;"
        "CREATE TABLE fact_SALES(k1 INTEGER NOT NULL PRIMARY KEY, v REAL NOT NULL) WITHOUT ROWID;"
        "INSERT INTO fact_SALES SELECT * FROM s1; DROP TABLE s1;");
  }
  // The model is bound again after the change, so that it works with SALES as it now stands.
  ReopenAndBind("PRODUCT");
  // The widest range of value counts, so that the commit is not refused for selecting too few or
  // too many.
  model->SetMinValues(0);
  model->SetMaxValues(0x7FFFFFFF);
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    EXPECT_EQ(u.text(112), "Sales");
    // With nothing to qualify, the qualifier controls are hidden, and the command has 'NA' in
    // place of both lists.
    EXPECT_FALSE(u.visible(114));
    EXPECT_FALSE(u.visible(115));
    EXPECT_FALSE(u.visible(220));
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL','TOP','5',"
                                                 "'NO','NA','NO','YES','YES','SALES', 'NA', 'NA')"});
  facts::SampleSql sql(database->file);
  std::map<std::string, double> byProduct;
  // The expected ranking is read from the rebuilt table; k1 is the position of the product among
  // the dimension's values.
  for (auto& r : sql.Rows("SELECT p.name, f.v FROM fact_SALES f JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1"))
    byProduct[r.first] = r.second;
  EXPECT_EQ(Sorted(Selected(node)), Sorted(facts::Extreme(Universe(false), byProduct, {5, false}, {0, false}, true, true)));
  EXPECT_EQ(Errors(), Chain{});
}

// An edge node that offers as many values as a test says.
struct StartCountEdge : ForwardingEdge {
  // The number of offered values that the dialog is told. The other overrides go to the real edge,
  // so a commit still changes the real node.
  LONG start = 0;
  LONG GETSTARTCOUNT() override { return start; }
  LONG GETSTATE() override { return real->GETSTATE(); }
  DWORD GETVALUELIST() override { return real->GETVALUELIST(); }
  LPCSTR GETTEXT() override { return real->GETTEXT(); }
  BOOL SELECTVALUES(DWORD list) override { return real->SELECTVALUES(list); }
};

TEST_F(TopBottomTest, ACountWithThousandsSeparatorsEntersTheCommandWithout) {
  BindOpen("PRODUCT");
  IQzObject* real = VisibleNode("PRODUCT");
  auto realEdge = Iface(real);
  StartCountEdge edge;
  edge.real = realEdge.Get();
  // A count must lie below the number of offered values, so 1,000 can be accepted only if the edge
  // claims more than the sample has.
  edge.start = 5000;
  ForwardingNode node;
  node.real = real;
  node.edge = &edge;
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    EXPECT_EQ(u.text(110), "Of 5000 Product values");
    u.setText(258, "1,000");
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  {
    // The dialog is built directly because RunStep would give an edit a copy of the node, and the
    // made-up count must come from this very edge. The dialog's block ends before the node and
    // edge it points to go away.
    CTopBottomDlg dialog(model.get(), FALSE, &node, &edge);
    EXPECT_EQ(dialog.DOMODAL(2410), IDOK);
  }
  // The text "1,000" enters the command as '1000'.
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string("call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL',"
                                                             "'TOP','1000','NO','NA','NO'") +
                                                 kDefaultTail});
  // Every value with sales in 2023 North.
  EXPECT_EQ(Sorted(Selected(real)), Sorted(facts::Extreme(Universe(false), Sales("2023", "NORTH"), {1000, false}, {0, false},
                                                true, true)));
  EXPECT_EQ(Errors(), Chain{});
}

// The rows try both sides of each limit: 19 passes and 20 is refused as a count, 100 passes and
// 101 is refused as a percentage. Two zero counts are refused whatever their units, and the focus
// then goes to the top edit.
TEST_F(TopBottomTest, CountsOutsideTheirLimitsAreRefusedWithTheirMessageAndTheEditMarked) {
  BindOpen("PRODUCT");
  struct Row {
    const char* top;
    int topUnit;
    const char* bottom;
    int bottomUnit;
    const char* message;  // nullptr: accepted
    WORD focus;
    int typingBoxes;  // counts that do not parse also speak while typed
  } rows[] = {
      {"19", 0, "0", 0, nullptr, 0, 0},
      {"20", 0, "0", 0, "The top count may be at most 19.", 258, 0},
      {"0", 0, "20", 0, "The bottom count may be at most 19.", 259, 0},
      {"100", 1, "0", 0, nullptr, 0, 0},
      {"101", 1, "0", 0, "The top percentage may be at most 100.", 258, 0},
      {"0", 0, "101", 1, "The bottom percentage may be at most 100.", 259, 0},
      {"0", 0, "0", 0, "Give a top count or a bottom count above 0.", 258, 0},
      {"00", 0, "0", 1, "Give a top count or a bottom count above 0.", 258, 0},
      {"-1", 0, "0", 0, "The top count must be a whole number of 0 or more.", 258, 2},
      {"1.5", 0, "0", 0, "The top count must be a whole number of 0 or more.", 258, 2},
      {"2", 0, "x", 0, "The bottom count must be a whole number of 0 or more.", 259, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.top) + "/" + r.bottom);
    QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
      u.selectRow(118, 1);
      // These answers are queued before any typing. The top text is set first, so a bad top count
      // is still there when the bottom text changes and gives two boxes; a bad bottom count is set
      // last and gives one.
      for (int i = 0; i < r.typingBoxes; ++i) QzDriverAnswerMessageBox(IDOK);
      u.selectRow(256, r.topUnit);
      u.selectRow(257, r.bottomUnit);
      u.setText(258, r.top);
      u.setText(259, r.bottom);
      // Counted after the typing, so that the boxes shown while typing are not mixed with the one
      // that OK brings up.
      size_t before = QzDriverMessageBoxes().size();
      if (r.message) QzDriverAnswerMessageBox(IDOK, r.message);
      u.click(IDOK);
      EXPECT_EQ(u.ended(), r.message == nullptr);
      if (r.message) {
        ASSERT_EQ(QzDriverMessageBoxes().size(), before + 1);
        EXPECT_EQ(QzDriverMessageBoxes().back().text, r.message);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), r.focus);
        // A refused OK leaves the dialog open; without this Cancel the modal run would not end.
        u.click(IDCANCEL);
      }
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
    // An answer still waiting would mean that an expected message box never came.
    EXPECT_TRUE(QzDriverPending().empty());
    EXPECT_EQ(Errors(), Chain{});
  }
}

// The sample's dimensions have one label for both forms: this dialog gives
// its dimension a short one, so the block shows which it was handed.
class ShortLabelDlg : public CTopBottomDlg {
 public:
  explicit ShortLabelDlg(CSelInfo* model) : CTopBottomDlg(model, TRUE, nullptr, nullptr) {}
  BOOL OnInitDialog() override {
    // The base class runs first because it fills in the label that is replaced next. The
    // description it has already built carries the old label, so it is built again afterwards.
    BOOL ok = CTopBottomDlg::OnInitDialog();
    m_strDimLabel = "Prod";
    UpdateDescription(FALSE);
    return ok;
  }
};

TEST_F(TopBottomTest, TheDescriptionBlockCarriesLabelsByCountUnitsQualifiersAndLevels) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    // Defaults in the STANDARD hierarchy: five values, all levels.
    qzsellng::DecodedBlock b = LastBlock();
    EXPECT_EQ(b.function, "TopBotDescFillBuf");
    EXPECT_EQ(b.Field("verb"), "0");
    // The label follows the count: 5 takes the long "Product", while the bottom count 0 takes the
    // short "Prod". Further down the counts are 1 and 20, and the two labels change places.
    EXPECT_EQ(b.Field("topLabel"), "Product");
    EXPECT_EQ(b.Field("topCount"), "5");
    EXPECT_EQ(b.Field("bottomCount"), "0");
    EXPECT_EQ(b.Field("bottomLabel"), "Prod");
    EXPECT_EQ(b.Field("hierarchyLabel"), "Standard");
    EXPECT_EQ(b.Field("measureLabel"), "Sales");
    // Values and dimensions are two lists in the same order, paired by position: Year 2023 with
    // Time, North with Region.
    EXPECT_EQ(b.Field("valueLabels"), "Year 2023|North");
    EXPECT_EQ(b.Field("dimensionLabels"), "Time|Region");
    EXPECT_EQ(b.Field("allLevels"), "1");
    EXPECT_EQ(b.Field("optionA"), "1");
    EXPECT_EQ(b.Field("optionB"), "1");
    EXPECT_EQ(u.text(107), "Select the top 5 Product values by Sales with Time = Year 2023, Region = North in Standard");

    // One value at the top, percent at the bottom, two levels, REMOVE.
    u.setText(258, "1");
    u.setText(259, "20");
    u.selectRow(257, 1);
    // Choosing rows 2 and 3 clears allLevels and sends the labels of just these two levels.
    u.selectRows(108, {2, 3});
    // Only optionA follows this box.
    u.setCheck(244, 0);
    u.click(106);
    b = LastBlock();
    EXPECT_EQ(b.Field("verb"), "3");
    EXPECT_EQ(b.Field("topLabel"), "Prod");
    EXPECT_EQ(b.Field("bottomLabel"), "Product");
    EXPECT_EQ(b.Field("bottomUnit"), "1");
    EXPECT_EQ(b.Field("allLevels"), "0");
    EXPECT_EQ(b.Field("selectedLevels"), "Category|Item");
    EXPECT_EQ(b.Field("optionA"), "0");
    EXPECT_EQ(u.text(107),
              "Remove the top 1 Prod value and the bottom 20% of Product values by Sales with Time = Year 2023, "
              "Region = North in Standard at levels Category, Item");

    // No hierarchy: no hierarchy label.
    u.selectRow(118, 0);
    // The block is a copy, so it has to be read again after each change to the controls.
    b = LastBlock();
    EXPECT_EQ(b.Field("hierarchyLabel"), "(none)");
    EXPECT_EQ(b.Field("selectedLevels"), "(none)");
    u.click(IDCANCEL);
  });
  {
    // The table of step kinds would make the ordinary dialog, so the one with the short label is
    // run directly.
    ShortLabelDlg dialog(model.get());
    EXPECT_EQ(dialog.DOMODAL(2410), IDCANCEL);
  }
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(TopBottomTest, TheMeasureButtonRunsTheCompactSelectorAndRebuildsTheQualifiers) {
  BindOpen("PRODUCT");
  // The names visible before the dialog are kept, to prove at the end that the nodes used for
  // qualifiers were hidden again.
  const Names visible = Visible();
  compact_test::Use({"UNITS"});
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    u.click(113);
    EXPECT_EQ(u.text(112), "Units");
    // UNITS is qualified by Time alone, so the Region entry that SALES had must go, from the list
    // as well as from the command.
    EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2023"}));
    EXPECT_NE(u.text(107).find("by Units with Time = Year 2023"), std::string::npos) << u.text(107);
    // Two measures chosen at once: refused, the measure stays.
    compact_test::Compact().values = {"SALES", "UNITS"};
    u.click(113);
    EXPECT_EQ(u.text(112), "Units");
    // A refused choice leaves two pairs on the stack. They are cleared here so that the final
    // check sees only what comes later.
    EXPECT_EQ(Errors(), (Chain{{4363, 4168}, {4366, 4130}}));
    EH_StackReset();
    // Cancelled: nothing changes.
    compact_test::Compact().cancel = true;
    u.click(113);
    EXPECT_EQ(u.text(112), "Units");
    EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2023"}));
    // OK follows a refused and a cancelled choice, so the command shows that UNITS from the first
    // choice is still in force.
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  // The selector was opened three times, for the accepted, the refused and the cancelled choice,
  // each time on the measure dimension.
  EXPECT_EQ(compact_test::Compact().dimensions,
            (std::vector<std::string>{"QZ_MEASUREDIM", "QZ_MEASUREDIM", "QZ_MEASUREDIM"}));
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL','TOP','5',"
                                                 "'NO','NA','NO','YES','YES','UNITS', 'TIME', '2023')"});
  EXPECT_EQ(Visible(), visible) << "the qualifiers' nodes are hidden again";
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(TopBottomTest, WithoutTheCompactSelectorTheMeasureButtonSaysSoAndChangesNothing) {
  BindOpen("PRODUCT");
  // The table row for the compact selector now makes no dialog, so the runner fails with {4138,
  // 438} when the button asks for it.
  NoDialog(SELSTEP_COMPACT);
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.click(113);
    EXPECT_EQ(u.text(112), "Sales");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  Chain shown = Shown();
  // Looks for the pair anywhere among the displayed errors, as others may stand beside it.
  EXPECT_NE(std::find(shown.begin(), shown.end(), Pair{4138, 438}), shown.end());
}

TEST_F(TopBottomTest, CancelAfterARefusedCommitGivesTheSortFlagBack) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  SetSortFlag(node, TRUE);
  // Five values lie above the model's limit: the commit is refused.
  model->SetMaxValues(3);
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    EXPECT_TRUE(u.visible(262));
    EXPECT_EQ(u.checked(262), 0);
    // The check box follows the action: radio 104 (ADD) ticks it and going back to 103 (SELECT)
    // clears it. OK is therefore clicked with the box clear although the node's flag is set.
    u.click(104);
    EXPECT_EQ(u.checked(262), 1);
    u.click(103);
    EXPECT_EQ(u.checked(262), 0);
    // The default top count of 5 exceeds the maximum of 3, so OK brings up a message box that
    // needs an answer.
    QzDriverAnswerMessageBox(IDOK);
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    // The flag is written before the commit is tried, so after a refusal the node holds the new
    // flag until Cancel restores the old one.
    EXPECT_EQ(SortFlag(node), FALSE) << "OK wrote the flag before the refusal";
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  // Read after the run is over, when Cancel must have undone what the refused OK wrote.
  EXPECT_NE(SortFlag(node), FALSE);
}

}  // namespace
}  // namespace seldlg_test

namespace seldlg_test {
namespace {

TEST_F(TopBottomTest, PreviewRunsWithTheSortFlagToKeepAndPutsTheNodesFlagBack) {
  // Held loaded until both the dialog and its preview have closed.
  HINSTANCE valueLists = LoadLibraryA("QZSELSLB.DLL");
  ASSERT_NE(valueLists, HINSTANCE(0));
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", "CHAIN\\nSADDLE");
  SetSortFlag(node, TRUE);
  BOOL16 during = 2;
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    EXPECT_EQ(u.checked(262), 0);
    // The preview opens inside the outer dialog's click, so its answer must be queued before that
    // click. The flag is read while the preview is up, the only time it should differ from the
    // node's own.
    QzDriverOnDialog(281, 0, [&](QzDialogUser& p) {
      during = SortFlag(node);
      p.click(IDOK);
    });
    u.click(102);
    // Checked before Cancel, so that it is the end of the preview, and not Cancel, that is seen to
    // restore the flag.
    EXPECT_NE(SortFlag(node), FALSE);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  EXPECT_EQ(during, FALSE);
  EXPECT_NE(SortFlag(node), FALSE);
  // The step ended with Cancel, so this one command was run by the preview.
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string("call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE',"
                                                             "'ALL','TOP','5','NO','NA','NO'") +
                                                 kDefaultTail});
  EXPECT_EQ(Sorted(Selected(node)), Sorted({"CHAIN", "SADDLE"})) << "the preview worked on a copy";
  EXPECT_EQ(Errors(), Chain{});
  FreeLibrary(valueLists);
}

}  // namespace
}  // namespace seldlg_test
