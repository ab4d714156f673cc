// The printing engine: what lands on the headless printer's pages and what
// the printed objects were asked, per scope, page range, copies and cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appiface.h"
#include "driver.h"
#include "gdi.h"
#include "made_objects.h"
#include "printint.h"
#include "qzextifaces.h"
#include "qzstdobj.h"
#include "project_fixture.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"

namespace apptest {
namespace {

// Base for the printing tests. A test builds a project, sends a request through PRINT, then checks
// two records: the jobs of the headless printer and the print calls logged in classes->record. The
// output kind is set for each test because it is kept outside the fixture, and CodePrinting
// changes it.
class Printing : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    QzSetPrintOutputKind(QZPRINT_KIND_OBJECTS);
  }
  // An open, active project whose briefing "Brief" holds pages P1..Pn.
  IQzObject* ProjectWithBriefing(int pages) {
    // Null tells the caller that no project could be made, so tests assert the result before they
    // use briefing. The contents are added first and the project is activated last.
    IQzObject* project = MakeProject();
    if (!project || !Part(project)->NEW(0, 0)) return nullptr;
    briefing = AddContent(project, QZCLASS_PAGECONTAINER, "Brief");
    for (int i = 1; i <= pages; ++i) AddContent(briefing, QZCLASS_PAGE, ("P" + std::to_string(i)).c_str());
    Part(project)->ACTIVATE();
    return project;
  }
  // The container path is the name by which stored choices refer to an object. A null object or a
  // failed GETNAME gives an empty string.
  static std::string RefName(IQzObject* object) {
    LPSTR name = nullptr;
    return object && object->GETNAME(QZNAME_CONTAINERPATH, &name) && name ? name : "";
  }
  // PRINT from stored choices, no dialog.
  BOOL16 PrintChoices(IQzObject* object, WORD first, WORD last, WORD copies, WORD collate) {
    // The choices hold a bare pointer into name, so the string is a member that outlives the call.
    // Changing name afterwards would invalidate the pointer in choices.
    name = RefName(object);
    choices = tagQZPRINTCHOICES{name.data(), first, last, 1, copies, collate, 1, 1};
    tagQZPRINTCONTEXT request{};
    request.flags = QZPRINT_FROMCHOICES;
    request.data = &choices;
    return app()->PRINT(&request);
  }
  // The first text of every page of the last job.
  static std::vector<std::string> PagesPrinted() {
    // A page is a list of recorded calls, and only its first one is looked at. A page without
    // calls yields an empty string, so the result still has one entry for each page.
    std::vector<std::string> out;
    if (QzGetPrintJobs().empty()) return out;
    for (const auto& page : QzGetPrintJobs().back().pages) {
      std::string first = page.empty() ? "" : page.front();
      // The text runs from the first quotation mark to the last, so a call containing "P1" gives
      // P1 and quotation marks inside the text survive. A call without quotation marks is returned
      // whole.
      size_t q = first.find('"');
      out.push_back(q == std::string::npos ? first : first.substr(q + 1, first.rfind('"') - q - 1));
    }
    return out;
  }
  IQzObject* briefing = nullptr;
  std::string name;
  tagQZPRINTCHOICES choices{};
};

// The question is asked in three states: no project, an active project without contents, and the
// same project with one page. Only the last answers true, and the number of jobs shows that asking
// prints nothing.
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
  // A last page of 0 means up to the end, 0xFFFF for both means the whole briefing, and a last
  // page beyond the end is clipped, so 4..9 of five pages gives P4 and P5.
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
    // The log is emptied for each case, so that front() is the first print of this case and not of
    // an earlier one.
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

// The last argument is collate. With 1 the whole sequence is repeated for each copy; with 0 each
// sheet is repeated before the next one comes.
TEST_F(Printing, CopiesRepeatTheSequenceOrEachSheet) {
  ASSERT_TRUE(ProjectWithBriefing(2));
  EXPECT_TRUE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 3, 1));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P1", "P2", "P1", "P2", "P1", "P2"}));
  EXPECT_TRUE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 3, 0));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P1", "P1", "P1", "P2", "P2", "P2"}));
}

// The briefing was added before Front, so its pages take its place ahead of Front. Two collated
// copies then repeat the whole project, not the briefing alone.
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
  // Content indexes count from 0, so index 1 is the second page, P2. Its siblings P1 and P3 must
  // not appear in the job.
  ASSERT_TRUE(briefing->ITEMGET(QZKIND_CONTENT, WORD(1), &m));
  page = m->content.pObject;
  EXPECT_TRUE(PrintChoices(page, 0xFFFF, 0xFFFF, 2, 1));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P2", "P2"}));
}

