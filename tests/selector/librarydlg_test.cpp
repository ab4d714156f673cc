// The saved-selection library over the sample: the rows and each row's
// details, New through the save dialog, Rename with its name rules (a name
// that its row shows cut short keeps counting as the saved selection's
// own), Delete with its question, and the rename dialog's OK.
#include <gtest/gtest.h>

#include "librarydlg.h"
#include "savedlg_fixture.h"
#include "selectorapp.h"

namespace seldlg_test {
namespace {

using Rows = std::vector<std::string>;

class LibraryFlow : public SavedDialogTest {
 protected:
  // Two values are chosen so that the node has a current selection, which row 0 of the library
  // shows and New saves.
  void SetUp() override {
    SavedDialogTest::SetUp();
    BindOpen("PRODUCT");
    node = VisibleNode("PRODUCT");
    Pick(node, "PRODUCT", "CHAIN\\nROAD_300");
  }
  // Runs the library on the node; the script acts in it.
  void RunLibrary(QzDialogScript script) {
    QzDriverOnDialog(440, 0, std::move(script));
    // MFC loads dialog resources from the current resource handle, so it is set before the library
    // dialog is built and run.
    AfxSetResourceHandle(SelResources().GetHandle());
    CLibraryDlg library(model.get(), 0, node, Iface(node).Get());
    library.DOMODAL(LIBHELP_DIALOG);
  }
  // Flattens a row's details into one list to compare: five texts, the last being the description,
  // then the state of New (442), Rename (443) and Delete (444).
  static Rows Details(QzDialogUser& u) {
    Rows out;
    for (int id : {294, 295, 392, 394, 107}) out.push_back(u.text(id));
    for (int id : {442, 443, 444}) out.push_back(u.enabled(id) ? "on" : "off");
    return out;
  }
  // Checks both places an error can end up: left on the stack, or already shown to the user.
  void ExpectClean() {
    EXPECT_EQ(Errors(), Chain{});
    EXPECT_EQ(Shown(), Chain{});
  }
  IQzObject* node = nullptr;
};

// The buttons depend on the row. The current selection allows only New, a usable saved selection
// allows Rename and Delete, and an unusable one allows none of the three.
TEST_F(LibraryFlow, RowsAndTheDetailsOfEachRow) {
  // Saved selections count from 0 but the list has the current selection on top, so index 1 is
  // Clothing on row 2.
  MakeUnusable(1);
  RunLibrary([&](QzDialogUser& u) {
    EXPECT_EQ(u.items(441), (Rows{"(Current selection)", "Road bikes\tThe road bikes we sell",
                                  "Clothing\tWhatever is filed under clothing"}));
    EXPECT_EQ(u.curSel(441), 0);
    // A limit command of the node's own.
    EXPECT_EQ(Details(u), (Rows{"Product", "Standard", "Made from a command", "Can be used now", "step", "on", "off",
                                "off"}));
    u.selectRow(441, 1);
    EXPECT_EQ(Details(u), (Rows{"Product", "Standard", "Made from values", "Can be used now",
                                "The road bikes we sell", "off", "on", "on"}));
    u.selectRow(441, 2);
    EXPECT_EQ(Details(u), (Rows{"Product", "Standard", "Made from a command", "Cannot be used now",
                                "Whatever is filed under clothing", "off", "off", "off"}));
    u.click(IDCANCEL);
  });
  ExpectClean();
}

TEST_F(LibraryFlow, WithoutSavedSelectionsOnlyTheCurrentRow) {
  // Deletes the higher index first, so that index 0 still means the same selection in the second
  // call.
  ASSERT_TRUE(model->DeleteSavedSelection(1));
  ASSERT_TRUE(model->DeleteSavedSelection(0));
  RunLibrary([&](QzDialogUser& u) {
    EXPECT_EQ(u.items(441), (Rows{"(Current selection)"}));
    EXPECT_TRUE(u.enabled(442));
    EXPECT_FALSE(u.enabled(443));
    EXPECT_FALSE(u.enabled(444));
    u.click(IDCANCEL);
  });
  ExpectClean();
}

TEST_F(LibraryFlow, NewWithOkAddsARowAndSelectsRowZeroCancelChangesNothing) {
  RunLibrary([&](QzDialogUser& u) {
    // The script for the save dialog is registered while the library's own script is running, just
    // before the click that opens the dialog.
    QzDriverOnDialog(149, 0, [&](QzDialogUser& s) { s.click(IDCANCEL); });
    u.click(442);
    EXPECT_EQ(u.items(441).size(), 3u);
    // New is off on a saved row, so row 0 has to be chosen again before the next click on it.
    u.selectRow(441, 1);
    u.selectRow(441, 0);
    QzDriverOnDialog(149, 0, [&](QzDialogUser& s) {
      s.setText(293, "Chain and road");
      s.setText(308, "Two values");
      s.click(IDOK);
    });
    u.click(442);
    Rows rows = u.items(441);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], "Chain and road\tTwo values");
    EXPECT_EQ(u.curSel(441), 0);
    EXPECT_TRUE(u.enabled(442));
    u.click(IDCANCEL);
  });
  // One fewer than the rows in the list, because the current selection is shown but not saved.
  EXPECT_EQ(SavedStates().size(), 3u);
  ExpectClean();
}

