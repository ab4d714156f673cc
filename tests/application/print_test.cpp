// The printing engine: what lands on the headless printer's pages and what
// the printed objects were asked, per scope, page range, copies and cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appiface.h"
#include "gdi.h"
#include "printint.h"
#include "project_fixture.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"

namespace apptest {
namespace {

class Printing : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    QzSetPrintOutputKind(QZPRINT_KIND_OBJECTS);
  }
  // An open, active project whose briefing "Brief" holds pages P1..Pn.
  IQzObject* ProjectWithBriefing(int pages) {
    IQzObject* project = MakeProject();
    if (!project || !Part(project)->NEW(0, 0)) return nullptr;
    briefing = AddContent(project, QZCLASS_PAGECONTAINER, "Brief");
    for (int i = 1; i <= pages; ++i) AddContent(briefing, QZCLASS_PAGE, ("P" + std::to_string(i)).c_str());
    Part(project)->ACTIVATE();
    return project;
  }
  static std::string RefName(IQzObject* object) {
    LPSTR name = nullptr;
    return object && object->GETNAME(QZNAME_CONTAINERPATH, &name) && name ? name : "";
  }
  // PRINT from stored choices, no dialog.
  BOOL16 PrintChoices(IQzObject* object, WORD first, WORD last, WORD copies, WORD collate) {
    name = RefName(object);
    choices = tagQZPRINTCHOICES{name.data(), first, last, 1, copies, collate, 1, 1};
    tagQZPRINTCONTEXT request{};
    request.flags = QZPRINT_FROMCHOICES;
    request.data = &choices;
    return app()->PRINT(&request);
  }
  // The first text of every page of the last job.
  static std::vector<std::string> PagesPrinted() {
    std::vector<std::string> out;
    if (QzGetPrintJobs().empty()) return out;
    for (const auto& page : QzGetPrintJobs().back().pages) {
      std::string first = page.empty() ? "" : page.front();
      size_t q = first.find('"');
      out.push_back(q == std::string::npos ? first : first.substr(q + 1, first.rfind('"') - q - 1));
    }
    return out;
  }
  IQzObject* briefing = nullptr;
  std::string name;
  tagQZPRINTCHOICES choices{};
};

TEST_F(Printing, AskingOnlyTellsWhetherTheActiveProjectHasContents) {
  tagQZPRINTCONTEXT ask{};
  ask.flags = QZPRINT_ASKONLY;
  EXPECT_FALSE(app()->PRINT(&ask));
  IQzObject* empty = MakeProject();
  ASSERT_TRUE(Part(empty)->NEW(0, 0));
  Part(empty)->ACTIVATE();
  EXPECT_FALSE(app()->PRINT(&ask));
  AddContent(empty, QZCLASS_PAGE, "Front");
  size_t jobs = QzGetPrintJobs().size();
  EXPECT_TRUE(app()->PRINT(&ask));
  EXPECT_EQ(QzGetPrintJobs().size(), jobs);
}

TEST_F(Printing, ABriefingPrintsThePagesOfItsRange) {
  struct Case {
    WORD first, last;
    std::vector<std::string> pages;
  } cases[] = {
      {2, 3, {"P2", "P3"}},
      {2, 0, {"P2", "P3", "P4", "P5"}},
      {0xFFFF, 0xFFFF, {"P1", "P2", "P3", "P4", "P5"}},
      {4, 9, {"P4", "P5"}},
  };
  ASSERT_TRUE(ProjectWithBriefing(5));
  for (const Case& c : cases) {
    classes->record.prints.clear();
    EXPECT_TRUE(PrintChoices(briefing, c.first, c.last, 1, 1));
    EXPECT_EQ(PagesPrinted(), c.pages) << c.first << ".." << c.last;
    EXPECT_EQ(QzGetPrintJobs().back().docName, RefName(briefing));
    EXPECT_TRUE(QzGetPrintJobs().back().ended);
    ASSERT_FALSE(classes->record.prints.empty());
    // every sheet is one page of the briefing, fitted (0x110)
    EXPECT_EQ(classes->record.prints.front(), c.pages.front() + " 272 0");
  }
}

TEST_F(Printing, CopiesRepeatTheSequenceOrEachSheet) {
  ASSERT_TRUE(ProjectWithBriefing(2));
  EXPECT_TRUE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 3, 1));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P1", "P2", "P1", "P2", "P1", "P2"}));
  EXPECT_TRUE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 3, 0));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P1", "P1", "P1", "P2", "P2", "P2"}));
}

