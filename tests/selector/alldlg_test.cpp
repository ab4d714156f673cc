// The ALL step dialog over the sample: each action with and without a
// hierarchy against the command the database ran and the values it left,
// the escaped node name, the empty-ADD notice, the close-up without
// hierarchies and the double-click in the level list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "alldlg.h"
#include "driver.h"
#include "seldlg_fixture.h"

namespace seldlg_test {
namespace {

using AllTest = DialogTest;

// Nineteen names: the fifteen items plus TOTAL, BIKES, PARTS and CLOTHING. ACME, VELO and ZEPH are
// absent, so a step in Standard does not touch them.
const Names kStandard = {"TOTAL", "BIKES",    "ROAD_200", "ROAD_300", "MTB_100",        "MTB_150", "CITY_50",
                         "PARTS", "CHAIN",    "PEDALS",   "SADDLE",   "TYRE",           "BRAKE",   "CLOTHING",
                         "JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"};
// The same fifteen items with the three brands ACME, VELO and ZEPH instead of the four group
// values, eighteen names in all.
const Names kBrand = {"ROAD_200", "ROAD_300", "MTB_100", "MTB_150",        "CITY_50", "CHAIN",
                      "PEDALS",   "SADDLE",   "TYRE",    "BRAKE",          "JERSEY",  "RIDER'S GLOVES",
                      "HELMET",   "SOCKS",    "JACKET",  "ACME",           "VELO",    "ZEPH"};
// Ordered union: takes a by value and appends what it lacks, so a name in both lists appears once.
// kStandard plus the three brands gives 19 + 3 = 22 names.
Names Plus(Names a, const Names& b) {
  for (const auto& n : b)
    if (std::find(a.begin(), a.end(), n) == a.end()) a.push_back(n);
  return a;
}

// Table-driven: every row starts from CHAIN, SADDLE and ACME, so ADD, KEEP and REMOVE have
// something to act on. ACME lies outside Standard, which tells the hierarchies apart: KEEP in
// Standard drops it, REMOVE in Standard leaves only it, and REMOVE in By brand leaves nothing.
TEST_F(AllTest, EachActionWithAndWithoutHierarchyRunsItsCommandAndSelectsItsValues) {
  const Names all = Plus(kStandard, {"ACME", "VELO", "ZEPH"});
  struct Row {
    // Control to click: 103 select, 104 add, 105 keep, 106 remove.
    WORD radio;
    // Row in list 118: 0 is no hierarchy, 1 Standard, 2 By brand.
    int hierarchyRow;
    const char* command;
    const char* description;
    Names selected;
  } rows[] = {
      {103, 0, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'NONE')", "Select all Product values", all},
      {103, 1, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'STANDARD')", "Select all Product values in Standard",
       kStandard},
      {103, 2, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'BRAND')", "Select all Product values in By brand", kBrand},
      {104, 0, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'ADD', 'NONE')", "Add all Product values", all},
      {104, 1, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'ADD', 'STANDARD')", "Add all Product values in Standard",
       Plus(kStandard, {"ACME"})},
      {105, 0, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'KEEP', 'NONE')", "Keep all Product values", {"CHAIN", "SADDLE", "ACME"}},
      {105, 1, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'KEEP', 'STANDARD')", "Keep all Product values in Standard",
       {"CHAIN", "SADDLE"}},
      {105, 2, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'KEEP', 'BRAND')", "Keep all Product values in By brand",
       {"CHAIN", "SADDLE", "ACME"}},
      {106, 0, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'REMOVE', 'NONE')", "Remove all Product values", {}},
      {106, 1, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'REMOVE', 'STANDARD')", "Remove all Product values in Standard",
       {"ACME"}},
      {106, 2, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'REMOVE', 'BRAND')", "Remove all Product values in By brand", {}},
  };
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    // Repeated for each row, because the previous row's step has changed the selection.
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverResetForTests();
    // Installed after the reset on each pass, so a dialog without a script fails the test under
    // this row's trace.
    QzDriverSetFailureHandler([](const std::string& what, void*) { ADD_FAILURE() << "unanswered: " << what; },
                              nullptr);
    // The script is registered before RunStep, which runs the dialog. It reads the description
    // before OK, when both the hierarchy row and the action have been chosen.
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, r.hierarchyRow);
      u.click(r.radio);
      EXPECT_EQ(u.text(107), r.description);
      u.click(IDOK);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
    // Starts as FALSE so that a GetResult that writes nothing fails the check.
    BOOL ok = FALSE;
    model->GetResult(&ok);
    EXPECT_TRUE(ok);
    // Comparing the whole vector also catches a second or repeated command, not just a wrong one.
    EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{{r.command, true}}));
    EXPECT_EQ(Sorted(Selected(node)), Sorted(r.selected));
    EXPECT_EQ(Errors(), Chain{});
  }
}


