// Host-modal dialogs and the standard message box: every run leaves the
// application's switches as it found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "counting_app.h"
#include "helperfakes.h"
#include "qzstddlg.h"

namespace {

// The counting application, with the help context and help requests.
class RecordingApp : public fakes::CountingApp {
 public:
  DWORD helpContext = 0;
  int helpShown = 0;

  BOOL16 GETHELPCONTEXT(DWORD* context) override {
    *context = helpContext;
    return TRUE;
  }
  BOOL16 SETHELPCONTEXT(DWORD context) override {
    calls.push_back("help " + std::to_string(context));
    helpContext = context;
    return TRUE;
  }
  BOOL16 SHOWHELP() override {
    calls.push_back("showhelp");
    ++helpShown;
    return TRUE;
  }
};

// A general service whose exchange answers as told.
class ExchangeService : public fakes::FakeService {
 public:
  struct Call {
    IQzObject* object;
    HWND dialog;
    tagQZDDX* records;
    WORD count;
    BOOL16 save;
  };
  std::vector<Call> exchanges;
  BOOL16 answer = TRUE;
  int errorsShown = 0;
  BOOL16 DODATAEXCHANGE(IQzObject* object, HWND dialog, tagQZDDX* records, WORD count, BOOL16 save) override {
    exchanges.push_back({object, dialog, records, count, save});
    return answer;
  }
  BOOL16 DISPLAYERRORS() override {
    ++errorsShown;
    return TRUE;
  }
};

enum : WORD { kTemplate = 700, kInnerTemplate = 701, kEdit = 100 };

QzDialogItem Button(WORD id, const char* text, DWORD kind = BS_PUSHBUTTON) {
  QzDialogItem i;
  i.id = id;
  i.className = "BUTTON";
  i.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind;
  i.text = text;
  i.cx = 40;
  i.cy = 14;
  return i;
}

QzDialogTemplate SmallTemplate() {
  QzDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 160;
  t.cy = 80;
  t.title = "Small";
  QzDialogItem edit;
  edit.id = kEdit;
  edit.className = "EDIT";
  edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
  edit.cx = 80;
  edit.cy = 12;
  t.items = {edit,
             Button(IDOK, "OK", BS_DEFPUSHBUTTON),
             Button(IDCANCEL, "Cancel"),
             Button(QZID_HELPBUTTON, "Help"),
             Button(QZID_SAVECONTROLS, "Save"),
             Button(QZID_LOADCONTROLS, "Load")};
  return t;
}

void RecordFailure(const std::string& what, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(what); }

class StdDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QzUserResetForTests();
    QzClassLibResetForTests();
    QzDriverResetForTests();
    QzDriverSetFailureHandler(RecordFailure, &failures);
    world.names.app = &app;
    world.service.strings[QZSTR_MESSAGECAPTION] = "Briefing";
    world.service.strings[5108] = "The errors cannot be shown.";
    app.helpContext = 77;
  }
  void TearDown() override {
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_TRUE(QzDriverPending().empty());
    QzDriverResetForTests();
    QzClassLibResetForTests();
    QzUserResetForTests();
  }
  // The switches are back where they were before the run.
  void ExpectBalanced(bool inputOn = true) {
    EXPECT_EQ(app.topmostOff, 0);
    EXPECT_EQ(app.windowLevels, 0);
    EXPECT_EQ(app.unmatched, 0);
    EXPECT_EQ(app.inputOn, inputOn);
    EXPECT_EQ(app.helpContext, 77u);
  }
  HWND MakeOwner() {
    return CreateWindowEx(0, "STATIC", "Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
  }

  fakes::HelperWorld world;
  RecordingApp app;
  std::vector<std::string> failures;
};

class SmallDialog : public CQzStdDialog {
 public:
  explicit SmallDialog(WORD id = kTemplate, CWnd* parent = nullptr) : CQzStdDialog(id, parent) {
    SetTemplate(SmallTemplate());
  }
};

TEST_F(StdDialogTest, ModalRunSwitchesTheHostOffAndOnAgain) {
  bool ran = false;
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    ran = true;
    EXPECT_EQ(app.topmostOff, 1);
    EXPECT_EQ(app.windowLevels, 1);
    EXPECT_EQ(app.helpContext, 3009u);  // the active dialog names its topic
    u.click(IDOK);
  });
  SmallDialog d;
  EXPECT_EQ(d.DOMODAL(3009), IDOK);
  EXPECT_TRUE(ran);
  ExpectBalanced();
  // Windows come back with the dialog's window, before the help context.
  auto on = std::find(app.calls.begin(), app.calls.end(), "windows on");
  ASSERT_NE(on, app.calls.end());
  EXPECT_EQ(*(on + 1), "topmost on");
  EXPECT_EQ(app.calls.back(), "help 77");
  EXPECT_EQ(app.calls.front(), "topmost off");
}