TEST_F(Printing, AProjectPrintsItsContentsWithTheBriefingExpanded) {
  IQzObject* project = ProjectWithBriefing(2);
  ASSERT_TRUE(project);
  AddContent(project, QZCLASS_PAGE, "Front");
  EXPECT_TRUE(PrintChoices(project, 0xFFFF, 0xFFFF, 2, 1));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P1", "P2", "Front", "P1", "P2", "Front"}));
}

TEST_F(Printing, APagePrintsOncePerCopy) {
  ASSERT_TRUE(ProjectWithBriefing(3));
  IQzObject* page = nullptr;
  tagQZMEMBER* m = nullptr;
  ASSERT_TRUE(briefing->ITEMGET(QZKIND_CONTENT, WORD(1), &m));
  page = m->content.pObject;
  EXPECT_TRUE(PrintChoices(page, 0xFFFF, 0xFFFF, 2, 1));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P2", "P2"}));
}

TEST_F(Printing, ACancelStopsAfterTheSheetAndAFailedPrintAnswersFalse) {
  ASSERT_TRUE(ProjectWithBriefing(4));
  classes->record.cancelAtPrint = 2;
  EXPECT_FALSE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 1, 1));
  EXPECT_EQ(classes->record.prints.size(), 2u);
  EXPECT_TRUE(app()->CANCELPRINTING());
  EXPECT_TRUE(QzGetPrintJobs().back().aborted);

  classes->record.prints.clear();
  classes->record.cancelAtPrint = 0;
  classes->record.failPrint = 1;
  EXPECT_FALSE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 1, 1));
  EXPECT_FALSE(app()->CANCELPRINTING());  // cleared by the new PRINT
  EXPECT_EQ(classes->record.prints.size(), 1u);
}

TEST_F(Printing, TheJobSwitchesWindowsOffAndOnAndLeavesNoGdiObjects) {
  ASSERT_TRUE(ProjectWithBriefing(2));
  size_t dcs = QzLiveDCCount(), objects = QzLiveGdiObjectCount();
  EXPECT_TRUE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 1, 1));
  EXPECT_EQ(app()->ENABLETOPMOST(TRUE), FALSE);  // the count is back at zero
  EXPECT_EQ(QzLiveDCCount(), dcs);
  EXPECT_EQ(QzLiveGdiObjectCount(), objects);
}

TEST_F(Printing, UnknownChoicesOrNoPrinterAnswerFalse) {
  ASSERT_TRUE(ProjectWithBriefing(1));
  name = "No.Such.Object";
  choices = tagQZPRINTCHOICES{name.data(), 0xFFFF, 0xFFFF, 1, 1, 1, 1, 1};
  tagQZPRINTCONTEXT request{};
  request.flags = QZPRINT_FROMCHOICES;
  request.data = &choices;
  size_t jobs = QzGetPrintJobs().size();
  EXPECT_FALSE(app()->PRINT(&request));
  EXPECT_EQ(QzGetPrintJobs().size(), jobs);
}

TEST_F(Printing, ChoosingStoresTheChoicesThatPrintingThenUses) {
  ASSERT_TRUE(ProjectWithBriefing(3));
  ASSERT_TRUE(app()->SETSELECTEDOBJECT(briefing));
  QzPrintAnswer answer;
  answer.flags = PD_PAGENUMS;
  answer.fromPage = 2, answer.toPage = 3, answer.copies = 2;
  answer.orientation = DMORIENT_LANDSCAPE;
  QzDriverAnswerPrintDialog(answer);
  tagQZPRINTCHOICES stored{};
  tagQZPRINTCONTEXT request{};
  request.flags = QZPRINT_CHOOSE;
  request.data = &stored;
  size_t jobs = QzGetPrintJobs().size();
  ASSERT_TRUE(app()->PRINT(&request));
  EXPECT_EQ(QzGetPrintJobs().size(), jobs);
  ASSERT_TRUE(stored.name);
  EXPECT_EQ(std::string(stored.name), RefName(briefing));
  EXPECT_EQ(stored.firstPage, 2);
  EXPECT_EQ(stored.lastPage, 3);
  EXPECT_EQ(stored.copies, 2);
  EXPECT_EQ(stored.collate, 0);
  EXPECT_EQ(stored.portrait, 0);

  request.flags = QZPRINT_FROMCHOICES;
  EXPECT_TRUE(app()->PRINT(&request));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P2", "P2", "P3", "P3"}));
  GlobalFree(GlobalHandle(stored.name));
}

}  // namespace
}  // namespace apptest
