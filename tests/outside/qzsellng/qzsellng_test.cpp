// The description library: found by its decorated export name, the texts it
// makes, and the block it reports having read.
#include <algorithm>
#include <cstdio>

#include "dm_test_util.h"
#include "qzintnat.h"
#include "qzsellng.h"

namespace {

using dmt::Names;
using dmt::text;

// Has to match the declaration of MakeLngScript, since the looked-up pointer is compared with the
// address of the linked function.
typedef BSTR (*MakeLngScriptFn)(DMHANDLE, DMHANDLE, SHORT, LPCSTR);

class Descriptions : public dmt::DmTest {
 protected:
  // The last block outlives a single call, so it is cleared before each test. Without the reset,
  // the check that nothing has been reported yet would depend on which tests ran earlier.
  void SetUp() override {
    DmTest::SetUp();
    qzsellng::ResetForTests();
  }
  // A refused call comes back from text as "(null)", which lets one table hold both descriptions
  // and refusals.
  std::string describe(DMHANDLE var, DMHANDLE l, SHORT action, LPCSTR label) {
    return text(MakeLngScript(var, l, action, label));
  }
};

TEST_F(Descriptions, AreFoundByTheDecoratedNameTheSelectorAsksFor) {
  HINSTANCE lib = INTGetLibHandle("QZSELLNG");
  ASSERT_NE(lib, 0u);
  auto fn = reinterpret_cast<MakeLngScriptFn>(GetProcAddress(lib, "_MakeLngScript@16"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn, &MakeLngScript);  // the one instance of the process
  DMHANDLE l = list("REGION", {"EAST"});
  // The value goes in as EAST and comes out as "East", so the call through the export reads the
  // label variable rather than repeating the name.
  EXPECT_EQ(text(fn(DM_VarRegister(dbh_, "REGION_LONG", 0), l, 0, "Region")), "Region: East");
  EXPECT_EQ(DM_ObjDestroy(l), 0);
  EXPECT_TRUE(FreeLibrary(lib));
}

TEST_F(Descriptions, UseTheLabelsUnderTheLongLabel) {
  DMHANDLE longv = DM_VarRegister(dbh_, "PRODUCT_LONG", 0);
  DMHANDLE l = list("PRODUCT", {"CHAIN", "RIDER'S GLOVES"});
  struct {
    const char* what;
    // A variable of 0 is allowed and gives the value names. A handle that is no variable, or a
    // label variable of another dimension, refuses the whole call instead of falling back to
    // names.
    DMHANDLE var;
    // Action 0 adds no word of its own, 1 to 3 put add, keep or remove before the values. Numbers
    // on either side of that range are refused.
    SHORT action;
    const char* label;
    const char* expect;
  } cases[] = {
      {"select", longv, 0, "Product", "Product: Chain, Rider's gloves"},
      {"add", longv, 1, "Product", "Product: add Chain, Rider's gloves"},
      {"keep", longv, 2, "Product", "Product: keep Chain, Rider's gloves"},
      {"remove", longv, 3, "Product", "Product: remove Chain, Rider's gloves"},
      {"names without a variable", 0, 0, "Product", "Product: CHAIN, RIDER'S GLOVES"},
      {"no long label", longv, 0, nullptr, "Chain, Rider's gloves"},
      {"short labels", DM_VarRegister(dbh_, "PRODUCT_SHORT", 0), 0, "Product", "Product: Chain, Gloves"},
      {"bad action", longv, 4, "Product", "(null)"},
      {"negative action", longv, -1, "Product", "(null)"},
      {"another dimension's labels", DM_VarRegister(dbh_, "REGION_LONG", 0), 0, "Product", "(null)"},
      {"not a variable", l, 0, "Product", "(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.var, l, c.action, c.label), c.expect) << c.what;

  // An empty list is a valid selection with its own text. It differs from the two refusals below,
  // where the handle is a dimension or 0.
  DMHANDLE empty = list("PRODUCT", {});
  EXPECT_EQ(describe(longv, empty, 0, "Product"), "Product: no values");
  EXPECT_EQ(describe(longv, dimHandle("PRODUCT"), 0, "Product"), "(null)");
  EXPECT_EQ(describe(longv, 0, 0, "Product"), "(null)");
  for (DMHANDLE h : {l, empty}) EXPECT_EQ(DM_ObjDestroy(h), 0);
}

TEST_F(Descriptions, LongListsEndWithACount) {
  DMHANDLE l = DM_IndexListCreate(dimHandle("REGION"), 0, taskh_);
  // Position -1 appends. REGION's four values are used in turn, so the list holds duplicates, and
  // each one is listed and counted separately.
  for (int i = 0; i < QZSELLNG_MAX_LISTED + 7; ++i) ASSERT_EQ(DM_IndexListInsert(l, -1, i % 4), 0);
  std::string d = describe(0, l, 0, "Region");
  EXPECT_EQ(d.rfind("Region: NORTH, SOUTH, EAST, WEST, NORTH", 0), 0u) << d;
  // The ending " and 7 more" is 11 characters long. The 7 is what was inserted beyond
  // QZSELLNG_MAX_LISTED.
  EXPECT_EQ(d.substr(d.size() - 11), " and 7 more");
  size_t commas = std::count(d.begin(), d.end(), ',');
  // N listed values have N - 1 commas between them. One more would mean an extra value was listed
  // or a comma put before "and".
  EXPECT_EQ(commas, size_t(QZSELLNG_MAX_LISTED - 1));
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(Descriptions, ReportTheBlockTheyRead) {
  qzsellng::DecodedBlock block;
  // Relies on the reset in SetUp: before the first call there is no block to report.
  EXPECT_FALSE(qzsellng::LastBlock(&block));
  DMHANDLE l = list("PRODUCT", {"CHAIN", "SADDLE", "TYRE"});
  DMHANDLE longv = DM_VarRegister(dbh_, "PRODUCT_LONG", 0);
  describe(longv, l, 2, "Product");
  ASSERT_TRUE(qzsellng::LastBlock(&block));
  EXPECT_EQ(block.function, "MakeLngScript");
  EXPECT_EQ(block.Field("count"), "3");
  EXPECT_EQ(block.Field("action"), "2");
  EXPECT_EQ(block.Field("longLabel"), "Product");
  char hex[16];
  // Handles are reported as 0x and eight upper-case hex digits, so the expected text is built in
  // the same form.
  std::snprintf(hex, sizeof hex, "0x%08X", longv);
  EXPECT_EQ(block.Field("labelVariable"), hex);
  // An unknown field name gives an empty string, not an error, so a misspelt name in a test shows
  // up as an empty value.
  EXPECT_EQ(block.Field("nosuch"), "");
  // A refused call is reported too: what the caller handed over is the point.
  describe(longv, 0, 9, nullptr);
  ASSERT_TRUE(qzsellng::LastBlock(&block));
  // A list handle of 0 has no count and is reported as -1, which keeps it apart from an empty
  // list.
  EXPECT_EQ(block.Field("count"), "-1");
  EXPECT_EQ(block.Field("action"), "9");
  EXPECT_EQ(block.Field("longLabel"), "(none)");
  // A block is there to report at this point, so the null target alone makes the call answer
  // false.
  EXPECT_FALSE(qzsellng::LastBlock(nullptr));
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

// The size is a separate argument and not part of the block, although it is reported among the
// block's fields.
typedef BOOL (*AllDescFillBufFn)(const QZ_ALLDESC_BLOCK*, LPSTR, INT);

TEST(AllDescriptions, AreOneLineForEachVerbAndHierarchy) {
  HINSTANCE lib = INTGetLibHandle("QZSELLNG");
  ASSERT_NE(lib, 0u);
  auto fn = reinterpret_cast<AllDescFillBufFn>(GetProcAddress(lib, "_AllDescFillBuf@12"));
  ASSERT_NE(fn, nullptr);
  struct {
    LONG verb;
    // Null and empty differ here: an empty label gives "Select all values", a null one is refused.
    // For the hierarchy both mean that "in ..." is left out.
    const char* label;
    const char* hierarchy;
    // The size includes the terminating zero. With 11, the ten characters of "Select all" fit.
    // With 16, "Select all Caf" takes 14, and the two bytes of the next letter plus the zero would
    // need 17, so the letter is dropped whole. Size 1 succeeds with an empty text, size 0 is
    // refused.
    INT size;
    BOOL ok;
    const char* expect;
  } cases[] = {
      {0, "Product", nullptr, 1000, TRUE, "Select all Product values"},
      {1, "Product", "Standard", 1000, TRUE, "Add all Product values in Standard"},
      {2, "Product", "", 1000, TRUE, "Keep all Product values"},
      {3, "Time", "Calendar", 1000, TRUE, "Remove all Time values in Calendar"},
      {0, "", nullptr, 1000, TRUE, "Select all values"},
      {0, "Two\nlines", "A\r\nB", 1000, TRUE, "Select all Two lines values in A  B"},
      {0, "Product", nullptr, 11, TRUE, "Select all"},
      {0, "Caf\xC3\xA9", nullptr, 16, TRUE, "Select all Caf"},  // the two-byte letter does not fit
      {0, "Product", nullptr, 1, TRUE, ""},
      {0, "Product", nullptr, 0, FALSE, "untouched"},
      {4, "Product", nullptr, 1000, FALSE, "untouched"},
      {-1, "Product", nullptr, 1000, FALSE, "untouched"},
      {0, nullptr, nullptr, 1000, FALSE, "untouched"},
  };
  for (const auto& c : cases) {
    QZ_ALLDESC_BLOCK block{c.verb, c.label, c.hierarchy};
    char buffer[1000];
    // Refilled for each row, so that a refused row can show the buffer was left as it was.
    std::snprintf(buffer, sizeof buffer, "untouched");
    EXPECT_EQ(fn(&block, buffer, c.size), c.ok) << c.expect;
    // Each control character becomes one space. The pair \r\n in "A\r\nB" therefore leaves two
    // spaces between A and B.
    EXPECT_STREQ(buffer, c.expect);
  }
  char buffer[16] = "untouched";
  EXPECT_FALSE(fn(nullptr, buffer, 16));
  QZ_ALLDESC_BLOCK block{0, "Product", nullptr};
  EXPECT_FALSE(fn(&block, nullptr, 16));
  EXPECT_TRUE(FreeLibrary(lib));
}

TEST(AllDescriptions, ReportTheBlockTheyRead) {
  // This test has no fixture to clear the last block, so it does so itself.
  qzsellng::ResetForTests();
  QZ_ALLDESC_BLOCK block{2, "Product", "Brand"};
  char buffer[100];
  ASSERT_TRUE(AllDescFillBuf(&block, buffer, sizeof buffer));
  qzsellng::DecodedBlock decoded;
  ASSERT_TRUE(qzsellng::LastBlock(&decoded));
  EXPECT_EQ(decoded.function, "AllDescFillBuf");
  EXPECT_EQ(decoded.Field("verb"), "2");
  EXPECT_EQ(decoded.Field("longLabel"), "Product");
  EXPECT_EQ(decoded.Field("hierarchyLabel"), "Brand");
  EXPECT_EQ(decoded.Field("size"), "100");
  block.hierarchyLabel = nullptr;
  block.verb = 7;
  // Verb 7 is refused, but the block is recorded first: the next lines find the new verb and the
  // null hierarchy as "(none)".
  EXPECT_FALSE(AllDescFillBuf(&block, buffer, sizeof buffer));
  ASSERT_TRUE(qzsellng::LastBlock(&decoded));
  EXPECT_EQ(decoded.Field("verb"), "7");
  EXPECT_EQ(decoded.Field("hierarchyLabel"), "(none)");
}

}  // namespace