TEST_F(StdDialogTest, InputIsOnForTheDialogWhenItWasOff) {
  app.inputOn = false;
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    EXPECT_TRUE(app.inputOn);
    u.pressEscape();
  });
  SmallDialog d;
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  ExpectBalanced(false);
  EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), "input on"), 1);
  EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), "input off"), 1);
}

TEST_F(StdDialogTest, DialogThatDoesNotComeUpStillRestores) {
  app.inputOn = false;
  CQzStdDialog missing(9999, nullptr);  // no such template
  EXPECT_EQ(missing.DOMODAL(12), -1);
  ExpectBalanced(false);
  EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), "windows on"), 1);
}

TEST_F(StdDialogTest, HostOwnerBecomesTheParent) {
  app.ownerWindow = MakeOwner();
  HWND seenOwner = 0;
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    seenOwner = GetWindow(u.hwnd(), GW_OWNER);
    u.click(IDCANCEL);
  });
  SmallDialog d;
  EXPECT_EQ(d.DOMODAL(0), IDCANCEL);
  EXPECT_EQ(seenOwner, app.ownerWindow);
  EXPECT_EQ(d.m_pParentWnd, nullptr);  // taken for the run only
  ExpectBalanced();

  // The common dialogs are owned the same way.
  QzDriverCancelCommonDialog();
  CQzFileDialog file(TRUE);
  file.DOMODAL(0);
  EXPECT_EQ(file.m_ofn.hwndOwner, app.ownerWindow);

  // Without a host owner the dialog runs all the same.
  DestroyWindow(app.ownerWindow);
  app.ownerWindow = 0;
  QzDriverOnDialog(kTemplate, 0, [](QzDialogUser& u) { u.click(IDOK); });
  SmallDialog alone;
  EXPECT_EQ(alone.DOMODAL(0), IDOK);
  ExpectBalanced();
}

TEST_F(StdDialogTest, DialogIsCentredOnTheScreen) {
  QzSetScreenSize(1000, 700);
  app.ownerWindow = MakeOwner();  // at the screen's corner: not what it is centred on
  RECT r{};
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    GetWindowRect(u.hwnd(), &r);
    u.click(IDOK);
  });
  SmallDialog d;
  d.DOMODAL(0);
  EXPECT_EQ(r.left, (1000 - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (700 - (r.bottom - r.top)) / 2);
  // Without a help id the activation leaves the help context alone.
  EXPECT_EQ(app.calls.back(), "help 77");
  EXPECT_EQ(std::count_if(app.calls.begin(), app.calls.end(), [](const std::string& c) { return c.rfind("help", 0) == 0; }), 1);
}

TEST_F(StdDialogTest, DialogWithoutApplicationSimplyRuns) {
  world.names.app = nullptr;
  QzDriverOnDialog(kTemplate, 0, [](QzDialogUser& u) {
    u.click(QZID_HELPBUTTON);
    u.click(IDOK);
  });
  SmallDialog d;
  EXPECT_EQ(d.DOMODAL(5), IDOK);
  EXPECT_TRUE(app.calls.empty());
}

TEST_F(StdDialogTest, HelpButtonShowsHelpAndTheDialogGoesOn) {
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    u.click(QZID_HELPBUTTON);
    EXPECT_EQ(app.helpShown, 1);
    EXPECT_FALSE(u.ended());
    u.click(IDOK);
  });
  SmallDialog d;
  EXPECT_EQ(d.DOMODAL(3018), IDOK);
  ExpectBalanced();
}

TEST_F(StdDialogTest, MessageBoxInsideADialogInsideADialog) {
  int answer = 0;
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& outer) {
    QzDriverOnDialog(kInnerTemplate, 0, [&](QzDialogUser& inner) {
      QzDriverAnswerMessageBox(IDYES, "sure");
      answer = STDMESSAGEBOX("Are you sure?", 5, MB_YESNO);
      EXPECT_EQ(app.windowLevels, 2);
      inner.click(IDOK);
    });
    SmallDialog nested(kInnerTemplate);
    EXPECT_EQ(nested.DOMODAL(2), IDOK);
    EXPECT_EQ(app.windowLevels, 1);
    EXPECT_EQ(app.helpContext, 1u);
    outer.click(IDOK);
  });
  SmallDialog d;
  EXPECT_EQ(d.DOMODAL(1), IDOK);
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(app.maxWindowLevels, 3);
  ExpectBalanced();
}