TEST_F(Printing, ACancelStopsAfterTheSheetAndAFailedPrintAnswersFalse) {
  ASSERT_TRUE(ProjectWithBriefing(4));
  // The cancel comes during the second of four prints. That sheet is still counted, the third is
  // never requested, and the job ends as aborted with PRINT answering false.
  classes->record.cancelAtPrint = 2;
  EXPECT_FALSE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 1, 1));
  EXPECT_EQ(classes->record.prints.size(), 2u);
  EXPECT_TRUE(app()->CANCELPRINTING());
  EXPECT_TRUE(QzGetPrintJobs().back().aborted);

  classes->record.prints.clear();
  // The cancel trigger is switched off so that the second run can stop only through the failing
  // print. One logged request shows that the first failure ends the job.
  classes->record.cancelAtPrint = 0;
  classes->record.failPrint = 1;
  EXPECT_FALSE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 1, 1));
  EXPECT_FALSE(app()->CANCELPRINTING());  // cleared by the new PRINT
  EXPECT_EQ(classes->record.prints.size(), 1u);
}

TEST_F(Printing, TheJobSwitchesWindowsOffAndOnAndLeavesNoGdiObjects) {
  ASSERT_TRUE(ProjectWithBriefing(2));
  // The counts are taken after the project is built, so only what the job itself creates and fails
  // to delete would show up as a difference.
  size_t dcs = QzLiveDCCount(), objects = QzLiveGdiObjectCount();
  EXPECT_TRUE(PrintChoices(briefing, 0xFFFF, 0xFFFF, 1, 1));
  EXPECT_EQ(app()->ENABLETOPMOST(TRUE), FALSE);  // the count is back at zero
  EXPECT_EQ(QzLiveDCCount(), dcs);
  EXPECT_EQ(QzLiveGdiObjectCount(), objects);
}

