// The EXCEPTION step dialog over the sample: the command table read from
// the database log with the values each row must select (worked out from
// the sample's fact tables with SQL of the test's own), the numbers as the
// command writes them, the checks of typed input, the description blocks
// and the measure buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "compact_fixture.h"
#include "driver.h"
#include "exceptiondlg.h"
#include "measure_fixture.h"
#include "seldlg_fixture.h"

namespace seldlg_test {
namespace {

using Data = std::map<std::string, double>;

class ExceptionTest : public MeasureTest {
 protected:
  void TearDown() override {
    WriteProfileString("Intl", "sDecimal", nullptr);
    WriteProfileString("Intl", "sThousand", nullptr);
    compact_test::Stop();
    MeasureTest::TearDown();
  }
  // PRODUCT's SALES with TIME and REGION fixed, and its UNITS with TIME
  // fixed, from the facts.
  Data Sales(const char* time, const char* region) {
    SampleSql sql(database->file);
    return sql.Map(std::string("SELECT p.name, f.v FROM fact_SALES f "
                               "JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1 "
                               "JOIN dim_values t ON t.dim = 'TIME' AND t.pos = f.k2 "
                               "JOIN dim_values r ON r.dim = 'REGION' AND r.pos = f.k3 WHERE t.name = '") +
                   time + "' AND r.name = '" + region + "'");
  }
  Data Units(const char* time) {
    SampleSql sql(database->file);
    return sql.Map(std::string("SELECT p.name, f.v FROM fact_UNITS f "
                               "JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1 "
                               "JOIN dim_values t ON t.dim = 'TIME' AND t.pos = f.k2 WHERE t.name = '") +
                   time + "'");
  }
  Names Products() {
    SampleSql sql(database->file);
    Names out;
    for (auto& r : sql.Rows("SELECT name, 0 FROM dim_values WHERE dim = 'PRODUCT' ORDER BY pos")) out.push_back(r.first);
    return out;
  }
  // The products whose data passes; missing data leaves a value out, or
  // counts as 0 when it is not left out.
  Names Passing(const Data& data, const std::function<bool(double)>& test, bool dropMissing = true) {
    Names out;
    for (const auto& p : Products()) {
      auto it = data.find(p);
      if (it == data.end() && dropMissing) continue;
      if (test(it == data.end() ? 0 : it->second)) out.push_back(p);
    }
    return out;
  }
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& a : Applied())
      if (a.first.rfind("call QZ_SLLIMIT", 0) == 0) out.push_back(a.first);
    return out;
  }
  // Runs the dialog on PRODUCT (no hierarchy, all levels) with `act`, then OK.
  void RunOk(const std::function<void(QzDialogUser&)>& act) {
    QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
      u.selectRow(118, 0);
      act(u);
      u.click(IDOK);
      EXPECT_TRUE(u.ended());
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  }
};

const char kHead[] = "call QZ_SLLIMIT('PRODUCT','EXCEPTION','SELECT','NONE','ALL',";
const char kTail[] = "'YES','YES','SALES','NA', 'TIME\\nREGION', '2023\\nNORTH')";

