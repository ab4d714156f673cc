// TopBotDescFillBuf: the line it writes for counts, units and qualifiers,
// what it refuses, the cut at the buffer's end, and the block it reports.
#include <gtest/gtest.h>

#include <string>

#include "classlib.h"
#include "qzsellng.h"

namespace {

// A block that owns the strings its arrays point to. The base holds pointers into this same object
// once Qualifier has run, so a Block must stay where it was made: a copy would point at the first
// one's arrays and delete the same strings again.
struct Block : QZ_TOPBOTDESC_BLOCK {
  CPtrArray values, dimensions, levels;
  // The defaults make a complete, accepted record, so a test changes just what it is about. The
  // bottom count of "0" leaves the bottom part out of the text.
  Block() : QZ_TOPBOTDESC_BLOCK{0, "Products", "Product", nullptr, "5", 0, "0", 0, 1, 1, "Sales",
                                nullptr, nullptr, 1, nullptr} {}
  ~Block() {
    // The arrays keep void pointers, so each string is cast back before delete. Whatever a test
    // adds must come from new.
    for (CPtrArray* a : {&values, &dimensions, &levels})
      for (INT_PTR i = 0; i < a->GetSize(); ++i) delete static_cast<CString*>(a->GetAt(i));
  }
  // Dimension and value are matched by index, so both are added together. Until the first call the
  // base's two pointers stay null and the text has no "with" part.
  void Qualifier(const char* dimension, const char* value) {
    dimensions.Add(new CString(dimension));
    values.Add(new CString(value));
    valueLabels = &values;
    dimensionLabels = &dimensions;
  }
};

std::string Describe(const QZ_TOPBOTDESC_BLOCK& b, INT size = 1000) {
  char buffer[1000] = {};
  if (!TopBotDescFillBuf(&b, buffer, size)) return "(refused)";
  return buffer;
}

TEST(TopBotDescription, DescribesCountsUnitsQualifiersHierarchyAndLevels) {
  Block b;
  EXPECT_EQ(Describe(b), "Select the top 5 Products values by Sales");
  b.Qualifier("Time", "Year 2023");
  b.Qualifier("Region", "North\nEast");
  // The count decides between "value" and "values", while the noun is the caller's label, so "top
  // 1 Product value" needs both changes.
  b.topCount = "1";
  b.topLabel = "Product";
  b.bottomCount = "20";
  // Unit 1 turns the bottom count into a percentage, "20% of".
  b.bottomUnit = 1;
  b.bottomLabel = "Products";
  b.verb = 2;
  b.hierarchyLabel = "Standard";
  EXPECT_EQ(Describe(b), "Keep the top 1 Product value and the bottom 20% of Products values by Sales with "
                         "Time = Year 2023, Region = North East in Standard");
  b.levels.Add(new CString("Item"));
  b.selectedLevels = &b.levels;
  b.allLevels = 0;
  // The count arrives as text but is judged as a number: "00" is zero and drops the top part, just
  // as "0" would.
  b.topCount = "00";
  EXPECT_EQ(Describe(b), "Keep the bottom 20% of Products values by Sales with Time = Year 2023, Region = North East "
                         "in Standard at level Item");
  // Nine characters, the last a space, and the terminating zero fill the ten bytes.
  EXPECT_EQ(Describe(b, 10), "Keep the ");
  qzsellng::DecodedBlock d;
  // Reports the cut call just above. Lists are joined with "|", the line break in the region's
  // label is already a space, and the count keeps its written form "00".
  ASSERT_TRUE(qzsellng::LastBlock(&d));
  EXPECT_EQ(d.function, "TopBotDescFillBuf");
  EXPECT_EQ(d.Field("valueLabels"), "Year 2023|North East");
  EXPECT_EQ(d.Field("dimensionLabels"), "Time|Region");
  EXPECT_EQ(d.Field("selectedLevels"), "Item");
  EXPECT_EQ(d.Field("topCount"), "00");
  EXPECT_EQ(d.Field("bottomUnit"), "1");
}

TEST(TopBotDescription, RefusesWhatItCannotDescribe) {
  struct Row {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. Each one spoils a single
    // field of a fresh, otherwise acceptable Block, so a refusal can be put down to that field.
    void (*change)(Block&);
  } rows[] = {
      {"verb 4", [](Block& b) { b.verb = 4; }},
      {"verb -1", [](Block& b) { b.verb = -1; }},
      {"unit 2", [](Block& b) { b.topUnit = 2; }},
      {"no measure", [](Block& b) { b.measureLabel = nullptr; }},
      {"no label", [](Block& b) { b.topLabel = nullptr; }},
      {"no count", [](Block& b) { b.bottomCount = nullptr; }},
      {"both zero", [](Block& b) { b.topCount = "0"; }},
  };
  for (const Row& r : rows) {
    Block b;
    // For "both zero" it is enough to change the top count, because the bottom count is "0" by
    // default and nothing is left to describe.
    r.change(b);
    EXPECT_EQ(Describe(b), "(refused)") << r.what;
  }
  Block b;
  char buffer[8];
  EXPECT_FALSE(TopBotDescFillBuf(nullptr, buffer, 8));
  EXPECT_FALSE(TopBotDescFillBuf(&b, nullptr, 8));
  EXPECT_FALSE(TopBotDescFillBuf(&b, buffer, 0));
}

}  // namespace
