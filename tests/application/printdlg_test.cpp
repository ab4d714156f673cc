// The print dialog as a user meets it: what it starts with at the two user
// levels, which choices it offers, and what it remembers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "gdi.h"
#include "printdlg.h"
#include "qzapplication.h"
#include "project_fixture.h"
#include "qzpropacc.h"
#include "qzstdobj.h"

namespace apptest {
namespace {

// Runs PRINT's dialog through scripts. A test builds the sample project, sets the user level and
// hands Run a script that copies the dialog's state into a Seen and clicks a button. The checks
// follow once PRINT has returned. The remembered print choices live outside the fixture, so they
// are reset on both sides of a test; otherwise a dialog ended with OK would change what the next
// test starts with.
class PrintDialogTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    QzPrintRemembered() = QzPrintMemory{};
  }
  void TearDown() override {
    QzPrintRemembered() = QzPrintMemory{};
    ProjectTest::TearDown();
  }
  // An open, active project "Proj" with briefing "Brief" (pages P1, P2) and
  // a page "Front" of its own.
  IQzObject* Sample() {
    IQzObject* project = MakeProject();
    if (!project || !Part(project)->NEW(0, 0)) return nullptr;
    // P1 and P2 go into the briefing and Front into the project itself, so the page list shows
    // which of the two it was filled from.
    briefing = AddContent(project, QZCLASS_PAGECONTAINER, "Brief");
    page = AddContent(briefing, QZCLASS_PAGE, "P1");
    AddContent(briefing, QZCLASS_PAGE, "P2");
    front = AddContent(project, QZCLASS_PAGE, "Front");
    Part(project)->ACTIVATE();
    return project;
  }
  // Setting the level can fail, and ASSERT_TRUE then ends this helper but not the test that called
  // it.
  void SetLevel(SHORT level) { ASSERT_TRUE(SETPROPI2VAL(appObject(), QZID_USERLEVEL, level)); }
  // Runs PRINT's dialog; the script sees it and ends it.
  BOOL16 Run(QzDialogScript script) {
    // The script is queued before PRINT because PRINT returns only after the dialog has ended. The
    // scripts may therefore capture the test's locals by reference.
    QzDriverOnDialog(0, 0, std::move(script));
    return app()->PRINT(nullptr);
  }
  IQzObject* briefing = nullptr;
  IQzObject* page = nullptr;
  IQzObject* front = nullptr;
};

// A copy of the dialog's state, needed because the controls are gone when the checks run. A check
// value of -1 means not read yet, which differs from 0 for an unchecked box.
struct Seen {
  bool developer = false;
  int scope = 0;
  std::vector<std::string> briefings, pages, objects, projects;
  bool briefingOn = false, projectOn = false, pageOn = false, objectOn = false, oneOn = false, rangeOn = false;
  int fit = -1, collate = -1, kind = -1;
};

// Only reads, so a script can call it before it changes anything. Whether this is the developer's
// form is told by control 1140 being there, not by the user level.
Seen Look(QzDialogUser& u) {
  Seen s;
  s.developer = u.item(1140) != 0;
  // The scope becomes the id of the checked choice, such as 1061 for a page, and stays 0 if none
  // of the four is checked.
  for (int id : {1059, 1060, 1061, 1062})
    if (u.checked(id) == 1) s.scope = id;
  s.briefings = u.items(1139), s.pages = u.items(1138), s.objects = u.items(1137);
  if (s.developer) s.projects = u.items(1140);
  s.briefingOn = u.enabled(1059), s.projectOn = u.enabled(1060), s.pageOn = u.enabled(1061);
  s.objectOn = u.enabled(1062), s.oneOn = u.enabled(1065), s.rangeOn = u.enabled(1058);
  s.fit = u.checked(1043), s.collate = u.checked(1041), s.kind = u.checked(1068);
  return s;
}

// P1 is selected in both runs. Only the link of Brief into the briefings collection changes, and
// with it the page list goes from Front to P1 and P2.
TEST_F(PrintDialogTest, AUserStartsWithThePageSelectedInTheListsOfItsBriefingOrProject) {
  ASSERT_TRUE(Sample());
  SetLevel(50);
  ASSERT_TRUE(app()->SETSELECTEDOBJECT(page));
  Seen s;
  // without a briefing in the briefings collection the lists are the project's
  EXPECT_FALSE(Run([&](QzDialogUser& u) {
    s = Look(u);
    u.click(IDCANCEL);
  }));
  // The selected P1 is not in this list, yet the page scope 1061 is still the one chosen.
  EXPECT_EQ(s.pages, (std::vector<std::string>{"Front"}));
  EXPECT_EQ(s.briefings, (std::vector<std::string>{"Brief"}));
  EXPECT_EQ(s.scope, 1061);
  ASSERT_TRUE(app()->ADDCOLLECTIONLINK(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), briefing, 0));
  int selectedRow = -1;
  EXPECT_FALSE(Run([&](QzDialogUser& u) {
    s = Look(u);
    selectedRow = u.curSel(1138);
    u.click(IDCANCEL);
  }));
  // Takes the link out again so that the test leaves the application's collection as it found it.
  app()->REMOVECOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), briefing);
  EXPECT_FALSE(s.developer);
  EXPECT_EQ(s.scope, 1061);
  EXPECT_EQ(s.pages, (std::vector<std::string>{"P1", "P2"}));
  // P1 is the first of P1 and P2, so the page selected in the application is also the selected
  // row.
  EXPECT_EQ(selectedRow, 0);
  EXPECT_TRUE(s.pageOn);
  EXPECT_FALSE(s.objectOn);  // the pages hold no printable objects
  EXPECT_FALSE(s.oneOn);
  EXPECT_EQ(s.fit, 1);
  EXPECT_EQ(s.collate, 1);
}

