// The LEVEL step dialog over the sample: each action and level choice
// against the command the database ran and the values it left, the level
// list's rules, the description blocks, escaped dictionary names, and the
// dimensions the step does not apply to.
#include <gtest/gtest.h>

#include "driver.h"
#include "leveldlg.h"
#include "stepdesc_fixture.h"

namespace seldlg_test {
namespace {

using LevelTest = DescribedDialogTest;
using Applies = std::vector<std::pair<std::string, bool>>;

// The fifteen values on level ITEM of STANDARD. ACME is not among them, which is why keeping this
// level drops it.
const Names kItems = {"ROAD_200", "ROAD_300", "MTB_100", "MTB_150", "CITY_50",        "CHAIN",  "PEDALS", "SADDLE",
                      "TYRE",     "BRAKE",    "JERSEY",  "RIDER'S GLOVES", "HELMET", "SOCKS",  "JACKET"};
Names With(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Level names mean something only within their hierarchy. ACME is a value of BRAND and not of
// ITEM, so adding level BRAND finds it already there and brings only VELO and ZEPH, while removing
// ITEM of BRAND takes CHAIN and SADDLE and leaves ACME.
TEST_F(LevelTest, EachActionAndLevelChoiceRunsItsCommandAndSelectsItsValues) {
  // Hierarchy rows: STANDARD (levels TOTAL, CATEGORY, ITEM), BRAND (BRAND,
  // ITEM); level row 0 is all levels. Every row starts from CHAIN, SADDLE
  // and ACME.
  struct Row {
    // 103 gives SELECT, 104 ADD, 105 KEEP and 106 REMOVE.
    WORD radio;
    int hierarchyRow;
    // Indexes into the level list of the chosen hierarchy: 2 is CATEGORY in STANDARD but ITEM in
    // BRAND.
    std::vector<int> levels;
    const char* command;
    const char* description;
    Names selected;
  } rows[] = {
      {103, 0, {0}, "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', 'ALL')",
       "Select Product values on all levels in Standard",
       With({"TOTAL", "BIKES", "PARTS", "CLOTHING"}, kItems)},
      {103, 0, {2}, "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', 'CATEGORY')",
       "Select Product values on level Category in Standard", {"BIKES", "PARTS", "CLOTHING"}},
      {103, 0, {1, 3}, "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', joinlines('TOTAL' -\n'ITEM'))",
       "Select Product values on levels Total, Item in Standard", With({"TOTAL"}, kItems)},
      {104, 1, {1}, "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'ADD', 'BRAND', 'BRAND')",
       "Add Product values on level Brand in By brand", {"CHAIN", "SADDLE", "ACME", "VELO", "ZEPH"}},
      {105, 0, {3}, "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'KEEP', 'STANDARD', 'ITEM')",
       "Keep Product values on level Item in Standard", {"CHAIN", "SADDLE"}},
      {106, 1, {2}, "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'REMOVE', 'BRAND', 'ITEM')",
       "Remove Product values on level Item in By brand", {"ACME"}},
  };
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    // Sets the selection anew for each row, since the step before has changed it and ADD, KEEP and
    // REMOVE build on what is there.
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverOnDialog(190, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.items(118), (Names{"Standard", "By brand"}));  // no row for none
      // The hierarchy comes before the levels because choosing it fills the level list anew, which
      // would lose rows chosen earlier.
      u.selectRow(118, r.hierarchyRow);
      u.selectRows(108, r.levels);
      u.click(r.radio);
      EXPECT_EQ(u.text(107), r.description);
      u.click(IDOK);
    });
    RunAndExpect(SELSTEP_LEVEL, node, r.command, r.selected);
  }
}

TEST_F(LevelTest, TheAllLevelsRowIsExclusiveAndTheListNeverEmpties) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(190, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.items(108), (Names{"(All levels)", "Total", "Category", "Item"}));
    EXPECT_EQ(u.selected(108), std::vector<int>{0});
    // All levels wins over a single level chosen with it.
    u.selectRows(108, {0, 2});
    EXPECT_EQ(u.selected(108), std::vector<int>{0});
    u.selectRows(108, {2});
    // LB_SETSEL raises no LBN_SELCHANGE, so the list stays empty until the notification below
    // makes the dialog bring back the last choice.
    SendMessage(u.item(108), LB_SETSEL, FALSE, -1);
    u.notify(108, LBN_SELCHANGE);
    EXPECT_EQ(u.selected(108), std::vector<int>{2});
    EXPECT_EQ(u.text(107), "Select Product values on level Category in Standard");
    // A radio while nothing is chosen changes the action but not the text.
    SendMessage(u.item(108), LB_SETSEL, FALSE, -1);
    // This time no notification follows the clearing, so the list is still empty when the radio is
    // clicked. The text must go on saying Select although 105 is Keep.
    u.click(105);
    EXPECT_EQ(u.text(107), "Select Product values on level Category in Standard");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_LEVEL, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), Applies{});
  EXPECT_EQ(Errors(), Chain{});
}

