// The project object and its interface part: RUN with its choice of what
// to start and its snapshot, the one-briefing rule, the type change, the
// run-only question, page closing, the class bitmaps and the splash stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "made_objects.h"
#include "project_fixture.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzpicture.h"
#include "qzpropacc.h"
#include "qzref.h"
#include "qzscript.h"
#include "stubs.h"

namespace apptest {
namespace {

using ProjectObject = ProjectTest;

// Drives projects through the object itself and through the interface that Part returns, and
// checks the results by return values, error numbers, content trees and the calls the recording
// classes noted. A project must be opened with NEW or OPEN before it is run, typed or saved; tests
// that need a file start from MakeSampleProject and often close and reopen it to see what was
// really written. Error lists are compared whole, so the stack is reset wherever earlier steps
// could have left entries. Message boxes are answered in advance, and one without an answer fails
// the test.
std::string NameOf(IQzObject* object) {
  std::string text;
  GETPROPSTRVAL(object, WORD(0), text);
  return text;
}

// One row of the start table. The contents are added in the order listed, and that order matters:
// the type 0 rows expect whichever of page or briefing comes first, while the type 1 rows expect
// the briefing even when it comes last.
struct StartCase {
  const char* name;
  WORD type;
  std::vector<std::pair<WORD, const char*>> contents;  // class, name
  const char* started;                                 // nullptr: nothing to start (7027)
};

TEST_F(ProjectObject, RunStartsTheBriefingOrThePage) {
  const StartCase cases[] = {
      {"page first", 0, {{1013, "x"}, {1013, "y"}, {1006, "Page"}, {1013, "z"}, {1013, "w"}, {1020, "Brief"}}, "Page"},
      {"briefing project", 1, {{1013, "x"}, {1013, "y"}, {1006, "Page"}, {1013, "z"}, {1013, "w"}, {1020, "Brief"}},
       "Brief"},
      {"briefing first", 0, {{1020, "Brief"}, {1006, "Page"}}, "Brief"},
      {"page only", 0, {{1006, "Page"}}, "Page"},
      {"briefing made for a briefing project", 1, {{1006, "Page"}}, "B"},
      {"briefing only", 0, {{1020, "Brief"}}, "Brief"},
      {"nothing", 0, {{1013, "x"}}, nullptr},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    IQzObject* project = MakeProject();
    ASSERT_TRUE(Part(project)->NEW(0x80, 0));
    for (const auto& [cls, name] : c.contents) ASSERT_NE(AddContent(project, cls, name), nullptr);
    // The type is set last: a briefing project holds only one briefing.
    ASSERT_TRUE(SETPROPI2VAL(project, QzMemberId(0x20000001), SHORT(c.type)));
    // The calls and errors of building the project are dropped here, so that front() is the first
    // call of this run and the 7027 list can be compared exactly.
    classes->record.calls.clear();
    EH_StackReset();
    BOOL16 ran = project->RUN(1);
    if (!c.started) {
      EXPECT_FALSE(ran);
      EXPECT_EQ(ErrorIds(), std::vector<WORD>{7027});
      // The low two bits of the run mode tell whether the project runs: some bit is set after
      // RUN(1), and both are clear after a refused start or after RUN(4).
      EXPECT_FALSE(project->GETRUNMODE() & 3);
      continue;
    }
    EXPECT_TRUE(ran);
    ASSERT_FALSE(classes->record.calls.empty());
    // This is a prefix match: 4 characters for "run " plus the length of the expected name. The
    // row that expects "B" thus compares 5 characters and accepts a made briefing whose full name
    // is longer.
    EXPECT_EQ(classes->record.calls.front().substr(0, 4 + std::strlen(c.started)), std::string("run ") + c.started);
    EXPECT_EQ(classes->record.calls.front().substr(classes->record.calls.front().size() - 2), " 1");
    EXPECT_TRUE(project->GETRUNMODE() & 3);
    classes->record.calls.clear();
    EXPECT_TRUE(project->RUN(4));
    // The running content is ended first.
    ASSERT_FALSE(classes->record.calls.empty());
    EXPECT_EQ(classes->record.calls.front().substr(0, 5 + std::strlen(c.started)), std::string("term ") + c.started);
    EXPECT_FALSE(project->GETRUNMODE() & 3);
  }
}

TEST_F(ProjectObject, ARunThatFailsStopsTheProject) {
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0x80, 0));
  AddContent(project, QZCLASS_PAGE, "P");
  // Makes the recording classes report a failed run. RUN must pass the failure on and also take
  // back the running state, or the project would look started with nothing running.
  classes->record.runs = FALSE;
  EXPECT_FALSE(project->RUN(1));
  EXPECT_FALSE(project->GETRUNMODE() & 3);
}

