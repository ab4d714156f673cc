// Project files: NEW, OPEN, SAVE, SAVEAS, MERGE and CLOSE over a scratch
// folder, with the questions, status texts and errors a user meets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "appiface.h"
#include "project_fixture.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"
#include "qzref.h"

namespace apptest {
namespace {

using ProjectFiles = ProjectTest;

// Returns the text by value so that a check fits on one line. The getter's result is dropped, so
// it takes a comparison with a non-empty text to prove that the read worked.
std::string Text(IQzObject* object, QzMemberId id) {
  std::string text;
  GETPROPSTRVAL(object, id, text);
  return text;
}
// The argument's type picks the overload: QzMemberId(0x20000001) goes by id, WORD(2) by position.
// Callers therefore spell the type out.
std::string Text(IQzObject* object, WORD index) {
  std::string text;
  GETPROPSTRVAL(object, index, text);
  return text;
}
// Position 0 holds the object's name.
std::string NameOf(IQzObject* object) {
  std::string text;
  GETPROPSTRVAL(object, WORD(0), text);
  return text;
}

// Every stream of a compound file by its path, with its bytes.
void CollectStreams(IStorage* storage, const std::string& prefix, std::map<std::string, std::string>& out) {
  QzRef<IEnumSTATSTG> items;
  // A storage that cannot be listed adds nothing, so callers that rely on the result need a check
  // that it is not empty.
  if (FAILED(storage->EnumElements(0, nullptr, 0, items.Put())) || !items) return;
  STATSTG st;
  ULONG got = 0;
  // Next gives S_FALSE after the last element, which ends the loop.
  while (items->Next(1, &st, &got) == S_OK && got == 1) {
    // The name belongs to the caller and is freed with CoTaskMemFree, so it is copied first.
    std::string name = st.pwcsName ? st.pwcsName : "";
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STORAGE) {
      QzRef<IStorage> sub;
      // Elements inside a compound file have to be opened with exclusive sharing; other modes are
      // refused.
      if (SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                         sub.Put())))
        CollectStreams(sub.Get(), prefix + name + "/", out);
      // A storage gets an entry of its own, with a slash at the end and no bytes, so that an empty
      // storage counts in a comparison too. The keys read like a/Brief/_QZObject.
      out[prefix + name + "/"] = "";
    } else {
      QzRef<IStream> stream;
      std::string bytes;
      if (SUCCEEDED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()))) {
        char buffer[4096];
        // Reads in pieces of up to 4096 bytes until a read brings none, so streams of any length
        // are taken whole.
        ULONG read = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read) bytes.append(buffer, read);
      }
      // A stream that could not be opened is still entered, with no bytes.
      out[prefix + name] = bytes;
    }
  }
}

// The map is sorted by path, so two files compare equal whatever order their elements are listed
// in. A file that cannot be opened gives an empty map.
std::map<std::string, std::string> Streams(const std::string& path) {
  std::map<std::string, std::string> out;
  QzRef<IStorage> root;
  // Transacted reading that denies nothing to others allows a look at a file that a project may
  // still hold open.
  if (SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                               root.Put())))
    CollectStreams(root.Get(), "", out);
  return out;
}

// What a file looked like: its bytes and its modification time.
struct FileState {
  std::string bytes;
  // The time shows a file that was written again with the same bytes, which the bytes alone would
  // hide.
  std::filesystem::file_time_type time;
  static FileState Of(const std::string& path) {
    std::error_code ec;
    // The error code keeps a missing file from throwing.
    return {ProjectTest::FileBytes(path), std::filesystem::last_write_time(path, ec)};
  }
  bool operator==(const FileState& o) const { return bytes == o.bytes && time == o.time; }
};

// For saves that fail half-way: leaving a save early must still undo what it switched off.
class ProjectFilesBalanced : public ProjectTest {
 protected:
  // The application's input and global advise are switched on again.
  void ExpectBalanced() {
    CIQZAPPLICATION* a = appClass()->Interface();
    // Zero means switched on. A failed save that skipped its clean-up would leave a count behind.
    EXPECT_EQ(a->m_wInputDisable, 0);
    EXPECT_EQ(a->m_wAdviseDisable, 0);
  }
};

