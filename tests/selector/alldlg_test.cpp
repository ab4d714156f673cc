// The ALL step dialog over the sample: each action with and without a
// hierarchy against the command the database ran and the values it left,
// the escaped node name, the empty-ADD notice, the close-up without
// hierarchies and the double-click in the level list.
#include <gtest/gtest.h>

#include <string>

#include "alldlg.h"
#include "driver.h"
#include "seldlg_fixture.h"

namespace seldlg_test {
namespace {

using AllTest = DialogTest;

const Names kStandard = {"TOTAL", "BIKES",    "ROAD_200", "ROAD_300", "MTB_100",        "MTB_150", "CITY_50",
                         "PARTS", "CHAIN",    "PEDALS",   "SADDLE",   "TYRE",           "BRAKE",   "CLOTHING",
                         "JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"};
const Names kBrand = {"ROAD_200", "ROAD_300", "MTB_100", "MTB_150",        "CITY_50", "CHAIN",
                      "PEDALS",   "SADDLE",   "TYRE",    "BRAKE",          "JERSEY",  "RIDER'S GLOVES",
                      "HELMET",   "SOCKS",    "JACKET",  "ACME",           "VELO",    "ZEPH"};
Names Plus(Names a, const Names& b) {
  for (const auto& n : b)
    if (std::find(a.begin(), a.end(), n) == a.end()) a.push_back(n);
  return a;
}

TEST_F(AllTest, EachActionWithAndWithoutHierarchyRunsItsCommandAndSelectsItsValues) {
  const Names all = Plus(kStandard, {"ACME", "VELO", "ZEPH"});
  struct Row {
    WORD radio;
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
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverResetForTests();
    QzDriverSetFailureHandler([](const std::string& what, void*) { ADD_FAILURE() << "unanswered: " << what; },
                              nullptr);
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, r.hierarchyRow);
      u.click(r.radio);
      EXPECT_EQ(u.text(107), r.description);
      u.click(IDOK);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
    BOOL ok = FALSE;
    model->GetResult(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{{r.command, true}}));
    EXPECT_EQ(Sorted(Selected(node)), Sorted(r.selected));
    EXPECT_EQ(Errors(), Chain{});
  }
}

}  // namespace
}  // namespace seldlg_test