TEST_F(ExceptionTest, EachOperatorRunsItsCommandAndSelectsTheValuesTheFactsGive) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const Data sales = Sales("2023", "NORTH");
  struct Row {
    int op;
    const char* first;
    const char* second;
    const char* fields;  // from the test kind to the two NA fields
    std::function<bool(double)> passes;
  } rows[] = {
      {0, "300", "10", "'N','EQ','300','NA','NA','NA','NA',", [](double x) { return x == 300; }},
      {1, "300", "10", "'N','LE','300','NA','NA','NA','NA',", [](double x) { return x <= 300; }},
      {2, "300", "10", "'N','GE','300','NA','NA','NA','NA',", [](double x) { return x >= 300; }},
      {3, "300", "10", "'N','NE','300','NA','NA','NA','NA',", [](double x) { return x != 300; }},
      // The range operators take the second number and the larger decimal count.
      {4, "250", "400.50", "'N','BT','250','400.50','2','NA','NA',", [](double x) { return x >= 250 && x <= 400.5; }},
      {5, "1,000", "10", "'N','GT','1000','NA','NA','NA','NA',", [](double x) { return x > 1000; }},
      {6, "250.5", "400", "'N','OS','250.5','400','1','NA','NA',", [](double x) { return x < 250.5 || x > 400; }},
      {7, "-5", "10", "'N','LT','-5','NA','NA','NA','NA',", [](double x) { return x < -5; }},
      {7, "300.25", "10", "'N','LT','300.25','NA','2','NA','NA',", [](double x) { return x < 300.25; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fields);
    Pick(node, "PRODUCT", "CHAIN");
    RunOk([&](QzDialogUser& u) {
      u.selectRow(226, r.op);
      u.setText(224, r.first);
      if (r.op == 4 || r.op == 6) u.setText(225, r.second);
      EXPECT_EQ(u.visible(225), r.op == 4 || r.op == 6);
    });
    EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) + r.fields + kTail});
    EXPECT_EQ(Selected(node), Passing(sales, r.passes));
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(ExceptionTest, NumbersGoInAsParsedWhateverSeparatorsTheUserHas) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  WriteProfileString("Intl", "sDecimal", ",");
  WriteProfileString("Intl", "sThousand", ".");
  RunOk([](QzDialogUser& u) { u.setText(224, "1.234,5"); });
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) + "'N','GT','1234.5','NA','1','NA','NA'," + kTail});
  EXPECT_EQ(Selected(node), Passing(Sales("2023", "NORTH"), [](double x) { return x > 1234.5; }));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, TheValueTestComparesWithTheOtherMeasureEachWay) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const Data sales = Sales("2023", "NORTH"), units = Units("2023");
  static const char* const kParts[] = {"A", "B", "AB"};
  for (int below = 0; below < 2; ++below)
    for (int percent = 0; percent < 2; ++percent)
      for (int part = 0; part < 3; ++part) {
        // Comparison row 0 is LT, row 1 GT; percent row 0 YES, row 1 NO.
        const char* count = percent ? "400" : "25";
        std::string fields = std::string("'V','") + (below ? "LT" : "GT") + "','" + count + "','NA','NA','" +
                             (percent ? "YES" : "NO") + "','" + kParts[part] + "',";
        SCOPED_TRACE(fields);
        Pick(node, "PRODUCT", "CHAIN");
        RunOk([&](QzDialogUser& u) {
          // The compare measure of one run is not the measure of the next.
          EXPECT_EQ(u.text(112), "Sales");
          u.click(232);
          EXPECT_EQ(u.text(233), "Units");
          EXPECT_FALSE(u.visible(224));
          u.selectRow(227, below ? 0 : 1);
          u.selectRow(229, percent ? 0 : 1);
          u.selectRow(230, part);
          u.setText(228, count);
        });
        EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) + fields +
                                                       "'YES','YES','SALES','UNITS', 'TIME\\nREGION', '2023\\nNORTH')"});
        double n = percent ? 400 : 25;
        auto bound = [&](double base) { return percent ? base * n / 100 : base + n; };
        auto cmp = [&](double a, double b) { return below ? a < b : a > b; };
        Names expected;
        for (const auto& p : Products()) {
          auto x = sales.find(p), y = units.find(p);
          if (x == sales.end() || y == units.end()) continue;
          bool a = cmp(x->second, bound(y->second)), b = cmp(y->second, bound(x->second));
          if (part == 0 ? a : part == 1 ? b : a && b) expected.push_back(p);
        }
        EXPECT_EQ(Selected(node), expected);
        EXPECT_EQ(Errors(), Chain{});
      }
}