TEST_F(Printing, UnknownChoicesOrNoPrinterAnswerFalse) {
  ASSERT_TRUE(ProjectWithBriefing(1));
  // A name that finds no object makes PRINT answer false before a job is opened, which the
  // unchanged number of jobs proves.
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
  // No object is named in the request, so the dialog takes the selected one. That is why the
  // stored name must equal the briefing's path.
  ASSERT_TRUE(app()->SETSELECTEDOBJECT(briefing));
  // landscape through the Setup button, then the range and copies
  QzDriverOnDialog(0, 0, [](QzDialogUser& u) {
    QzPrintAnswer setup;
    setup.orientation = DMORIENT_LANDSCAPE;
    // The answer for the setup dialog has to be waiting before the button is pressed: SendMessage
    // returns only after the command has been handled.
    QzDriverAnswerPrintDialog(setup);
    SendMessage(u.hwnd(), WM_COMMAND, MAKEWPARAM(1024, BN_CLICKED), 0);
    u.click(1058);
    // These fields come back as firstPage 2, lastPage 3 and copies 2, and the cleared box 1041 as
    // collate 0.
    u.setText(1152, "2");
    u.setText(1153, "3");
    u.setText(1154, "2");
    u.setCheck(1041, 0);
    u.click(IDOK);
  });
  tagQZPRINTCHOICES stored{};
  tagQZPRINTCONTEXT request{};
  request.flags = QZPRINT_CHOOSE;
  request.data = &stored;
  // Choosing must only fill stored. The job count is compared so that a job started by the dialog
  // would be noticed.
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

  // The same request, still pointing to stored, is now printed without a dialog. Range 2..3 with
  // two uncollated copies gives P2, P2, P3, P3.
  request.flags = QZPRINT_FROMCHOICES;
  EXPECT_TRUE(app()->PRINT(&request));
  EXPECT_EQ(PagesPrinted(), (std::vector<std::string>{"P2", "P2", "P3", "P3"}));
  // The name was allocated on the global heap for the caller, who must free it. It is freed last
  // because the second PRINT still reads it.
  GlobalFree(GlobalHandle(stored.name));
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// PREPAREPRINTING on a printer of 100 dpi with a printable page of 2000 ×
// 2000 pixels, for a sheet object in pixels.
std::string Text(const RECT& r) {
  // Rectangles are compared as text, so a mismatch shows all four numbers in the test output.
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Adds a DC on a 20 by 20 inch printer and a bare sheet object that is given the properties
// describing its size. Tests set a design rectangle and margins, then call PREPAREPRINTING
// directly, without a job around it.
class PreparePrinting : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    QzAddPrinter("Sheet Printer", 100, 2000, 2000);
    dc = CreateDC(nullptr, "Sheet Printer", nullptr, nullptr);
    sheet = NewObject("Sheet");
    ASSERT_TRUE(sheet);
    AddProp(0x28000070, VT_I2);
    // Each base id is followed by four float properties at base + 1 to base + 4, the parts of a
    // rectangle. Tests write the one at 0x30000110 as a whole.
    for (LONG base : {0x30000110L, 0x30000130L}) {
      AddProp(base, VT_I4);
      for (LONG i = 1; i <= 4; ++i) AddProp(base + i, VT_R4);
    }
    // With the unit set to pixels, design sizes can be compared with device pixels without
    // conversion.
    ASSERT_TRUE(SETPROPI2VAL(sheet, QzMemberId(0x28000070), QZUNIT_PIXELS));
  }
  void TearDown() override {
    // The DC belongs to this fixture and is deleted before the base class takes down its own
    // state.
    DeleteDC(dc);
    Printing::TearDown();
  }
  // Appends a property at the end of the sheet's list by using the current count as index. It
  // returns void because ASSERT_TRUE leaves the function with a plain return.
  void AddProp(LONG id, VARTYPE vt) {
    tagQZPROPDEF def = fakes::TypedPropDef(id, "P", vt);
    ASSERT_TRUE(sheet->ITEMADD(QZKIND_PROPERTY, sheet->ITEMGETCOUNT(QZKIND_PROPERTY), QzMemberDef(&def), nullptr));
  }
  // Margins are properties of the application object, not of the sheet. They are in inches, so 1.0
  // is 100 pixels on this printer.
  void Margins(float left, float top, float right, float bottom) {
    SETPROPR4VAL(appObject(), QZAPPID_LEFTMARGIN, left);
    SETPROPR4VAL(appObject(), QZAPPID_TOPMARGIN, top);
    SETPROPR4VAL(appObject(), QZAPPID_RIGHTMARGIN, right);
    SETPROPR4VAL(appObject(), QZAPPID_BOTTOMMARGIN, bottom);
  }
  HDC dc = 0;
  IQzObject* sheet = nullptr;
};

TEST_F(PreparePrinting, MapsTheSheetOntoThePrintableArea) {
  // Fit takes the smaller scale: 1000 by 500 on 2000 by 2000 allows 2 and 4, so 2 gives 2000 by
  // 1000. A margin of 100 pixels less a border of 50 leaves an offset of 50; 0.2 inch is 20
  // pixels, less than the border, and becomes 0. The design rectangle is left, top, width, height,
  // and its origin does not move the output.
  struct Case {
    const char* what;
    tagQZRECT design;
    DWORD flags;
    float margin;
    int border;
    RECT expected;
  } cases[] = {
      {"fit keeps the aspect", {0, 0, 1000, 500}, QZPRINT_FIT, 0, 0, {0, 0, 2000, 1000}},
      {"fit of a tall sheet", {0, 0, 500, 1000}, QZPRINT_FIT, 0, 0, {0, 0, 1000, 2000}},
      {"without fit a pixel is a device pixel", {0, 0, 1000, 500}, 0, 0, 0, {0, 0, 1000, 500}},
      {"margins move the area", {0, 0, 1000, 500}, 0, 1.0f, 0, {100, 100, 1100, 600}},
      {"a margin counts from the paper's edge", {0, 0, 1000, 500}, 0, 1.0f, 50, {50, 50, 1050, 550}},
      {"a margin inside the border is 0", {0, 0, 1000, 500}, 0, 0.2f, 50, {0, 0, 1000, 500}},
      {"the origin is the sheet's corner", {300, 200, 1000, 500}, 0, 0, 0, {0, 0, 1000, 500}},
  };
  for (const Case& c : cases) {
    // All cases share one DC, so it is reset after the border changes and before the margins and
    // sheet of this case are applied.
    QzSetPrinterBorder("Sheet Printer", c.border, c.border);
    ResetDC(dc, nullptr);
    Margins(c.margin, c.margin, c.margin, c.margin);
    ASSERT_TRUE(SETPROPQZRECTVAL(sheet, QzMemberId(0x30000110), &c.design));
    tagQZPRINTCONTEXT request{};
    request.flags = c.flags;
    request.dc = dc;
    ASSERT_TRUE(app()->PREPAREPRINTING(sheet, sheet, &request)) << c.what;
    EXPECT_EQ(Text(RECT{request.left, request.top, request.right, request.bottom}), Text(c.expected)) << c.what;
    EXPECT_EQ(GetMapMode(dc), MM_TEXT) << c.what;
    // Logical 10 must still be device 10, even when the sheet is enlarged or moved. Scale and
    // offset therefore show only in the rectangle returned in the request, never in the mapping of
    // the DC.
    POINT p{10, 10};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 10) << c.what;
    // The clip region must match the returned rectangle exactly, so drawing cannot spill over the
    // edge of the sheet.
    RECT clip{};
    GetClipBox(dc, &clip);
    EXPECT_EQ(Text(clip), Text(c.expected)) << c.what;
  }
}