TEST_F(ProjectObject, TheStopRestoresTheProjectAsItWasBeforeTheRun) {
  IQzObject* project = MakeSampleProject("run.qzj");
  ASSERT_NE(project, nullptr);
  ASSERT_TRUE(project->RUN(1));
  // The run leaves two kinds of change, a new page and a new text on an old page. The stop has to
  // undo both, so the tree alone would not be enough to check.
  AddContent(project, QZCLASS_PAGE, "MadeWhileRunning");
  IQzObject* front = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(project, QzNameOrId("Front"), &front));
  SETPROPSTRVAL(front, QzMemberId(0x20000001), "changed by the run");
  ASSERT_TRUE(project->RUN(4));
  EXPECT_EQ(Tree(project), "Brief[Inner] Front");
  // Front is looked up again because restoring may replace the contents, and the pointer from
  // before the stop may no longer be good.
  ASSERT_TRUE(GETCONTENTITEM(project, QzNameOrId("Front"), &front));
  std::string note;
  GETPROPSTRVAL(front, QzMemberId(0x20000001), note);
  // Empty is the original value: MakeSampleProject puts its note on the briefing, not on Front.
  EXPECT_EQ(note, "");
  // It still works on its own file.
  AddContent(project, QZCLASS_PAGE, "Later");
  ASSERT_TRUE(Part(project)->SAVE(0x10)) << ::testing::PrintToString(ErrorIds());
  WORD answer = 0;
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  IQzObject* reopened = MakeProject();
  ASSERT_TRUE(Part(reopened)->OPEN(0x10, Path("run.qzj").c_str()));
  EXPECT_EQ(Tree(reopened), "Brief[Inner] Front Later");
  // Without a snapshot there is nothing to restore.
  EXPECT_TRUE(Part(reopened)->RESTOREINSTANCE(0));
  EXPECT_EQ(Tree(reopened), "Brief[Inner] Front Later");
}

