// The MATCH, RANGE and SAVED descriptions: found by their decorated names,
// one line for each kind, refused blocks leave the buffer as it was, and
// the block each read is reported.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "classlib.h"
#include "qzintnat.h"
#include "qzsellng.h"

namespace {

// The export of the library loaded by name, the handle given back after.
template <class F>
struct Bound {
  // The library is loaded by name and the export looked up in it. When either step fails, fn stays
  // null, which is why the tests assert on it before the first call.
  explicit Bound(const char* name) : lib(INTGetLibHandle("QZSELLNG")) {
    // GetProcAddress knows nothing of parameter types. F must therefore spell out the export's
    // exact signature, or the call through fn is undefined.
    fn = lib ? reinterpret_cast<F>(GetProcAddress(lib, name)) : nullptr;
  }
  // Gives back the one load made by the constructor. The function pointer belongs to that load, so
  // fn must not be called once its Bound has gone out of scope.
  ~Bound() {
    if (lib) FreeLibrary(lib);
  }
  HINSTANCE lib;
  F fn;
};

// Calls a fill function over a buffer holding "untouched"; the text, or
// "refused" when it answered 0 (then the buffer must be untouched).
template <class F, class B>
std::string Fill(F fn, const B* block, INT size = 1000) {
  // The default size equals this array's length. A test may pass a smaller size to see the cut,
  // but a larger one would let the library write past the end.
  char buffer[1000];
  std::snprintf(buffer, sizeof buffer, "untouched");
  // A refusal that still wrote something gives a different text, so a row expecting "refused"
  // fails and shows which rule was broken.
  if (!fn(block, buffer, size)) return std::string(buffer) == "untouched" ? "refused" : "refused, buffer changed";
  return buffer;
}

TEST(MatchDescriptions, DescribeEachKindLabelKindAndLevelChoice) {
  Bound<BOOL (*)(const QZ_MATCHDESC_BLOCK*, LPSTR, INT)> b("_MatchDescFillBuf@12");
  ASSERT_NE(b.fn, nullptr);
  // The array stores bare pointers to these two locals. They have to outlive every call that reads
  // levels, and nobody deletes them.
  CString category("Category"), item("Item");
  CPtrArray levels;
  levels.Add(&category);
  levels.Add(&item);
  struct {
    // The first number picks Select, Add, Keep or Remove, the second contain, start, end or equal.
    // After the text comes 1 for "in any case", then 0, 1 or 2 for long labels, short labels or
    // names. The last number decides whether the levels are named: row two hands over levels with
    // a 1 there and its text leaves them out, while row three has 0 and ends "on Category, Item".
    QZ_MATCHDESC_BLOCK block;
    const char* expect;
  } cases[] = {
      {{0, 0, "Product", nullptr, "ab", 1, 0, 0, nullptr}, "Select Product values whose long labels contain \"ab\" in any case"},
      {{1, 1, "Product", "Standard", "ab", 0, 1, 1, &levels},
       "Add Product values whose short labels start with \"ab\" in Standard"},
      {{2, 2, "Product", "Standard", "a\nb", 0, 2, 0, &levels},
       "Keep Product values whose names end with \"a b\" in Standard on Category, Item"},
      {{3, 3, "", nullptr, "x", 0, 0, 0, nullptr}, "Remove values whose long labels equal \"x\""},
      {{4, 0, "Product", nullptr, "ab", 1, 0, 0, nullptr}, "refused"},
      {{0, 4, "Product", nullptr, "ab", 1, 0, 0, nullptr}, "refused"},
      {{0, -1, "Product", nullptr, "ab", 1, 0, 0, nullptr}, "refused"},
      {{0, 0, nullptr, nullptr, "ab", 1, 0, 0, nullptr}, "refused"},
      {{0, 0, "Product", nullptr, nullptr, 1, 0, 0, nullptr}, "refused"},
  };
  // An empty dimension label is accepted and drops the word, as in "Remove values", whereas a null
  // one is refused. A line break inside the text becomes a space.
  for (const auto& c : cases) EXPECT_EQ(Fill(b.fn, &c.block), c.expect);
  // Seven bytes hold the six letters of "Select" and the terminating zero. A short buffer cuts the
  // text and still counts as success.
  EXPECT_EQ(Fill(b.fn, &cases[0].block, 7), "Select");
  EXPECT_EQ(Fill(b.fn, &cases[0].block, 0), "refused");
  // The cast is needed because B cannot be deduced from a plain nullptr.
  EXPECT_EQ(Fill(b.fn, static_cast<const QZ_MATCHDESC_BLOCK*>(nullptr)), "refused");
  qzsellng::DecodedBlock decoded;
  ASSERT_TRUE(qzsellng::LastBlock(&decoded));
  EXPECT_EQ(decoded.function, "MatchDescFillBuf");
  // The null buffer makes the call fail, yet the block has been read by then. The fields checked
  // below come from this refused call, with the level labels joined by a comma and a space.
  EXPECT_EQ(b.fn(&cases[2].block, nullptr, 10), FALSE);
  ASSERT_TRUE(qzsellng::LastBlock(&decoded));
  EXPECT_EQ(decoded.Field("levels"), "Category, Item");
  EXPECT_EQ(decoded.Field("labelKind"), "2");
  EXPECT_EQ(decoded.Field("hierarchyLabel"), "Standard");
}

TEST(RangeDescriptions, DescribeEachKind) {
  Bound<BOOL (*)(const QZ_RANGEDESC_BLOCK*, LPSTR, INT)> b("_RangeDescFillBuf@12");
  ASSERT_NE(b.fn, nullptr);
  struct {
    // The number after the hierarchy picks the form: 0 counts back from the latest value, 1 runs
    // from a start to the last value, 2 from a start to an end. Form 0 does without a start, and
    // its text leaves out the end label. Forms 1 and 2 leave out the count. A null hierarchy drops
    // "of Calendar".
    QZ_RANGEDESC_BLOCK block;
    const char* expect;
  } cases[] = {
      {{0, "Tm", "Calendar", 0, 1, nullptr, "2024", "Year"}, "Select the latest 1 Tm value on level Year of Calendar"},
      {{1, "Time", nullptr, 0, 3, nullptr, "2024 Q4", "Quarter"}, "Add the latest 3 Time values on level Quarter"},
      {{2, "Time", "Calendar", 1, 1, "2023 Q2", "2024 Q4", "Quarter"},
       "Keep Time values from 2023 Q2 to the last, 2024 Q4 on level Quarter of Calendar"},
      {{3, "Time", "Calendar", 2, 1, "2023 Q2", "2023 Q4", "Quarter"},
       "Remove Time values from 2023 Q2 to 2023 Q4 on level Quarter of Calendar"},
      {{0, "Time", "Calendar", 2, 1, nullptr, "2023 Q4", "Quarter"}, "refused"},
      {{0, "Time", "Calendar", 1, 1, "2023 Q2", nullptr, "Quarter"}, "refused"},
      {{0, "Time", "Calendar", 3, 1, "a", "b", "Quarter"}, "refused"},
      {{0, "Time", "Calendar", 0, 1, nullptr, "b", nullptr}, "refused"},
      {{0, nullptr, "Calendar", 0, 1, nullptr, "b", "Year"}, "refused"},
      {{-1, "Time", "Calendar", 0, 1, nullptr, "b", "Year"}, "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(b.fn, &c.block), c.expect);
  qzsellng::DecodedBlock decoded;
  // What is reported is the last row of the table, the refused one with verb -1. A row added after
  // it would change the values expected here.
  ASSERT_TRUE(qzsellng::LastBlock(&decoded));
  EXPECT_EQ(decoded.function, "RangeDescFillBuf");
  EXPECT_EQ(decoded.Field("verb"), "-1");
  EXPECT_EQ(decoded.Field("startLabel"), "(none)");
  EXPECT_EQ(decoded.Field("levelLabel"), "Year");
}

TEST(SavedDescriptions, DescribeTheSelectionText) {
  Bound<BOOL (*)(const QZ_SAVEDDESC_BLOCK*, LPSTR, INT)> b("_SavedDescFillBuf@12");
  ASSERT_NE(b.fn, nullptr);
  struct {
    // The verb numbers are those of the other descriptions, 0 to 3. An empty label drops the word,
    // a null label or null selection text refuses the block.
    QZ_SAVEDDESC_BLOCK block;
    const char* expect;
  } cases[] = {
      {{0, "Product", "Road bikes"}, "Select Product values of the saved selection \"Road bikes\""},
      {{3, "", "Two\nlines"}, "Remove values of the saved selection \"Two lines\""},
      {{4, "Product", "Road bikes"}, "refused"},
      {{0, nullptr, "Road bikes"}, "refused"},
      {{0, "Product", nullptr}, "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(b.fn, &c.block), c.expect);
  qzsellng::DecodedBlock decoded;
  // Again the table's last row is what was read, so its null text is reported as "(none)" beside
  // the label that was given.
  ASSERT_TRUE(qzsellng::LastBlock(&decoded));
  EXPECT_EQ(decoded.function, "SavedDescFillBuf");
  EXPECT_EQ(decoded.Field("selectionText"), "(none)");
  EXPECT_EQ(decoded.Field("longLabel"), "Product");
}

}  // namespace