TEST_F(PreparePrinting, RefusesWhatMapsOntoNothing) {
  // Three refusals follow: a sheet of zero width, margins that leave no room, and a null request.
  // The second needs a valid sheet first, or it would be refused for its size and prove nothing
  // about margins.
  tagQZRECT empty{0, 0, 0, 500};
  ASSERT_TRUE(SETPROPQZRECTVAL(sheet, QzMemberId(0x30000110), &empty));
  tagQZPRINTCONTEXT request{};
  request.dc = dc;
  EXPECT_FALSE(app()->PREPAREPRINTING(sheet, sheet, &request));
  tagQZRECT fine{0, 0, 100, 100};
  ASSERT_TRUE(SETPROPQZRECTVAL(sheet, QzMemberId(0x30000110), &fine));
  Margins(11, 0, 10, 0);  // 21 inches of a 20-inch page
  EXPECT_FALSE(app()->PREPAREPRINTING(sheet, sheet, &request));
  EXPECT_FALSE(app()->PREPAREPRINTING(sheet, sheet, nullptr));
  // A refused request must leave the mapping mode of the DC as it was.
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Code text: the code modules of a page printed as laid-out text.
class CodePrinting : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    ASSERT_TRUE(BindScripting());
    // The clock is fixed because the column header prints the date, which the tests expect as
    // 12/19/26.
    SYSTEMTIME day{2026, 12, 6, 19, 9, 0, 0, 0};
    QzSetLocalTime(&day);
    // This has to come after Printing::SetUp, which selects object output.
    QzSetPrintOutputKind(QZPRINT_KIND_CODE);
    project = ProjectWithBriefing(1);
    ASSERT_TRUE(project);
    tagQZMEMBER* m = nullptr;
    ASSERT_TRUE(briefing->ITEMGET(QZKIND_CONTENT, WORD(0), &m));
    page = m->content.pObject;
  }
  void TearDown() override {
    // The buffer size and the output kind outlive the fixture, so both are put back for the tests
    // that follow.
    QzSetCodeBufferSize(0);
    QzSetPrintOutputKind(QZPRINT_KIND_OBJECTS);
    WORD answer = 0;
    // The project is closed while its modules are still held. Their references are released next,
    // then the libraries are freed, and the base class comes last.
    if (project) Part(project)->CLOSE(0, &answer);
    for (IQzObject* m : modules) m->RELEASE();
    lib->names->FREELIBRARIES();
    Printing::TearDown();
  }
  // Derives a code module, stores the source text in its property 0x20000001 and attaches it to
  // owner. The module enters the list before the later assertions, so TearDown releases it even
  // when one of them fails.
  void AddModule(IQzObject* owner, const char* name, const std::string& text) {
    IQzObject* module = lib->Derive(QZCLASS_CODEMODULE, name);
    ASSERT_TRUE(module);
    modules.push_back(module);
    ASSERT_TRUE(SETPROPSTRVAL(module, QzMemberId(0x20000001), text));
    ASSERT_TRUE(owner->SETMODULE(module));
  }
  // Stored choices always print objects, so the code goes through the
  // dialog, which prints the selected page.
  BOOL16 PrintPage(WORD portrait) {
    app()->SETSELECTEDOBJECT(page);
    // portrait is captured by value, as the callback runs later, from within PRINT. It presses the
    // setup button to set the orientation and then accepts the dialog.
    QzDriverOnDialog(0, 0, [portrait](QzDialogUser& u) {
      QzPrintAnswer setup;
      setup.orientation = portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
      QzDriverAnswerPrintDialog(setup);
      SendMessage(u.hwnd(), WM_COMMAND, MAKEWPARAM(1024, BN_CLICKED), 0);
      u.click(IDOK);
    });
    // A null request makes PRINT show its dialog instead of reading stored choices.
    return app()->PRINT(nullptr);
  }
  // The texts written on one page, in order.
  static std::vector<std::string> Texts(size_t page) {
    std::vector<std::string> out;
    // Only the last job is read. A page index beyond its end gives an empty list, not an error.
    const auto& pages = QzGetPrintJobs().back().pages;
    if (page >= pages.size()) return out;
    for (const std::string& call : pages[page])
      if (call.rfind("TextOut(", 0) == 0) out.push_back(call.substr(call.find('"') + 1, call.rfind('"') - call.find('"') - 1));
    return out;
  }
  IQzObject* page = nullptr;
  IQzObject* project = nullptr;
  // Modules made by AddModule, each holding one reference that TearDown releases.
  std::vector<IQzObject*> modules;
};

