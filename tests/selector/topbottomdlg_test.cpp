// The TOP/BOTTOM step dialog over the sample: the command table read from
// the database log with the values each row must select (worked out from
// the sample's fact table with SQL of the test's own), the counts' checks,
// the description blocks, the measure and qualifier buttons, and the sort
// flag a refused commit leaves behind.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "compact_fixture.h"
#include "measure_fixture.h"
#include "driver.h"
#include "qzpropacc.h"
#include "qzsellng.h"
#include "seldlg_fixture.h"
#include "topbottomdlg.h"

namespace seldlg_test {
namespace {

// One count of a row: how many, in values or percent.
struct Count {
  long n;
  bool percent;
};

// The values an EXTREME step picks from candidates (in dimension order)
// with their measure values; missing data drops the value or counts as 0;
// ties at the edge are kept.
Names Extreme(const std::vector<std::pair<std::string, double>>& candidates, const std::map<std::string, double>& data,
           Count top, Count bottom, bool ties, bool dropMissing) {
  std::vector<std::pair<std::string, double>> eligible;
  for (const auto& c : candidates) {
    auto it = data.find(c.first);
    if (it != data.end()) eligible.push_back({c.first, it->second});
    else if (!dropMissing) eligible.push_back({c.first, 0});
  }
  Names out;
  auto take = [&](Count k, bool high) {
    size_t n = k.percent ? (size_t(k.n) * eligible.size() + 99) / 100 : size_t(k.n);
    if (n == 0 || eligible.empty()) return;
    auto order = eligible;
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return high ? a.second > b.second : a.second < b.second; });
    n = std::min(n, order.size());
    double edge = order[n - 1].second;
    for (size_t i = 0; i < order.size(); ++i)
      if (i < n || (ties && order[i].second == edge))
        if (std::find(out.begin(), out.end(), order[i].first) == out.end()) out.push_back(order[i].first);
  };
  take(top, true);
  take(bottom, false);
  return out;
}

class TopBottomTest : public MeasureTest {
 protected:
  // PRODUCT's values by SALES with TIME and REGION fixed, from the facts.
  std::map<std::string, double> Sales(const char* time, const char* region) {
    SampleSql sql(database->file);
    std::map<std::string, double> out;
    for (auto& r : sql.Rows(std::string("SELECT p.name, f.v FROM fact_SALES f "
                                        "JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1 "
                                        "JOIN dim_values t ON t.dim = 'TIME' AND t.pos = f.k2 "
                                        "JOIN dim_values r ON r.dim = 'REGION' AND r.pos = f.k3 WHERE t.name = '") +
                            time + "' AND r.name = '" + region + "'"))
      out[r.first] = r.second;
    return out;
  }
  // PRODUCT's values in dimension order: all of them, or those of the
  // STANDARD hierarchy (at one level when level is above 0).
  std::vector<std::pair<std::string, double>> Universe(bool standard, int level = 0) {
    SampleSql sql(database->file);
    std::string q = "SELECT v.name, 0 FROM dim_values v";
    if (standard) q += " JOIN hier_values h ON h.dim = v.dim AND h.hier = 1 AND h.pos = v.pos";
    q += " WHERE v.dim = 'PRODUCT'";
    if (level) q += " AND h.level = " + std::to_string(level);
    return sql.Rows(q + " ORDER BY v.pos");
  }
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& a : Applied())
      if (a.first.rfind("call QZ_SLLIMIT", 0) == 0) out.push_back(a.first);
    return out;
  }
  qzsellng::DecodedBlock LastBlock() { return sellng_.Last(); }
  void TearDown() override {
    compact_test::Stop();
    MeasureTest::TearDown();
  }
  // The sort flag of the node's selection object.
  static BOOL16 SortFlag(IQzObject* node) {
    IQzObject* selection = nullptr;
    BOOL16 flag = 2;
    if (GETPROPOBJVAL(node, QzMemberId(SELNODE_SELECTION), &selection) && selection)
      GETPROPBOOLVAL(selection, QzMemberId(SELOBJ_SORTED), &flag);
    return flag;
  }
  static void SetSortFlag(IQzObject* node, BOOL16 flag) {
    IQzObject* selection = nullptr;
    ASSERT_TRUE(GETPROPOBJVAL(node, QzMemberId(SELNODE_SELECTION), &selection) && selection);
    ASSERT_TRUE(SETPROPBOOLVAL(selection, QzMemberId(SELOBJ_SORTED), flag));
  }

};

const char kDefaultTail[] = ",'YES','YES','SALES', 'TIME\\nREGION', '2023\\nNORTH')";

