// The MATCH step dialog over the sample: every kind, case option and label
// kind against the command the database ran and the values it selected;
// an escaped text; the 50-character limit; OK and preview following the
// text; the description blocks; the close-up without hierarchies.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "matchdlg.h"
#include "mr_fixture.h"

namespace seldlg_test {
namespace {

using MatchTest = StepDialogTest;

// Runs MATCH on PRODUCT without a hierarchy, as a person would.

TEST_F(MatchTest, EveryKindOptionAndLabelKindRunsItsCommandAndSelectsItsValues) {
  // Four kinds, two case options and three label kinds give 24 rows. Kinds 0 to 3 become CONTAIN,
  // START, END and EXACT; label kinds 0 to 2 become LONG, SHORT and DIMVALUES.
  struct Row {
    int kind;
    // State of the check box: 1 sends YES and ignores case, 0 sends NO. A lower-case c at the
    // start finds nothing with 0, but CITY_50, CHAIN and CLOTHING with 1.
    int option;
    WORD labelKind;
    const char* text;
    const char* command;
    // Names of the selected values, whatever label was searched. The exact text Chain finds CHAIN
    // by its long label even with case respected, but by value name only when case is ignored.
    Names selected;  // worked out from the sample's names and labels
  } rows[] = {
      {0, 0, 0, "S", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'NO', 'LONG', 'S')",
       {"SADDLE", "SOCKS"}},
      {0, 1, 0, "S", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'YES', 'LONG', 'S')",
       {"TOTAL", "BIKES", "PARTS", "PEDALS", "SADDLE", "BRAKE", "JERSEY", "RIDER'S GLOVES", "SOCKS"}},
      {0, 0, 1, "S", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'NO', 'SHORT', 'S')",
       {"SADDLE", "SOCKS"}},
      {0, 1, 1, "S", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'YES', 'SHORT', 'S')",
       {"BIKES", "PARTS", "SADDLE", "JERSEY", "RIDER'S GLOVES", "SOCKS"}},
      {0, 0, 2, "S", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'NO', 'DIMVALUES', 'S')",
       {"BIKES", "PARTS", "PEDALS", "SADDLE", "JERSEY", "RIDER'S GLOVES", "SOCKS"}},
      {0, 1, 2, "S", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'YES', 'DIMVALUES', 'S')",
       {"BIKES", "PARTS", "PEDALS", "SADDLE", "JERSEY", "RIDER'S GLOVES", "SOCKS"}},
      {1, 0, 0, "c", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'NO', 'LONG', 'c')", {}},
      {1, 1, 0, "c", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'YES', 'LONG', 'c')",
       {"CITY_50", "CHAIN", "CLOTHING"}},
      {1, 0, 1, "c", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'NO', 'SHORT', 'c')", {}},
      {1, 1, 1, "c", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'YES', 'SHORT', 'c')",
       {"CITY_50", "CHAIN", "CLOTHING"}},
      {1, 0, 2, "c", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'NO', 'DIMVALUES', 'c')", {}},
      {1, 1, 2, "c", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'YES', 'DIMVALUES', 'c')",
       {"CITY_50", "CHAIN", "CLOTHING"}},
      {2, 0, 0, "E", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'NO', 'LONG', 'E')", {}},
      {2, 1, 0, "E", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'YES', 'LONG', 'E')",
       {"SADDLE", "TYRE", "ACME"}},
      {2, 0, 1, "E", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'NO', 'SHORT', 'E')", {}},
      {2, 1, 1, "E", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'YES', 'SHORT', 'E')",
       {"SADDLE", "TYRE", "BRAKE", "ACME"}},
      {2, 0, 2, "E", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'NO', 'DIMVALUES', 'E')",
       {"SADDLE", "TYRE", "BRAKE", "ACME"}},
      {2, 1, 2, "E", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'YES', 'DIMVALUES', 'E')",
       {"SADDLE", "TYRE", "BRAKE", "ACME"}},
      {3, 0, 0, "Chain", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'NO', 'LONG', 'Chain')",
       {"CHAIN"}},
      {3, 1, 0, "Chain", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'YES', 'LONG', 'Chain')",
       {"CHAIN"}},
      {3, 0, 1, "Chain", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'NO', 'SHORT', 'Chain')",
       {"CHAIN"}},
      {3, 1, 1, "Chain", "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'YES', 'SHORT', 'Chain')",
       {"CHAIN"}},
      {3, 0, 2, "Chain",
       "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'NO', 'DIMVALUES', 'Chain')", {}},
      {3, 1, 2, "Chain",
       "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'YES', 'DIMVALUES', 'Chain')", {"CHAIN"}},
  };
  // One binding serves all rows. Each command is a SELECT, which replaces the selection, so a row
  // does not depend on what the one before it left, and a row without a match must end up empty.
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    // The label kind comes from the model and not from a control of the dialog, so it has to be
    // set before the step opens.
    ASSERT_TRUE(model->SetLabelKind(r.labelKind));
    // Drops the commands of the row before, so that only this row's command is compared.
    qzdb::ClearLog();
    // This only registers the script; the dialog opens when ExpectCommitted runs the step.
    QzDriverOnDialog(310, 0, [&](QzDialogUser& u) {
      // Row 0 of the hierarchy list means no hierarchy and gives NONE in the command; the escaping
      // test picks row 1 and gets STANDARD.
      u.selectRow(118, 0);
      u.selectRow(315, r.kind);
      u.setCheck(316, r.option);
      u.setText(312, r.text);
      u.click(IDOK);
    });
    ExpectCommitted(SELSTEP_MATCH, node, r.command, r.selected);
  }
}