// Nothing to print is not a failure: PRINT answers true and a job is recorded, but without pages
// and without a print call to any object.
TEST_F(CodePrinting, APageWithoutModulesPrintsNoSheet) {
  EXPECT_TRUE(PrintPage(1));
  EXPECT_TRUE(QzGetPrintJobs().back().pages.empty());
  EXPECT_TRUE(classes->record.prints.empty());
}

TEST_F(CodePrinting, AModuleIsPrintedUnderItsTitleWithTheColumnHeader) {
  AddModule(page, "Code", "Sub A\tX\nEnd Sub\n");
  // The font count is taken before the job and compared after it, so a font created for the code
  // text and not deleted would show.
  size_t fonts = QzLiveGdiObjectCountOf(OBJ_FONT);
  EXPECT_TRUE(PrintPage(1));
  ASSERT_EQ(QzGetPrintJobs().back().pages.size(), 1u);
  std::vector<std::string> texts = Texts(0);
  // Header, title and two code lines make four texts. The count is asserted first because the
  // lines below index into the list.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].rfind("Date: 12/19/26", 0), 0u);
  EXPECT_NE(texts[0].find("P1"), std::string::npos);
  EXPECT_EQ(texts[0].substr(texts[0].size() - 6), "Page 1");
  EXPECT_EQ(texts[1], "Code");
  EXPECT_EQ(texts[2], "Sub A   X");
  EXPECT_EQ(texts[3], "End Sub");
  EXPECT_EQ(QzLiveGdiObjectCountOf(OBJ_FONT), fonts);
}

TEST_F(CodePrinting, LandscapePrintsTwoColumnsASheet) {
  std::string text;
  // A hundred lines need more than one column but fit on one landscape sheet, so one page with two
  // column headers is expected.
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  AddModule(page, "Long", text);
  EXPECT_TRUE(PrintPage(0));
  ASSERT_EQ(QzGetPrintJobs().back().pages.size(), 1u);
  std::vector<std::string> texts = Texts(0);
  int headers = 0;
  for (const std::string& t : texts) headers += t.rfind("Date: ", 0) == 0;
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(texts.front().substr(texts.front().size() - 6), "Page 1");
}

