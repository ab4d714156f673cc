// The SAVED step dialog over the sample: each action against the command
// the database ran and the values it selected; a key with an apostrophe
// and a backslash escaped once in the preview and in OK; the details of a
// saved selection and the description blocks; a refused commit whose
// hierarchy write is taken back; the double-click and the display text's
// focus.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "mr_fixture.h"
#include "qzpropacc.h"
#include "saveddlg.h"

namespace seldlg_test {
namespace {

using SavedDlgTest = StepDialogTest;

const Names kClothingItems = {"JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"};

// The hierarchy item of a node's selection object.
std::string SelectionHierarchy(IQzObject* node) {
  IQzObject* selection = nullptr;
  if (!GETPROPOBJVAL(node, QzMemberId(QZNODE_SELECTION), &selection) || !selection) return "<no selection object>";
  return selinfo_test::Text(selection, QZSEL_HIERARCHY);
}
void SetSelectionHierarchy(IQzObject* node, const char* name) {
  IQzObject* selection = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(node, QzMemberId(QZNODE_SELECTION), &selection) && selection);
  ASSERT_TRUE(SETPROPSTRVAL(selection, QzMemberId(QZSEL_HIERARCHY), name));
}

TEST_F(SavedDlgTest, EachActionRunsItsCommandAndSelectsItsValues) {
  struct Row {
    WORD radio;
    int row;
    const char* command;
    Names selected;  // from CHAIN, ROAD_300, JERSEY and the saved selection's values
  } rows[] = {
      {103, 0, "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'ROAD_BIKES')", {"ROAD_200", "ROAD_300"}},
      {104, 0, "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'ADD', 'ROAD_BIKES')", {"CHAIN", "ROAD_300", "JERSEY", "ROAD_200"}},
      {105, 1, "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'KEEP', 'CLOTHING_ITEMS')", {"JERSEY"}},
      {106, 1, "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'REMOVE', 'CLOTHING_ITEMS')", {"CHAIN", "ROAD_300"}},
      {103, 1, "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'CLOTHING_ITEMS')", kClothingItems},
  };
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Pick(node, "PRODUCT", "CHAIN\\nROAD_300\\nJERSEY");
    QzDriverOnDialog(430, 0, [&](QzDialogUser& u) {
      u.selectRow(122, r.row);
      u.click(r.radio);
      u.click(IDOK);
    });
    ExpectCommitted(SELSTEP_SAVED, node, r.command, r.selected);
    EXPECT_EQ(SelectionHierarchy(node), "STANDARD");
  }
}