TEST_F(ProjectObject, ABriefingProjectHoldsOneBriefing) {
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0x80, 0));
  ASSERT_TRUE(Part(project)->SETPROJECTTYPE(1));
  IQzObject* briefing = nullptr;
  ASSERT_TRUE(Part(project)->GETBRIEFING(&briefing));
  // The project was empty before the type change, so a tree made of just the briefing's name shows
  // that SETPROJECTTYPE(1) created exactly one briefing.
  EXPECT_EQ(Tree(project), NameOf(briefing));
  BOOL16 isBriefing = FALSE;
  EXPECT_TRUE(GETPROPBOOLVAL(project, QzMemberId(0x20000003), &isBriefing));
  EXPECT_TRUE(isBriefing);
  // AddContent gives nullptr because the project refuses the item. The rule counts briefings only,
  // so the page added below still goes in.
  EXPECT_EQ(AddContent(project, QZCLASS_PAGECONTAINER, "Second"), nullptr);
  EXPECT_EQ(ErrorIds(), std::vector<WORD>{7029});
  EXPECT_NE(AddContent(project, QZCLASS_PAGE, "Page"), nullptr);
  // Texts 0 to 2 reach the briefing.
  ASSERT_TRUE(SETPROPSTRVAL(project, WORD(2), "shared text"));
  std::string text;
  GETPROPSTRVAL(briefing, WORD(2), text);
  EXPECT_EQ(text, "shared text");

  // Two briefings keep a project from becoming a briefing project.
  IQzObject* two = MakeProject();
  ASSERT_TRUE(Part(two)->NEW(0x80, 0));
  AddContent(two, QZCLASS_PAGECONTAINER, "One");
  AddContent(two, QZCLASS_PAGECONTAINER, "Two");
  EH_StackReset();
  // A refused change must leave the type at 0 and push 7029 only. Type 2 is then accepted with the
  // same two briefings, and the briefing property reads false for it.
  EXPECT_FALSE(Part(two)->SETPROJECTTYPE(1));
  EXPECT_EQ(Part(two)->GETPROJECTTYPE(), 0);
  EXPECT_EQ(ErrorIds(), std::vector<WORD>{7029});
  EXPECT_TRUE(Part(two)->SETPROJECTTYPE(2));
  EXPECT_TRUE(GETPROPBOOLVAL(two, QzMemberId(0x20000003), &isBriefing));
  EXPECT_FALSE(isBriefing);
}

TEST_F(ProjectObject, ActivatingABriefingProjectActivatesItsBriefing) {
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0x80, 0));
  ASSERT_TRUE(Part(project)->ATTACH(0));
  ASSERT_TRUE(Part(project)->SETPROJECTTYPE(1));
  IQzObject* briefing = nullptr;
  ASSERT_TRUE(Part(project)->GETBRIEFING(&briefing));
  // Without its briefing among the application's briefings it cannot be active.
  EXPECT_FALSE(Part(project)->ACTIVATE());
  // The test makes this link itself, and so removes it again before the project is detached.
  ASSERT_TRUE(app()->ADDCOLLECTIONLINK(QzNameOrId(WORD(1021)), briefing, 0xFFFF));
  EXPECT_TRUE(Part(project)->ACTIVATE());
  IQzObject* active = nullptr;
  ASSERT_TRUE(app()->GETACTIVEITEM(QzNameOrId(WORD(1015)), &active));
  EXPECT_EQ(active, project);
  ASSERT_TRUE(app()->GETACTIVEITEM(QzNameOrId(WORD(1021)), &active));
  EXPECT_EQ(active, briefing);
  EXPECT_TRUE(app()->REMOVECOLLECTIONITEM(QzNameOrId(WORD(1021)), briefing));
  EXPECT_TRUE(Part(project)->DETACH());
  // Detaching works once; a project that is already detached answers FALSE.
  EXPECT_FALSE(Part(project)->DETACH());
}

TEST_F(ProjectObject, ABriefingProjectTakesTheDefaultTitleOfItsBriefing) {
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0x80, 0));
  ASSERT_TRUE(Part(project)->SETPROJECTTYPE(1));
  IQzObject* briefing = nullptr;
  ASSERT_TRUE(Part(project)->GETBRIEFING(&briefing));
  EXPECT_EQ(NameOf(project), DEFAULTFILETITLE(1, NameOf(briefing).c_str()));
  // A name of its own stays, and is handed to the briefing.
  IQzObject* named = MakeProject();
  ASSERT_TRUE(Part(named)->NEW(0x80, 0));
  // The name is set before the type. The type change then finds a name and hands it down, whereas
  // the unnamed project above took its title from the briefing.
  ASSERT_TRUE(SETPROPSTRVAL(named, WORD(0), "Tour"));
  ASSERT_TRUE(Part(named)->SETPROJECTTYPE(1));
  ASSERT_TRUE(Part(named)->GETBRIEFING(&briefing));
  EXPECT_EQ(NameOf(named), "Tour");
  EXPECT_EQ(NameOf(briefing), "Tour");
}