TEST_F(LibraryFlow, RenameRules) {
  const std::string longName = "A name far too long to show in the first column of the list";
  // The last two arguments are the description and the name. The new selection is the third saved
  // one and so appears on row 3.
  ASSERT_TRUE(model->SaveSelection("Note", "PRODUCT", "STANDARD", "LIMIT PRODUCT TO 'CHAIN'", "Chain", TRUE,
                                   "Only the chain", longName.c_str()));
  // Counted beforehand, so that the check at the end sees only the boxes raised in this test.
  size_t boxes = Boxes();
  RunLibrary([&](QzDialogUser& u) {
    // The row shows the long name cut short.
    std::string row = u.items(441)[3];
    // The tab ends the name column, so its position is the length of the name as shown.
    ASSERT_LT(row.find('\t'), longName.size());
    // Its own name with a new description: renamed.
    u.selectRow(441, 3);
    QzDriverOnDialog(380, 0, [&](QzDialogUser& r) {
      // The dialog must offer the full name, not the shortened one from the row. Otherwise OK with
      // only a new description would also change the name.
      EXPECT_EQ(r.text(383), longName);
      EXPECT_EQ(r.text(384), "Only the chain");
      EXPECT_TRUE(r.enabled(IDOK));
      // An empty description turns OK off, and text turns it on again.
      r.setText(384, "");
      EXPECT_FALSE(r.enabled(IDOK));
      r.setText(384, "Just the chain");
      EXPECT_TRUE(r.enabled(IDOK));
      r.click(IDOK);
    });
    u.click(443);
    // A finished rename puts the list back on row 0, where Rename is off, so the next part has to
    // choose its row first.
    EXPECT_EQ(u.curSel(441), 0);
    // Another saved selection's name: refused.
    u.selectRow(441, 1);
    QzDriverOnDialog(380, 0, [&](QzDialogUser& r) {
      r.setText(383, "Clothing");
      r.click(IDOK);
    });
    // The answer must be waiting before the click, since the message box appears during it.
    QzDriverAnswerMessageBox(IDOK, "already has that name");
    u.click(443);
    // Cancel: nothing.
    u.selectRow(441, 2);
    QzDriverOnDialog(380, 0, [&](QzDialogUser& r) {
      r.setText(383, "Something else");
      r.click(IDCANCEL);
    });
    u.click(443);
    u.click(IDCANCEL);
  });
  // Only the taken name raised a box; keeping its own name and cancelling raised none.
  EXPECT_EQ(Boxes(), boxes + 1);
  std::vector<SavedState> after = SavedStates();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].name, "Road bikes");
  EXPECT_EQ(after[0].description, "The road bikes we sell");
  EXPECT_EQ(after[1].name, "Clothing");
  EXPECT_EQ(after[1].description, "Whatever is filed under clothing");
  EXPECT_EQ(after[2].name, longName);
  EXPECT_EQ(after[2].description, "Just the chain");
  ExpectClean();
}

TEST_F(LibraryFlow, DeleteAsksWithTheDescriptionElseTheNameAndNoKeepsEverything) {
  // Saved with an empty description, so the question has only the name to show.
  ASSERT_TRUE(model->SaveSelection("Note", "PRODUCT", "STANDARD", "LIMIT PRODUCT TO 'CHAIN'", "Chain", TRUE, "",
                                   "Nameless"));
  size_t boxes = Boxes();
  RunLibrary([&](QzDialogUser& u) {
    u.selectRow(441, 1);
    QzDriverAnswerMessageBox(IDNO, "The road bikes we sell");
    u.click(444);
    EXPECT_EQ(u.items(441).size(), 4u);
    u.selectRow(441, 3);
    // The expected text includes the quotes that the question puts around the name.
    QzDriverAnswerMessageBox(IDYES, "\"Nameless\"");
    u.click(444);
    EXPECT_EQ(u.items(441), (Rows{"(Current selection)", "Road bikes\tThe road bikes we sell",
                                  "Clothing\tWhatever is filed under clothing"}));
    u.click(IDCANCEL);
  });
  // Must hold before the boxes are read by index below. The first of the two is the question
  // answered with No.
  ASSERT_EQ(Boxes(), boxes + 2);
  EXPECT_EQ(QzDriverMessageBoxes()[boxes].caption, "Delete saved selection");
  EXPECT_EQ(QzDriverMessageBoxes()[boxes].text, "Delete the saved selection \"The road bikes we sell\"?");
  EXPECT_EQ(SavedStates().size(), 2u);
  ExpectClean();
}

}  // namespace
}  // namespace seldlg_test
