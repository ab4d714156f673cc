// Index lists, selections, texts, variables, data files and value names.
#include "dm_test_util.h"

namespace {

using dmt::DmTest;
using dmt::Names;
using dmt::text;

using IndexLists = DmTest;

TEST_F(IndexLists, InsertPlacesAndRefusesBadPositions) {
  DMHANDLE d = dimHandle("REGION");
  DMHANDLE l = DM_IndexListCreate(d, DM_IL_DISTINCT, taskh_);
  ASSERT_TRUE(DM_IsIndexList(l));
  EXPECT_EQ(DM_IndexListGetCount(l), 0);
  EXPECT_EQ(DM_IndexListInsert(l, 0, pos("REGION", "EAST")), 0);
  EXPECT_EQ(DM_IndexListInsert(l, 0, pos("REGION", "NORTH")), 0);  // the front
  EXPECT_EQ(DM_IndexListInsert(l, -1, pos("REGION", "WEST")), 0);  // the end
  EXPECT_EQ(DM_IndexListInsert(l, 1, pos("REGION", "SOUTH")), 0);
  EXPECT_EQ(names(l), (Names{"NORTH", "SOUTH", "EAST", "WEST"}));
  struct {
    LONG place, position;
  } refused[] = {{0, pos("REGION", "EAST")}, {0, 4}, {0, -1}, {5, 0}, {-2, 0}};
  for (auto r : refused) EXPECT_NE(DM_IndexListInsert(l, r.place, r.position), 0) << r.place << " " << r.position;
  EXPECT_EQ(DM_IndexListGetCount(l), 4);
  for (LONG bad : {-1L, 4L, 1000L}) EXPECT_LT(DM_IndexListGetNth(l, bad), 0);
  EXPECT_LT(DM_IndexListGetCount(d), 0);
  EXPECT_LT(DM_IndexListGetNth(d, 0), 0);
  EXPECT_NE(DM_IndexListInsert(d, 0, 0), 0);

  // Without the distinct flag a position may stand twice.
  DMHANDLE twice = DM_IndexListCreate(d, 0, taskh_);
  EXPECT_EQ(DM_IndexListInsert(twice, 0, 1), 0);
  EXPECT_EQ(DM_IndexListInsert(twice, 0, 1), 0);
  EXPECT_EQ(DM_IndexListGetCount(twice), 2);
  EXPECT_EQ(DM_IndexListCreate(0, 0, taskh_), 0u);
  EXPECT_EQ(DM_IndexListCreate(d, 0, dbh_), 0u);
  EXPECT_EQ(DM_ObjDestroy(twice), 0);
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(IndexLists, LookupExtractAndDeleteWorkOnRanges) {
  DMHANDLE l = list("PRODUCT", {"CHAIN", "SADDLE", "TYRE", "HELMET"});
  LONG tyre = pos("PRODUCT", "TYRE");
  struct {
    LONG first, count, expect;
  } lookups[] = {{0, -1, 2}, {2, 1, 2}, {3, -1, -1}, {0, 2, -1}, {0, 5, -1}, {-1, -1, -1}, {5, -1, -1}};
  for (auto c : lookups) EXPECT_EQ(DM_IndexListLookup(l, c.first, c.count, tyre, 0), c.expect) << c.first << " " << c.count;
  EXPECT_LT(DM_IndexListLookup(l, 0, -1, pos("PRODUCT", "BIKES"), 0), 0);

  struct {
    LONG first, count;
    Names expect;
  } extracts[] = {{0, 1, {"CHAIN"}}, {1, -1, {"SADDLE", "TYRE", "HELMET"}}, {4, 0, {}}, {1, 2, {"SADDLE", "TYRE"}}};
  for (const auto& c : extracts) {
    DMHANDLE part = DM_IndexListExtract(l, c.first, c.count, taskh_);
    ASSERT_TRUE(DM_IsIndexList(part));
    EXPECT_EQ(names(part), c.expect);
    EXPECT_EQ(DM_IndexListGetDim(part), dimHandle("PRODUCT"));
    EXPECT_EQ(DM_ObjDestroy(part), 0);
  }
  for (auto [first, count] : {std::pair{0L, 5L}, {5L, 0L}, {-1L, 1L}, {0L, -2L}})
    EXPECT_EQ(DM_IndexListExtract(l, first, count, taskh_), 0u) << first << " " << count;
  EXPECT_EQ(DM_IndexListExtract(l, 0, 1, 0), 0u);

  EXPECT_EQ(DM_IndexListDelete(l, 1, 2), 0);
  EXPECT_EQ(names(l), (Names{"CHAIN", "HELMET"}));
  EXPECT_NE(DM_IndexListDelete(l, 1, 2), 0);
  EXPECT_EQ(DM_IndexListDelete(l, 0, -1), 0);
  EXPECT_EQ(DM_IndexListGetCount(l), 0);
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(IndexLists, CopiesAreIndependent) {
  DMHANDLE l = list("PRODUCT", {"CHAIN", "SADDLE"});
  DMHANDLE c = DM_ObjCopy(l, taskh_);
  ASSERT_TRUE(DM_IsIndexList(c));
  EXPECT_NE(c, l);
  EXPECT_EQ(DM_IndexListDelete(l, 0, 1), 0);
  EXPECT_EQ(names(c), (Names{"CHAIN", "SADDLE"}));
  // The copy keeps the distinct rule of its source.
  EXPECT_NE(DM_IndexListInsert(c, 0, pos("PRODUCT", "CHAIN")), 0);
  EXPECT_EQ(DM_ObjCopy(l, dbh_), 0u);
  EXPECT_EQ(DM_ObjCopy(dimHandle("PRODUCT"), taskh_), 0u);
  EXPECT_EQ(DM_ObjCopy(0, taskh_), 0u);
  EXPECT_EQ(DM_ObjDestroy(c), 0);
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

using Dimensions = DmTest;

TEST_F(Dimensions, RegisteringAgainGivesTheSameHandle) {
  DMHANDLE a = DM_DimRegister(dbh_, "PRODUCT", 0);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(DM_DimRegister(dbh_, "product", 0), a);
  EXPECT_EQ(DMGethDim("PRODUCT", taskh_), a);
  EXPECT_EQ(DM_DimGetElType(a), 3);
  EXPECT_EQ(DM_DimRegister(dbh_, "NOSUCH", 0), 0u);
  EXPECT_EQ(DM_DimRegister(taskh_, "PRODUCT", 0), 0u);
  EXPECT_EQ(DM_DimRegister(dbh_, nullptr, 0), 0u);
  EXPECT_EQ(DMGethDim("NOSUCH", taskh_), 0u);
  EXPECT_EQ(DMGethDim("PRODUCT", dbh_), 0u);
  EXPECT_EQ(DM_DimGetElType(taskh_), 0);
  EXPECT_EQ(DM_DimGetCount(DM_DimRegister(dbh_, "REGION", 0)), 4);
  EXPECT_EQ(DM_DimGetCount(taskh_), -1);
  EXPECT_FALSE(DM_IsObj(DMGethDim(nullptr, taskh_)));
}

TEST_F(Dimensions, ValueNamesAndLookup) {
  DMHANDLE d = dimHandle("PRODUCT");
  EXPECT_EQ(text(DMGetSVN(d, 1)), "TOTAL");
  EXPECT_EQ(text(DMGetSVN(d, 16)), "RIDER'S GLOVES");
  EXPECT_EQ(DMGetSVN(d, 0), nullptr);
  EXPECT_EQ(DMGetSVN(d, 23), nullptr);
  EXPECT_EQ(DMGetSVN(taskh_, 1), nullptr);

  // Flags 0: the text is a literal's inside, as the step dialogs escape it.
  struct {
    const char* text;
    DWORD flags;
    LONG expect;
  } cases[] = {
      {"RIDER\\'S GLOVES", 0, 15}, {"RIDER'S GLOVES", 1, 15}, {"RIDER'S GLOVES", 0, -1}, {"CHAIN", 0, 8},
      {"CHAIN\\", 0, -1},          {"CH\\qAIN", 0, -1},       {"chain", 0, -1},           {"", 0, -1},
  };
  for (const auto& c : cases) {
    DMHANDLE t = DM_TextLineCreate(c.text, 0, 0, taskh_);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(DM_DimElLookup(d, t, c.flags), c.expect) << c.text;
    EXPECT_EQ(DM_ObjDestroy(t), 0);
  }
  EXPECT_LT(DM_DimElLookup(d, d, 0), 0);

  DMHANDLE l = list("PRODUCT", {"RIDER'S GLOVES", "CHAIN"});
  BSTR out[2] = {};
  ASSERT_TRUE(DMGetSVNList(d, l, out));
  EXPECT_EQ(text(out[0]), "RIDER'S GLOVES");
  EXPECT_EQ(text(out[1]), "CHAIN");
  EXPECT_FALSE(DMGetSVNList(dimHandle("REGION"), l, out));  // another dimension's list
  EXPECT_FALSE(DMGetSVNList(d, l, nullptr));
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

using Variables = DmTest;

TEST_F(Variables, OneNameGivesAVariableSeveralAHandleList) {
  DMHANDLE sales = DM_VarRegister(dbh_, "SALES", 0);
  ASSERT_TRUE(DM_IsVar(sales));
  EXPECT_EQ(DM_VarRegister(dbh_, "sales\n", 0), sales);
  DMHANDLE both = DM_VarRegister(dbh_, "SALES\r\nUNITS", 0);
  ASSERT_TRUE(DM_IsObj(both));
  EXPECT_FALSE(DM_IsVar(both));
  ASSERT_EQ(DM_HandleListGetCount(both), 2);
  EXPECT_EQ(DM_HandleListGetNth(both, 0), sales);
  DMHANDLE units = DM_HandleListGetNth(both, 1);
  EXPECT_TRUE(DM_IsVar(units));
  EXPECT_EQ(DM_HandleListGetNth(both, 2), 0u);
  EXPECT_EQ(DM_HandleListGetNth(both, -1), 0u);
  EXPECT_EQ(DM_HandleListDestroy(both), 0);
  EXPECT_TRUE(DM_IsVar(units));  // the variables stay registered
  EXPECT_LT(DM_HandleListGetCount(both), 0);

  for (const char* bad : {"NOSUCH", "SALES\nNOSUCH", "", "\n\n"}) EXPECT_EQ(DM_VarRegister(dbh_, bad, 0), 0u) << bad;
  EXPECT_EQ(DM_VarRegister(taskh_, "SALES", 0), 0u);
  EXPECT_EQ(qzdm::LiveCount("HandleList"), 0);
}

TEST_F(Variables, DataFileNamesFitTheBufferTheirLengthAsksFor) {
  DMHANDLE df = DM_VarGetDF(DM_VarRegister(dbh_, "SALES", 0));
  ASSERT_NE(df, 0u);
  EXPECT_EQ(DM_VarGetDF(DM_VarRegister(dbh_, "SALES", 0)), df);
  DMHANDLE line = DM_DFGetName(df);
  ASSERT_NE(line, 0u);
  EXPECT_EQ(DM_DFGetName(df), line);
  const std::string expect = "C:\\QZDATA\\SALES.DB";
  WORD n = DM_TextLineGetLength(line);
  ASSERT_EQ(n, expect.size() + 1);  // the terminator counts
  std::vector<char> buf(n, 'x');
  EXPECT_EQ(DM_TextLineExtractStr(line, buf.data(), n), 0);
  EXPECT_EQ(std::string(buf.data()), expect);
  // One byte short: cut, terminated, and reported.
  std::vector<char> small(n - 1, 'x');
  EXPECT_NE(DM_TextLineExtractStr(line, small.data(), WORD(n - 1)), 0);
  EXPECT_EQ(std::string(small.data()), expect.substr(0, expect.size() - 1));
  EXPECT_NE(DM_TextLineExtractStr(line, buf.data(), 0), 0);
  EXPECT_NE(DM_TextLineExtractStr(line, nullptr, n), 0);

  // Label variables and relations are vectors without a data file.
  for (const char* name : {"PRODUCT_LONG", "PRODUCT_COLOR"}) {
    DMHANDLE v = DM_VarRegister(dbh_, name, 0);
    EXPECT_TRUE(DM_IsVar(v)) << name;
    EXPECT_EQ(DM_VarGetDF(v), 0u) << name;
  }
  EXPECT_EQ(DM_DFGetName(line), 0u);
}

TEST_F(Variables, LabelsAndRelatedValues) {
  DMHANDLE longv = DM_VarRegister(dbh_, "PRODUCT_LONG", 0);
  DMHANDLE d = dimHandle("PRODUCT");
  DMHANDLE place = d;
  LONG number = pos("PRODUCT", "CHAIN") + 1;
  EXPECT_EQ(text(DMVectorGetVal(longv, &place, &number, 1)), "Chain");
  // Empty places: the variable's own dimension and its first value, which
  // flag 0 writes back.
  place = 0;
  number = 0;
  EXPECT_EQ(text(DMVectorGetVal(longv, &place, &number, 0)), "All products");
  EXPECT_EQ(place, d);
  EXPECT_EQ(number, 1);
  place = d;
  number = 23;
  EXPECT_EQ(DMVectorGetVal(longv, &place, &number, 1), nullptr);
  place = dimHandle("REGION");
  number = 1;
  EXPECT_EQ(DMVectorGetVal(longv, &place, &number, 1), nullptr);
  EXPECT_EQ(DMVectorGetVal(longv, nullptr, &number, 1), nullptr);
  EXPECT_EQ(DMVectorGetVal(d, &place, &number, 1), nullptr);

  DMHANDLE color = DM_VarRegister(dbh_, "PRODUCT_COLOR", 0);
  DMHANDLE l = list("PRODUCT", {"ROAD_300", "MTB_100", "BIKES", "RIDER'S GLOVES"});
  BSTR out[4] = {};
  LONG count = 0, missing = 0;
  ASSERT_TRUE(DMVectorGetList(color, l, &count, &missing, out, 0));
  Names got;
  for (BSTR b : out) got.push_back(text(b));
  EXPECT_EQ(got, (Names{"Black", "Robin's Egg", "NA", "Black"}));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(missing, 1);
  ASSERT_TRUE(DMVectorGetList(longv, l, nullptr, nullptr, out, 0));
  got.clear();
  for (BSTR b : out) got.push_back(text(b));
  EXPECT_EQ(got, (Names{"Road bike 300", "Mountain bike 100", "Bicycles", "Rider's gloves"}));
  DMHANDLE regions = list("REGION", {"NORTH"});
  EXPECT_FALSE(DMVectorGetList(longv, regions, nullptr, nullptr, out, 0));
  EXPECT_FALSE(DMVectorGetList(DM_VarRegister(dbh_, "SALES", 0), l, nullptr, nullptr, out, 0));
  EXPECT_EQ(DM_ObjDestroy(regions), 0);
  EXPECT_EQ(DM_ObjDestroy(l), 0);
}

using Texts = DmTest;

TEST_F(Texts, LengthsCountTheTerminatorAndStopAtSixteenBits) {
  struct {
    size_t size;
    WORD expect;
  } cases[] = {{0, 1}, {1, 2}, {65533, 65534}, {65534, 65535}, {65535, 0}, {70000, 0}};
  for (auto c : cases) {
    std::string s(c.size, 'a');
    DMHANDLE t = DM_TextCreate(s.c_str(), 0, 0, taskh_);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(DM_TextLineGetLength(t), c.expect) << c.size;
    DMHANDLE copy = DM_ObjCopy(t, taskh_);
    EXPECT_EQ(DM_TextLineGetLength(copy), c.expect);
    EXPECT_EQ(DM_TextDestroy(copy), 0);
    EXPECT_EQ(DM_TextDestroy(t), 0);
  }
  EXPECT_EQ(DM_TextCreate(nullptr, 0, 0, taskh_), 0u);
  EXPECT_EQ(DM_TextCreate("x", 0, 0, dbh_), 0u);
  EXPECT_EQ(DM_TextLineGetLength(taskh_), 0);
}

using Selections = DmTest;

TEST_F(Selections, AListSelectionAnswersItsValues) {
  DMHANDLE l = list("PRODUCT", {"TYRE", "CHAIN"});
  DMHANDLE s = DM_SelCreate(dimHandle("PRODUCT"), 0, 0, l, 0, 0, taskh_);
  ASSERT_TRUE(DM_IsSel(s));
  EXPECT_EQ(DM_ObjDestroy(l), 0);  // the selection keeps its own copy
  DMHANDLE r = DMRunSelection(s, "LIMIT PRODUCT TO ALL", nullptr);
  ASSERT_TRUE(DM_IsIndexList(r));
  EXPECT_EQ(names(r), (Names{"TYRE", "CHAIN"}));
  DMHANDLE c = DM_ObjCopy(s, taskh_);
  EXPECT_TRUE(DM_IsSel(c));
  EXPECT_EQ(DM_SelDestroy(s, 0), 0);
  DMHANDLE r2 = DMRunSelection(c, nullptr, nullptr);
  EXPECT_EQ(names(r2), (Names{"TYRE", "CHAIN"}));
  for (DMHANDLE h : {r, r2, c}) EXPECT_EQ(DM_ObjDestroy(h), 0);

  DMHANDLE regions = list("REGION", {"NORTH"});
  EXPECT_EQ(DM_SelCreate(dimHandle("PRODUCT"), 0, 0, regions, 0, 0, taskh_), 0u);
  EXPECT_EQ(DM_SelCreate(dimHandle("REGION"), 0, 0, regions, 0, 0, dbh_), 0u);
  EXPECT_EQ(DM_SelCreate(dimHandle("REGION"), 0, 0, 0, 0, 0, taskh_), 0u);
  EXPECT_EQ(DMRunSelection(regions, nullptr, nullptr), 0u);
  EXPECT_EQ(DM_ObjDestroy(regions), 0);
}

}  // namespace

namespace {

// LONG: 300 values, more than a distinct list searches one by one.
class LongLists : public dmt::DmTest {
 protected:
  std::string Script() const override {
    return "INSERT INTO dims VALUES ('LONG', 1, 'PLAIN', 0, 'Long', 'Long', '', 3, NULL);"
           "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 299)"
           " INSERT INTO dim_values SELECT 'LONG', i, 'V' || i FROM c;";
  }
};

TEST_F(LongLists, ALongDistinctListRefusesEveryPositionItHolds) {
  DMHANDLE l = DM_IndexListCreate(dimHandle("LONG"), DM_IL_DISTINCT, taskh_);
  for (LONG p = 0; p < 200; ++p) ASSERT_EQ(DM_IndexListInsert(l, p % 2 ? -1 : 0, p), 0) << p;
  for (LONG p : {0L, 10L, 63L, 64L, 150L, 199L}) EXPECT_NE(DM_IndexListInsert(l, 0, p), 0) << p;
  EXPECT_EQ(DM_IndexListInsert(l, 5, 250), 0);
  EXPECT_NE(DM_IndexListInsert(l, -1, 250), 0);
  EXPECT_EQ(DM_IndexListGetNth(l, 5), 250);
  // After a deletion the positions taken out may come again; the others not.
  LONG front = DM_IndexListGetNth(l, 0);
  ASSERT_EQ(DM_IndexListDelete(l, 0, 100), 0);
  EXPECT_EQ(DM_IndexListInsert(l, -1, front), 0);
  EXPECT_NE(DM_IndexListInsert(l, -1, DM_IndexListGetNth(l, 0)), 0);
  // A copy of it is distinct too.
  DMHANDLE copy = DM_IndexListExtract(l, 0, -1, taskh_);
  EXPECT_NE(DM_IndexListInsert(copy, 0, front), 0);
  EXPECT_EQ(DM_IndexListInsert(copy, 0, 299), 0);
  EXPECT_EQ(DM_IndexListGetCount(copy), DM_IndexListGetCount(l) + 1);
  for (DMHANDLE h : {copy, l}) EXPECT_EQ(DM_ObjDestroy(h), 0);
}

}  // namespace
