// The qualifier entries over the sample: a copy takes no node from its
// original, saved values are looked up as the dimension stores them and
// escaped only in the command's tail, a value no longer offered falls back,
// entries are freed last first with their nodes hidden again, and the copies
// for the qualifier dialog give back only what they took when one cannot
// be made.
#include <gtest/gtest.h>

#include <string>

#include "seldlg_fixture.h"
#include "sample_facts.h"
#include "selqualifier.h"

namespace seldlg_test {
namespace {

using QualifierTest = DialogTest;
using selinfo_test::Refs;

// Only the first newline splits, so "A\nB\nC" gives "A" and "B\nC". Without a newline the whole
// text is the first part and the rest is empty.
TEST(SplitAtNewlineTest, GivesThePartBeforeTheFirstNewlineAndTheRest) {
  struct Row {
    const char* text;
    const char* first;
    const char* rest;
  } rows[] = {
      {"", "", ""}, {"TIME", "TIME", ""}, {"TIME\nREGION", "TIME", "REGION"},
      {"A\nB\nC", "A", "B\nC"}, {"\nB", "", "B"}, {"A\n", "A", ""},
  };
  for (const Row& r : rows) {
    // Both outputs start filled, so a row that expects "" also fails when the routine leaves an
    // output unwritten.
    CString first = "x", rest = "y";
    SplitAtNewline(r.text, first, rest);
    EXPECT_EQ(first.str(), r.first) << r.text;
    EXPECT_EQ(rest.str(), r.rest) << r.text;
  }
}

TEST_F(QualifierTest, ACopyHasEveryFieldButTheNodeAndFreeingItLeavesTheOriginalsNode) {
  BindOpen("PRODUCT");
  CSelQualifier entry;
  ASSERT_TRUE(entry.Init(model.get(), "REGION", FALSE, 0, "SOUTH"));
  ASSERT_NE(entry.GetNode(), nullptr);
  // Taken before the copy exists and compared after it is destroyed. A copy that released a node
  // it never took would leave the count lower.
  const ULONG refs = Refs(entry.GetNode());
  {
    // The inner block ends the copy's life before the checks on the original below, so its
    // destructor is part of what is tested.
    CSelQualifier copy;
    copy.CopyFrom(entry);
    EXPECT_EQ(copy.GetNode(), nullptr);
    EXPECT_EQ(copy.GetEdgeNode(), nullptr);
    EXPECT_EQ(copy.GetDimName(), "REGION");
    EXPECT_EQ(copy.GetDimLabel(), "Region");
    EXPECT_EQ(copy.GetValueName(), "SOUTH");
    EXPECT_EQ(copy.GetValueLabel(), "South");
    EXPECT_EQ(copy.GetValueIndex(), 1);
    EXPECT_EQ(copy.GetIndexList(), entry.GetIndexList());
    EXPECT_EQ(copy.GetNodeIndex(), entry.GetNodeIndex());
  }
  EXPECT_EQ(Refs(entry.GetNode()), refs);
  // The original's edge node must still answer with its own selection, which shows that it is
  // usable and not merely counted correctly.
  EXPECT_EQ(Names(database->ListNames("REGION", entry.GetEdgeNode()->GETSELECTEDLIST())), Names{"SOUTH"});
  EXPECT_TRUE(entry.HideNode());
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(QualifierTest, SavedValuesAreLookedUpAsStoredAndEscapedOnlyInTheTail) {
  BindOpen("TIME");
  // Made with new because the array holds plain pointers and FreeQualifiers disposes of the
  // entries as well as emptying the array.
  auto* time = new CSelQualifier;
  auto* product = new CSelQualifier;
  ASSERT_TRUE(time->Init(model.get(), "TIME", FALSE, 0, "2024 Q2"));
  ASSERT_TRUE(product->Init(model.get(), "PRODUCT", FALSE, 0, "RIDER'S GLOVES"));
  EXPECT_EQ(product->GetValueName(), "RIDER'S GLOVES");
  EXPECT_EQ(product->GetValueIndex(), LONG(database->Value("PRODUCT", "RIDER'S GLOVES")));
  EXPECT_EQ(time->GetValueLabel(), "Quarter 2024 Q2");
  ProbeDlg probe(model.get());
  CPtrArray entries;
  entries.Add(time);
  entries.Add(product);
  probe.m_pQualifiers = &entries;
  CString command = "x";
  EXPECT_TRUE(probe.AppendQualifierTail(command));
  // Names and values are two parallel lists in entry order, each joined by a backslash and an n
  // rather than a real newline. The apostrophe gains its backslash only here; GetValueName above
  // still returned it plain.
  EXPECT_EQ(command.str(), "x, 'TIME\\nPRODUCT', '2024 Q2\\nRIDER\\'S GLOVES'");
  // Freed last first, each node hidden again.
  EXPECT_TRUE(probe.FreeQualifiers(&entries, TRUE));
  EXPECT_EQ(entries.GetSize(), 0);
  // With no list at all the tail still has its two arguments, both 'NA', so the command keeps the
  // same number of parameters.
  probe.m_pQualifiers = nullptr;
  CString none = "x";
  EXPECT_TRUE(probe.AppendQualifierTail(none));
  EXPECT_EQ(none.str(), "x, 'NA', 'NA'");
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(QualifierTest, ASavedValueNoLongerOfferedFallsBackAndAnUnknownOneFails) {
  BindOpen("TIME");
  IQzObject* product = VisibleNode("PRODUCT");
  struct Row {
    const char* selection;  // of PRODUCT's node
    const char* expected;
  } rows[] = {
      // ACME is a brand: the STANDARD hierarchy does not offer it.
      {"CHAIN\\nACME", "CHAIN"},
      {"ACME", "TOTAL"},
  };
  // The fallback depends on what PRODUCT's own node has selected when Init runs, so Pick must come
  // first. With CHAIN and ACME selected the entry lands on CHAIN; with ACME alone nothing selected
  // is on offer and it lands on TOTAL.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.selection);
    Pick(product, "PRODUCT", r.selection);
    CSelQualifier entry;
    ASSERT_TRUE(entry.Init(model.get(), "PRODUCT", FALSE, 0, "ACME"));
    EXPECT_EQ(entry.GetValueName(), r.expected);
    // The fallback must reach the working node's selected list too, or the entry would name one
    // value while its node selects another.
    EXPECT_EQ(Names(database->ListNames("PRODUCT", entry.GetEdgeNode()->GETSELECTEDLIST())), Names{r.expected});
    EXPECT_TRUE(entry.HideNode());
  }
  CSelQualifier unknown;
  // A value the dimension does not have is no case for the fallback: Init fails and leaves errors,
  // which are cleared before HideNode is tried on the entry that failed.
  EXPECT_FALSE(unknown.Init(model.get(), "PRODUCT", FALSE, 0, "NO SUCH VALUE"));
  EXPECT_EQ(Errors(), (Chain{{4127, 4136}}));
  EH_StackReset();
  EXPECT_TRUE(unknown.HideNode());
}

// A node whose DERIVE fails and which counts what is given back to it.
struct NoCopyNode : ForwardingNode {
  int released = 0;
  // The comma expression counts the call and returns 1. Nothing is passed on to the real node, so
  // its own count is not touched by releases made through this wrapper.
  ULONG RELEASE() override { return ++released, 1; }
  BOOL16 DERIVE(tagQZCREATECONTEXT*, IQzObject**) override { return FALSE; }
};

TEST_F(QualifierTest, WhenACopyCannotBeMadeTheCopiesGiveBackOnlyWhatTheyTook) {
  BindOpen("PRODUCT");
  auto* time = new CSelQualifier;
  auto* region = new CSelQualifier;
  ASSERT_TRUE(time->Init(model.get(), "TIME", FALSE, 0, nullptr));
  ASSERT_TRUE(region->Init(model.get(), "REGION", FALSE, 0, nullptr));
  const ULONG timeRefs = Refs(time->GetNode());
  // REGION's working node cannot be copied.
  NoCopyNode broken;
  broken.real = region->GetNode();
  IQzObject* regionNode = region->GetNode();
  // AdoptNode releases the node the entry held before, as the count of 1 near the end of the test
  // shows. This extra reference keeps REGION's real node alive until it is put back.
  regionNode->ADDREF();
  region->AdoptNode(&broken, nullptr);
  ProbeDlg probe(model.get());
  CPtrArray entries;
  // TIME goes in ahead of REGION, so the list holds an entry that can be copied as well as the one
  // whose copy fails.
  entries.Add(time);
  entries.Add(region);
  probe.m_pQualifiers = &entries;
  probe.OnChooseQualifiers();
  EXPECT_EQ(Errors(), (Chain{{4168, 4354}}));
  EH_StackReset();
  EXPECT_EQ(broken.released, 0) << "a copy gave back the original's node";
  // TIME's node can be copied, so whatever the dialog took for its copy must have been given back
  // after the failure on REGION.
  EXPECT_EQ(Refs(time->GetNode()), timeRefs);
  EXPECT_EQ(time->GetEdgeNode() != nullptr, true);
  // The probe is declared before the array and outlives it, so its pointer is cleared before the
  // array goes.
  probe.m_pQualifiers = nullptr;
  // The real node returns before the entries are freed. This swap accounts for the single release
  // of the wrapper, which lives on the stack and must not stay in a heap entry.
  region->AdoptNode(regionNode, nullptr);
  EXPECT_EQ(broken.released, 1);
  EXPECT_TRUE(probe.FreeQualifiers(&entries, TRUE));
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test

namespace seldlg_test {
namespace {

// The limit is tested on both sides: 300 values leave the list mode at 0 and 301 turn it to 5. The
// count that matters is CITY's, the bound dimension, although the entry itself is for TIME.
TEST_F(QualifierTest, WorkingNodesTakeDisplayModeFiveOverACurrentDimensionOfMoreThan300Values) {
  for (int cities : {300, 301}) {
    SCOPED_TRACE(cities);
    {
      // Positions 0 to 7 stay and 8 to cities - 1 are added, so 300 means 8 kept and 292 new.
      // Deleting from 8 up first lets the second pass insert the same positions again. The block
      // closes before the database is reopened.
      facts::SampleSql sql(database->file);
      sql.Run("DELETE FROM dim_values WHERE dim = 'CITY' AND pos >= 8;"
              "WITH RECURSIVE n(i) AS (SELECT 8 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(cities - 1) +
              ") INSERT INTO dim_values SELECT 'CITY', i, 'TOWN_' || i FROM n;"
              "DELETE FROM relation_values WHERE relation = 'CITY_REGION' AND from_pos >= 8;"
              "WITH RECURSIVE n(i) AS (SELECT 8 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(cities - 1) + ") INSERT INTO relation_values SELECT 'CITY_REGION', i, 0 FROM n;");
    }
    ReopenAndBind("CITY");
    ASSERT_TRUE(model->SelectHierarchy());  // the model learns the dimension's count
    LONG count = 0;
    ASSERT_TRUE(model->GetValueCount(&count));
    ASSERT_EQ(count, cities);
    CSelQualifier entry;
    ASSERT_TRUE(entry.Init(model.get(), "TIME", FALSE, 0, nullptr));
    EXPECT_EQ(entry.GetEdgeNode()->GETLISTMODE(), cities > 300 ? 5 : 0);
    EXPECT_TRUE(entry.HideNode());
    EXPECT_EQ(Errors(), Chain{});
  }
}

}  // namespace
}  // namespace seldlg_test