// The blocks follow the dialog's state as it changes: rows 1 and 3 turn allLevels off and name
// Total|Item, and radio 106 gives verb=3. Changing the hierarchy returns to all levels but keeps
// the verb.
TEST_F(LevelTest, TheDescriptionBlockAsTheLibraryDecodedIt) {
  BindOpen("PRODUCT");
  std::vector<std::string> blocks;
  QzDriverOnDialog(190, 0, [&](QzDialogUser& u) {
    blocks.push_back(LastDecoded());  // opened: all levels, no array yet
    u.selectRows(108, {1, 3});
    blocks.push_back(LastDecoded());
    u.click(106);
    u.selectRow(118, 1);  // the level list is filled anew: all levels
    blocks.push_back(LastDecoded());
    EXPECT_EQ(LastSize(), "1000");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_LEVEL, TRUE, nullptr, nullptr));
  EXPECT_EQ(blocks, (std::vector<std::string>{
                        "LevelDescFillBuf; verb=0; longLabel=Product; hierarchyLabel=Standard; allLevels=1; "
                        "selectedLevels=(none)",
                        "LevelDescFillBuf; verb=0; longLabel=Product; hierarchyLabel=Standard; allLevels=0; "
                        "selectedLevels=Total|Item",
                        "LevelDescFillBuf; verb=3; longLabel=Product; hierarchyLabel=By brand; allLevels=1; "
                        "selectedLevels=(none)",
                    }));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(LevelTest, ADoubleClickOnALevelCommitsIt) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  // The script never clicks OK or a radio: the double click alone both chooses row 2 and commits
  // it, with the action the dialog opened with, SELECT.
  QzDriverOnDialog(190, 0, [&](QzDialogUser& u) { u.doubleClickRow(108, 2); });
  EXPECT_TRUE(model->RunStep(SELSTEP_LEVEL, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), (Applies{{"call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', 'CATEGORY')", true}}));
  EXPECT_EQ(Sorted(Selected(node)), Sorted({"BIKES", "PARTS", "CLOTHING"}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(LevelTest, HierarchyAndLevelNamesStayInsideTheirLiterals) {
  RenamingDbObjects renamed(SelComponentDbObjects(), {{"BRAND", "O'BRAND \\ X"}, {"ITEM", "IT'EM"}});
  // Put in place before BindOpen, so that the model and the dialog work with the changed names
  // throughout.
  CSelDbObjects* previous = SelSetDbObjects(&renamed);
  BindOpen("PRODUCT");
  QzDriverOnDialog(190, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 1);
    u.selectRows(108, {2});
    u.click(IDOK);
    // The database knows neither name: the step is refused, the dialog stays.
    EXPECT_FALSE(u.ended());
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_LEVEL, TRUE, nullptr, nullptr));
  // The false marks the command as refused. It must still have arrived as one call with its
  // literals whole.
  EXPECT_EQ(Applied(), (Applies{{"call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'O\\'BRAND \\\\ X', 'IT\\'EM')", false}}));
  // The order matters: the model goes while the renamed objects are still installed, and the
  // previous ones return before the local renamed is destroyed at the end of the test.
  model.reset();
  SelSetDbObjects(previous);
}

TEST_F(LevelTest, AVerbOutsideTheFourIsRefusedAndTheDialogStays) {
  BindOpen("PRODUCT");
  Pick(VisibleNode("PRODUCT"), "PRODUCT", "CHAIN");
  // The helper needs the dialog object itself, so it is built here and not through RunStep.
  CLevelDlg dlg(model.get(), TRUE, nullptr, nullptr);
  ExpectOutOfRangeVerbKeepsTheDialog(dlg, 190, 2405, {{4309, 5536}, {4315, 5520}});
}

// REGION has no hierarchy to offer levels from, so the step must fail with this error before a
// dialog appears.
TEST_F(LevelTest, ADimensionWithoutHierarchiesNeverOpensTheDialog) {
  BindOpen("REGION");
  ExpectNeverOpens(SELSTEP_LEVEL, {4545, 5621});
}

}  // namespace
}  // namespace seldlg_test