TEST_F(ProjectObject, RunOnlyAnswers) {
  // The answers are message box button numbers, like IDCANCEL below: 7 is IDNO and 1 is IDOK.
  // Auto-run, type 1, or level 150 with type 0 each give 7 on their own. The row {2, false, 150,
  // 1} shows that the high level does not have this effect for type 2.
  const struct {
    WORD type;
    bool autoRun;
    SHORT level;
    WORD answer;
  } cases[] = {
      {0, true, 50, 7}, {1, false, 50, 7}, {0, false, 150, 7}, {0, false, 50, 1}, {2, false, 150, 1}, {2, false, 50, 1},
  };
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0x80, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.autoRun << " " << c.level);
    // The level belongs to the application, the other two values to the project. All three are set
    // on every pass, so no row depends on the one before.
    ASSERT_TRUE(SETPROPI2VAL(appObject(), QzMemberId(0x2000000D), c.level));
    ASSERT_TRUE(SETPROPBOOLVAL(project, QzMemberId(0x28000120), c.autoRun));
    ASSERT_TRUE(SETPROPI2VAL(project, QzMemberId(0x20000001), SHORT(c.type)));
    EXPECT_EQ(Part(project)->ISRUNONLY(0), c.answer);
  }
  // With flag 0x2 the user is asked.
  ASSERT_TRUE(SETPROPI2VAL(project, QzMemberId(0x20000001), 0));
  ASSERT_TRUE(SETPROPI2VAL(appObject(), QzMemberId(0x2000000D), 50));
  QzDriverAnswerMessageBox(IDCANCEL, "only");
  EXPECT_EQ(Part(project)->ISRUNONLY(2), IDCANCEL);
}

TEST_F(ProjectObject, APageClosingOutsideTheBriefingMayMoveIn) {
  ASSERT_TRUE(SETPROPI2VAL(appObject(), QzMemberId(0x2000000D), 50));
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0x80, 0));
  ASSERT_TRUE(Part(project)->SETPROJECTTYPE(1));
  IQzObject* briefing = nullptr;
  ASSERT_TRUE(Part(project)->GETBRIEFING(&briefing));
  IQzObject* inside = AddContent(briefing, QZCLASS_PAGE, "In");
  IQzObject* outside = AddContent(project, QZCLASS_PAGE, "Out");
  // No answer is queued for the inside page, so this also proves that no box comes up for it.
  EXPECT_EQ(Part(project)->ONPAGECLOSE(inside), 1);
  // No gives 4 and Cancel gives 2, and both leave the page where it is, so the same page can be
  // asked about again. Yes has to come last because it moves the page into the briefing, after
  // which there is nothing left to ask.
  QzDriverAnswerMessageBox(IDNO);
  EXPECT_EQ(Part(project)->ONPAGECLOSE(outside), 4);
  QzDriverAnswerMessageBox(IDCANCEL);
  EXPECT_EQ(Part(project)->ONPAGECLOSE(outside), 2);
  QzDriverAnswerMessageBox(IDYES);
  EXPECT_EQ(Part(project)->ONPAGECLOSE(outside), 1);
  EXPECT_EQ(Tree(briefing), "In Out");
  // Developers are never asked.
  ASSERT_TRUE(SETPROPI2VAL(appObject(), QzMemberId(0x2000000D), 150));
  EXPECT_EQ(Part(project)->ONPAGECLOSE(AddContent(project, QZCLASS_PAGE, "Other")), 1);
}

TEST_F(ProjectObject, ClassBitmapsAreSharedByType) {
  IQzObject* project = MakeProject();
  HBITMAP first = 0, second = 0, again = 0;
  EXPECT_TRUE(project->GETBITMAP(QZBITMAP_DEFAULT, &first));
  EXPECT_TRUE(project->GETBITMAP(QZBITMAP_LARGE, &second));
  // The third handle comes from a second project. Since it equals the first, the bitmap belongs to
  // the class, and code that deleted it along with one project would take it from the others.
  EXPECT_TRUE(MakeProject()->GETBITMAP(QZBITMAP_DEFAULT, &again));
  EXPECT_NE(first, HBITMAP(0));
  EXPECT_NE(first, second);
  EXPECT_EQ(first, again);
}

