// The compact selector over the sample: the five variants of the label
// style (list, caption, display flags, marked values, rows), a caller's own
// node, OK and double-click committing exactly the picked values, the
// ordered variant re-applying its values in list order, the value-access
// mode of a dimension of 300 or 301 values, and a pick whose command would
// be too long keeping the dialog open with nothing applied or previewed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "minidlg.h"
#include "selwindows_fixture.h"

namespace selwin_test {
namespace {

class MiniTest : public WindowTest {
 protected:
  // The commands run through nodes.
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& a : Applied()) out.push_back(a.first);
    return out;
  }
  // Adds values to a dimension of the sample copy and binds a new model on
  // it, so that the dimension has `total` values.
  void GrowDimension(const char* dimension, int total, int nameLength) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database->file.c_str(), &db), SQLITE_OK);
    std::string d = dimension;
    std::string numbers = "WITH RECURSIVE n(i) AS (SELECT (SELECT COUNT(*) FROM dim_values WHERE dim='" + d +
                          "') UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(total) + ") ";
    std::string name = "printf('V%0" + std::to_string(nameLength - 1) + "d', i)";
    std::string sql = numbers + "INSERT INTO labels SELECT '" + d + "_LONG', i, " + name + " FROM n; " + numbers +
                      "INSERT INTO dim_values SELECT '" + d + "', i, " + name + " FROM n;";
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    ReopenAndBind(dimension);
    model->SetMinValues(0);
    model->SetMaxValues(0x7FFFFFFF);
  }
};

TEST_F(MiniTest, EachLabelStyleShowsItsListCaptionFlagsAndMarks) {
  struct Row {
    WORD style;
    WORD list;
    const char* caption;
    DWORD displayFlags;
    int marked;  // -1: no marked list, else how many of the node's first values
    bool onlySelection;
    bool tree;
  } rows[] = {
      {0, 341, "Choose one value:", 3, 1, false, true},   {1, 342, "Choose values:", 3, 3, false, true},
      {2, 344, "Choose one value:", 3, 1, false, false},  {3, 343, "Arrange the values:", 0, -1, true, false},
      {4, 345, "Choose values:", 0, -1, false, true},
  };
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    std::vector<LONG> chosen = Positions(Iface(node)->GETSELECTEDLIST());
    ASSERT_EQ(chosen.size(), 3u);
    // The standard hierarchy offers 19 of the 22 values.
    ASSERT_TRUE(model->SetMiniLabelStyle(r.style));
    QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
      for (WORD id = 341; id <= 345; ++id) {
        EXPECT_EQ(u.visible(id), id == r.list) << id;
        EXPECT_EQ(u.enabled(id), id == r.list) << id;
      }
      EXPECT_EQ(u.text(346), r.caption);
      qzselslb::ControlState s = ListState(u.item(r.list));
      EXPECT_EQ(s.settings.displayFlags, r.displayFlags);
      if (r.marked < 0) {
        EXPECT_EQ(s.settings.markedList, DMHANDLE(0));
      } else {
        EXPECT_EQ(Positions(s.settings.markedList), std::vector<LONG>(chosen.begin(), chosen.begin() + r.marked));
      }
      EXPECT_EQ(ShownPositions(u.item(r.list)).size(), r.onlySelection ? 3u : 19u);
      EXPECT_EQ((s.styleBits & SLS_TREE) != 0, r.tree);
      u.click(IDCANCEL);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr));
    EXPECT_FALSE(Result());
    EXPECT_EQ(Commands(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), Chain{});
  }
  // The model's caption text wins over the variant's.
  model->SetMiniLabelText("Pick a region");
  QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.text(346), "Pick a region");
    u.click(IDCANCEL);
  });
  model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr);
}

