#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel_test_util.h"
#include "win32.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A list of texts as GetPrivateProfileString hands it out ("a\0b\0\0").
std::string list(const char* buf, DWORD n) { return std::string(buf, n); }

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    QzKernelResetForTests();
    dir = kt::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/qz.ini";
    std::ofstream(file, std::ios::binary) << "; comment\n"
                                              "[Main]\n"
                                              "Alpha = one \n"
                                              "beta=\"quoted \"\n"
                                              "alpha=shadowed\n"
                                              "\n"
                                              "[Other]\n"
                                              "Count=  -12x\n"
                                              "Empty=\n"
                                              "[main]\n"
                                              "gamma=second copy\n";
  }
  void TearDown() override { QzKernelResetForTests(); }
  std::string get(const char* section, const char* key, const char* def = "!", DWORD size = 256) {
    std::string buf(size, '\x7F');
    DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, file.c_str());
    return buf.substr(0, n);
  }
  std::string dir, file;
};

TEST_F(Profile, ReadsValuesIgnoringCase) {
  struct Case {
    const char *section, *key, *want;
  } cases[] = {
      {"Main", "Alpha", "one"},   {"MAIN", "ALPHA", "one"},       {"main", "beta", "quoted "},
      {"Main", "gamma", "!"},     {"Other", "Empty", ""},          {"Other", "missing", "!"},
      {"Nope", "Alpha", "!"},     {"Main", "; comment", "!"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.section, c.key), c.want) << c.section << "/" << c.key;
  EXPECT_EQ(get("Main", "x", "def  "), "def");  // trailing blanks of the default go
  EXPECT_EQ(get("Main", "x", nullptr), "");
}

TEST_F(Profile, ListsKeysAndSectionsInFileOrder) {
  char buf[64];
  DWORD n = GetPrivateProfileString("main", nullptr, "", buf, sizeof buf, file.c_str());
  EXPECT_EQ(list(buf, n), std::string("Alpha\0beta\0alpha\0", 17));
  EXPECT_EQ(buf[n], '\0');
  n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file.c_str());
  EXPECT_EQ(list(buf, n), std::string("Main\0Other\0main\0", 16));
  n = GetPrivateProfileString("Nope", nullptr, "", buf, sizeof buf, file.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
}

TEST_F(Profile, TruncatesToTheBuffer) {
  EXPECT_EQ(get("Main", "Alpha", "", 3), "on");
  EXPECT_EQ(get("Main", "Alpha", "", 1), "");
  EXPECT_EQ(get("Main", "Alpha", "", 0), "");
  // A list that does not fit ends with two terminators.
  char buf[9];
  std::memset(buf, 0x7F, sizeof buf);
  DWORD n = GetPrivateProfileString("Main", nullptr, "", buf, sizeof buf, file.c_str());
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(std::string(buf, 9), std::string("Alpha\0b\0\0", 9));
  // The first text and its terminator take all but the last byte: the next
  // text has no room at all.
  char tight[8];
  std::memset(tight, 0x7F, sizeof tight);
  n = GetPrivateProfileString("Main", nullptr, "", tight, 7, file.c_str());
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(tight, 8), std::string("Alpha\0\0\x7F", 8));
}

TEST_F(Profile, ReadsIntegers) {
  struct Case {
    const char *key, *value;
    INT def;
    UINT want;
  } cases[] = {{"k", "42", 5, 42}, {"k", "  -3", 5, static_cast<UINT>(-3)}, {"k", "12abc", 5, 12},
               {"k", "abc", 5, 0}, {"k", "", 5, 5},                          {"missing", nullptr, 9, 9}};
  for (const auto& c : cases) {
    if (c.value) {
      ASSERT_TRUE(WritePrivateProfileString("Ints", c.key, c.value, file.c_str()));
    }
    EXPECT_EQ(GetPrivateProfileInt("Ints", c.key, c.def, file.c_str()), c.want) << (c.value ? c.value : "-");
  }
  EXPECT_EQ(GetPrivateProfileInt("Other", "Count", 1, file.c_str()), static_cast<UINT>(-12));
}

TEST_F(Profile, WritesCreateReplaceAndDelete) {
  ASSERT_TRUE(WritePrivateProfileString("MAIN", "ALPHA", "new", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Main", "delta", "4", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Fresh", "k", "v", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Other", "Count", nullptr, file.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("main", nullptr, nullptr, file.c_str()));  // the first [Main]
  ASSERT_TRUE(WritePrivateProfileString("Gone", "k", nullptr, file.c_str()));      // nothing to delete
  EXPECT_EQ(readAll(file),
            "; comment\n"
            "[Other]\n"
            "Empty=\n"
            "[main]\n"
            "gamma=second copy\n"
            "\n"
            "[Fresh]\n"
            "k=v\n");
  // After the first [Main] went, the second copy answers.
  EXPECT_EQ(get("Main", "gamma"), "second copy");
}

TEST_F(Profile, NewKeyGoesToTheEndOfItsSectionAndLineEndsAreKept) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  ASSERT_TRUE(WritePrivateProfileString("a", "z", "3", file.c_str()));
  EXPECT_EQ(readAll(file), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST_F(Profile, CreatesTheFileAndRefusesTextsThatBreakLines) {
  std::string fresh = dir + "/fresh.ini";
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", fresh.c_str()));
  EXPECT_EQ(readAll(fresh), "[S]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v\n[Evil]\nx=1", fresh.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "v", fresh.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("S", "k=j", "v", fresh.c_str()));
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", fresh.c_str()));
  EXPECT_EQ(readAll(fresh), "[S]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir + "/no/such/dir/x.ini").c_str()));
}

TEST_F(Profile, WinIniFormsUseTheSessionFile) {
  std::string win = dir + "/config/win.ini";  // the folder is made on the first write
  QzSetWinIniPath(win.c_str());
  EXPECT_EQ(std::string(QzGetWinIniPath()), win);
  ASSERT_TRUE(WriteProfileString("Quartz", "Mode", "7"));
  char buf[16];
  EXPECT_EQ(GetProfileString("QUARTZ", "mode", "", buf, sizeof buf), 1u);
  EXPECT_STREQ(buf, "7");
  EXPECT_EQ(GetProfileInt("Quartz", "Mode", 0), 7u);
  EXPECT_EQ(GetPrivateProfileInt("Quartz", "Mode", 0, "WIN.INI"), 7u);
  // A bare file name lies beside WIN.INI.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "QZ.INI"));
  EXPECT_EQ(readAll(dir + "/config/QZ.INI"), "[S]\nk=v\n");
  EXPECT_EQ(GetPrivateProfileString("S", "k", "", buf, sizeof buf, "qz.ini"), 1u);
}

}  // namespace