TEST_F(ProjectFiles, SavedProjectOpensAgainWithItsTree) {
  IQzObject* project = MakeSampleProject("first.qzj");
  ASSERT_NE(project, nullptr) << ::testing::PrintToString(ErrorIds());
  EXPECT_FALSE(Part(project)->ISNEW());
  EXPECT_EQ(NameOf(project), "first");
  WORD answer = 0;
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  // 1 is the answer of a CLOSE that had no question to ask.
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(OpenProjects().empty());
  EXPECT_EQ(Tree(project), "");

  IQzObject* again = MakeProject();
  ASSERT_TRUE(Part(again)->OPEN(0x10, Path("first.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
  // Brackets hold the contents of a container: Inner is a page of Brief, while Front belongs to
  // the project itself.
  EXPECT_EQ(Tree(again), "Brief[Inner] Front");
  EXPECT_EQ(OpenProjects(), std::vector<std::string>{"first"});
  // Member 0x20000002 of a project is the path of its file.
  EXPECT_EQ(Text(again, QzMemberId(0x20000002)), Path("first.qzj"));
  std::vector<std::string> status = StatusTexts();
  EXPECT_NE(std::find(status.begin(), status.end(), "Opened " + Path("first.qzj") + "."), status.end());
  // A project that is open already is not opened again.
  EXPECT_FALSE(Part(again)->OPEN(0x10, Path("first.qzj").c_str()));
  // With flag 0x10 the refusal arrives as an error id. Without the flag a message box tells the
  // user instead, as the test of a file open in this task shows.
  EXPECT_EQ(ErrorIds(), std::vector<WORD>{7034});
}

TEST_F(ProjectFiles, NewAsksForTheNameByUserLevel) {
  // Up to level 100 the general object-name dialog asks; its Cancel ends NEW
  // without an error.
  ASSERT_TRUE(SETPROPI2VAL(appObject(), QzMemberId(0x2000000D), 50));
  // The script has to be queued before NEW, which runs the dialog before it returns. Flag 0x02 is
  // what makes NEW ask; with 0 it takes a name without a dialog.
  QzDriverOnDialog(6100, 0, [](QzDialogUser& u) { u.click(IDCANCEL); });
  IQzObject* cancelled = MakeProject();
  EXPECT_FALSE(Part(cancelled)->NEW(0x02, 0));
  // FALSE with no error is how a caller tells a Cancel from a failure.
  EXPECT_TRUE(ErrorIds().empty());
  EXPECT_TRUE(OpenProjects().empty());

  QzDriverOnDialog(6100, 0, [](QzDialogUser& u) {
    u.setText(6101, "Sales");
    u.click(IDOK);
  });
  IQzObject* named = MakeProject();
  ASSERT_TRUE(Part(named)->NEW(0x02, 0));
  EXPECT_EQ(NameOf(named), "Sales");
  EXPECT_TRUE(Part(named)->ISNEW());
  EXPECT_EQ(QzDriverDialogs().back().title, "New Briefing");

  // Developers choose name, text and type in template 6300.
  ASSERT_TRUE(SETPROPI2VAL(appObject(), QzMemberId(0x2000000D), 150));
  QzDriverOnDialog(6300, 0, [](QzDialogUser& u) {
    u.setText(6101, "Tour");
    u.setText(6102, "Guided");
    // This choice makes the project type 1, and such a project comes with a briefing, as
    // GETBRIEFING shows below.
    u.click(6302);
    u.click(IDOK);
  });
  // (Not activated: the recording briefing is in no briefings collection.)
  IQzObject* developer = MakeProject();
  ASSERT_TRUE(Part(developer)->NEW(0x02 | 0x100, 0)) << ::testing::PrintToString(DisplayedIds());
  EXPECT_EQ(Part(developer)->GETPROJECTTYPE(), 1);
  EXPECT_EQ(Text(developer, QzMemberId(0x30000002)), "Guided");
  IQzObject* briefing = nullptr;
  EXPECT_TRUE(Part(developer)->GETBRIEFING(&briefing));
  // The newest project stands first. The cancelled one was never entered.
  EXPECT_EQ(OpenProjects(), (std::vector<std::string>{"Tour", "Sales"}));
}

TEST_F(ProjectFiles, SaveOfANewProjectAsksForAFileAndRefusesABang) {
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->NEW(0, 0));
  AddContent(project, QZCLASS_PAGE, "P");
  // The answers are used up in the order they are queued. The name with the bang is refused with a
  // message, the file dialog comes back, and the second name is taken.
  QzDriverAnswerFileDialog(Path("A!B.QZJ"));
  QzDriverAnswerMessageBox(IDOK, "'!'");
  QzDriverAnswerFileDialog(Path("good.qzj"));
  ASSERT_TRUE(Part(project)->SAVE(0)) << ::testing::PrintToString(ErrorIds());
  EXPECT_FALSE(QzProjectSaveCancelled());
  EXPECT_FALSE(Part(project)->ISNEW());
  EXPECT_FALSE(project->ISDIRTY());
  EXPECT_TRUE(std::filesystem::exists(Path("good.qzj")));
  EXPECT_FALSE(std::filesystem::exists(Path("A!B.QZJ")));
  ASSERT_FALSE(QzDriverCommonDialogs().empty());
  EXPECT_EQ(QzDriverCommonDialogs().back().kind, QzCommonDialogKind::Save);
  std::vector<std::string> status = StatusTexts();
  auto saving = std::find(status.begin(), status.end(), "Saving " + Path("good.qzj") + "...");
  EXPECT_NE(saving, status.end());
  // The search starts at the Saving text, so Saved must come after it. If Saving is missing, this
  // check fails as well.
  EXPECT_NE(std::find(saving, status.end(), "Saved " + Path("good.qzj") + "."), status.end());
  EXPECT_EQ(status.back(), "Saved " + Path("good.qzj") + ".");

  // A cancelled dialog is no failure: the save counts as cancelled.
  IQzObject* other = MakeProject();
  ASSERT_TRUE(Part(other)->NEW(0, 0));
  QzDriverCancelCommonDialog();
  // SAVE returns TRUE for a cancelled dialog, so a caller has to ask QzProjectSaveCancelled before
  // it counts the project as saved.
  EXPECT_TRUE(Part(other)->SAVE(0));
  EXPECT_TRUE(QzProjectSaveCancelled());
  EXPECT_TRUE(Part(other)->ISNEW());
}

TEST_F(ProjectFiles, SaveAsMakesOneMissingFolderLevel) {
  IQzObject* project = MakeSampleProject();
  ASSERT_NE(project, nullptr);
  // The second argument is text that the question must contain, here the path of the missing
  // folder.
  QzDriverAnswerMessageBox(IDOK, Path("new").c_str());
  ASSERT_TRUE(Part(project)->SAVEAS(0, Path("new/x.qzj").c_str()));
  EXPECT_FALSE(QzProjectSaveCancelled());
  EXPECT_TRUE(std::filesystem::exists(Path("new/x.qzj")));
  EXPECT_EQ(QzDriverMessageBoxes().back().text, "The folder " + Path("new") + " does not exist. Make it?");

  // Two missing levels cannot be made: 5127 is pushed and the save ends as
  // cancelled.
  QzDriverAnswerMessageBox(IDOK);
  // Neither a nor a/b exists. The user agrees to make the folder, but only its last level can be
  // made, and that needs its parent.
  EXPECT_TRUE(Part(project)->SAVEAS(0, Path("a/b/x.qzj").c_str()));
  EXPECT_TRUE(QzProjectSaveCancelled());
  EXPECT_EQ(ErrorIds(), std::vector<WORD>{5127});
  // The path is still the one from the save that worked; a cancelled save does not move the
  // project.
  EXPECT_EQ(Text(project, QzMemberId(0x20000002)), Path("new/x.qzj"));

  // Cancel of the question makes nothing.
  QzDriverAnswerMessageBox(IDCANCEL);
  EXPECT_TRUE(Part(project)->SAVEAS(0, Path("c/x.qzj").c_str()));
  EXPECT_TRUE(QzProjectSaveCancelled());
  EXPECT_FALSE(std::filesystem::exists(Path("c")));
}

TEST_F(ProjectFiles, TheFileOfAnotherOpenProjectIsNotOverwritten) {
  IQzObject* first = MakeSampleProject("a.qzj");
  ASSERT_NE(first, nullptr);
  FileState before = FileState::Of(Path("a.qzj"));
  IQzObject* second = MakeProject();
  ASSERT_TRUE(Part(second)->NEW(0, 0));
  AddContent(second, QZCLASS_PAGE, "P");
  // Another spelling of the same file is the same file.
  QzDriverAnswerMessageBox(IDOK, "open project");
  // The path has an extra dot folder and capital letters, so a plain comparison of the two texts
  // would not find the open project.
  EXPECT_TRUE(Part(second)->SAVEAS(0, (dir + "/./A.QZJ").c_str()));
  EXPECT_TRUE(QzProjectSaveCancelled());
  EXPECT_TRUE(Part(second)->ISNEW());
  // CLOSE that saves first ends with the answer Cancel.
  QzDriverAnswerFileDialog(Path("a.qzj"));
  QzDriverAnswerMessageBox(IDOK, "open project");
  WORD answer = 0;
  // CLOSE returns TRUE although the project stays open; the answer is what tells a caller that the
  // save was cancelled.
  EXPECT_TRUE(Part(second)->CLOSE(0x01, &answer));
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(OpenProjects().size(), 2u);
  EXPECT_TRUE(FileState::Of(Path("a.qzj")) == before);
  // Its own path counts as well: the project is open under it.
  QzDriverAnswerMessageBox(IDOK, "open project");
  // SAVEAS to the project's own path is turned down like that of another project. Writing to the
  // same file is SAVE's work.
  EXPECT_TRUE(Part(first)->SAVEAS(0, Path("a.qzj").c_str()));
  EXPECT_TRUE(QzProjectSaveCancelled());
}

// One way of closing a project and what must follow from it. The flags are 0x01 to save without
// asking, 0x02 to ask, and 0x0A to ask without offering Cancel.
struct CloseCase {
  const char* name;
  bool dirty;
  WORD flags;
  // An AutoRun project is closed without a question and without saving, even when it is dirty and
  // flag 0x02 is set.
  bool autoRun;
  int reply;  // 0: no question is expected
  UINT buttons;
  // Whether the change reached the file, which is found out by opening the file again.
  bool saved;
  // The button the user chose, or 1 if there was no question.
  WORD answer;
  bool closed;
};

TEST_F(ProjectFiles, CloseAsksAndSavesAsItsFlagsSay) {
  const CloseCase cases[] = {
      {"clean, ask", false, 0x02, false, 0, 0, false, 1, true},
      {"dirty, no flags", true, 0x00, false, 0, 0, false, 1, true},
      {"dirty, save quietly", true, 0x01, false, 0, 0, true, 1, true},
      {"dirty, ask, yes", true, 0x02, false, IDYES, MB_YESNOCANCEL, true, IDYES, true},
      {"dirty, ask, no", true, 0x02, false, IDNO, MB_YESNOCANCEL, false, IDNO, true},
      {"dirty, ask, cancel", true, 0x02, false, IDCANCEL, MB_YESNOCANCEL, false, IDCANCEL, false},
      {"dirty, yes or no", true, 0x0A, false, IDYES, MB_YESNO, true, IDYES, true},
      {"dirty AutoRun, ask", true, 0x02, true, 0, 0, false, 1, true},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's position in the array numbers its file, close-0.qzj and so on. This works because
    // c refers to the element itself and is not a copy.
    std::string file = Path(std::string("close-") + std::to_string(&c - cases) + ".qzj");
    IQzObject* project = MakeSampleProject();
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(Part(project)->SAVEAS(0x10, file.c_str()));
    if (c.autoRun) {
      // The file of an AutoRun project is written as such, then opened without running.
      ASSERT_TRUE(SETPROPBOOLVAL(project, QzMemberId(0x28000120), TRUE));
      // This save takes in the changed setting, so the project is clean again before the case
      // decides whether it is dirty.
      ASSERT_TRUE(Part(project)->SAVE(0x10));
    }
    if (c.dirty) AddContent(project, QZCLASS_PAGE, "Added");
    EXPECT_EQ(project->ISDIRTY() != FALSE, c.dirty);
    // The driver's list of boxes grows over the whole test, so a case looks at the difference.
    size_t boxes = QzDriverMessageBoxes().size();
    // An answer is queued only where a question is expected, so none is left over for the next
    // case.
    if (c.reply) QzDriverAnswerMessageBox(c.reply, "Save the changes");
    WORD answer = 0;
    EXPECT_TRUE(Part(project)->CLOSE(c.flags, &answer));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(QzDriverMessageBoxes().size(), boxes + (c.reply ? 1 : 0));
    if (c.reply) {
      // The low four bits of a message box style hold the button set; the icon and the default
      // button lie above them.
      EXPECT_EQ(QzDriverMessageBoxes().back().style & 0x0F, c.buttons);
    }
    EXPECT_EQ(OpenProjects().empty(), c.closed);
    if (!c.closed) {
      // After Cancel the project is still open, and its file could not be opened again below. Flag
      // 0 closes it and drops the change.
      ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
    }
    IQzObject* reopened = MakeProject();
    ASSERT_TRUE(Part(reopened)->OPEN(0x10 | 0x80, file.c_str()));
    // The page Added is in the file only if the close saved it. With No, for example, the tree is
    // still the one from before.
    EXPECT_EQ(Tree(reopened), c.saved ? "Brief[Inner] Front Added" : "Brief[Inner] Front");
    ASSERT_TRUE(Part(reopened)->CLOSE(0, &answer));
  }
}

TEST_F(ProjectFiles, OpenOfAFileOpenInThisTaskShowsItInstead) {
  IQzObject* first = MakeSampleProject("held.qzj");
  ASSERT_NE(first, nullptr);
  IQzObject* second = MakeProject();
  QzDriverAnswerMessageBox(IDOK, "already open");
  // The second project stays closed and the first is shown. FALSE with no error says that the user
  // has already been told.
  EXPECT_FALSE(Part(second)->OPEN(0, Path("held.qzj").c_str()));
  EXPECT_TRUE(ErrorIds().empty());
  EXPECT_EQ(OpenProjects().size(), 1u);
  // An AutoRun project that is not running is run instead.
  ASSERT_TRUE(SETPROPBOOLVAL(first, QzMemberId(0x28000120), TRUE));
  // Clears the calls recorded while the project was made, so that the run is the one entry left to
  // compare.
  classes->record.calls.clear();
  // Here OPEN returns TRUE although the second project opened nothing: the first one was run in
  // its place.
  EXPECT_TRUE(Part(second)->OPEN(0, Path("held.qzj").c_str()));
  EXPECT_TRUE(first->GETRUNMODE() & 3);
  EXPECT_EQ(classes->record.calls, std::vector<std::string>{"run Brief 1"});
  first->RUN(4);
}

TEST_F(ProjectFiles, AFileHeldByAnotherOpenOpensReadOnly) {
  ASSERT_NE(MakeSampleProject("shared.qzj"), nullptr);
  WORD answer = 0;
  // The project must let go of the file first, so that the storage opened below is its only
  // holder.
  ASSERT_TRUE(Part(made.back())->CLOSE(0, &answer));
  QzRef<IStorage> other;
  // While this storage denies writing to others, the file cannot be opened for writing, and OPEN
  // has to fall back to reading.
  ASSERT_EQ(StgOpenStorage(Path("shared.qzj").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                           other.Put()),
            S_OK);
  FileState before = FileState::Of(Path("shared.qzj"));

  IQzObject* quiet = MakeProject();
  // Flag 0x20 accepts read-only without a question. The object flag 0x02000000 then marks the
  // project as read-only.
  ASSERT_TRUE(Part(quiet)->OPEN(0x20, Path("shared.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
  EXPECT_TRUE(QzDriverMessageBoxes().empty());
  EXPECT_TRUE(quiet->GETFLAGS() & 0x02000000);
  ASSERT_TRUE(Part(quiet)->CLOSE(0, &answer));

  IQzObject* asked = MakeProject();
  QzDriverAnswerMessageBox(IDCANCEL, "read-only");
  // Cancel refuses without an error, and the same project object can try the file again right
  // away.
  EXPECT_FALSE(Part(asked)->OPEN(0, Path("shared.qzj").c_str()));
  EXPECT_TRUE(ErrorIds().empty());
  QzDriverAnswerMessageBox(IDOK, "read-only");
  ASSERT_TRUE(Part(asked)->OPEN(0, Path("shared.qzj").c_str()));
  EXPECT_TRUE(asked->GETFLAGS() & 0x02000000);
  AddContent(asked, QZCLASS_PAGE, "More");
  // SAVE asks first and then saves under another name.
  QzDriverAnswerMessageBox(IDOK, "Save it under another name");
  QzDriverAnswerFileDialog(Path("copy.qzj"));
  ASSERT_TRUE(Part(asked)->SAVE(0)) << ::testing::PrintToString(ErrorIds());
  // The new file can be written, so the read-only mark goes and the path moves to the copy.
  EXPECT_FALSE(asked->GETFLAGS() & 0x02000000);
  EXPECT_EQ(Text(asked, QzMemberId(0x20000002)), Path("copy.qzj"));
  EXPECT_TRUE(FileState::Of(Path("shared.qzj")) == before);
  other.Reset();
  IQzObject* copy = MakeProject();
  // The project now holds copy.qzj, so it is closed before another object opens that file.
  ASSERT_TRUE(Part(asked)->CLOSE(0, &answer));
  ASSERT_TRUE(Part(copy)->OPEN(0x10, Path("copy.qzj").c_str()));
  EXPECT_EQ(Tree(copy), "Brief[Inner] Front More");
}

TEST_F(ProjectFiles, SameFileByAnotherSpellingIsOpen) {
  IQzObject* project = MakeSampleProject("same.qzj");
  ASSERT_NE(project, nullptr);
  // A hard link is a second name for the same file. No clean-up of the path text can tell that, so
  // the files themselves must be compared.
  std::filesystem::create_hard_link(Path("same.qzj"), Path("link.qzj"));
  std::string old = std::filesystem::current_path().string();
  // The relative names below are looked up from the current folder, which belongs to the whole
  // process and is therefore put back at the end.
  std::filesystem::current_path(dir);
  EXPECT_TRUE(Part(project)->ISPROJECTOPEN("same.qzj"));
  EXPECT_TRUE(Part(project)->ISPROJECTOPEN("./SAME.QZJ"));
  EXPECT_TRUE(Part(project)->ISPROJECTOPEN(Path("link.qzj").c_str()));
  EXPECT_FALSE(Part(project)->ISPROJECTOPEN("other.qzj"));
  // An empty path must not match an open project.
  EXPECT_FALSE(Part(project)->ISPROJECTOPEN(""));
  std::filesystem::current_path(old);
}

TEST(ProjectPaths, OnlyRelativePathsAreCompleted) {
  std::string old = std::filesystem::current_path().string();
  std::string cwd = std::filesystem::temp_directory_path().string();
  std::filesystem::current_path(cwd);
  // The folder is read back after it is set, because the system may spell it differently, for
  // example without a slash at the end or with links resolved. The expected texts need the
  // spelling the code under test sees.
  cwd = std::filesystem::current_path().string();
  // A path is left alone if it starts with a slash, a backslash or a drive letter, so even c:x.qzj
  // counts as complete. A path without such a start gets the current folder and a slash in front,
  // and a backslash inside it stays.
  const struct {
    const char* path;
    std::string completed;
  } cases[] = {
      {"x.qzj", cwd + "/x.qzj"},
      {"sub\\x.qzj", cwd + "/sub\\x.qzj"},
      {"sub/x.qzj", cwd + "/sub/x.qzj"},
      {"\\dir\\x.qzj", "\\dir\\x.qzj"},
      {"\\\\server\\share\\x.qzj", "\\\\server\\share\\x.qzj"},
      {"C:\\work\\x.qzj", "C:\\work\\x.qzj"},
      {"c:x.qzj", "c:x.qzj"},
      {"/abs/x.qzj", "/abs/x.qzj"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    // The result is TRUE even if nothing had to be added. Only the empty path below is refused.
    EXPECT_TRUE(COMPLETEPROJECTPATH(path)) << c.path;
    EXPECT_EQ(path, c.completed) << c.path;
  }
  std::string empty;
  EXPECT_FALSE(COMPLETEPROJECTPATH(empty));
  std::filesystem::current_path(old);
}

// A title has at most eight characters, so QuarterlyReport ends at Quarterl. Shorter names stay
// whole and null gives an empty title.
TEST(ProjectPaths, DefaultFileTitles) {
  // Without resources the class texts are empty: the name is only cut.
  EXPECT_EQ(DEFAULTFILETITLE(0, "QuarterlyReport"), "Quarterl");
  EXPECT_EQ(DEFAULTFILETITLE(1, "Short"), "Short");
  EXPECT_EQ(DEFAULTFILETITLE(2, nullptr), "");
}

TEST_F(ProjectFiles, DefaultFileTitlesReplaceTheClassText) {
  const struct {
    WORD type;
    const char* name;
    const char* title;
  } cases[] = {
      {0, "QuarterlyReport", "Quarterl"}, {0, "Project12345", "Prj12345"}, {2, "Project 7", "Prj 7"},
      {1, "Briefing Sales", "B Sales"},   {1, "Project1", "Project1"},     {0, "Briefing9", "Briefing"},
  };
  // The class text is replaced before the name is cut: Project12345 becomes Prj12345, while
  // cutting first would leave Prj1. Only the text of the given type counts, so Project1 with type
  // 1 stays as it is, and Briefing9 with type 0 is just cut to eight characters.
  for (const auto& c : cases) EXPECT_EQ(DEFAULTFILETITLE(c.type, c.name), c.title) << c.name;
}

TEST_F(ProjectFiles, MergeWritesAGroupThatReopensItsProjects) {
  IQzObject* a = MakeSampleProject("a.qzj");
  ASSERT_NE(a, nullptr);
  IQzObject* b = MakeProject();
  ASSERT_TRUE(Part(b)->NEW(0, 0));
  AddContent(b, QZCLASS_PAGE, "OnlyB");
  ASSERT_TRUE(Part(b)->SAVEAS(0x10, Path("b.qzj").c_str()));
  // b is first in the collection, a second.
  EXPECT_EQ(OpenProjects(), (std::vector<std::string>{"b", "a"}));
  IQzObject* projects = nullptr;
  ASSERT_TRUE(app()->GETCOLLECTION(QzNameOrId(WORD(1015)), &projects));
  IQzObject* group = MakeProject();
  ASSERT_TRUE(Part(group)->MERGE(0x10, Path("all.qzj").c_str(), projects)) << ::testing::PrintToString(ErrorIds());
  EXPECT_EQ(Part(group)->GETPROJECTTYPE(), 2);
  std::map<std::string, std::string> streams = Streams(Path("all.qzj"));
  // A merged project becomes a storage under its own name, with its object data inside.
  EXPECT_TRUE(streams.count("a/_QZObject"));
  EXPECT_TRUE(streams.count("b/Brief/_QZObject") || streams.count("a/Brief/_QZObject"));

  WORD answer = 0;
  // Both are closed first because opening the group opens them again, and a project that is open
  // already would be refused.
  ASSERT_TRUE(Part(a)->CLOSE(0, &answer));
  ASSERT_TRUE(Part(b)->CLOSE(0, &answer));
  IQzObject* reopened = MakeProject();
  ASSERT_TRUE(Part(reopened)->OPEN(0x10, Path("all.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
  // The projects come back in the order they had when merged, and the group stands behind them.
  EXPECT_EQ(OpenProjects(), (std::vector<std::string>{"b", "a", "all"}));
  IQzObject* active = nullptr;
  ASSERT_TRUE(app()->GETACTIVEITEM(QzNameOrId(WORD(1015)), &active));
  // The first project of the group is the active one, not the group itself.
  EXPECT_EQ(NameOf(active), "b");
  EXPECT_EQ(Tree(reopened), "b[OnlyB] a[Brief[Inner] Front]");
  ASSERT_TRUE(Part(reopened)->CLOSE(0, &answer));
  // Closing the group closes the projects it opened.
  EXPECT_TRUE(OpenProjects().empty());
}

TEST_F(ProjectFiles, MergeRefusesNamesNoStorageCanCarry) {
  IQzObject* a = MakeSampleProject("a.qzj");
  IQzObject* b = MakeSampleProject("b.qzj");
  ASSERT_TRUE(a && b);
  IQzObject* projects = nullptr;
  ASSERT_TRUE(app()->GETCOLLECTION(QzNameOrId(WORD(1015)), &projects));
  // Each name goes to the second project. A clashes with the first one's a, since storage names
  // ignore case. The empty name is none at all, the long one is over the 31 characters a compound
  // file allows, and a slash is not allowed in an element name.
  const char* names[] = {"A", "", "far too long a name for any storage element", "x/y"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // Clears what the last round left, so the 7003 found below belongs to this one.
    EH_StackReset();
    // The setter may turn the empty name down, so that round does not insist on its success.
    ASSERT_TRUE(SETPROPSTRVAL(b, WORD(0), name) || !*name);
    IQzObject* group = MakeProject();
    EXPECT_FALSE(Part(group)->MERGE(0x10, Path("group.qzj").c_str(), projects));
    // A refused group leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("group.qzj")));
    std::vector<WORD> ids = ErrorIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 7003), ids.end());
  }
}

// Saves that fail half-way leave the old file, the name, the path and the
// read-only flag as they were, and the application's switches balanced.
TEST_F(ProjectFilesBalanced, FailedSavesLeaveTheOldFile) {
  IQzObject* project = MakeSampleProject("keep.qzj");
  ASSERT_NE(project, nullptr);
  AddContent(project, QZCLASS_PAGE, "Unsaved");
  // Stands for a file the user agreed to replace. It is no compound file, so a save that began to
  // write into it would show at once.
  std::ofstream(Path("victim.qzj")) << "the bytes the user agreed to replace";
  FileState keep = FileState::Of(Path("keep.qzj"));
  FileState victim = FileState::Of(Path("victim.qzj"));
  // From here on saving the contents fails, while the target files themselves can still be made
  // and written.
  classes->record.failSaves = true;

  EXPECT_FALSE(Part(project)->SAVE(0x10));
  EXPECT_NE(std::find(ErrorIds().begin(), ErrorIds().end(), 7003), ErrorIds().end());
  ExpectBalanced();
  EXPECT_FALSE(Part(project)->SAVEAS(0x10, Path("fresh.qzj").c_str()));
  // A file that did not exist before must be gone again after the failure.
  EXPECT_FALSE(std::filesystem::exists(Path("fresh.qzj")));
  EXPECT_FALSE(Part(project)->SAVEAS(0x10, Path("victim.qzj").c_str()));
  ExpectBalanced();
  EXPECT_TRUE(FileState::Of(Path("victim.qzj")) == victim);
  EXPECT_TRUE(FileState::Of(Path("keep.qzj")) == keep);
  // SAVEAS may take over the new name and path only once the file is complete, so a failure leaves
  // both as they were.
  EXPECT_EQ(NameOf(project), "keep");
  EXPECT_EQ(Text(project, QzMemberId(0x20000002)), Path("keep.qzj"));
  IQzObject* projects = nullptr;
  ASSERT_TRUE(app()->GETCOLLECTION(QzNameOrId(WORD(1015)), &projects));
  IQzObject* group = MakeProject();
  EXPECT_FALSE(Part(group)->MERGE(0x10, Path("victim.qzj").c_str(), projects));
  EXPECT_TRUE(FileState::Of(Path("victim.qzj")) == victim);
  ExpectBalanced();
  // Helper files of a save must be gone too, so the folder may hold nothing but project files.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_TRUE(entry.path().extension() == ".qzj") << entry.path() << " left behind";

  // Once writes work again the project saves where it was.
  classes->record.failSaves = false;
  // The same object is used again, to show that the failures left nothing in it that blocks a
  // later save.
  ASSERT_TRUE(Part(project)->SAVE(0x10)) << ::testing::PrintToString(ErrorIds());
  ASSERT_TRUE(Part(project)->SAVEAS(0x10, Path("victim.qzj").c_str()));
  WORD answer = 0;
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  IQzObject* reopened = MakeProject();
  ASSERT_TRUE(Part(reopened)->OPEN(0x10, Path("victim.qzj").c_str()));
  EXPECT_EQ(Tree(reopened), "Brief[Inner] Front Unsaved");
  ExpectBalanced();
}

TEST_F(ProjectFiles, RoundTripKeepsEveryStreamByteForByte) {
  // The folder names are one letter each, so the paths stored in the files have the same length
  // and differ in a single byte.
  std::filesystem::create_directories(Path("a"));
  std::filesystem::create_directories(Path("b"));
  std::filesystem::create_directories(Path("c"));
  IQzObject* project = MakeSampleProject();
  ASSERT_NE(project, nullptr);
  IQzObject* outer = AddContent(project, QZCLASS_PAGECONTAINER, "Outer");
  IQzObject* middle = AddContent(outer, QZCLASS_PAGECONTAINER, "Middle");
  IQzObject* deep = AddContent(middle, QZCLASS_PAGE, "Deep");
  ASSERT_TRUE(deep);
  ASSERT_TRUE(SETPROPSTRVAL(deep, QzMemberId(0x20000001), "line one\r\nline \"two\""));
  // A negative number shows that the sign survives the file.
  ASSERT_TRUE(SETPROPI4VAL(deep, QzMemberId(0x20000002), -123456));
  ASSERT_TRUE(SETPROPSTRVAL(project, QzMemberId(0x20000006), "server text"));
  ASSERT_TRUE(SETPROPSTRVAL(project, WORD(2), "the text"));
  ASSERT_TRUE(SETPROPBOOLVAL(project, QzMemberId(0x28000120), FALSE));
  // Each round opens the file the last one wrote and saves it under the
  // same name in the next folder.
  WORD answer = 0;
  ASSERT_TRUE(Part(project)->SAVEAS(0x10, Path("a/p.qzj").c_str()));
  ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  // Goes from a to b and then from b to c, so both files compared at the end were written from a
  // project that was read back.
  for (const char* round : {"a", "b"}) {
    SCOPED_TRACE(round);
    IQzObject* reopened = MakeProject();
    std::string from = Path(std::string(round) + "/p.qzj");
    ASSERT_TRUE(Part(reopened)->OPEN(0x10, from.c_str())) << ::testing::PrintToString(ErrorIds());
    EXPECT_EQ(Tree(reopened), "Brief[Inner] Front Outer[Middle[Deep]]");
    IQzObject* o = nullptr;
    IQzObject* m = nullptr;
    IQzObject* found = nullptr;
    ASSERT_TRUE(GETCONTENTITEM(reopened, QzNameOrId("Outer"), &o) && GETCONTENTITEM(o, QzNameOrId("Middle"), &m) &&
                GETCONTENTITEM(m, QzNameOrId("Deep"), &found));
    EXPECT_EQ(Text(found, QzMemberId(0x20000001)), "line one\r\nline \"two\"");
    LONG number = 0;
    EXPECT_TRUE(GETPROPI4VAL(found, QzMemberId(0x20000002), &number));
    EXPECT_EQ(number, -123456);
    EXPECT_EQ(Text(reopened, WORD(2)), "the text");
    EXPECT_EQ(Text(reopened, QzMemberId(0x20000006)), "server text");
    // Marks the project as changed by hand, since nothing in it has been edited since it was
    // opened.
    reopened->ISDIRTY(TRUE);
    std::string to = Path(std::string(round[0] == 'a' ? "b" : "c") + "/p.qzj");
    ASSERT_TRUE(Part(reopened)->SAVEAS(0x10, to.c_str()));
    ASSERT_TRUE(Part(reopened)->CLOSE(0, &answer));
  }
  // The path is the one text that differs, by its folder's letter.
  std::map<std::string, std::string> b = Streams(Path("b/p.qzj")), c = Streams(Path("c/p.qzj"));
  // Two files that could not be read would give two empty maps, which are equal. This check rules
  // that out.
  EXPECT_GT(b.size(), 8u);
  std::string& root = c["_QZObject"];
  size_t at = root.find(Path("c/p.qzj"));
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same length, so a length stored with the text and everything behind it
  // stay in place.
  root.replace(at, Path("c/p.qzj").size(), Path("b/p.qzj"));
  EXPECT_EQ(b, c);

  // A second opinion from a separate reader of compound files, left out without a failure where
  // Python or olefile is not installed.
  if (std::system("python3 -c 'import olefile' >/dev/null 2>&1") == 0) {
    std::string command = "python3 -c \"import sys, olefile; o = olefile.OleFileIO(sys.argv[1], "
                          "raise_defects=olefile.DEFECT_INCORRECT); print(len(o.listdir()))\" '" +
                          Path("c/p.qzj") + "'";
    // A defect raises an exception, which ends Python with a code other than 0. The printed count
    // is thrown away.
    EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
  }
}

// Damaged files: OPEN refuses them with the cause and 7002, the project
// stays closed and the file is not touched.
TEST_F(ProjectFiles, DamagedFilesAreRefusedUntouched) {
  ASSERT_NE(MakeSampleProject("good.qzj"), nullptr);
  WORD answer = 0;
  ASSERT_TRUE(Part(made.back())->CLOSE(0, &answer));
  const std::string good = FileBytes(Path("good.qzj"));
  std::string object = Streams(Path("good.qzj"))["_QZObject"];
  // The cuts below must all be shorter than the stream: the largest fixed one is 24 bytes, the
  // last leaves out 7.
  ASSERT_GT(object.size(), 40u);

  // Rewrites one stream of a copy of the good file (empty name: removes it).
  auto withStream = [&](const std::string& file, const char* stream, const std::string* bytes) {
    std::filesystem::copy_file(Path("good.qzj"), Path(file), std::filesystem::copy_options::overwrite_existing);
    QzRef<IStorage> root;
    ASSERT_EQ(StgOpenStorage(Path(file).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             root.Put()),
              S_OK);
    // The result is not checked, because the stream to be replaced may not be in the file yet, as
    // with the splash stream.
    root->DestroyElement(stream);
    // A null pointer leaves the stream out. An empty text is different: cut0 still has the stream,
    // but with no bytes in it.
    if (bytes) {
      QzRef<IStream> s;
      ASSERT_EQ(root->CreateStream(stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put()), S_OK);
      s->Write(bytes->data(), ULONG(bytes->size()), nullptr);
    }
    // The commit writes the change, and the storage is let go at the end of the lambda, so the
    // file is free for OPEN.
    root->Commit(0);
  };
  auto withBytes = [&](const std::string& file, const std::string& bytes) {
    std::ofstream(Path(file), std::ios::binary) << bytes;
  };

  std::vector<std::string> files;
  withBytes("empty.qzj", "");
  withBytes("text.qzj", "not a compound file at all");
  // The first 512 bytes are the header of a compound file. Here nothing follows it.
  withBytes("header.qzj", good.substr(0, 512));
  withBytes("half.qzj", good.substr(0, good.size() / 2));
  std::string badDirectory = good;
  // Leaves the header whole and overwrites each seventh byte of the next 4096: 512, 519, 526 and
  // so on.
  for (size_t i = 512; i < badDirectory.size() && i < 512 + 4096; i += 7) badDirectory[i] = char(0xA5);
  withBytes("directory.qzj", badDirectory);
  withStream("noobject.qzj", "_QZObject", nullptr);
  withStream("nocontents.qzj", "_QZContents", nullptr);
  for (size_t cut : {size_t(0), size_t(2), size_t(4), size_t(8), size_t(16), size_t(24), object.size() / 2,
                     object.size() - 7}) {
    std::string bytes = object.substr(0, cut);
    withStream("cut" + std::to_string(cut) + ".qzj", "_QZObject", &bytes);
  }
  // Gathers the names before the files of the next loop are written. Those may open or not, so
  // they need other checks.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename() != "good.qzj") files.push_back(entry.path().filename().string());
  // Bytes of the object's member tables overwritten: the file either opens
  // or is refused as above, and never crashes the reader.
  std::vector<std::string> overwritten;
  // Damages four bytes at a time and moves on by five: 24 to 27, then 29 to 32. This puts the
  // damage at a different place in each file.
  for (size_t at = 24; at < object.size(); at += 5) {
    std::string bytes = object;
    // Flipping all bits changes the byte whatever it was; a fixed value might already be there.
    for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) bytes[i] = char(0xFF ^ bytes[i]);
    std::string file = "table" + std::to_string(at) + ".qzj";
    withStream(file, "_QZObject", &bytes);
    overwritten.push_back(file);
  }
  // Five damaged files, two with a stream taken out and eight cut ones make fifteen. Without this
  // check an empty list would let the loop below pass.
  ASSERT_GT(files.size(), 12u);

  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    FileState before = FileState::Of(Path(file));
    IQzObject* project = MakeProject();
    EH_StackReset();
    EXPECT_FALSE(Part(project)->OPEN(0x10, Path(file).c_str()));
    std::vector<WORD> ids = ErrorIds();
    ASSERT_FALSE(ids.empty());
    // The last id says that the opening failed, and the ids before it say why.
    EXPECT_EQ(ids.back(), 7002);
    EXPECT_GT(ids.size(), 1u) << "the cause comes first";
    EXPECT_TRUE(OpenProjects().empty());
    // What was read before the damage showed must be taken out of the project again.
    EXPECT_EQ(project->ITEMGETCOUNT(QZKIND_CONTENT), 0);
    EXPECT_TRUE(FileState::Of(Path(file)) == before);
    // It stays closed: it may open another file.
    EH_StackReset();
    // Done with the same project object, since anything left from the failed reading would disturb
    // it.
    ASSERT_TRUE(Part(project)->OPEN(0x10 | 0x80, Path("good.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
    ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
  }

  int refused = 0;
  for (const std::string& file : overwritten) {
    SCOPED_TRACE(file);
    FileState before = FileState::Of(Path(file));
    IQzObject* project = MakeProject();
    EH_StackReset();
    // Some changes hit bytes whose value the reader accepts. Then the project is just closed, so
    // the next round finds the file and the list free.
    if (Part(project)->OPEN(0x10 | 0x80, Path(file).c_str())) {
      ASSERT_TRUE(Part(project)->CLOSE(0, &answer));
    } else {
      ++refused;
      ASSERT_FALSE(ErrorIds().empty());
      EXPECT_EQ(ErrorIds().back(), 7002);
      EXPECT_EQ(project->ITEMGETCOUNT(QZKIND_CONTENT), 0);
    }
    EXPECT_TRUE(FileState::Of(Path(file)) == before);
  }
  // At least one change must have been noticed; otherwise the bytes hit would not matter to the
  // reader at all.
  EXPECT_GT(refused, 0);

  // A bad splash stream only costs the splash.
  std::string junk = "BM no bitmap";
  // The text starts like a bitmap but has no bitmap behind it. The escape in the stream's name
  // ends before the Q, which is no hexadecimal digit.
  withStream("splash.qzj", "\x03QZPROJ_SplashScreen", &junk);
  size_t windows = QzLiveWindowCount();
  IQzObject* project = MakeProject();
  ASSERT_TRUE(Part(project)->OPEN(0x10, Path("splash.qzj").c_str())) << ::testing::PrintToString(ErrorIds());
  // The same number of windows as before shows that no splash window was left standing.
  EXPECT_EQ(QzLiveWindowCount(), windows);
  EXPECT_EQ(Tree(project), "Brief[Inner] Front");
}

TEST_F(ProjectFiles, OlderLayoutIsAskedAboutEvenWhenSilent) {
  {
    // The block lets the storage go before OPEN, which could not open a file held exclusively
    // here.
    QzRef<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(Path("old.qzj").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               root.Put()),
              S_OK);
    QzRef<IStream> toc;
    // This stream is what marks the older layout. It stays empty, and the file has nothing else in
    // it.
    ASSERT_EQ(root->CreateStream("QZToc", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, toc.Put()), S_OK);
    root->Commit(0);
  }
  FileState before = FileState::Of(Path("old.qzj"));
  IQzObject* project = MakeProject();
  // Flag 0x10 keeps other questions away, but this one is still asked.
  QzDriverAnswerMessageBox(IDCANCEL, "older file layout");
  EXPECT_FALSE(Part(project)->OPEN(0x10, Path("old.qzj").c_str()));
  EXPECT_TRUE(ErrorIds().empty());
  // A refused question must not leave the project marked as read-only.
  EXPECT_FALSE(project->GETFLAGS() & 0x02000000);
  // Answered OK, the reader of the older layout reads it (this one has no
  // object data and is refused).
  QzDriverAnswerMessageBox(IDOK, "older file layout");
  EXPECT_FALSE(Part(project)->OPEN(0x10, Path("old.qzj").c_str()));
  // After OK the failure is a real one and pushes its error, unlike the Cancel above, which left
  // no ids.
  EXPECT_EQ(ErrorIds().back(), 7002);
  EXPECT_TRUE(FileState::Of(Path("old.qzj")) == before);
  EXPECT_TRUE(OpenProjects().empty());
}

}  // namespace
}  // namespace apptest