TEST_F(StdDialogTest, TemplateOfAModule) {
  EXPECT_EQ(SmallDialog().DOMODALTEMPLATE(0, 6100, 3009), -1);
  EXPECT_TRUE(app.calls.empty());

  HINSTANCE res = LoadLibrary("qzobsres");
  if (!res) GTEST_SKIP() << "qzobsres is not in the library directory";
  bool shown = false;
  QzDriverOnDialog(6100, res, [&](QzDialogUser& u) {
    shown = u.item(6101) != 0;
    u.pressEscape();
  });
  CQzStdDialog d;
  AfxSetResourceHandle(0);
  EXPECT_EQ(d.DOMODALTEMPLATE(res, 6100, 3009), IDCANCEL);
  EXPECT_TRUE(shown);
  EXPECT_EQ(AfxGetResourceHandle(), HINSTANCE(0));
  ExpectBalanced();
  EXPECT_EQ(d.DOMODALTEMPLATE(res, 9999, 3009), -1);
  FreeLibrary(res);
}

// Data exchange ---------------------------------------------------------------------------------

class DataExchangeDialogTest : public StdDialogTest {
 protected:
  void SetUp() override {
    StdDialogTest::SetUp();
    previous = CQZOBJECTDLL::SetServicesForTests({&service, &world.names});
    CQZOBJECTDLL::SetServicesForTests({&service, &world.names, previous.lang, previous.drop});
  }
  void TearDown() override {
    CQZOBJECTDLL::SetServicesForTests(previous);
    StdDialogTest::TearDown();
  }
  ExchangeService service;
  QzServiceSet previous;
  tagQZDDX table[1] = {{0x30000001, 2, kEdit, 0}};
};

TEST_F(DataExchangeDialogTest, LoadsOnOpeningAndSavesOnOk) {
  fakes::FakeObject object("Chart");
  HWND seen = 0;
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    seen = u.hwnd();
    ASSERT_EQ(service.exchanges.size(), 1u);
    EXPECT_FALSE(service.exchanges[0].save);
    u.click(QZID_SAVECONTROLS);
    u.click(QZID_LOADCONTROLS);
    u.click(IDOK);
  });
  CQzDataExchangeDialog d(kTemplate, nullptr, &object, table, 1);
  d.SetTemplate(SmallTemplate());
  EXPECT_EQ(d.DOMODAL(3009), IDOK);
  ASSERT_EQ(service.exchanges.size(), 4u);
  EXPECT_EQ(service.exchanges[0].dialog, seen);
  EXPECT_EQ(service.exchanges[0].object, &object);
  EXPECT_EQ(service.exchanges[0].records, table);
  EXPECT_EQ(service.exchanges[0].count, 1);
  EXPECT_TRUE(service.exchanges[1].save);
  EXPECT_FALSE(service.exchanges[2].save);
  EXPECT_TRUE(service.exchanges[3].save);
  EXPECT_TRUE(d.m_bLastResult);
  EXPECT_EQ(service.errorsShown, 0);
  ExpectBalanced();
}