TEST_F(ProjectObject, TheMethodTypesDescribeTheProjectMethods) {
  IQzObject* project = MakeProject();
  ITypeInfo* info = nullptr;
  ASSERT_TRUE(project->GETTYPEINFO(0, &info));
  ASSERT_NE(info, nullptr);
  // Adding or removing a method in the type description changes this count.
  EXPECT_EQ(info->GetMemberCount(), 9u);
}

// A picture stand-in for the splash: a bitmap (type 1) of 300 x 200 pixels
// that writes and reads a few bytes of its own.
class FakePicture : public CQZSTDOBJECT {
 public:
  FakePicture(IUnknown* outer, IUnknown** unknown, DWORD flags)
      : CQZSTDOBJECT(outer, unknown, flags | QZOF_NOTPERSISTED), part_(this) {
    // The map keeps a pointer into part_, which is a member of this object. The destructor
    // therefore removes the entry in its body, which runs before part_ is destroyed.
    m_map.ADDINTERFACE(&IID_IQzPicture, static_cast<IQzPicture*>(&part_));
    tagQZPROPDEF defs[] = {fakes::TypedPropDef(0x30000001, "Name", VT_BSTR),
                           fakes::TypedPropDef(0x30000104, "PictureType", VT_I2),
                           fakes::TypedPropDef(0x30000105, "PictureWidth", VT_I4),
                           fakes::TypedPropDef(0x30000106, "PictureHeight", VT_I4)};
    // Each definition goes in at the current count, which appends it. The values below can be set
    // only once their properties exist.
    for (tagQZPROPDEF& d : defs) ITEMADD(QZKIND_PROPERTY, ITEMGETCOUNT(QZKIND_PROPERTY), QzMemberDef(&d), nullptr);
    SETPROPI2VAL(this, QzMemberId(0x30000104), 1);
    SETPROPI4VAL(this, QzMemberId(0x30000105), 300);
    SETPROPI4VAL(this, QzMemberId(0x30000106), 200);
  }
  ~FakePicture() override { m_map.REMOVEINTERFACE(IID_IQzPicture); }
  struct Part : fakes::OwnedPart<fakes::StubQzPicture> {
    using OwnedPart::OwnedPart;
    // Writes 6 bytes without a terminator and counts the call, so a test can tell both what
    // reached the file and how often the picture was written.
    BOOL16 WRITEBITS(IStream* stream) override {
      ++writes;
      return SUCCEEDED(stream->Write("BMfake", 6, nullptr));
    }
    int writes = 0;
  } part_;
};

TEST_F(ProjectObject, TheSplashStreamFollowsTheSplashPicture) {
  IQzObject* project = MakeSampleProject("splash.qzj");
  ASSERT_NE(project, nullptr);
  IQzObject* picture = nullptr;
  ASSERT_TRUE(QzNewStdObject<FakePicture>(0, &picture));
  made.push_back(picture);
  ASSERT_TRUE(SETPROPOBJVAL(project, QzMemberId(0x20000004), picture));
  ASSERT_TRUE(Part(project)->SAVE(0x10)) << ::testing::PrintToString(ErrorIds());
  auto splashBytes = [&](const std::string& file) {
    QzRef<IStorage> root;
    QzRef<IStream> s;
    if (FAILED(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, root.Put())) ||
        FAILED(root->OpenStream("\x03QZPROJ_SplashScreen", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put())))
      return std::string("<none>");
    char buffer[64];
    ULONG read = 0;
    s->Read(buffer, sizeof buffer, &read);
    return std::string(buffer, read);
  };
  WORD answer = 0;
  // Saved under a new name, the splash goes into the new file.
  ASSERT_TRUE(Part(project)->SAVEAS(0x10, Path("other.qzj").c_str()));
  EXPECT_EQ(splashBytes(Path("other.qzj")), "BMfake");
  // One write came from SAVE into splash.qzj and one from SAVEAS into other.qzj.
  EXPECT_EQ(static_cast<FakePicture*>(picture)->part_.writes, 2);
  // Cleared, the splash does not come back.
  ASSERT_TRUE(SETPROPOBJVAL(project, QzMemberId(0x20000004), nullptr));
  ASSERT_TRUE(Part(project)->SAVE(0x10));
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  EXPECT_EQ(splashBytes(Path("other.qzj")), "<none>");
  // The project has worked on other.qzj since the SAVEAS, so clearing the splash must not touch
  // the earlier file.
  EXPECT_EQ(splashBytes(Path("splash.qzj")), "BMfake");
}

