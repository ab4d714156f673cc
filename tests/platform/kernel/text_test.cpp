#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

std::string fmt(size_t size, const char* f, ...) {
  std::string buf(size == 0 ? 1 : size, '\x7F');
  va_list args;
  va_start(args, f);
  int n = QzVFormatN(buf.data(), size, f, args);
  va_end(args);
  if (size == 0) return "";
  EXPECT_EQ(static_cast<size_t>(n), std::char_traits<char>::length(buf.c_str()));
  return buf.c_str();
}

TEST(Wsprintf, Conversions) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {fmt(64, "%s|%5s|%-5s|%.2s", "ab", "ab", "ab", "abc"), "ab|   ab|ab   |ab"},
      {fmt(64, "%d %i %5d %-5d| %05d", -42, 7, -42, 3, -42), "-42 7   -42 3    | -0042"},
      {fmt(64, "%u %lu %ld", 4294967295u, 7u, -2147483647 - 1), "4294967295 7 -2147483648"},
      {fmt(64, "%x %X %08lX %lx", 255u, 255u, 0xBEEFu, 0x80000000u), "ff FF 0000BEEF 80000000"},
      {fmt(64, "%c%c %% %q %", 'o', 'k'), "ok % %q %"},
      {fmt(64, "%s", static_cast<const char*>(nullptr)), "(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Wsprintf, TruncatesToTheBuffer) {
  EXPECT_EQ(fmt(6, "%s", "abcdefgh"), "abcde");
  EXPECT_EQ(fmt(6, "%d", 123456789), "12345");
  EXPECT_EQ(fmt(4, "%8d", 1), "   ");
  EXPECT_EQ(fmt(1, "%s", "abc"), "");
  EXPECT_EQ(fmt(0, "%s", "abc"), "");
  // wsprintf stops at the platform's 1024-byte limit.
  std::string big(3000, 'x');
  std::string out(2000, '\x7F');
  int n = wsprintf(out.data(), "%s%s", big.c_str(), "tail");
  EXPECT_EQ(n, WSPRINTF_LIMIT - 1);
  EXPECT_EQ(out[WSPRINTF_LIMIT - 1], '\0');
  EXPECT_EQ(out[WSPRINTF_LIMIT], '\x7F');
}

TEST(TextHelpers, CopyCompareAndCase) {
  char buf[8] = "zzzzzzz";
  EXPECT_STREQ(lstrcpyn(buf, "abcdefghij", 5), "abcd");
  EXPECT_STREQ(lstrcpyn(buf, "ab", 5), "ab");
  lstrcpyn(buf, "xyz", 0);
  EXPECT_STREQ(buf, "ab");
  EXPECT_STREQ(lstrcat(buf, "cd"), "abcd");
  EXPECT_EQ(lstrlen(buf), 4);
  EXPECT_EQ(lstrlen(nullptr), 0);
  struct Cmp {
    const char *a, *b;
    int exact, folded;
  } cmps[] = {{"abc", "abc", 0, 0}, {"ABC", "abc", -1, 0}, {"abc", "abd", -1, -1},
              {"b", "A", 1, 1},      {"ab", "abc", -1, -1}, {"_", "a", -1, -1}};
  for (const auto& c : cmps) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(lstrcmp(c.a, c.b), c.exact);
    EXPECT_EQ(lstrcmpi(c.a, c.b), c.folded);
  }
  char mixed[] = "Mix\xC3\xA9" "d-1";
  EXPECT_STREQ(AnsiUpper(mixed), "MIX\xC3\xA9" "D-1");  // only ASCII letters fold
  EXPECT_STREQ(AnsiLower(mixed), "mix\xC3\xA9" "d-1");
  EXPECT_TRUE(IsCharAlphaNumeric('7'));
  EXPECT_FALSE(IsCharAlpha('7'));
}

TEST(KernelMisc, TicksAndTasksAreSettable) {
  QzKernelResetForTests();
  EXPECT_EQ(GetTickCount(), 0u);
  QzAdvanceTicks(250);
  EXPECT_EQ(GetTickCount(), 250u);
  EXPECT_EQ(GetCurrentTask(), 1u);
  QzSetCurrentTask(7);
  EXPECT_EQ(GetCurrentTask(), 7u);
  QzSetCurrentTask(0);
  EXPECT_EQ(GetCurrentTask(), 1u);
  QzKernelResetForTests();
  EXPECT_EQ(GetTickCount(), 0u);
}

TEST(KernelMisc, TheLocalClockIsSettableAndResets) {
  SYSTEMTIME fixed{2026, 12, 6, 19, 10, 30, 0, 0};
  QzSetLocalTime(&fixed);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  EXPECT_EQ(t.wYear, 2026);
  EXPECT_EQ(t.wDay, 19);
  QzKernelResetForTests();
  GetLocalTime(&t);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
}

}  // namespace