TEST_F(DataExchangeDialogTest, FailedSaveShowsErrorsAndKeepsTheDialogOpen) {
  fakes::FakeObject object("Chart");
  QzDriverOnDialog(kTemplate, 0, [&](QzDialogUser& u) {
    service.answer = FALSE;
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_EQ(service.errorsShown, 1);
    service.answer = TRUE;
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  CQzDataExchangeDialog d(kTemplate, nullptr, &object, table, 1);
  d.SetTemplate(SmallTemplate());
  EXPECT_EQ(d.DOMODAL(0), IDOK);
  ExpectBalanced();
}

// Message box -----------------------------------------------------------------------------------

TEST_F(StdDialogTest, MessageBoxTextsCaptionAndOwner) {
  app.ownerWindow = MakeOwner();
  QzDriverAnswerMessageBox(IDOK);
  EXPECT_EQ(STDMESSAGEBOX(QzNameOrId(WORD(5108)), 4100, MB_OK | MB_ICONSTOP), IDOK);
  ASSERT_EQ(QzDriverMessageBoxes().size(), 1u);
  const QzShownMessageBox& box = QzDriverMessageBoxes()[0];
  EXPECT_EQ(box.text, "The errors cannot be shown.");
  EXPECT_EQ(box.caption, "Briefing");
  EXPECT_EQ(box.owner, app.ownerWindow);
  EXPECT_EQ(box.style, UINT(MB_OK | MB_ICONSTOP));
  ExpectBalanced();
  EXPECT_EQ(app.calls.front(), "help 4100");

  // A caption of its own, and an owner of its own.
  HWND other = MakeOwner();
  QzDriverAnswerMessageBox(IDNO);
  EXPECT_EQ(STDMESSAGEBOX("Save?", 0, MB_YESNO, "Project", other), IDNO);
  EXPECT_EQ(QzDriverMessageBoxes()[1].caption, "Project");
  EXPECT_EQ(QzDriverMessageBoxes()[1].owner, other);
  // Text and caption both given by id.
  world.service.strings[5001] = "Title";
  QzDriverAnswerMessageBox(IDOK);
  STDMESSAGEBOX(QzNameOrId(WORD(5108)), 0, MB_OK, QzNameOrId(WORD(5001)));
  EXPECT_EQ(QzDriverMessageBoxes()[2].text, "The errors cannot be shown.");
  EXPECT_EQ(QzDriverMessageBoxes()[2].caption, "Title");
  ExpectBalanced();
}

TEST_F(StdDialogTest, MessageBoxSwitchesInputOnForItsTime) {
  app.inputOn = false;
  QzDriverAnswerMessageBox(IDOK);
  STDMESSAGEBOX("Input", 0, MB_OK);
  ExpectBalanced(false);
  std::vector<std::string> inputs;
  for (auto& c : app.calls)
    if (c.rfind("input", 0) == 0) inputs.push_back(c);
  EXPECT_EQ(inputs, (std::vector<std::string>{"input on", "input off"}));
}

TEST_F(StdDialogTest, MessageBoxGivesTheFocusBack) {
  HWND host = MakeOwner();
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 12, host, HMENU(5), 0, nullptr);
  SetFocus(edit);
  QzDriverAnswerMessageBox(IDOK);
  STDMESSAGEBOX("Focus", 0, MB_OK);
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(StdDialogTest, MessageBoxWithoutApplication) {
  world.names.app = nullptr;
  QzDriverAnswerMessageBox(IDCANCEL);
  EXPECT_EQ(STDMESSAGEBOX("Alone", 0, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(QzDriverMessageBoxes()[0].caption, "Briefing");
  EXPECT_TRUE(app.calls.empty());
}

// Common dialogs ----------------------------------------------------------------------------------

TEST_F(StdDialogTest, FileDialogWithTitle) {
  QzDriverAnswerFileDialog("/tmp/sales.qzj");
  CQzFileDialog d(TRUE, "qzj", nullptr, OFN_HIDEREADONLY, "Projects (*.qzj)|*.qzj||", nullptr, "Open project");
  EXPECT_EQ(d.DOMODAL(3100), IDOK);
  EXPECT_EQ(std::string(d.GetPathName()), "/tmp/sales.qzj");
  ASSERT_EQ(QzDriverCommonDialogs().size(), 1u);
  EXPECT_EQ(QzDriverCommonDialogs()[0].title, "Open project");
  ExpectBalanced();

  QzDriverCancelCommonDialog();
  CQzFileDialog cancelled(FALSE);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  ExpectBalanced();
}

TEST_F(StdDialogTest, FileDialogHelpNotification) {
  QzDriverCancelCommonDialog();
  CQzFileDialog d(TRUE);
  d.DOMODAL(3200);
  app.calls.clear();
  // The platform's dialog asks its hook for help this way.
  OFNOTIFY note{};
  note.hdr.code = CDN_HELP;
  note.lpOFN = &d.m_ofn;
  EXPECT_TRUE(d.m_ofn.lpfnHook(0, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note)));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"help 3200", "showhelp"}));
}

// Help pressed by the user: the dialog's help topic is shown and the dialog
// stays to take its answer.
TEST_F(StdDialogTest, FileDialogHelpPressedThroughTheUser) {
  QzDriverPressCommonDialogHelp();
  QzDriverAnswerFileDialog("/tmp/helped.qzj");
  CQzFileDialog d(TRUE, "qzj", nullptr, OFN_HIDEREADONLY, "Projects (*.qzj)|*.qzj||");
  app.calls.clear();
  EXPECT_EQ(d.DOMODAL(3300), IDOK);
  EXPECT_EQ(std::string(d.GetPathName()), "/tmp/helped.qzj");
  std::vector<std::string> help(app.calls.begin(), app.calls.end());
  EXPECT_NE(std::find(help.begin(), help.end(), "help 3300"), help.end());
  EXPECT_NE(std::find(help.begin(), help.end(), "showhelp"), help.end());
  ExpectBalanced();
}

TEST_F(StdDialogTest, FontColourAndPrintDialogs) {
  LOGFONT lf{};
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  QzDriverAnswerFontDialog(lf, 120);
  CQzFontDialog font;
  EXPECT_EQ(font.DOMODAL(1), IDOK);
  ExpectBalanced();

  QzDriverAnswerColorDialog(RGB(1, 2, 3));
  CQzColorDialog colour;
  EXPECT_EQ(colour.DOMODAL(2), IDOK);
  EXPECT_EQ(colour.GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(colour.m_wPatchState, 0);
  ExpectBalanced();

  QzDriverCancelCommonDialog();
  CQzPrintDialog print(FALSE);
  EXPECT_EQ(print.DOMODAL(3), IDCANCEL);
  ExpectBalanced();
}

}  // namespace
