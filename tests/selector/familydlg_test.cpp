// The FAMILY step dialog over the sample: relations and levels against the
// command the database ran and the values it left, the value chosen with
// the compact selector, the relation list's rules and its relabelling by
// level, the description blocks and the words loaded whole.
#include <gtest/gtest.h>

#include "compact_fixture.h"
#include "driver.h"
#include "familydlg.h"
#include "stepdesc_fixture.h"

namespace seldlg_test {
namespace {

using Applies = std::vector<std::pair<std::string, bool>>;

// One case of a table that RunTable plays through the dialog. The tables pair radio 103 with
// SELECT, 104 with ADD, 105 with KEEP and 106 with REMOVE.
struct Row {
  const char* value;  // chosen with the compact selector; nullptr: the first value
  WORD radio;
  // Indexes into list 271. Row 0 is the all row in both modes; the others are relations or levels
  // depending on whether the dimension counts as hierarchical, so index 3 is Siblings in one table
  // and ITEM in the other.
  std::vector<int> rows;
  const char* command;
  const char* description;
  Names selected;
};

class FamilyTest : public DescribedDialogTest {
 protected:
  // Each row starts from CHAIN, SADDLE and ACME on PRODUCT: the value
  // chosen with the compact selector, the rows of list 271, the action.
  void RunTable(const std::vector<Row>& rows) {
    IQzObject* node = VisibleNode("PRODUCT");
    for (const Row& r : rows) {
      SCOPED_TRACE(r.command);
      Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
      // The value has to be set before the dialog runs, because the click on 113 below is what
      // opens the compact selector and takes it.
      if (r.value) compact_test::Use({r.value});
      // This only registers the script; RunAndExpect opens the dialog that plays it. Capturing r
      // by reference works because that happens within the same pass of the loop.
      QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
        if (r.value) u.click(113);
        u.selectRows(271, r.rows);
        u.click(r.radio);
        // Read before OK, while the dialog and its text still exist.
        EXPECT_EQ(u.text(107), r.description);
        u.click(IDOK);
      });
      RunAndExpect(SELSTEP_FAMILY, node, r.command, r.selected);
      compact_test::Stop();
    }
  }
  void TearDown() override {
    // Repeated here because tests that call Use themselves do not call Stop, and a failed
    // assertion can leave a test early.
    compact_test::Stop();
    DescribedDialogTest::TearDown();
  }
  // PRODUCT's hierarchies without levels: the dimension no longer counts as
  // hierarchical, so the rows are the six relations.
  void WithoutLevels() {
    // Call this before BindOpen, as the tests do; the description test, which already had PRODUCT
    // open, binds it again afterwards.
    IQzObject* product = database->Object("PRODUCT");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(product);
    tagQZMEMBER flag{};
    flag.prop.var.vt = VT_BOOL;
    flag.prop.var.boolVal = 0;
    ASSERT_TRUE(product->ITEMSET(QZKIND_PROPERTY, QzMemberId(0x20000020), &flag));
  }
};

const Names kBikes = {"ROAD_200", "ROAD_300", "MTB_100", "MTB_150", "CITY_50"};
// Takes the first list by value, so the caller's list stays as it was. The result is a followed by
// b, with duplicates kept.
Names With(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}