// Gives the dialog an edge whose name holds quotes and a closing parenthesis, then checks the
// logged command and that the refused step leaves the node's selection and description as they
// were.
TEST_F(AllTest, ANodeNameThatWouldEndTheLiteralStaysInsideOneLiteral) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const Names before = Selected(node);
  const std::string description = Iface(node)->GETDESCRIPTION();
  // Built directly instead of through RunStep, so that its edge can be replaced before it runs.
  CAllDlg dlg(model.get(), TRUE, nullptr, nullptr);
  ASSERT_TRUE(dlg.m_pEdgeNode);
  ForwardingEdge edge;
  edge.real = dlg.m_pEdgeNode;
  edge.name = "x'); LIMIT PRODUCT TO ALL ('";
  dlg.m_pEdgeNode = &edge;
  qzdb::ClearLog();
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.click(IDOK);
    // The node refused the step: the dialog stays and shows why at once.
    EXPECT_FALSE(u.ended());
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 2404), IDCANCEL);
  // The dialog's pointer was redirected to the local edge, so the test releases the real one
  // itself.
  edge.real->RELEASE();
  const auto log = qzdb::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].channel, qzdb::Channel::ApplyLimit);
  // Each quote in the name gets a backslash, which keeps the LIMIT text inside the first argument.
  // The script chooses no row or action, so SELECT and STANDARD are the dialog's opening choices.
  EXPECT_EQ(log[0].text, "call QZ_SLLIMIT('x\\'); LIMIT PRODUCT TO ALL (\\'', 'ALL', 'SELECT', 'STANDARD')");
  EXPECT_FALSE(log[0].ok);
  // The database's own record names the unknown dimension; then the
  // dialog's pairs, all shown while the dialog was up.
  Chain shown = Shown();
  // Must stop the test here: with fewer than two pairs, end() - 2 below would point before the
  // start.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(Chain(shown.end() - 2, shown.end()), (Chain{{4222, 4030}, {4249, 4064}}));
  EH_RECORD first;
  ASSERT_TRUE(QzEhGetDisplayedRecord(0, 0, &first));
  EXPECT_NE(std::string(first.message).find("x'); LIMIT PRODUCT TO ALL ('"), std::string::npos) << first.message;
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Selected(node), before);
  EXPECT_EQ(Iface(node)->GETDESCRIPTION(), description);
}

// Both answers end with the same values, since adding to an empty selection equals selecting. The
// command and the final controls are what tell them apart.
TEST_F(AllTest, AddOnANodeWithALimitButNoValuesAsksAndFallsBackToSelect) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    // Removing everything leaves the node limited but empty, the state that brings up the notice.
    ASSERT_TRUE(Apply(node, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'REMOVE', 'NONE')"));
    ASSERT_EQ(Iface(node)->GETSELECTEDCOUNT(), 0);
    qzdb::ClearLog();
    // Answers the notice raised by the OK click in dialog 150, so both scripts must be in place
    // before RunStep.
    QzDriverOnDialog(369, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.text(370), "The selection is empty, so there is nothing to add to. Select the values instead?");
      u.click(answer);
    });
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, 1);
      u.click(104);
      EXPECT_EQ(u.text(107), "Add all Product values in Standard");
      u.click(IDOK);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
    const QzShownDialog* all = ShownDialog(150);
    ASSERT_TRUE(all);
    // OK on the notice switches the action to SELECT, and the radio buttons and description
    // follow.
    if (answer == IDOK) {
      EXPECT_EQ(all->finalControl(103)->checked, 1);
      EXPECT_EQ(all->finalControl(104)->checked, 0);
      EXPECT_EQ(all->finalControl(107)->text, "Select all Product values in Standard");
      EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{
                               {"call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'STANDARD')", true}}));
      EXPECT_EQ(Sorted(Selected(node)), Sorted(kStandard));
      EXPECT_EQ(Iface(node)->GETDESCRIPTION(), std::string("Select all Product values in Standard"));
    } else {
      // Cancel on the notice does not cancel the step: ADD stays chosen and still runs.
      EXPECT_EQ(all->finalControl(104)->checked, 1);
      EXPECT_EQ(all->finalControl(107)->text, "Add all Product values in Standard");
      EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{
                               {"call QZ_SLLIMIT('PRODUCT', 'ALL', 'ADD', 'STANDARD')", true}}));
      EXPECT_EQ(Sorted(Selected(node)), Sorted(kStandard));
    }
    EXPECT_EQ(Errors(), Chain{});
  }
}