TEST_F(ProjectObject, LoadingTellsTheServerTheModulesAndTheDictionary) {
  ASSERT_TRUE(BindScripting());
  IQzObject* modules = nullptr;
  ASSERT_TRUE(lib->names->GETBUILTIN(QzNameOrId(WORD(QZCLASS_CODEMODULE)), &modules));
  IQzObject* server = nullptr;
  ASSERT_TRUE(app()->GETQUELMAR(&server));
  IQzObject* project = MakeSampleProject("told.qzj");
  ASSERT_NE(project, nullptr);
  // Before every write the dictionary hears of the project, when the
  // database is connected.
  lib->database.connected = TRUE;
  AddContent(project, QZCLASS_PAGE, "More");
  ASSERT_TRUE(Part(project)->SAVE(0x10));
  // One entry only: the sample's own SAVEAS ran before the database was connected, so just the
  // SAVE above is noted. The name is the file's, without its extension.
  EXPECT_EQ(lib->database.dictionarySaves, std::vector<std::string>{"told"});
  WORD answer = 0;
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  // Drops what was recorded while the project was made and saved, so "loaded told" can only come
  // from the OPEN below.
  QzScriptClearCalls();
  IQzObject* reopened = MakeProject();
  ASSERT_TRUE(Part(reopened)->OPEN(0x10, Path("told.qzj").c_str()));
  std::vector<std::string> calls;
  for (int i = 0; i < QzScriptCallCount(); ++i) calls.push_back(QzScriptCall(i));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "loaded told"), calls.end()) << ::testing::PrintToString(calls);
  ASSERT_TRUE(Part(reopened)->CLOSE(0, &answer));
  lib->names->FREELIBRARIES();
}

// A bitmap file of w x h pixels, 24 bits, one colour.
std::string BitmapFile(int w, int h) {
  // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16, while
  // 300 pixels take 900 and need no padding.
  int row = (w * 3 + 3) & ~3;
  std::string bits(size_t(row) * size_t(h), '\x40');
  std::string out = "BM";
  // Both helpers write the low byte first, as the bitmap format requires, whatever the byte order
  // of the machine.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
  };
  // The pixels start at 54, after a file header of 14 bytes and an info header of 40. For 300 x
  // 200 pixels the whole file is 180000 + 54 = 180054 bytes.
  put32(uint32_t(54 + bits.size()));
  put32(0);
  put32(54);
  put32(40);
  put32(uint32_t(w));
  put32(uint32_t(h));
  put16(1);
  put16(24);
  put32(0);
  put32(uint32_t(bits.size()));
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  return out + bits;
}