// Several rows joined make one argument: rows 2 and 3 for BIKES send 'PARENT' and 'SIBLINGS'
// through joinlines, which adds TOTAL, PARTS and CLOTHING to the three starting values. All
// relatives of BIKES are TOTAL, BIKES itself and the five bikes, without its siblings. ACME is no
// relative in STANDARD, so removing the leaves of PARTS leaves it alone, and keeping the relatives
// of TOTAL drops it. The apostrophe in RIDER'S GLOVES must reach the command behind a backslash.
TEST_F(FamilyTest, RelationsWithoutLevelsRunTheirCommandsAndSelectTheirValues) {
  WithoutLevels();
  BindOpen("PRODUCT");
  // Rows: 0 all, 1 ancestors, 2 parent, 3 siblings, 4 children, 5
  // descendants, 6 leaves. Each starts from CHAIN, SADDLE and ACME.
  const std::vector<Row> rows = {
      {"BIKES", 103, {0}, "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'ALL', 'BIKES', 'YES')",
       "Select Product values: all relatives of Bicycles in Standard", With({"TOTAL", "BIKES"}, kBikes)},
      {"BIKES", 103, {4}, "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'CHILDREN', 'BIKES', 'YES')",
       "Select Product values: Children of Bicycles in Standard", kBikes},
      {"BIKES", 104, {2, 3},
       "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'ADD', 'STANDARD', joinlines('PARENT' -\n'SIBLINGS'), 'BIKES', 'YES')",
       "Add Product values: Parent, Siblings of Bicycles in Standard",
       {"CHAIN", "SADDLE", "ACME", "TOTAL", "PARTS", "CLOTHING"}},
      {"RIDER'S GLOVES", 103, {2},
       "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'PARENT', 'RIDER\\'S GLOVES', 'YES')",
       "Select Product values: Parent of Rider's gloves in Standard", {"CLOTHING"}},
      {"PARTS", 106, {6}, "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'REMOVE', 'STANDARD', 'LEAVES', 'PARTS', 'YES')",
       "Remove Product values: Leaves of Parts in Standard", {"ACME"}},
      {nullptr, 105, {1, 4, 5},
       "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'KEEP', 'STANDARD', joinlines('ANCESTORS' -\n'CHILDREN' -\n'DESCENDANTS'), "
       "'TOTAL', 'YES')",
       "Keep Product values: Ancestors, Children, Descendants of All products in Standard", {"CHAIN", "SADDLE"}},
  };
  RunTable(rows);
}

// With levels present the command carries level names where the relations stood, while row 0 still
// sends 'ALL'. Rows 1 and 3 for BIKES add TOTAL and the five bikes but not BIKES, whose level
// CATEGORY is not chosen. The description changes from "level" to "levels" once two are chosen.
TEST_F(FamilyTest, LevelsRunTheirCommandsAndSelectTheirValues) {
  BindOpen("PRODUCT");
  // Rows: 0 all levels, 1 TOTAL, 2 CATEGORY, 3 ITEM.
  const std::vector<Row> rows = {
      {"BIKES", 103, {0}, "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'ALL', 'BIKES', 'YES')",
       "Select Product values on all levels related to Bicycles in Standard", With({"TOTAL", "BIKES"}, kBikes)},
      {"BIKES", 103, {3}, "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'ITEM', 'BIKES', 'YES')",
       "Select Product values on level Item related to Bicycles in Standard", kBikes},
      {"BIKES", 104, {1, 3},
       "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'ADD', 'STANDARD', joinlines('TOTAL' -\n'ITEM'), 'BIKES', 'YES')",
       "Add Product values on levels Total, Item related to Bicycles in Standard",
       With({"CHAIN", "SADDLE", "ACME", "TOTAL"}, kBikes)},
  };
  RunTable(rows);
}

TEST_F(FamilyTest, TheAllRowIsExclusiveAndTheListNeverEmpties) {
  WithoutLevels();
  BindOpen("PRODUCT");
  QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.items(271),
              (Names{"All relatives", "Ancestors", "Parent", "Siblings", "Children", "Descendants", "Leaves"}));
    EXPECT_EQ(u.selected(271), std::vector<int>{0});
    // Choosing row 0 together with another row collapses to row 0 alone.
    u.selectRows(271, {0, 3});
    EXPECT_EQ(u.selected(271), std::vector<int>{0});
    u.selectRows(271, {4});
    // An index of -1 with FALSE clears every row. LB_SETSEL sent by a program raises no
    // LBN_SELCHANGE, so the notification has to be sent by hand for the dialog to react and
    // restore a row.
    SendMessage(u.item(271), LB_SETSEL, FALSE, -1);
    u.notify(271, LBN_SELCHANGE);
    EXPECT_EQ(u.selected(271), std::vector<int>{4});
    u.selectRows(271, {2, 4});
    SendMessage(u.item(271), LB_SETSEL, FALSE, -1);
    u.notify(271, LBN_SELCHANGE);
    // The last row chosen alone comes back.
    EXPECT_EQ(u.selected(271), std::vector<int>{4});
    u.click(IDCANCEL);
  });
  // The script above runs inside this call. RunStep returns true for a cancelled dialog too, so
  // the empty list of steps is what shows that nothing was run.
  EXPECT_TRUE(model->RunStep(SELSTEP_FAMILY, TRUE, nullptr, nullptr));
  EXPECT_EQ(Steps(), Applies{});
  EXPECT_EQ(Errors(), Chain{});
}