TEST_F(MiniTest, ACallersNodeAlwaysGetsTheFirstList) {
  BindOpen("REGION");
  IQzObject* node = VisibleNode("REGION");
  ASSERT_TRUE(model->SetMiniLabelStyle(4));
  QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
    EXPECT_TRUE(u.visible(341));
    EXPECT_FALSE(u.visible(345));
    ClickRows(u.item(341), {1, 3});
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_COMPACT, FALSE, node, Iface(node).Get()));
  EXPECT_EQ(Selected(node), (Names{"SOUTH", "WEST"}));
  EXPECT_EQ(Commands(), std::vector<std::string>{"LIMIT REGION TO 'SOUTH' 'WEST'"});
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(MiniTest, OkAndDoubleClickCommitThePickedValuesAsSelect) {
  BindOpen("REGION");
  IQzObject* node = VisibleNode("REGION");
  ASSERT_TRUE(model->SetMiniLabelStyle(1));
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    ReportFillingInside(inside);
    QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
      ClickRows(u.item(342), {0, 2});
      u.click(IDOK);
      EXPECT_TRUE(u.ended());
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr));
    EXPECT_EQ(Selected(node), (Names{"NORTH", "EAST"}));
    QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
      ActivateRow(u.item(342), 3);
      EXPECT_TRUE(u.ended());
    });
    HoldInput();
    EXPECT_TRUE(model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr));
    CheckInputHeld();
    EXPECT_EQ(Selected(node), (Names{"WEST"}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"LIMIT REGION TO 'NORTH' 'EAST'", "LIMIT REGION TO 'WEST'"}));
    EXPECT_EQ(Errors(), Chain{});
    qzdb::ClearLog();
  }
}

TEST_F(MiniTest, TheOrderedVariantAppliesAllItsValuesInListOrder) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", "SADDLE\\nCHAIN\\nACME");
  Names before = Selected(node);
  ASSERT_TRUE(model->SetMiniLabelStyle(3));
  QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr));
  std::string expected = "LIMIT PRODUCT TO";
  for (const std::string& n : before) expected += " '" + n + "'";
  EXPECT_EQ(Commands(), std::vector<std::string>{expected});
  EXPECT_EQ(Selected(node), before);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(MiniTest, AboveThreeHundredValuesTheNodeReadsInModeFive) {
  for (int total : {300, 301}) {
    SCOPED_TRACE(total);
    GrowDimension("REGION", total, 8);
    IQzObject* node = VisibleNode("REGION");
    ASSERT_TRUE(node);
    WORD before = Iface(node)->GETLISTMODE();
    QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(Iface(node)->GETLISTMODE(), total > 300 ? 5 : 0);
      EXPECT_EQ(ShownPositions(u.item(341)).size(), size_t(total));
      u.click(IDCANCEL);
    });
    model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(MiniTest, APickTooLongToSendStaysOpenAndAppliesOrPreviewsNothing) {
  // 3000 values of 24 characters: every value at once passes the limit.
  GrowDimension("REGION", 3000, 24);
  IQzObject* node = VisibleNode("REGION");
  ASSERT_TRUE(model->SetMiniLabelStyle(3));  // all values of the node, in order
  NodeState before = State(node);
  int notices = 0;
  QzDriverOnDialog(340, 0, [&](QzDialogUser& u) {
    QzDriverOnDialog(371, 0, [&](QzDialogUser& n) {
      ++notices;
      n.click(IDOK);
    });
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    QzDriverOnDialog(371, 0, [&](QzDialogUser& n) {
      ++notices;
      n.click(IDOK);
    });
    u.click(SELID_PREVIEW);  // no preview dialog: the driver would fail on it
    EXPECT_FALSE(u.ended());
    u.click(IDCANCEL);
  });
  HoldInput();
  EXPECT_TRUE(model->RunStep(SELSTEP_COMPACT, TRUE, nullptr, nullptr));
  EXPECT_FALSE(Result());
  CheckInputHeld();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(Commands(), std::vector<std::string>{});
  EXPECT_EQ(State(node), before);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace selwin_test