// A text with an apostrophe and a backslash is one escaped literal; the
// label that holds both is in the test's copy of the sample.
TEST_F(MatchTest, ATextWithAnApostropheAndABackslashIsEscapedInTheCommand) {
  // SQL writes an apostrophe as two and C++ a backslash as two, so the stored label is
  // Rider's\helmet. Position 16 is the value HELMET.
  ChangeSampleAndBind("UPDATE labels SET text = 'Rider''s\\helmet' WHERE var = 'PRODUCT_LONG' AND pos = 16", "PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(310, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 1);
    // Switches the command from SELECT to ADD, which is why the value picked beforehand must
    // survive.
    u.click(104);
    // The text typed is 's\h, four characters. In the command the apostrophe and the backslash
    // each get a backslash in front, which makes six.
    u.setText(312, "'s\\h");
    u.click(IDOK);
  });
  // Gives ADD something to add to. It must come before RunStep, but may follow the script, which
  // does not run until the dialog is open.
  Pick(node, "PRODUCT", "ACME");
  EXPECT_TRUE(model->RunStep(SELSTEP_MATCH, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(),
            One("call QZ_SLLIMIT('PRODUCT', 'MATCH', 'ADD', 'STANDARD', 'ALL', 'CONTAIN', 'YES', 'LONG', '\\'s\\\\h')"));
  // ACME is left from before and HELMET is the match. RIDER'S GLOVES also has an apostrophe and an
  // s, but no backslash after them, so a search that lost the backslash could show up here.
  EXPECT_EQ(Selected(node), (Names{"ACME", "HELMET"}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(MatchTest, OkAndPreviewFollowTheTextAndTheFiftyFirstCharacterIsRefused) {
  BindOpen("PRODUCT");
  const std::string fifty(50, 'x');
  QzDriverOnDialog(310, 0, [&](QzDialogUser& u) {
    // The dialog opens with an empty text, so neither button may be used yet; clearing the text
    // later must bring this state back.
    EXPECT_FALSE(u.enabled(IDOK));
    EXPECT_FALSE(u.enabled(314));
    u.setText(312, "a");
    EXPECT_TRUE(u.enabled(IDOK));
    EXPECT_TRUE(u.enabled(314));
    u.setText(312, "");
    EXPECT_FALSE(u.enabled(IDOK));
    EXPECT_FALSE(u.enabled(314));
    // Typed: the edit takes fifty characters.
    u.setText(312, fifty + "y");
    // The fifty-first character is dropped without a message, and the fifty before it are kept.
    EXPECT_EQ(u.text(312), fifty);
    // Set past the edit's limit, a longer text is refused on saving with
    // the class library's message, and the dialog stays open.
    SendMessage(u.item(312), EM_LIMITTEXT, 100, 0);
    // A message box is modal, so its answer has to be registered before the call that raises it.
    // Setting the long text raises one and OK raises another, hence the two answers.
    QzDriverAnswerMessageBox(IDOK, "no more than 50 characters");
    SetWindowText(u.item(312), (fifty + "y").c_str());
    QzDriverAnswerMessageBox(IDOK, "no more than 50 characters");
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_MATCH, TRUE, nullptr, nullptr));
  // The refused OK, the text changes and the cancel must not have sent a command to the database.
  EXPECT_EQ(Applied().size(), 0u);
}

TEST_F(MatchTest, TheDescriptionBlockFollowsHierarchyLevelsAndLabelKind) {
  BindOpen("PRODUCT");
  // Filled while the dialog is open and compared as a whole after it has closed, so the order of
  // the push_back calls must match the expected list.
  std::vector<std::string> blocks;
  ASSERT_TRUE(model->SetLabelKind(2));
  QzDriverOnDialog(310, 0, [&](QzDialogUser& u) {
    // Without a hierarchy the block has no hierarchy label, allLevels is 0 and no levels are
    // listed. The option is 1 though the test has not set it: ignoring case is the starting state.
    u.selectRow(118, 0);
    u.setText(312, "ab");
    blocks.push_back(LastBlock());
    blocks.push_back(u.text(107));
    u.selectRow(118, 1);
    u.selectRow(315, 3);
    // The third of three changes in a row. The block read next must show them together: hierarchy
    // Standard, kind 3 and option 0, with the text ab still there.
    u.setCheck(316, 0);
    blocks.push_back(LastBlock());
    // Until now the hierarchy counted with all its levels, allLevels=1 and none listed. Picking
    // rows 2 and 3 turns that into allLevels=0 with Category and Item by name.
    u.selectRows(108, {2, 3});
    blocks.push_back(LastBlock());
    blocks.push_back(u.text(107));
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_MATCH, TRUE, nullptr, nullptr));
  EXPECT_EQ(blocks, (std::vector<std::string>{
                        "MatchDescFillBuf verb=0 kind=0 longLabel=Product hierarchyLabel=(none) text=ab option=1 "
                        "labelKind=2 allLevels=0 levels=(none)",
                        "Select Product values whose names contain \"ab\" in any case",
                        "MatchDescFillBuf verb=0 kind=3 longLabel=Product hierarchyLabel=Standard text=ab option=0 "
                        "labelKind=2 allLevels=1 levels=(none)",
                        "MatchDescFillBuf verb=0 kind=3 longLabel=Product hierarchyLabel=Standard text=ab option=0 "
                        "labelKind=2 allLevels=0 levels=Category, Item",
                        "Select Product values whose names equal \"ab\" in Standard on Category, Item",
                    }));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(MatchTest, WithoutHierarchiesTheOptionAndDescriptionMoveUpAndTheLevelsAreAll) {
  BindOpen("REGION");
  IQzObject* node = VisibleNode("REGION");
  // The names ending in After are measured on REGION, where the controls have moved, and the plain
  // ones on PRODUCT. The caption is also taken from the REGION run.
  RECT caption{}, option{}, description{}, dialog{}, optionAfter{}, descriptionAfter{}, dialogAfter{};
  QzDriverOnDialog(310, 0, [&](QzDialogUser& u) {
    EXPECT_FALSE(u.visible(118));
    EXPECT_FALSE(u.visible(108));
    GetWindowRect(u.item(316), &optionAfter);
    GetWindowRect(u.item(107), &descriptionAfter);
    GetWindowRect(u.hwnd(), &dialogAfter);
    GetWindowRect(u.item(119), &caption);
    // Only the text is set, so the command also shows the starting state of the other controls:
    // SELECT, CONTAIN and case ignored.
    u.setText(312, "ST");
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_MATCH, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), One("call QZ_SLLIMIT('REGION', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'YES', 'LONG', 'ST')"));
  EXPECT_EQ(Selected(node), (Names{"EAST", "WEST"}));
  // The same template on PRODUCT keeps its layout.
  QzDriverOnDialog(310, 0, [&](QzDialogUser& u) {
    GetWindowRect(u.item(316), &option);
    GetWindowRect(u.item(107), &description);
    GetWindowRect(u.hwnd(), &dialog);
    u.click(IDCANCEL);
  });
  // The script above waits for the next dialog, so the dimension can still be changed here before
  // the step opens it.
  ASSERT_TRUE(model->SetCurDimension(IndexOf("PRODUCT")));
  EXPECT_TRUE(model->RunStep(SELSTEP_MATCH, TRUE, nullptr, nullptr));
  // The gap that closes when the hierarchy controls are hidden. With the option at 200 and the
  // caption at 80 it is 120: the option moves to 80, a description at 300 to 180, and a dialog 400
  // high shrinks to 280. The tops are screen coordinates from two dialogs, so both must open at
  // the same height on the screen.
  int distance = option.top - caption.top;
  ASSERT_GT(distance, 0);
  EXPECT_EQ(optionAfter.top, caption.top);
  EXPECT_EQ(descriptionAfter.top, description.top - distance);
  // The description moves but keeps its height; the dialog alone gets shorter.
  EXPECT_EQ(descriptionAfter.bottom - descriptionAfter.top, description.bottom - description.top);
  EXPECT_EQ(dialogAfter.bottom - dialogAfter.top, dialog.bottom - dialog.top - distance);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
