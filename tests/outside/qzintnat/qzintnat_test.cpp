// The international library over the test resource library (strings 100-103).
#include <gtest/gtest.h>

#include <cstring>

#include "qzintnat.h"

namespace {

class IntlLibrary : public testing::Test {
 protected:
  void SetUp() override {
    lib_ = INTGetLibHandle("qztestres");
    ASSERT_NE(lib_, 0u);
  }
  void TearDown() override {
    FreeLibrary(lib_);
    QzResourceResetForTests();
  }
  HINSTANCE lib_ = 0;
  char buf_[256] = {};
};

TEST_F(IntlLibrary, LibraryHandlesAreCountedLoads) {
  HINSTANCE again = INTGetLibHandle("QZTESTRES");
  EXPECT_EQ(again, lib_);
  EXPECT_EQ(QzGetLibraryLoadCount(lib_), 2u);
  FreeLibrary(again);
  EXPECT_EQ(QzGetLibraryLoadCount(lib_), 1u);
  EXPECT_EQ(INTGetLibHandle("nosuchlibrary"), 0u);
  EXPECT_EQ(INTGetLibHandle(nullptr), 0u);
  EXPECT_EQ(INTGetLibHandle(""), 0u);
}

TEST_F(IntlLibrary, PositionalArguments) {
  EXPECT_EQ(StrGetFmtStrEx(lib_, "%V1", 101, buf_, sizeof buf_, "salt", "pepper"), 15);
  EXPECT_STREQ(buf_, "salt and pepper");
  StrGetFmtStrEx(lib_, "%V1", 103, buf_, sizeof buf_, "first", "second");
  EXPECT_STREQ(buf_, "second before first");
  StrGetFmtStrEx(lib_, "%V1", 102, buf_, sizeof buf_, "the sales");
  EXPECT_STREQ(buf_, "100% of the sales");
  StrGetFmtStrEx(lib_, "%V1", 101, buf_, sizeof buf_, "alone");
  EXPECT_STREQ(buf_, "alone and ");  // a missing argument gives nothing
}

TEST_F(IntlLibrary, ArgumentsAreNeverFormats) {
  StrGetFmtStrEx(lib_, "%V1", 101, buf_, sizeof buf_, "%V2%s%n", "x");
  EXPECT_STREQ(buf_, "%V2%s%n and x");
  const LPCSTR args[] = {"a"};
  StrFmtArgs("%s %d %V1 %V9 %", buf_, sizeof buf_, args, 1);
  EXPECT_STREQ(buf_, "%s %d a  %");
}

TEST_F(IntlLibrary, TruncatesToTheBuffer) {
  char small[8];
  EXPECT_EQ(StrGetFmtStrEx(lib_, "%V1", 101, small, sizeof small, "salt", "pepper"), 7);
  EXPECT_STREQ(small, "salt an");
  // Never inside a UTF-8 sequence: "Köln" cut after "K".
  EXPECT_EQ(StrGetFmtStrEx(lib_, "%V1", 999, small, 3, "Köln"), 1);
  EXPECT_STREQ(small, "K");
  EXPECT_EQ(StrGetFmtStrEx(lib_, "%V1", 101, small, 0, "x"), 0);
}

TEST_F(IntlLibrary, MissingFormatUsesTheFallback) {
  StrGetFmtStrEx(lib_, "%V1!", 999, buf_, sizeof buf_, "Sales");
  EXPECT_STREQ(buf_, "Sales!");
  StrGetFmtStrEx(lib_, MAKEINTRESOURCE(103), 999, buf_, sizeof buf_, "a", "b");
  EXPECT_STREQ(buf_, "b before a");
  StrGetFmtStrEx(lib_, MAKEINTRESOURCE(2), 999, buf_, sizeof buf_, "a");  // empty string: none
  EXPECT_STREQ(buf_, "");
  EXPECT_EQ(StrGetFmtStrEx(lib_, nullptr, 999, buf_, sizeof buf_, "a"), 0);
  EXPECT_EQ(StrGetFmtStr(lib_, 999, buf_, sizeof buf_, "a"), 0);
  EXPECT_EQ(StrGetFmtStr(lib_, 101, buf_, sizeof buf_, "a", "b"), 7);
  // No library: only the fallback text is left.
  StrGetFmtStrEx(0, "%V1", 101, buf_, sizeof buf_, "plain");
  EXPECT_STREQ(buf_, "plain");
}

TEST(LogicalFonts, NumberedDescriptions) {
  LOGFONT lf;
  ASSERT_TRUE(INTGetLogFont(8, &lf));
  EXPECT_LT(lf.lfHeight, 0);
  EXPECT_GT(std::strlen(lf.lfFaceName), 0u);
  for (int i = 0; i < INT_LOGFONT_COUNT; ++i) EXPECT_TRUE(INTGetLogFont(i, &lf)) << i;
  std::memset(&lf, 0x5A, sizeof lf);
  EXPECT_FALSE(INTGetLogFont(INT_LOGFONT_COUNT, &lf));
  EXPECT_FALSE(INTGetLogFont(-1, &lf));
  EXPECT_EQ(lf.lfHeight, 0x5A5A5A5A);
  EXPECT_FALSE(INTGetLogFont(0, nullptr));
}

}  // namespace