TEST_F(ExceptionTest, DecimalsOfTheCountAndTheOptionGoIntoTheCommand) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  // A count added to the other measure may carry decimals.
  RunOk([](QzDialogUser& u) {
    u.click(232);
    u.selectRow(229, 1);
    u.setText(228, "1,002.5");
  });
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) + "'V','GT','1002.5','NA','1','NO','A'," +
                                                 "'YES','YES','SALES','UNITS', 'TIME\\nREGION', '2023\\nNORTH')"});
  const Data sales = Sales("2023", "NORTH"), units = Units("2023");
  Names expected;
  for (const auto& p : Products())
    if (sales.count(p) && units.count(p) && sales.at(p) > units.at(p) + 1002.5) expected.push_back(p);
  EXPECT_EQ(Selected(node), expected);
  qzdb::ClearLog();
  // Without "leave out values without data" CITY_50, which has no sales,
  // counts as 0.
  RunOk([](QzDialogUser& u) {
    u.selectRow(226, 7);
    u.setText(224, "30");
    u.setCheck(214, 0);
  });
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) + "'N','LT','30','NA','NA','NA','NA'," +
                                                 "'YES','NO','SALES','NA', 'TIME\\nREGION', '2023\\nNORTH')"});
  Names low = Passing(sales, [](double x) { return x < 30; }, false);
  EXPECT_NE(std::find(low.begin(), low.end(), "CITY_50"), low.end());
  EXPECT_EQ(Selected(node), low);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, ActionsHierarchyAndLevelsGoIntoTheCommand) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const Data sales = Sales("2023", "NORTH");
  Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
  QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 1);
    u.selectRow(108, 3);
    u.setText(224, "100");
    u.click(105);
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXCEPTION','KEEP','STANDARD','ITEM',"
                                                 "'N','GT','100','NA','NA','NA','NA'," +
                                                 std::string(kTail)});
  // KEEP works among the items of the STANDARD hierarchy: the brand ACME
  // is not one.
  SampleSql sql(database->file);
  Data items = sql.Map(
      "SELECT v.name, 0 FROM dim_values v JOIN hier_values h ON h.dim = v.dim AND h.hier = 1 AND h.pos = v.pos "
      "WHERE v.dim = 'PRODUCT' AND h.level = 3");
  Names kept;
  for (const char* p : {"CHAIN", "SADDLE", "ACME"})
    if (items.count(p) && sales.count(p) && sales.at(p) > 100) kept.push_back(p);
  EXPECT_EQ(Sorted(Selected(node)), Sorted(kept));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, AMeasureWithoutOtherDimensionsEndsWithAnEmptyTail) {
  SalesByProductOnly();
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  RunOk([](QzDialogUser& u) {
    EXPECT_FALSE(u.visible(114));
    u.setText(224, "2000");
  });
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) +
                                                 "'N','GT','2000','NA','NA','NA','NA','YES','YES','SALES','NA', "
                                                 "'NA', 'NA')"});
  SampleSql sql(database->file);
  Data byProduct =
      sql.Map("SELECT p.name, f.v FROM fact_SALES f JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1");
  EXPECT_EQ(Selected(node), Passing(byProduct, [](double x) { return x > 2000; }));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, TheQualifierValuesInTheTailAreEscapedOnce) {
  // The test's copy of the sample: TIME's 2023 is called Alpha and REGION's
  // NORTH O'Neil; the qualifiers default to them.
  {
    SampleSql sql(database->file);
    sql.Run("UPDATE dim_values SET name = 'Alpha' WHERE dim = 'TIME' AND name = '2023';"
            "UPDATE dim_values SET name = 'O''Neil' WHERE dim = 'REGION' AND name = 'NORTH';");
  }
  ReopenCube();
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  RunOk([](QzDialogUser& u) { u.setText(224, "300"); });
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) +
                                                 "'N','GT','300','NA','NA','NA','NA','YES','YES','SALES','NA', "
                                                 "'TIME\\nREGION', 'Alpha\\nO\\'Neil')"});
  // The facts at the renamed values.
  SampleSql sql(database->file);
  Data renamed = sql.Map(
      "SELECT p.name, f.v FROM fact_SALES f JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1 "
      "JOIN dim_values t ON t.dim = 'TIME' AND t.pos = f.k2 JOIN dim_values r ON r.dim = 'REGION' AND "
      "r.pos = f.k3 WHERE t.name = 'Alpha' AND r.name = 'O''Neil'");
  ASSERT_FALSE(renamed.empty());
  EXPECT_EQ(Selected(node), Passing(renamed, [](double x) { return x > 300; }));
  EXPECT_EQ(Errors(), Chain{});
}