TEST_F(TopBottomTest, EachModeAndUnitRunsItsCommandAndSelectsTheValuesTheFactsGive) {
  struct Row {
    const char* top;
    int topUnit;
    const char* bottom;
    int bottomUnit;
    WORD radio;
    const char* middle;  // from the mode to the bottom unit
    Count topCount, bottomCount;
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
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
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
    EXPECT_EQ(Sorted(Selected(node)), Sorted(Extreme(all, sales, r.topCount, r.bottomCount, true, true)));
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(TopBottomTest, ActionsOptionsHierarchyAndLevelsGoIntoTheCommand) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const auto sales = Sales("2023", "NORTH");
  const Names picked = {"CHAIN", "SADDLE", "PEDALS", "ACME", "CITY_50"};
  // KEEP and REMOVE rank only the values the node has.
  std::vector<std::pair<std::string, double>> pickedRows;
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
       Extreme(pickedRows, sales, {2, false}, {0, false}, true, true)},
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
       Extreme(pickedRows, sales, {2, false}, {0, false}, false, false)},
  };
  // REMOVE drops the two KEEP would keep; ADD adds the two best items.
  rows[1].expected = picked;
  for (const auto& n : rows[0].expected) rows[1].expected.erase(std::find(rows[1].expected.begin(), rows[1].expected.end(), n));
  rows[2].expected = picked;
  for (const auto& n : Extreme(Universe(true, 3), sales, {2, false}, {0, false}, true, true))
    if (std::find(picked.begin(), picked.end(), n) == picked.end()) rows[2].expected.push_back(n);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nPEDALS\\nACME\\nCITY_50");
    QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
      u.selectRow(118, r.hierarchyRow);
      if (r.levelRow >= 0) u.selectRow(108, r.levelRow);
      u.click(r.radio);
      u.setText(258, "2");
      if (r.optionsOff) {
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
  SalesByProductOnly();
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    EXPECT_EQ(u.text(112), "Sales");
    EXPECT_FALSE(u.visible(114));
    EXPECT_FALSE(u.visible(115));
    EXPECT_FALSE(u.visible(220));
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL','TOP','5',"
                                                 "'NO','NA','NO','YES','YES','SALES', 'NA', 'NA')"});
  SampleSql sql(database->file);
  std::map<std::string, double> byProduct;
  for (auto& r : sql.Rows("SELECT p.name, f.v FROM fact_SALES f JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1"))
    byProduct[r.first] = r.second;
  EXPECT_EQ(Sorted(Selected(node)), Sorted(Extreme(Universe(false), byProduct, {5, false}, {0, false}, true, true)));
  EXPECT_EQ(Errors(), Chain{});
}

// An edge node that offers as many values as a test says.
struct StartCountEdge : ForwardingEdge {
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
    CTopBottomDlg dialog(model.get(), FALSE, &node, &edge);
    EXPECT_EQ(dialog.DOMODAL(2410), IDOK);
  }
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string("call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL',"
                                                             "'TOP','1000','NO','NA','NO'") +
                                                 kDefaultTail});
  // Every value with sales in 2023 North.
  EXPECT_EQ(Sorted(Selected(real)), Sorted(Extreme(Universe(false), Sales("2023", "NORTH"), {1000, false}, {0, false},
                                                true, true)));
  EXPECT_EQ(Errors(), Chain{});
}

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
      for (int i = 0; i < r.typingBoxes; ++i) QzDriverAnswerMessageBox(IDOK);
      u.selectRow(256, r.topUnit);
      u.selectRow(257, r.bottomUnit);
      u.setText(258, r.top);
      u.setText(259, r.bottom);
      size_t before = QzDriverMessageBoxes().size();
      if (r.message) QzDriverAnswerMessageBox(IDOK, r.message);
      u.click(IDOK);
      EXPECT_EQ(u.ended(), r.message == nullptr);
      if (r.message) {
        ASSERT_EQ(QzDriverMessageBoxes().size(), before + 1);
        EXPECT_EQ(QzDriverMessageBoxes().back().text, r.message);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), r.focus);
        u.click(IDCANCEL);
      }
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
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
    EXPECT_EQ(b.Field("topLabel"), "Product");
    EXPECT_EQ(b.Field("topCount"), "5");
    EXPECT_EQ(b.Field("bottomCount"), "0");
    EXPECT_EQ(b.Field("bottomLabel"), "Prod");
    EXPECT_EQ(b.Field("hierarchyLabel"), "Standard");
    EXPECT_EQ(b.Field("measureLabel"), "Sales");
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
    u.selectRows(108, {2, 3});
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
    b = LastBlock();
    EXPECT_EQ(b.Field("hierarchyLabel"), "(none)");
    EXPECT_EQ(b.Field("selectedLevels"), "(none)");
    u.click(IDCANCEL);
  });
  {
    ShortLabelDlg dialog(model.get());
    EXPECT_EQ(dialog.DOMODAL(2410), IDCANCEL);
  }
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(TopBottomTest, TheMeasureButtonRunsTheCompactSelectorAndRebuildsTheQualifiers) {
  BindOpen("PRODUCT");
  const Names visible = Visible();
  compact_test::Use({"UNITS"});
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    u.click(113);
    EXPECT_EQ(u.text(112), "Units");
    EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2023"}));
    EXPECT_NE(u.text(107).find("by Units with Time = Year 2023"), std::string::npos) << u.text(107);
    // Two measures chosen at once: refused, the measure stays.
    compact_test::Compact().values = {"SALES", "UNITS"};
    u.click(113);
    EXPECT_EQ(u.text(112), "Units");
    EXPECT_EQ(Errors(), (Chain{{4363, 4168}, {4366, 4130}}));
    EH_StackReset();
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  EXPECT_EQ(compact_test::Compact().dimensions, (std::vector<std::string>{"QZ_MEASUREDIM", "QZ_MEASUREDIM"}));
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL','TOP','5',"
                                                 "'NO','NA','NO','YES','YES','UNITS', 'TIME', '2023')"});
  EXPECT_EQ(Visible(), visible) << "the qualifiers' nodes are hidden again";
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(TopBottomTest, WithoutTheCompactSelectorTheMeasureButtonSaysSoAndChangesNothing) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(240, 0, [&](QzDialogUser& u) {
    u.click(113);
    EXPECT_EQ(u.text(112), "Sales");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  Chain shown = Shown();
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
    u.click(104);
    EXPECT_EQ(u.checked(262), 1);
    u.click(103);
    EXPECT_EQ(u.checked(262), 0);
    QzDriverAnswerMessageBox(IDOK);
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_EQ(SortFlag(node), FALSE) << "OK wrote the flag before the refusal";
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  EXPECT_NE(SortFlag(node), FALSE);
}

}  // namespace
}  // namespace seldlg_test
