#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel_test_util.h"
#include "win32.h"

namespace {

TEST(DosPath, SplitAndComposeAgain) {
  struct Case {
    const char *path, *drive, *dir, *name, *ext;
  } cases[] = {
      {"C:\\DIR\\SUB\\NAME.EXT", "C:", "\\DIR\\SUB\\", "NAME", ".EXT"},
      {"c:/dir/name.tar.gz", "c:", "/dir/", "name.tar", ".gz"},
      {"D:NAME", "D:", "", "NAME", ""},
      {"\\DIR\\", "", "\\DIR\\", "", ""},
      {"name.", "", "", "name", "."},
      {"dir.d\\file", "", "dir.d\\", "file", ""},
      {"mixed/sep\\x.qzj", "", "mixed/sep\\", "x", ".qzj"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
    char again[MAX_PATH];
    _makepath(again, drive, dir, name, ext);
    EXPECT_STREQ(again, c.path);
  }
  // Parts may be left out on either side.
  char name[_MAX_FNAME];
  _splitpath("C:\\A\\B.C", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "B");
  char out[MAX_PATH];
  _makepath(out, "C", "\\DIR", "FILE", "QZJ");
  EXPECT_STREQ(out, "C:\\DIR\\FILE.QZJ");
  _makepath(out, nullptr, "dir", "file", nullptr);
  EXPECT_STREQ(out, "dir\\file");
}

TEST(DosPath, OverlongPartsAreCut) {
  std::string longName(400, 'n');
  std::string path = "C:\\" + longName + ".ext";
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(path.c_str(), drive, dir, name, ext);
  EXPECT_EQ(std::string(name), std::string(_MAX_FNAME - 1, 'n'));
  EXPECT_STREQ(ext, ".ext");
  char out[MAX_PATH];
  _makepath(out, nullptr, nullptr, longName.c_str(), nullptr);
  EXPECT_EQ(std::string(out).size(), static_cast<size_t>(MAX_PATH - 1));
}

TEST(DosPath, MapsOntoLinuxPaths) {
  std::string root = kt::scratchDir("dosroot");
  std::filesystem::create_directories(root + "/Projects/Sub");
  std::ofstream(root + "/Projects/Sub/Brief.QZJ") << "x";
  QzSetDosDriveRoot('q', root.c_str());
  struct Case {
    std::string dos, mapped;
  } cases[] = {
      {"Q:\\PROJECTS\\SUB\\BRIEF.QZJ", root + "/Projects/Sub/Brief.QZJ"},  // existing parts by case
      {"q:/projects\\sub\\NEW.QZJ", root + "/Projects/Sub/NEW.QZJ"},       // new file kept as written
      {"Q:\\NOPE\\SUB\\X", root + "/NOPE/SUB/X"},
      {"Q:\\", root + "/"},
      {"/plain/linux/path", "/plain/linux/path"},
      {"\\\\double\\\\sep", "/double/sep"},
  };
  for (const auto& c : cases) {
    char out[1024];
    size_t n = QzMapDosPath(c.dos.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.mapped) << c.dos;
    EXPECT_EQ(n, c.mapped.size());
  }
  char tiny[4];
  EXPECT_EQ(QzMapDosPath("Q:\\PROJECTS", tiny, sizeof tiny), 0u);
  EXPECT_STREQ(tiny, "");
  QzSetDosDriveRoot('Q', nullptr);
  char out[64];
  QzMapDosPath("Q:\\X.INI", out, sizeof out);
  EXPECT_STREQ(out, "/X.INI");
  QzKernelResetForTests();
}

TEST(Files, ExistDeleteAndDirectories) {
  std::string root = kt::scratchDir("files");
  QzSetDosDriveRoot('F', root.c_str());
  std::ofstream(root + "/Brief.qzj") << "x";
  OFSTRUCT of;
  struct Case {
    const char* path;
    HFILE result;
    WORD err;
  } cases[] = {
      {"F:\\BRIEF.QZJ", 1, 0},
      {"F:\\MISSING.QZJ", HFILE_ERROR, ERROR_FILE_NOT_FOUND},
      {"F:\\NODIR\\X.QZJ", HFILE_ERROR, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenFile(c.path, &of, OF_EXIST), c.result) << c.path;
    EXPECT_EQ(of.nErrCode, c.err) << c.path;
  }
  OpenFile("F:\\BRIEF.QZJ", &of, OF_EXIST);
  EXPECT_EQ(std::string(of.szPathName), root + "/Brief.qzj");
  ASSERT_TRUE(CreateDirectory("F:\\NEWDIR", nullptr));
  EXPECT_FALSE(CreateDirectory("F:\\A\\B\\C", nullptr));  // one level only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(GetFileAttributes("F:\\newdir") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributes("F:\\NOPE"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(RemoveDirectory("F:\\NEWDIR"));
  EXPECT_EQ(OpenFile("F:\\brief.qzj", &of, OF_DELETE), 1);
  EXPECT_EQ(OpenFile("F:\\brief.qzj", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_FALSE(DeleteFile("F:\\brief.qzj"));
  QzKernelResetForTests();
}

TEST(Files, SearchSkipsTheCurrentDirectory) {
  QzKernelResetForTests();
  std::string lib = kt::scratchDir("search-lib"), cwd = kt::scratchDir("search-cwd");
  QzSetLibraryDirectory(lib.c_str());
  QzSetWinIniPath((kt::scratchDir("search-win") + "/win.ini").c_str());
  std::ofstream(cwd + "/ONLYCWD.DLL") << "x";
  std::ofstream(lib + "/InLib.dll") << "x";
  std::string old = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd);
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("INLIB.DLL", &of, OF_EXIST | OF_SEARCH), 1);
  EXPECT_EQ(std::string(of.szPathName), lib + "/InLib.dll");
  std::filesystem::current_path(old);
  QzKernelResetForTests();
}

}  // namespace

namespace {

// The current directory comes back as a path the DOS mapping takes as it
// is, with the buffer rules of the platform: too small answers the size
// needed with the terminator.
TEST(Files, CurrentDirectoryAndReplacingRename) {
  QzKernelResetForTests();
  std::string dir = kt::scratchDir("cwd-rename");
  std::string old = std::filesystem::current_path().string();
  ASSERT_TRUE(SetCurrentDirectory(dir.c_str()));
  char small[4] = {'x', 'x', 'x', 'x'};
  DWORD need = GetCurrentDirectory(sizeof small, small);
  EXPECT_EQ(need, std::filesystem::current_path().string().size() + 1);
  std::string buffer(need, '\0');
  EXPECT_EQ(GetCurrentDirectory(need, buffer.data()), need - 1);
  EXPECT_EQ(std::string(buffer.c_str()), std::filesystem::current_path().string());
  char mapped[512] = {};
  ASSERT_NE(QzMapDosPath(buffer.c_str(), mapped, sizeof mapped), 0u);
  EXPECT_EQ(std::string(mapped), std::string(buffer.c_str()));
  EXPECT_FALSE(SetCurrentDirectory((dir + "/missing").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  std::ofstream(dir + "/a.txt") << "new";
  std::ofstream(dir + "/b.txt") << "old";
  EXPECT_FALSE(MoveFileEx((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str(), 0));
  ASSERT_TRUE(MoveFileEx((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  std::ifstream in(dir + "/b.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(MoveFileEx((dir + "/a.txt").c_str(), (dir + "/c.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  std::filesystem::current_path(old);
  QzKernelResetForTests();
}

}  // namespace