// The dimension's name stands inside a literal: escaped like every text
// there, and a name without an apostrophe or backslash keeps its bytes.
TEST_F(ExceptionTest, TheDimensionNameIsEscapedInsideItsLiteral) {
  BindOpen("PRODUCT");
  struct Row {
    const char* name;
    const char* head;
  } rows[] = {
      {"PRODUCT", kHead},
      {"PR'OD\\UCT", "call QZ_SLLIMIT('PR\\'OD\\\\UCT','EXCEPTION','SELECT','NONE','ALL',"},
  };
  std::vector<std::string> commands;
  QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    u.setText(224, "300");
    auto* dlg = static_cast<CExceptionDlg*>(CWnd::FromHandle(u.hwnd()));
    const CString own = dlg->m_strNodeName;
    ASSERT_TRUE(dlg->ValidateInput());  // the numbers as the command writes them
    for (const Row& r : rows) {
      dlg->m_strNodeName = r.name;
      EXPECT_TRUE(dlg->BuildCommand()) << r.name;
      commands.push_back(static_cast<LPCSTR>(dlg->m_strCommand));
    }
    dlg->m_strNodeName = own;
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  ASSERT_EQ(commands.size(), std::size(rows));
  for (size_t i = 0; i < commands.size(); ++i)
    EXPECT_EQ(commands[i], std::string(rows[i].head) + "'N','GT','300','NA','NA','NA','NA'," + kTail) << rows[i].name;
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, NumbersOutsideTheLimitOrOutOfOrderAreRefusedWithTheFocusOnTheirEdit) {
  BindOpen("PRODUCT");
  struct Row {
    int op;
    const char* first;
    const char* second;
    const char* message;  // nullptr: accepted
    WORD focus;
  } rows[] = {
      {5, "2,000,000,000", "", nullptr, 0},
      {5, "-2,000,000,000", "", nullptr, 0},
      {5, "2,000,000,001", "", "The number must lie between -2000000000 and 2000000000.", 224},
      {5, "-2000000001", "", "The number must lie between -2000000000 and 2000000000.", 224},
      {4, "2000000001", "5", "The first number must lie between", 224},
      {4, "5", "2000000001", "The second number must lie between", 225},
      {6, "-2000000000", "2000000000", nullptr, 0},
      {4, "10", "9", "The second number must not be below the first.", 224},
      {5, "12a", "", "Type a number.", 224},
      {4, "1", "-", "Type a number.", 225},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.first) + "/" + r.second);
    QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
      u.selectRow(118, 0);
      u.selectRow(226, r.op);
      u.setText(224, r.first);
      if (*r.second) u.setText(225, r.second);
      size_t before = QzDriverMessageBoxes().size();
      if (r.message) QzDriverAnswerMessageBox(IDOK, r.message);
      u.click(IDOK);
      EXPECT_EQ(u.ended(), r.message == nullptr);
      if (r.message) {
        ASSERT_EQ(QzDriverMessageBoxes().size(), before + 1);
        EXPECT_NE(QzDriverMessageBoxes().back().text.find(r.message), std::string::npos);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), r.focus);
        u.click(IDCANCEL);
      }
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
    EXPECT_TRUE(QzDriverPending().empty());
    EXPECT_EQ(Errors(), Chain{});
  }
  // The accepted bounds reached the database as plain numbers.
  auto commands = Commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_NE(commands[0].find("'GT','2000000000'"), std::string::npos);
  EXPECT_NE(commands[1].find("'GT','-2000000000'"), std::string::npos);
  EXPECT_NE(commands[2].find("'OS','-2000000000','2000000000'"), std::string::npos);
}