// Measures the same dialog for PRODUCT, which has hierarchies, and for REGION, then compares the
// two layouts.
TEST_F(AllTest, WithoutHierarchiesTheDescriptionTakesTheListsPlaceAndTheDialogShrinks) {
  BindOpen("PRODUCT");
  struct Geometry {
    RECT list{}, description{}, dialog{};
    bool listVisible = true, levelsVisible = true;
    std::string caption;
  };
  // Leaves through Cancel, which is why no command is expected at the end.
  auto measure = [](QzDialogUser& u, Geometry& g) {
    GetWindowRect(u.item(118), &g.list);
    GetWindowRect(u.item(107), &g.description);
    GetWindowRect(u.hwnd(), &g.dialog);
    g.listVisible = u.visible(118);
    g.levelsVisible = u.visible(108) && u.visible(109);
    g.caption = u.text(119);
    u.click(IDCANCEL);
  };
  Geometry product, region;
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) { measure(u, product); });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  ASSERT_TRUE(model->SetCurDimension(IndexOf("REGION")));
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) { measure(u, region); });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  EXPECT_TRUE(product.listVisible && product.levelsVisible);
  EXPECT_EQ(product.caption, "Product hierarchies:");
  EXPECT_FALSE(region.listVisible);
  EXPECT_FALSE(region.levelsVisible);
  EXPECT_EQ(region.caption, "Region");
  // How far the description moves up and the dialog shrinks. With the list at 40 and the
  // description at 100, it is 60, so a dialog 200 high becomes 140.
  int distance = product.description.top - product.list.top;
  // A distance of zero would let the geometry checks pass with nothing moved.
  ASSERT_GT(distance, 0);
  // Measured from each dialog's own top, because GetWindowRect gives screen coordinates and the
  // two dialogs may open at different places.
  EXPECT_EQ(region.description.top - region.dialog.top, product.list.top - product.dialog.top);
  EXPECT_EQ(region.description.bottom - region.description.top, product.description.bottom - product.description.top);
  EXPECT_EQ(region.dialog.bottom - region.dialog.top, product.dialog.bottom - product.dialog.top - distance);
  EXPECT_EQ(ShownDialog(150)->finalControl(107)->text, "Select all Region values");
  EXPECT_EQ(Applied().size(), 0u);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(AllTest, ADoubleClickInTheLevelListTakesTheHierarchyAndCommits) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    // LB_SETCURSEL sends the parent no selection notice, so the dialog must read the hierarchy
    // from the list when the double-click arrives.
    SendMessage(u.item(118), LB_SETCURSEL, 2, 0);
    u.doubleClickRow(108, 0);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{
                           {"call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'BRAND')", true}}));
  EXPECT_EQ(Iface(node)->GETHIERARCHY(), std::string("BRAND"));
  EXPECT_EQ(Sorted(Selected(node)), Sorted(kBrand));
  EXPECT_EQ(Errors(), Chain{});
}


// RunStep still answers TRUE when the dialog cannot open; the failure is reported by GetResult and
// the displayed messages.
TEST_F(AllTest, WithoutTheDescriptionLibraryTheDialogDoesNotOpen) {
  BindOpen("PRODUCT");
  // A library already in memory could be used despite the empty directory, and the test would
  // prove nothing.
  ASSERT_EQ(GetModuleHandle("QZSELLNG"), HMODULE(0)) << "the description library must not be loaded here";
  const char* tmp = std::getenv("QZ_TEST_TMP");
  // Falls back to /tmp when the variable is unset or empty.
  std::string empty = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/no-libraries";
  std::filesystem::create_directories(empty);
  QzSetLibraryDirectory(empty.c_str());
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  QzSetLibraryDirectory(nullptr);
  // Starts as TRUE, so GetResult has to write FALSE for the check to pass.
  BOOL ok = TRUE;
  model->GetResult(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Shown(), (Chain{{4311, 6411}, {4340, 6403}}));
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