// Each row pairs a level with what it is to the chosen value. From ROAD_200 on ITEM, Category is
// one level up and reads Parent, while Total is two up and reads Ancestor. From BIKES on CATEGORY,
// Total becomes the Parent and Item the Children. The value's own level shows the value's label
// instead of a relation.
TEST_F(FamilyTest, ChoosingAValueRelabelsTheLevelRows) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.text(112), "All products (Total)");
    EXPECT_EQ(u.items(271), (Names{"(All levels)\t(All relatives)", "Total\t(All products)", "Category\t(Children)",
                                   "Item\t(Descendants)"}));
    u.selectRows(271, {2});
    compact_test::Use({"ROAD_200"});
    u.click(113);
    EXPECT_EQ(u.text(112), "Road bike 200 (Item)");
    EXPECT_EQ(u.items(271), (Names{"(All levels)\t(All relatives)", "Total\t(Ancestor)", "Category\t(Parent)",
                                   "Item\t(Road bike 200)"}));
    // Relabelling replaces the texts of the rows but must keep the chosen row.
    EXPECT_EQ(u.selected(271), std::vector<int>{2});
    compact_test::Use({"BIKES"});
    u.click(113);
    EXPECT_EQ(u.items(271), (Names{"(All levels)\t(All relatives)", "Total\t(Parent)", "Category\t(Bicycles)",
                                   "Item\t(Children)"}));
    // The same value again, and two values: nothing changes.
    compact_test::Use({"BIKES"});
    u.click(113);
    compact_test::Use({"PARTS", "CHAIN"});
    u.click(113);
    EXPECT_EQ(u.text(112), "Bicycles (Category)");
    // The two clicks together leave a single chain. It is cleared here so that the check after the
    // dialog starts from an empty stack.
    EXPECT_EQ(Errors(), (Chain{{4363, 8083}}));
    EH_StackReset();
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_FAMILY, TRUE, nullptr, nullptr));
  EXPECT_EQ(Steps(), Applies{});
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(FamilyTest, WithoutTheCompactSelectorTheValueButtonSaysSo) {
  BindOpen("PRODUCT");
  // Takes away the dialog that button 113 would open, so the click must leave the value at All
  // products.
  NoDialog(SELSTEP_COMPACT);
  QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
    u.click(113);
    EXPECT_EQ(u.text(112), "All products (Total)");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_FAMILY, TRUE, nullptr, nullptr));
  Chain shown = Shown();
  // Both pairs are looked for anywhere among the errors shown, so neither their order nor other
  // entries matter. The error stack itself must end empty.
  EXPECT_NE(std::find(shown.begin(), shown.end(), Pair{4138, 438}), shown.end()) << ::testing::PrintToString(shown);
  EXPECT_NE(std::find(shown.begin(), shown.end(), Pair{4159, 8080}), shown.end()) << ::testing::PrintToString(shown);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(FamilyTest, TheDescriptionBlockStartsWithHasLevels) {
  std::vector<std::string> blocks;
  // Opens the dialog afresh for each block, lets act change it and records the last decoded
  // description before Cancel, so that no step runs.
  auto run = [&](std::function<void(QzDialogUser&)> act) {
    QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
      act(u);
      blocks.push_back(LastDecoded());
      u.click(IDCANCEL);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_FAMILY, TRUE, nullptr, nullptr));
  };
  BindOpen("PRODUCT");
  // The same list feeds both kinds of block: rows 1 and 3 give Total|Item here, while rows 2 and 4
  // without levels give Parent|Children.
  run([](QzDialogUser& u) { u.selectRows(271, {1, 3}); });
  WithoutLevels();
  BindOpen("PRODUCT");
  run([](QzDialogUser&) {});
  run([](QzDialogUser& u) {
    // Radio 105 shows up as verb=2 in the third block; the untouched dialog gives verb=0.
    u.click(105);
    u.selectRows(271, {2, 4});
  });
  EXPECT_EQ(blocks, (std::vector<std::string>{
                        "FamilyDescFillBuf; hasLevels=1; verb=0; shortLabel=Product; hierarchyLabel=Standard; "
                        "valueLabel=All products; allRow=0; chosenRows=Total|Item",
                        "FamilyDescFillBuf; hasLevels=0; verb=0; shortLabel=Product; hierarchyLabel=Standard; "
                        "valueLabel=All products; allRow=1; chosenRows=All relatives",
                        "FamilyDescFillBuf; hasLevels=0; verb=2; shortLabel=Product; hierarchyLabel=Standard; "
                        "valueLabel=All products; allRow=0; chosenRows=Parent|Children",
                    }));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(FamilyTest, AHierarchyChangeTellsTheNodeAndStartsOverOnTheNewHierarchy) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
    // The value does not carry over: the dialog starts again from ROAD_200, whose level is Item,
    // so Brand is its Parent.
    u.selectRow(118, 1);
    EXPECT_EQ(u.items(271), (Names{"(All levels)\t(All relatives)", "Brand\t(Parent)", "Item\t(Road bike 200)"}));
    EXPECT_EQ(u.text(112), "Road bike 200 (Item)");
    u.selectRows(271, {1});
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_FAMILY, TRUE, nullptr, nullptr));
  // The change of hierarchy reaches the node itself, not only the command. In that command the
  // first 'BRAND' is the hierarchy and the second the level; the brand of ROAD_200 is ACME.
  EXPECT_EQ(Iface(node)->GETHIERARCHY(), std::string("BRAND"));
  EXPECT_EQ(Steps(), (Applies{{"call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'BRAND', 'BRAND', 'ROAD_200', 'YES')", true}}));
  EXPECT_EQ(Selected(node), Names{"ACME"});
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(FamilyTest, AVerbOutsideTheFourIsRefusedAndTheDialogStays) {
  BindOpen("PRODUCT");
  Pick(VisibleNode("PRODUCT"), "PRODUCT", "CHAIN");
  // Built directly instead of through RunStep, because the helper works on the dialog object
  // itself.
  CFamilyDlg dlg(model.get(), TRUE, nullptr, nullptr);
  ExpectOutOfRangeVerbKeepsTheDialog(dlg, 270, 2406, {{4309, 7994}, {4369, 7910}});
}

TEST_F(FamilyTest, TheWordsAreLoadedWhole) {
  WithoutLevels();
  BindOpen("PRODUCT");
  CFamilyDlg dlg(model.get(), TRUE, nullptr, nullptr);
  QzDriverOnDialog(270, 0, [&](QzDialogUser& u) {
    Names words;
    // The words exist only while the dialog is open, so they are read inside the script. There is
    // none for the all row, which puts the list one ahead: row 4, Children, is word 3, CHILDREN.
    for (INT_PTR i = 0; i < dlg.m_relationWords.GetSize(); ++i)
      words.push_back(static_cast<CString*>(dlg.m_relationWords.GetAt(i))->str());
    EXPECT_EQ(words, (Names{"ANCESTORS", "PARENT", "SIBLINGS", "CHILDREN", "DESCENDANTS", "LEAVES"}));
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 2406), IDCANCEL);
  // Closing the dialog must empty the array.
  EXPECT_EQ(dlg.m_relationWords.GetSize(), 0);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