// The key is escaped once in every build, so the preview and OK send the
// same command; the saved selection with that key is in the test's copy.
TEST_F(SavedDlgTest, AKeyWithAnApostropheIsEscapedOnceAfterPreviewThenOk) {
  ChangeSampleAndBind(
      "INSERT INTO saved_selections(key, seq, dim, kind, hierarchy, note, display_text, selection_text, name, "
      "description) VALUES ('O''KEY\\X', 3, 'PRODUCT', 'STATIC', 'BRAND', 'Two brands', 'Acme, Velo', "
      "'LIMIT PRODUCT TO ''ACME'' ''VELO''', 'Brands', '')",
      "PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  std::vector<LONG> previewed;
  QzDriverOnDialog(430, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.items(122).size(), 3u);
    u.selectRow(122, 2);
    // No description: the name stands in for it.
    EXPECT_EQ(u.text(431), "Brands");
    EXPECT_EQ(u.text(295), "By brand");
    QzDriverOnDialog(281, 0, [&](QzDialogUser& p) { p.click(IDOK); });
    u.click(102);
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SAVED, TRUE, nullptr, nullptr));
  const std::string command = "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'O\\'KEY\\\\X')";
  EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{{command, true}, {command, true}}));
  EXPECT_EQ(Selected(node), (Names{"ACME", "VELO"}));
  EXPECT_EQ(Iface(node)->GETDESCRIPTION(), std::string("Select Product values of the saved selection \"Brands\""));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SavedDlgTest, TheDetailsAndTheDescriptionBlockFollowTheRowAndTheAction) {
  BindOpen("PRODUCT");
  std::vector<std::string> seen;
  QzDriverOnDialog(430, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.text(432), "Saved selections of Product:");
    EXPECT_EQ(u.curSel(122), 0);
    seen.push_back(LastBlock());
    for (int id : {431, 294, 295, 392, 296, 394, 433, 107}) seen.push_back(u.text(id));
    u.selectRow(122, 1);
    u.click(105);
    seen.push_back(LastBlock());
    for (int id : {431, 392, 296, 433, 107}) seen.push_back(u.text(id));
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SAVED, TRUE, nullptr, nullptr));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "SavedDescFillBuf verb=0 longLabel=Product selectionText=The road bikes we sell",
                      "The road bikes we sell",
                      "Product",
                      "Standard",
                      "Made from values",
                      "The two road bikes",
                      "Can be used now",
                      "The road bikes we sell",
                      "Select Product values of the saved selection \"The road bikes we sell\"",
                      "SavedDescFillBuf verb=2 longLabel=Product selectionText=Whatever is filed under clothing",
                      "Whatever is filed under clothing",
                      "Made from a command",
                      "Everything under clothing",
                      "Whatever is filed under clothing",
                      "Keep Product values of the saved selection \"Whatever is filed under clothing\"",
                  }));
  EXPECT_EQ(Applied().size(), 0u);
  EXPECT_EQ(Errors(), Chain{});
}

// OK writes the saved selection's hierarchy into the node's selection
// object before the commit; when the commit refuses, and at Cancel, the
// object gets back what it held when the dialog opened.
struct WatchingEdge : ForwardingEdge {
  IQzObject* node = nullptr;
  std::string atApply;
  BOOL APPLYLIMIT(LPCSTR command, LPCSTR description, BOOL replace, BOOL atOnce, LONG one, LONG zero, LONG* over,
                  LONG* second) override {
    atApply = SelectionHierarchy(node);
    return ForwardingEdge::APPLYLIMIT(command, description, replace, atOnce, one, zero, over, second);
  }
};

TEST_F(SavedDlgTest, ARefusedCommitAndCancelGiveTheSelectionObjectItsHierarchyBack) {
  BindOpen("PRODUCT");
  model->SetMinValues(3);
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
  SetSelectionHierarchy(node, "BRAND");
  const NodeState before = State(node);
  CSavedDlg dlg(model.get(), TRUE, nullptr, nullptr);
  ASSERT_TRUE(dlg.m_pEdgeNode);
  WatchingEdge edge;
  edge.real = dlg.m_pEdgeNode;
  edge.node = node;
  dlg.m_pEdgeNode = &edge;
  std::string during;
  QzDriverOnDialog(430, 0, [&](QzDialogUser& u) {
    QzDriverAnswerMessageBox(IDOK, "between 3 and 2147483647");
    u.click(IDOK);  // ROAD_BIKES holds two values
    EXPECT_FALSE(u.ended());
    during = SelectionHierarchy(node);
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 2424), IDCANCEL);
  edge.real->RELEASE();
  EXPECT_EQ(Applied(), One("call QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'ROAD_BIKES')"));
  EXPECT_EQ(edge.atApply, "STANDARD");
  EXPECT_EQ(during, "BRAND");
  EXPECT_EQ(SelectionHierarchy(node), "BRAND");
  EXPECT_EQ(State(node), before);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SavedDlgTest, ADoubleClickCommitsThatRowAndTheDisplayTextPassesTheFocusOn) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(430, 0, [&](QzDialogUser& u) {
    u.focus(433);
    EXPECT_EQ(GetFocus(), u.item(IDOK));
    u.doubleClickRow(122, 1);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SAVED, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), One("call QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'CLOTHING_ITEMS')"));
  EXPECT_EQ(Selected(node), kClothingItems);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