TEST_F(PrintDialogTest, APrintableObjectOnAPageStartsTheObjectScopeWithItsChoices) {
  ASSERT_TRUE(Sample());
  SetLevel(50);
  IQzObject* hidden = AddContent(page, QZCLASS_BASEOBJECT, "Plain");
  IQzObject* chart = AddContent(page, QZCLASS_BASEOBJECT, "Chart");
  ASSERT_TRUE(hidden && chart);
  // This flag is what gets an object into the list. Plain stays without it, so Chart is row 0
  // although it is the second object on the page.
  ASSERT_TRUE(chart->SETFLAG(0x00001000, TRUE));
  ASSERT_TRUE(app()->SETSELECTEDOBJECT(chart));
  ASSERT_TRUE(app()->ADDCOLLECTIONLINK(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), briefing, 0));
  Seen s;
  int row = -1, one = -1;
  EXPECT_FALSE(Run([&](QzDialogUser& u) {
    s = Look(u);
    row = u.curSel(1137);
    one = u.checked(1065);
    u.click(IDCANCEL);
  }));
  app()->REMOVECOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), briefing);
  EXPECT_EQ(s.scope, 1062);
  EXPECT_EQ(s.objects, (std::vector<std::string>{"Chart"}));  // only printable objects
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(s.objectOn);
  EXPECT_TRUE(s.oneOn);
  EXPECT_EQ(one, 1);
}

// Nothing is selected here, so the scope is the project, and the page list holds the project's own
// Front instead of the briefing's pages.
TEST_F(PrintDialogTest, ADeveloperStartsWithTheProjectAndItsLists) {
  ASSERT_TRUE(Sample());
  SetLevel(150);
  // Set before the dialog opens, because box 1068 shows the kind in force at that moment.
  QzSetPrintOutputKind(QZPRINT_KIND_CODE);
  Seen s;
  EXPECT_FALSE(Run([&](QzDialogUser& u) {
    s = Look(u);
    u.click(IDCANCEL);
  }));
  EXPECT_TRUE(s.developer);
  EXPECT_EQ(s.scope, 1060);
  EXPECT_EQ(s.projects.size(), 1u);
  EXPECT_EQ(s.briefings, (std::vector<std::string>{"Brief"}));
  EXPECT_EQ(s.pages, (std::vector<std::string>{"Front"}));
  EXPECT_TRUE(s.briefingOn);
  EXPECT_TRUE(s.projectOn);
  EXPECT_TRUE(s.rangeOn);
  EXPECT_EQ(s.kind, 1);  // the kind that will print
  // The output kind is not part of the remembered choices that SetUp and TearDown reset, so the
  // test sets it back by hand.
  QzSetPrintOutputKind(QZPRINT_KIND_OBJECTS);
}

TEST_F(PrintDialogTest, AUserWithoutABriefingGetsTheActiveProjectAsAProject) {
  ASSERT_TRUE(Sample());
  SetLevel(50);
  Seen s;
  EXPECT_FALSE(Run([&](QzDialogUser& u) {
    s = Look(u);
    u.click(IDCANCEL);
  }));
  EXPECT_EQ(s.scope, 1060);
  EXPECT_EQ(s.briefings, (std::vector<std::string>{"Brief"}));
  EXPECT_EQ(s.pages, (std::vector<std::string>{"Front"}));
  EXPECT_TRUE(s.briefingOn);
  EXPECT_TRUE(s.rangeOn);
  EXPECT_TRUE(s.pageOn);
}

// Both runs clear the same box and differ in the button: Cancel leaves the remembered value true,
// OK stores false.
TEST_F(PrintDialogTest, TheFitBoxIsRememberedOnlyOnOk) {
  ASSERT_TRUE(Sample());
  SetLevel(50);
  ASSERT_TRUE(app()->SETSELECTEDOBJECT(page));
  Run([](QzDialogUser& u) {
    u.setCheck(1043, 0);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(QzPrintRemembered().fit);
  Seen next;
  Run([&](QzDialogUser& u) {
    // Look comes before the box is cleared, or it would report the script's own change instead of
    // the starting state.
    next = Look(u);
    u.setCheck(1043, 0);
    u.click(IDOK);
  });
  EXPECT_EQ(next.fit, 1);
  EXPECT_FALSE(QzPrintRemembered().fit);
}

TEST_F(PrintDialogTest, WithoutAnythingToPrintTheDialogClosesAtOnce) {
  SetLevel(50);
  // The jobs are compared with the count from before, so jobs already listed do not matter. No
  // script is queued, since no dialog is expected to stay open.
  size_t jobs = QzGetPrintJobs().size();
  EXPECT_FALSE(app()->PRINT(nullptr));
  EXPECT_EQ(QzGetPrintJobs().size(), jobs);
}

TEST_F(PrintDialogTest, TheSetupDialogNamesItsHelpWhileItLives) {
  IQzApplication* iface = app();
  ASSERT_TRUE(iface->SETHELPCONTEXT(1234));
  {
    PRINTDLG data{};
    // The dialog is constructed but not run: its constructor sets the help context and its
    // destructor puts 1234 back. The inner block is there to end its life before the second check.
    CQzPrintSetupDialog setup(iface, data, nullptr);
    DWORD context = 0;
    iface->GETHELPCONTEXT(&context);
    EXPECT_EQ(context, QZHELP_PRINTSETUP);
  }
  DWORD context = 0;
  iface->GETHELPCONTEXT(&context);
  EXPECT_EQ(context, 1234u);
}

}  // namespace
}  // namespace apptest