TEST_F(ExceptionTest, TheDescriptionBlockListsDimensionLabelsBeforeValueLabels) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
    qzsellng::DecodedBlock b = sellng_.Last();
    EXPECT_EQ(b.function, "ExceptionDescFillBuf");
    std::vector<std::string> names;
    for (const auto& f : b.fields) names.push_back(f.name);
    auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("dimensionLabels"), at("valueLabels"));
    EXPECT_EQ(b.Field("test"), "0");
    EXPECT_EQ(b.Field("comparison"), "5");
    EXPECT_EQ(b.Field("first"), "0");
    EXPECT_EQ(b.Field("second"), "10");
    EXPECT_EQ(b.Field("dropMissing"), "1");
    EXPECT_EQ(b.Field("measureLabel"), "Sales");
    EXPECT_EQ(b.Field("dimensionLabels"), "Time|Region");
    EXPECT_EQ(b.Field("valueLabels"), "Year 2023|North");
    EXPECT_EQ(b.Field("hierarchyLabel"), "Standard");
    EXPECT_EQ(b.Field("allLevels"), "1");
    EXPECT_EQ(u.text(107), "Select Product values where Sales with Time = Year 2023, Region = North is above 0 in "
                           "Standard, values without data left out");

    // Between two numbers, two levels, the option off, REMOVE.
    u.selectRow(226, 4);
    u.setText(224, "5");
    u.setText(225, "9");
    u.selectRows(108, {2, 3});
    u.setCheck(214, 0);
    u.click(106);
    b = sellng_.Last();
    EXPECT_EQ(b.Field("verb"), "3");
    EXPECT_EQ(b.Field("comparison"), "4");
    EXPECT_EQ(b.Field("allLevels"), "0");
    EXPECT_EQ(b.Field("selectedLevels"), "Category|Item");
    EXPECT_EQ(u.text(107), "Remove Product values where Sales with Time = Year 2023, Region = North is between 5 and "
                           "9 in Standard at levels Category, Item");

    // The value test, without a hierarchy: its own fields, the numeric
    // ones as they were.
    u.selectRow(118, 0);
    u.click(232);
    b = sellng_.Last();
    EXPECT_EQ(b.Field("test"), "1");
    EXPECT_EQ(b.Field("comparison"), "1");
    EXPECT_EQ(b.Field("compareLabel"), "Units");
    EXPECT_EQ(b.Field("percent"), "1");
    EXPECT_EQ(b.Field("count"), "100");
    EXPECT_EQ(b.Field("part"), "0");
    EXPECT_EQ(b.Field("first"), "5");
    EXPECT_EQ(b.Field("hierarchyLabel"), "(none)");
    EXPECT_EQ(u.text(107), "Remove Product values where Sales with Time = Year 2023, Region = North is above 100% of "
                           "Units");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, EveryDescriptionGivesTheLibraryBack) {
  BindOpen("PRODUCT");
  HINSTANCE library = LoadLibraryA("QZSELLNG");
  ASSERT_NE(library, HINSTANCE(0));
  const UINT loads = QzGetLibraryLoadCount(library);
  QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
    for (const char* typed : {"1", "12", "123", "1234"}) u.setText(224, typed);
    u.selectRow(226, 4);
    u.click(232);
    u.setText(228, "50");
    EXPECT_EQ(QzGetLibraryLoadCount(library), loads) << "a load per keystroke";
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  EXPECT_EQ(QzGetLibraryLoadCount(library), loads);
  FreeLibrary(library);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, TheMeasureButtonsRunTheCompactSelector) {
  BindOpen("PRODUCT");
  const Names visible = Visible();
  compact_test::Use({"UNITS"});
  RunOk([](QzDialogUser& u) {
    u.click(113);
    EXPECT_EQ(u.text(112), "Units");
    EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2023"}));
    // The compare measure of SALES is UNITS; of UNITS there is none left
    // to choose, so the value test goes back to SALES by the button.
    u.click(232);
    compact_test::Compact().values = {"SALES"};
    u.click(113);
    EXPECT_EQ(u.text(112), "Sales");
    EXPECT_EQ(u.text(233), "Units");
    compact_test::Compact().values = {"UNITS"};
    u.click(234);
    EXPECT_EQ(u.text(233), "Units");
  });
  EXPECT_EQ(Commands(), std::vector<std::string>{std::string(kHead) + "'V','GT','100','NA','NA','YES','A'," +
                                                 "'YES','YES','SALES','UNITS', 'TIME\\nREGION', '2023\\nNORTH')"});
  EXPECT_EQ(Visible(), visible) << "the measures' nodes are hidden again";
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ExceptionTest, WithoutTheCompactSelectorTheMeasureButtonsSaySo) {
  NoDialog(SELSTEP_COMPACT);
  BindOpen("PRODUCT");
  QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
    u.click(113);
    EXPECT_EQ(u.text(112), "Sales");
    u.click(232);
    u.click(234);
    EXPECT_EQ(u.text(233), "Units");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  Chain shown = Shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), Pair{4138, 438}), 2);
}

TEST_F(ExceptionTest, TheActionIsTheRadioThatHasTheFocus) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(210, 0, [&](QzDialogUser& u) {
    u.focus(224);
    u.notify(104, BN_CLICKED);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_EXCEPTION, TRUE, nullptr, nullptr));
  Chain shown = Shown();
  EXPECT_NE(std::find(shown.begin(), shown.end(), Pair{4309, 4210}), shown.end());
}

}  // namespace
}  // namespace seldlg_test
