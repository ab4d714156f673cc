// The step dialogs' text routines: numbers read with the regional
// separators of the moment, column fitting and saved-selection names.
#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"
#include "selinfo_fixture.h"
#include "seltext.h"

namespace {

// A WIN.INI of the test's own, put back when the test ends.
class RegionalTest : public ::testing::Test {
 protected:
  // The old path is read before it is replaced, since TearDown needs it. The new file lies in a
  // fresh directory, so each test starts with no separators set.
  void SetUp() override {
    previous_ = QzGetWinIniPath();
    QzSetWinIniPath((fakes::FreshScratchDir("seltext", "qz-seltext") + "/win.ini").c_str());
  }
  void TearDown() override { QzSetWinIniPath(previous_.c_str()); }
  static void Separators(const char* decimal, const char* thousand) {
    WriteProfileString("Intl", "sDecimal", decimal);
    WriteProfileString("Intl", "sThousand", thousand);
  }

 private:
  std::string previous_;
};

// The two BOOLs are permissions handed to ParseNumber: whether a minus sign and whether decimals
// are accepted. The value and places count only in rows where ok is true.
struct NumberRow {
  const char* text;
  BOOL minus, decimals;
  bool ok;
  double value;
  WORD places;
};

void CheckNumbers(const char* setting, const std::vector<NumberRow>& rows) {
  for (const NumberRow& r : rows) {
    double value = -99;
    WORD places = 99;
    BOOL ok = ParseNumber(r.text, &value, &places, r.minus, r.decimals);
    EXPECT_EQ(ok != FALSE, r.ok) << setting << ": " << r.text;
    // Outputs are compared only when the parse succeeded as expected, so the zeros in the failing
    // rows claim nothing about what ParseNumber leaves behind.
    if (ok && r.ok) {
      EXPECT_DOUBLE_EQ(value, r.value) << setting << ": " << r.text;
      EXPECT_EQ(places, r.places) << setting << ": " << r.text;
    }
  }
}

// The same two tables run alternately under changed settings, so a routine that remembered the
// separators from an earlier call would fail on the second or a later round.
TEST_F(RegionalTest, NumbersFollowTheSeparatorsOfTheMomentBothWays) {
  // Nothing set: "." and ",".
  const std::vector<NumberRow> defaults = {
      {"1,234.50", TRUE, TRUE, true, 1234.5, 2},
      {"1234", FALSE, FALSE, true, 1234, 0},
      {"1.234,5", TRUE, TRUE, true, 1.2345, 4},  // the comma is a thousands separator here
      {"1.2.3", TRUE, TRUE, false, 0, 0},
      {"12a", TRUE, TRUE, false, 0, 0},
      {"-", TRUE, TRUE, false, 0, 0},
      {"-5", TRUE, TRUE, true, -5, 0},
      {"-5", FALSE, TRUE, false, 0, 0},
      {"3.0", TRUE, FALSE, false, 0, 0},
      {"", TRUE, TRUE, false, 0, 0},
      {"1 000", TRUE, TRUE, false, 0, 0},
      {"+5", TRUE, TRUE, false, 0, 0},
      {"-,", TRUE, TRUE, false, 0, 0},  // the sign and a separator: no digit
      {"5.", TRUE, TRUE, true, 5, 0},
  };
  // Thousands separators are dropped wherever they stand, without a check of the grouping.
  // "1,234.50" loses its full stop and becomes "1,23450", which reads as 1.2345 with 5 places: the
  // trailing zero is counted.
  const std::vector<NumberRow> european = {
      {"1.234,5", TRUE, TRUE, true, 1234.5, 1},
      {"1,2,3", TRUE, TRUE, false, 0, 0},
      {"12a", TRUE, TRUE, false, 0, 0},
      {"-", TRUE, TRUE, false, 0, 0},
      {"-5", TRUE, TRUE, true, -5, 0},
      {"-5", FALSE, TRUE, false, 0, 0},
      {"3,0", TRUE, FALSE, false, 0, 0},
      {"3,25", TRUE, TRUE, true, 3.25, 2},
      {"1,234.50", TRUE, TRUE, true, 1.2345, 5},
  };
  CheckNumbers("defaults", defaults);
  Separators(",", ".");
  CheckNumbers("comma decimals", european);
  Separators(".", ",");
  CheckNumbers("back to defaults", defaults);
  Separators(",", ".");
  CheckNumbers("comma again", european);
  // A decimal separator of several characters: only its first character
  // becomes the full stop, and the rest of it is no digit.
  Separators("DEC", "'");
  // "1'234DEC5" loses the apostrophe, then D turns into the full stop, giving "1234.EC5", and E
  // stops the parse. "1'234" has no decimal part and still reads as 1234.
  CheckNumbers("apostrophe thousands", {{"1'234DEC5", TRUE, TRUE, false, 0, 0}, {"1'234", TRUE, TRUE, true, 1234, 0}});
}

// For "ab", "1ab2ab3" loses each a and keeps each b. Matches may overlap: with "aa", the text
// "aaaa" shrinks to "aaa", "aa" and at last "a", where no pair is left.
TEST_F(RegionalTest, ThousandsLoseTheFirstCharacterOfEachOccurrence) {
  struct Row {
    const char* thousand;
    const char* in;
    const char* out;
  } rows[] = {
      {nullptr, "1,234,567", "1234567"},
      {nullptr, ",,,", ""},
      {".", "1.234.567,5", "1234567,5"},
      {"ab", "1ab2ab3", "1b2b3"},
      {"aa", "aaaa", "a"},
      {";", "10;000", "10000"},
      {"123456789012", "x1234567890y", "x234567890y"},  // read into 10 characters: "123456789"
  };
  for (const Row& r : rows) {
    // A null value removes the key from the file, so the first row falls back to the default comma
    // whatever was written before.
    WriteProfileString("Intl", "sThousand", r.thousand);
    CString out = "untouched";
    EXPECT_TRUE(StripThousands(r.in, out));
    EXPECT_EQ(out.str(), r.out) << (r.thousand ? r.thousand : "(default)") << " " << r.in;
  }
}

// The result may be longer than the width: "Revenue per region" at 10 keeps "Revenue per", 11
// characters, because a space follows the crossing word. "Sales quantity" has no later space and
// is cut hard to "Sales quan". A width of 0 leaves the text whole.
TEST(FitColumnText, TheWordThatCrossesTheColumnStaysWhole) {
  struct Row {
    const char* in;
    LONG width;
    const char* out;
  } rows[] = {
      {"Population total", 10, "Population"},
      {"Net sales and more", 10, "Net sales"},
      {"Sales quantity", 10, "Sales quan"},
      {"Units", 10, "Units"},
      {"Ten chars!", 10, "Ten chars!"},
      {"Exactly te", 10, "Exactly te"},
      {"Revenue per region", 10, "Revenue per"},
      {"", 10, ""},
      {"No width yet", 0, "No width yet"},
      {"a b", 1, "a"},
  };
  for (const Row& r : rows) EXPECT_EQ(FitColumnText(r.in, r.width).str(), r.out) << r.in << " / " << r.width;
}

using SavedNames = selinfo_test::ModelTest;

// The whole name must match: "Road bike" is only the start of a saved name and is not found. A
// name that is not found is an ordinary answer and raises no error.
TEST_F(SavedNames, NamesCompareCaseSensitively) {
  Bind("PRODUCT");
  EXPECT_TRUE(SavedNameExists(model.get(), "Road bikes"));
  EXPECT_TRUE(SavedNameExists(model.get(), "Clothing"));
  EXPECT_FALSE(SavedNameExists(model.get(), "road bikes"));
  EXPECT_FALSE(SavedNameExists(model.get(), "Road bike"));
  EXPECT_EQ(selinfo_test::Errors(), selinfo_test::Chain{});
  EH_StackReset();
}

}  // namespace
