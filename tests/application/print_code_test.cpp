// The layout routines of code-text printing, as pure tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printint.h"

namespace {

// One call of the layout sink, kept by value. The equality operator lets a whole vector of pieces
// be compared with an expected table in one EXPECT_EQ.
struct Piece {
  std::string text;
  bool underline, newLine;
  bool operator==(const Piece& o) const { return text == o.text && underline == o.underline && newLine == o.newLine; }
};

// Runs a single layout call from the start of source and collects what the sink receives. The
// state copied to out still points into source, so its text may be read only while that string
// lives.
std::vector<Piece> Lay(const std::string& source, int width, int lines, QzCodeText* out = nullptr) {
  QzCodeText t{source.data(), source.size(), 0, 0, false};
  std::vector<Piece> pieces;
  QzPrintCodeLines(t, width, lines, [&](const std::string& s, bool u, bool n) { pieces.push_back({s, u, n}); });
  if (out) *out = t;
  return pieces;
}

TEST(PrintCodeLines, LaysTextOutByItsControlCharacters) {
  // At width 9 the cut falls at the last blank within "aaa bbb c", and that blank opens the next
  // piece as " ccc". The literal "a\x01" "b\n" is split because b is a hex digit and would
  // otherwise join the escape.
  struct Case {
    const char* what;
    std::string source;
    int width, lines;
    std::vector<Piece> expected;
  } cases[] = {
      {"a word longer than the line is cut", std::string(120, 'x'), 100, 10,
       {{std::string(100, 'x'), false, true}, {std::string(20, 'x'), false, true}}},
      {"a tab is three blanks", "Sub A\tX\n", 100, 10, {{"Sub A   X", false, true}}},
      {"VT underlines its line only", "\x0BTitle\n\nbody\n", 100, 10,
       {{"Title", true, true}, {"", false, true}, {"body", false, true}}},
      {"words break at the last blank", "aaa bbb ccc", 9, 10, {{"aaa bbb", false, true}, {" ccc", false, true}}},
      {"CR goes back on the same line", "abc\rxy\n", 100, 10, {{"abc", false, false}, {"xy", false, true}}},
      {"FF ends the column", "one\x0Ctwo\n", 100, 10, {{"one", false, true}}},
      {"other control characters are blanks", "a\x01" "b\n", 100, 10, {{"a b", false, true}}},
      {"the column ends after its lines", "1\n2\n3\n", 100, 2, {{"1", false, true}, {"2", false, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lay(c.source, c.width, c.lines), c.expected) << c.what;
}

TEST(PrintCodeLines, SubEndsTheTextAndFfLeavesTheRestForTheNextColumn) {
  // SUB sets ended, so nothing after it is available. FF only stops the current call, and a second
  // call on the same state goes on with "two".
  QzCodeText t;
  Lay("one\x1Atwo\n", 100, 10, &t);
  EXPECT_TRUE(t.ended);
  EXPECT_FALSE(t.Available());
  std::string source = "one\x0Ctwo\n";
  QzCodeText u{source.data(), source.size(), 0, 0, false};
  std::vector<std::string> seen;
  auto sink = [&](const std::string& s, bool, bool) { seen.push_back(s); };
  QzPrintCodeLines(u, 100, 10, sink);
  QzPrintCodeLines(u, 100, 10, sink);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

TEST(PrintCodeLines, NoWidthLaysOutNothing) { EXPECT_TRUE(Lay("text", 0, 10).empty()); }

TEST(FormatPrintDate, FollowsTheDayOrderAndSeparator) {
  // SYSTEMTIME holds the weekday between month and day, so 6 is Saturday and 19 is the day.
  SYSTEMTIME d{2026, 12, 6, 19, 0, 0, 0, 0};
  EXPECT_EQ(QzFormatPrintDate(d, 0, '/'), "12/19/26");
  EXPECT_EQ(QzFormatPrintDate(d, 1, '.'), "19.12.26");
  EXPECT_EQ(QzFormatPrintDate(d, 2, '-'), "26-12-19");
}

TEST(PrintCodeHeader, PlacesDateNameAndPageOnOneLine) {
  // The date part fills columns 0 to 13, the upper-cased name 22 to 26 and the page 54 to 59, 60
  // characters in all.
  std::string h = QzPrintCodeHeader("12/19/26", "Brief", 3, 60);
  EXPECT_EQ(h, "Date: 12/19/26" + std::string(8, ' ') + "BRIEF" + std::string(27, ' ') + "Page 3");
  // a long name starts at the line's start and is cut to it
  std::string longName(60, 'n');
  std::string l = QzPrintCodeHeader("12/19/26", longName, 1, 40);
  EXPECT_EQ(l.size(), 40u);
  EXPECT_EQ(l.substr(34), "Page 1");
  EXPECT_EQ(l[0], 'N');
}

}  // namespace