// The splash is sized by the picture's pixels and centred on the screen,
// top-most and without a frame; it draws the picture into its client area
// and lets the picture go when it is destroyed. A project file with a
// splash shows it while it loads.
TEST_F(ProjectObject, TheSplashWindowCentresThePicture) {
  // Fixes the screen so that the place is known: (640 - 300) / 2 = 170 from the left and (480 -
  // 200) / 2 = 140 from the top.
  QzSetScreenSize(640, 480);
  IQzObject* picture = lib->Derive(1063);
  ASSERT_NE(picture, nullptr);
  made.push_back(picture);
  QzRef<IQzPicture> bits;
  if (picture->QUERYINTERFACE(IID_IQzPicture, bits.PutVoid()) != S_OK || !bits)
    GTEST_SKIP() << "the picture class offers no picture interface yet";
  std::string file = BitmapFile(300, 200);
  ASSERT_TRUE(bits->LOADBUFFER(file.data(), DWORD(file.size())));
  size_t windows = QzLiveWindowCount();
  CQzProjectSplashWnd* splash = QzMakeProjectSplash(bits.Get());
  ASSERT_NE(splash, nullptr);
  HWND window = QzProjectSplashHandle(splash);
  RECT place{};
  GetWindowRect(window, &place);
  EXPECT_EQ(place.left, 170);
  EXPECT_EQ(place.top, 140);
  EXPECT_EQ(place.right - place.left, 300);
  EXPECT_EQ(place.bottom - place.top, 200);
  char text[32] = {}, cls[32] = {};
  GetWindowText(window, text, sizeof text);
  GetClassName(window, cls, sizeof cls);
  EXPECT_STREQ(text, "ProjectSplash");
  EXPECT_STREQ(cls, "AfxWnd");
  // Only the upper 16 bits hold the general window styles. 0x90000000 is WS_POPUP with WS_VISIBLE,
  // so a border or caption bit would fail the comparison.
  EXPECT_EQ(DWORD(GetWindowLong(window, GWL_STYLE)) & 0xFFFF0000u, 0x90000000u);
  EXPECT_TRUE(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  QzDestroyProjectSplash(splash);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(QzLiveWindowCount(), windows);

  // Saved with the project, the splash comes back from the file and shows
  // while it loads; LOADCOMPLETED takes it down.
  IQzObject* project = MakeSampleProject();
  ASSERT_NE(project, nullptr);
  ASSERT_TRUE(SETPROPOBJVAL(project, QzMemberId(0x20000004), picture, 0));
  ASSERT_TRUE(Part(project)->SAVEAS(0x10, Path("splash.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
  WORD answer = 0;
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  IQzObject* reopened = MakeProject();
  windows = QzLiveWindowCount();  // the application's owner windows are made by now
  // Static because the hook takes a plain function pointer, so its lambda cannot capture a local.
  // It is cleared since a static outlives a repeated run of the test.
  static std::vector<std::string> made;
  made.clear();
  // The splash is gone again by the time OPEN returns, so it can only be seen at its creation. The
  // hook notes title, place and size of each window, and returns 0 to let the creation go on.
  HHOOK hook = SetWindowsHookEx(
      WH_CBT,
      [](int code, WPARAM, LPARAM lp) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          const CREATESTRUCT* cs = reinterpret_cast<CBT_CREATEWND*>(lp)->lpcs;
          made.push_back(std::string(cs->lpszName ? cs->lpszName : "") + " " + std::to_string(cs->x) + "," +
                         std::to_string(cs->y) + " " + std::to_string(cs->cx) + "x" + std::to_string(cs->cy));
        }
        return 0;
      },
      0, 0);
  ASSERT_TRUE(Part(reopened)->OPEN(0x10, Path("splash.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(made, std::vector<std::string>{"ProjectSplash 170,140 300x200"});
  EXPECT_EQ(QzLiveWindowCount(), windows);
  EXPECT_EQ(FindWindow(nullptr, "ProjectSplash"), HWND(0));
  IQzObject* splashPicture = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(reopened, QzMemberId(0x20000004), &splashPicture));
  LONG width = 0;
  // The width is read from the picture that the reopened project made for itself, which shows that
  // the image came back from the file.
  EXPECT_TRUE(GETPROPI4VAL(splashPicture, QzMemberId(0x30000105), &width));
  EXPECT_EQ(width, 300);
}

}  // namespace
}  // namespace apptest