TEST_F(CodePrinting, AModuleLongerThanTheBufferContinuesUnderItsTitle) {
  QzSetCodeBufferSize(64);
  // The source has 102 characters: 50 a, a newline, 50 b, a newline. The first filling of the
  // buffer prints the a line and 7 b, then the title is repeated and the remaining 43 b follow as
  // a line of their own.
  AddModule(page, "Big", std::string(50, 'a') + "\n" + std::string(50, 'b') + "\n");
  EXPECT_TRUE(PrintPage(1));
  // Column headers are left out so that the expected list does not depend on how the text is
  // spread over pages.
  std::vector<std::string> all;
  for (size_t p = 0; p < QzGetPrintJobs().back().pages.size(); ++p)
    for (const std::string& t : Texts(p))
      if (t.rfind("Date: ", 0) != 0) all.push_back(t);
  EXPECT_EQ(all, (std::vector<std::string>{"Big", std::string(50, 'a'), std::string(7, 'b'), "Big",
                                           std::string(43, 'b')}));
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Turns one operation of an interface into an override that does nothing and returns the empty
// value of its type. The parameters stay unused, hence the warning switched off around it.
#define PRINTTEST_STUB(I, R, N, P) \
  R N P override { return R{}; }
// Gives the control interface default bodies, so a test control overrides just the operations it
// cares about.
struct ControlStubs : IQzControl {
  QZ_OWN_OPS(PRINTTEST_STUB, IQzControl)
};
#pragma GCC diagnostic pop

// A printable control of three pages that records its print requests and
// asks for page 2 once more.
class PagedControl : public CQZSTDOBJECT {
 public:
  PagedControl(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQZSTDOBJECT(outer, unknown, flags), m_part(this) {
    // The control interface is served by a member object, not by inheritance. Entering it in the
    // map is what lets a query for IID_IQzControl find it.
    m_map.ADDINTERFACE(&IID_IQzControl, static_cast<IQzControl*>(&m_part));
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<PagedControl>(0, object);
  }
  // Logs each request as "flags page" before answering. The askedAgain flag limits the repeat of
  // page 2 to one; without it the page would be asked for without end.
  BOOL16 PRINT(tagQZPRINTCONTEXT* context) override {
    requests.push_back(std::to_string(context->flags) + " " + std::to_string(context->page));
    if (context->page == 2 && !askedAgain) context->reply |= QZPRINT_REPLY_AGAIN, askedAgain = true;
    return TRUE;
  }
  // The inner part has no reference count of its own. It forwards identity and lifetime to the
  // owner, so a reference to the part keeps the whole object alive.
  struct Control : ControlStubs {
    explicit Control(PagedControl* o) : owner(o) {}
    HRESULT QUERYINTERFACE(REFIID iid, void** out) override { return owner->QUERYINTERFACE(iid, out); }
    ULONG ADDREF() override { return owner->ADDREF(); }
    ULONG RELEASE() override { return owner->RELEASE(); }
    // The page count is what makes the engine send three requests to one object, with page numbers
    // starting at 1.
    LONG GETPRINTPAGECOUNT(DWORD, DWORD) override { return 3; }
    PagedControl* owner;
  } m_part;
  std::vector<std::string> requests;
  bool askedAgain = false;
};

TEST_F(Printing, AnObjectOfThreePagesPrintsEachWithItsFlagsAndAPageAskedAgain) {
  ASSERT_TRUE(ProjectWithBriefing(1));
  tagQZMEMBER* m = nullptr;
  ASSERT_TRUE(briefing->ITEMGET(QZKIND_CONTENT, WORD(0), &m));
  IQzObject* control = nullptr;
  ASSERT_TRUE(QzNewStdObject<PagedControl>(0, &control));
  made.push_back(control);
  ASSERT_TRUE(QzHelperService()->LOADMEMBERS(control, WORD(9102)));
  ASSERT_TRUE(SETOBJECTNAME(control, "Chart"));
  ASSERT_TRUE(ADDCONTENTITEM(m->content.pObject, control, 0xFFFF));
  // The cast is valid because the object was created as a PagedControl a few lines above; it gives
  // access to the request log.
  auto* paged = static_cast<PagedControl*>(control);
  name = RefName(control);
  choices = tagQZPRINTCHOICES{name.data(), 0xFFFF, 0xFFFF, 1, 1, 1, 0, 1};
  tagQZPRINTCONTEXT request{};
  request.flags = QZPRINT_FROMCHOICES;
  request.data = &choices;
  EXPECT_TRUE(app()->PRINT(&request));
  // The first page carries 512 and the last 1024. The repeated page 2 gets the same flags again
  // and fills a sheet of its own, so three pages become four sheets.
  EXPECT_EQ(paged->requests, (std::vector<std::string>{"512 1", "0 2", "0 2", "1024 3"}));
  EXPECT_EQ(QzGetPrintJobs().back().pages.size(), 4u);

  // two copies, not collated: all but the last copy say more follow
  paged->requests.clear();
  // Set beforehand so that page 2 is not asked for again and the log shows the copies alone.
  paged->askedAgain = true;
  choices.copies = 2, choices.collate = 0;
  EXPECT_TRUE(app()->PRINT(&request));
  // The flag for further copies is 2048 and is added to the page's own flags: 2560 is 2048 + 512
  // and 3072 is 2048 + 1024. The second copy of each page is the last and goes without it.
  EXPECT_EQ(paged->requests,
            (std::vector<std::string>{"2560 1", "512 1", "2048 2", "0 2", "3072 3", "1024 3"}));
}

}  // namespace
}  // namespace apptest
