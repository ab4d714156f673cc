// A selection end to end with the library's own step dialogs: a SELECTOR
// runs ALL over the sample cube, as the demo host runs it, under the driver.
#include <gtest/gtest.h>

#include "driver.h"
#include "selector_fixture.h"

namespace step_test {
namespace {

// These are 19 of the 22 sample products; ACME, VELO and ZEPH are missing, so the list tells a
// selection through the Standard hierarchy from an untouched one.
const Names kStandardProducts = {"TOTAL",  "BIKES",    "ROAD_200", "ROAD_300", "MTB_100", "MTB_150", "CITY_50",
                                 "PARTS",  "CHAIN",    "PEDALS",   "SADDLE",   "TYRE",    "BRAKE",   "CLOTHING",
                                 "JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"};

class EndToEndTest : public SelectorRunTest {
 protected:
  // The value-list control's class, as the selector's start registers it.
  void SetUp() override {
    valueList_ = LoadLibraryA("QZSELSLB.DLL");
    ASSERT_NE(valueList_, HINSTANCE(0));
    SelectorRunTest::SetUp();
  }
  void TearDown() override {
    // The reverse of SetUp: the selector and its services go before the library that holds the
    // control's class is unloaded.
    SelectorRunTest::TearDown();
    FreeLibrary(valueList_);
  }
  // The command and description of the cube's node of a dimension now.
  std::pair<std::string, std::string> CubeCommand(const char* dimension) {
    // Read from a fresh working copy, so the answer is what the cube holds now and not what an
    // earlier copy held.
    QzRef<IQzObject> nodes = CubeNodes();
    for (WORD i = 0; i < nodes->ITEMGETCOUNT(QZKIND_CONTENT); ++i) {
      IQzObject* node = Node(nodes.Get(), i);
      if (Text(node, QZNODE_DIMENSION) != dimension) continue;
      QzRef<IQzEdgeNode> edge = Iface(node);
      LPCSTR command = edge->GETSELECTIONCOMMAND();
      // Copied before the next call on the edge, and a null text becomes an empty one, so callers
      // can compare plain strings.
      std::string c = command ? command : "";
      LPCSTR description = edge->GETDESCRIPTION();
      return {c, description ? description : ""};
    }
    return {"<no node>", ""};
  }

 private:
  HINSTANCE valueList_ = 0;
};

TEST_F(EndToEndTest, TheDemosSelection) {
  // A hierarchy, Preview, OK in the preview, OK.
  QzDriverOnDialog(150, 0, [](QzDialogUser& u) {
    ASSERT_TRUE(u.selectRow(118, 1));
    ASSERT_TRUE(u.click(102));
    ASSERT_TRUE(u.click(IDOK));
  });
  // Queued before RUN, because the preview opens from inside the first dialog's click on 102,
  // while RUN is still busy.
  QzDriverOnDialog(281, 0, [](QzDialogUser& u) { ASSERT_TRUE(u.click(IDOK)); });
  Configure(SELSTEP_ALL, "PRODUCT", cube.Get());
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Result(), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(CubeSelection("PRODUCT"), kStandardProducts);
  // No level was picked, so the level argument is 'ALL', and row 1 of the hierarchy list supplies
  // 'STANDARD'.
  EXPECT_EQ(CubeCommand("PRODUCT").first, "call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'STANDARD')");
  EXPECT_FALSE(CubeCommand("PRODUCT").second.empty());
  EXPECT_EQ(CubeSelection("CHANNEL").size(), 3u);
  EXPECT_EQ(Errors(), Chain{});
  // Nothing pending means that both scripts were used, so the preview did open.
  EXPECT_EQ(QzDriverPending(), std::vector<std::string>{});
  EXPECT_EQ(Shown(), Chain{});
}

TEST_F(EndToEndTest, CancelAndPreviewThenCancelChangeNothing) {
  struct Row {
    const char* what;
    bool preview;
  } rows[] = {{"cancel", false}, {"preview, then cancel", true}};
  Configure(SELSTEP_ALL, "PRODUCT", cube.Get());
  const auto before = CubeCommand("PRODUCT");
  for (const Row& r : rows) {
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      ASSERT_TRUE(u.selectRow(118, 1));
      if (r.preview) {
        ASSERT_TRUE(u.click(102));
      }
      ASSERT_TRUE(u.click(IDCANCEL));
    });
    // Queued only for the pass that opens a preview; in the other pass it would stay unused and
    // wait for a later dialog.
    if (r.preview) QzDriverOnDialog(281, 0, [](QzDialogUser& u) { ASSERT_TRUE(u.click(IDOK)); });
    // A cancelled dialog is not a failed run: RUN still succeeds, and the 0 in the OK item tells
    // the caller.
    ASSERT_TRUE(selector->RUN(0)) << r.what << ::testing::PrintToString(Errors());
    EXPECT_EQ(Result(), (std::pair<int, int>{0, 0})) << r.what;
    EXPECT_EQ(CubeSelection("PRODUCT"), kAllProducts) << r.what;
    EXPECT_EQ(CubeCommand("PRODUCT"), before) << r.what;
    EXPECT_EQ(CubeSelection("CHANNEL").size(), 3u);
  }
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace step_test
