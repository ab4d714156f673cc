// Each command form on the sample, with the status it leaves and its log entry.
#include "db_test_util.h"

namespace {

using Names = std::vector<std::string>;
using dbt::SampleTest;

const Names kBikes = {"ROAD_200", "ROAD_300", "MTB_100", "MTB_150", "CITY_50"};
const Names kParts = {"CHAIN", "PEDALS", "SADDLE", "TYRE", "BRAKE"};
const Names kClothing = {"JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"};

Names cat(std::initializer_list<Names> parts) {
  Names r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

struct Form {
  const char* what;
  const char* setup;  // run first, may be empty
  const char* text;
  const char* dim;
  Names expect;
};

const Form kForms[] = {
    {"values", "", "LIMIT PRODUCT TO 'TYRE' 'CHAIN'", "PRODUCT", {"TYRE", "CHAIN"}},
    {"values with commas and a repeat", "", "limit product to 'TYRE', 'CHAIN', 'TYRE'", "PRODUCT", {"TYRE", "CHAIN"}},
    {"escaped value", "", "LIMIT PRODUCT TO 'RIDER\\'S GLOVES'", "PRODUCT", {"RIDER'S GLOVES"}},
    {"add appends new values", "LIMIT PRODUCT TO 'TYRE' 'CHAIN'", "LIMIT PRODUCT ADD 'BRAKE' 'CHAIN'", "PRODUCT",
     {"TYRE", "CHAIN", "BRAKE"}},
    {"keep keeps status order", "LIMIT PRODUCT TO 'TYRE' 'CHAIN' 'BRAKE'", "LIMIT PRODUCT KEEP 'BRAKE' 'TYRE'", "PRODUCT",
     {"TYRE", "BRAKE"}},
    {"remove", "LIMIT PRODUCT TO 'TYRE' 'CHAIN' 'BRAKE'", "LIMIT PRODUCT REMOVE 'CHAIN'", "PRODUCT", {"TYRE", "BRAKE"}},
    {"all", "LIMIT PRODUCT TO 'TYRE'", "LIMIT PRODUCT TO ALL", "PRODUCT",
     cat({{"TOTAL", "BIKES"}, kBikes, {"PARTS"}, kParts, {"CLOTHING"}, kClothing, {"ACME", "VELO", "ZEPH"}})},
    {"remove all", "", "LIMIT REGION REMOVE ALL", "REGION", {}},
    {"joined lines", "", "LIMIT REGION TO 'WEST' -\n  'NORTH'", "REGION", {"WEST", "NORTH"}},
    {"CR LF lines", "", "LIMIT REGION TO 'EAST'\r\nLIMIT REGION ADD 'SOUTH'\r\n", "REGION", {"EAST", "SOUTH"}},
    {"relation from the linked dimension", "LIMIT REGION TO 'NORTH'", "LIMIT CITY TO CITY_REGION", "CITY",
     {"ABERDEEN", "INVERNESS"}},
    {"relation towards the link", "LIMIT CITY TO 'CARDIFF' 'EXETER'\nLIMIT REGION TO 'NORTH'", "limit REGION add CITY_REGION",
     "REGION", {"NORTH", "SOUTH", "WEST"}},
    {"link script", "", "LIMIT REGION TO 'EAST'\nlimit CITY to CITY_REGION", "CITY", {"NORWICH"}},
    {"hierarchy dimension", "", "LIMIT PRODUCT_HIER TO 'BRAND'", "PRODUCT_HIER", {"BRAND"}},
    {"ALL of a hierarchy", "LIMIT PRODUCT TO 'TYRE'", "call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'BRAND')", "PRODUCT",
     cat({kBikes, kParts, kClothing, {"ACME", "VELO", "ZEPH"}})},
    {"ALL without hierarchy", "LIMIT PRODUCT TO 'TYRE'", "call QZ_SLLIMIT('PRODUCT', 'ALL', 'SELECT', 'NONE')", "PRODUCT",
     cat({{"TOTAL", "BIKES"}, kBikes, {"PARTS"}, kParts, {"CLOTHING"}, kClothing, {"ACME", "VELO", "ZEPH"}})},
    {"ALL keep", "LIMIT PRODUCT TO 'ACME' 'CHAIN' 'TOTAL'", "call QZ_SLLIMIT('PRODUCT', 'ALL', 'KEEP', 'STANDARD')",
     "PRODUCT", {"CHAIN", "TOTAL"}},
    {"LEVEL", "", "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', 'CATEGORY')", "PRODUCT",
     {"BIKES", "PARTS", "CLOTHING"}},
    {"LEVEL of two levels", "",
     "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', joinlines('TOTAL' -\n'CATEGORY'))", "PRODUCT",
     {"TOTAL", "BIKES", "PARTS", "CLOTHING"}},
    {"LEVEL add", "LIMIT PRODUCT TO 'CHAIN'", "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'ADD', 'BRAND', 'BRAND')", "PRODUCT",
     {"CHAIN", "ACME", "VELO", "ZEPH"}},
    {"LEVEL script of the range step", "", "call QZ_SLLIMIT('TIME','LEVEL','SELECT','CALENDAR','YEAR')", "TIME",
     {"2023", "2024"}},
    {"LEVEL in any case", "", "CALL qz_sllimit('product', 'level', 'select', 'standard', 'category')", "PRODUCT",
     {"BIKES", "PARTS", "CLOTHING"}},
    {"ATTRIBUTE", "",
     "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'STANDARD', 'ALL', 'COLOR', joinlines('Red' - \n'Robin\\'s Egg' - \n))",
     "PRODUCT", {"ROAD_200", "MTB_100", "MTB_150", "JERSEY", "HELMET", "SOCKS", "JACKET"}},
    {"ATTRIBUTE remove", "call QZ_SLLIMIT('PRODUCT', 'LEVEL', 'SELECT', 'STANDARD', 'ITEM')",
     "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'REMOVE', 'NONE', 'ALL', 'COLOR', joinlines('Black' - \n'Red' - \n))",
     "PRODUCT", {"MTB_100", "CITY_50", "CHAIN", "BRAKE", "HELMET", "JACKET"}},
    {"MATCH contained in long labels", "",
     "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'CONTAIN', 'YES', 'LONG', 'BIKE')", "PRODUCT", kBikes},
    {"MATCH start of names", "",
     "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'STANDARD', 'ITEM', 'START', 'NO', 'DIMVALUES', 'M')", "PRODUCT",
     {"MTB_100", "MTB_150"}},
    {"MATCH case matters", "",
     "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'START', 'NO', 'DIMVALUES', 'm')", "PRODUCT", {}},
    {"MATCH end of short labels", "",
     "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'END', 'YES', 'SHORT', 'S')", "PRODUCT",
     {"BIKES", "PARTS", "RIDER'S GLOVES", "SOCKS"}},
    {"MATCH exact", "",
     "call QZ_SLLIMIT('PRODUCT', 'MATCH', 'SELECT', 'NONE', 'ALL', 'EXACT', 'NO', 'DIMVALUES', 'RIDER\\'S GLOVES')",
     "PRODUCT", {"RIDER'S GLOVES"}},
    {"FAMILY children", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'CHILDREN', 'BIKES', 'YES')",
     "PRODUCT", kBikes},
    {"FAMILY parent", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'PARENT', 'CHAIN', 'YES')", "PRODUCT",
     {"PARTS"}},
    {"FAMILY ancestors", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'ANCESTORS', 'CHAIN', 'YES')",
     "PRODUCT", {"TOTAL", "PARTS"}},
    {"FAMILY descendants", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'DESCENDANTS', 'PARTS', 'YES')",
     "PRODUCT", kParts},
    {"FAMILY siblings", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'SIBLINGS', 'TYRE', 'YES')",
     "PRODUCT", {"CHAIN", "PEDALS", "SADDLE", "BRAKE"}},
    {"FAMILY leaves", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'LEAVES', 'TOTAL', 'YES')", "PRODUCT",
     cat({kBikes, kParts, kClothing})},
    {"FAMILY all", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', 'ALL', 'PARTS', 'YES')", "PRODUCT",
     cat({{"TOTAL", "PARTS"}, kParts})},
    {"FAMILY level", "", "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'BRAND', 'ITEM', 'ZEPH', 'YES')", "PRODUCT",
     {"CITY_50", "BRAKE", "JACKET"}},
    {"FAMILY words in their order", "",
     "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', joinlines('CHILDREN' -\n'PARENT'), 'CLOTHING', 'NO')",
     "PRODUCT", cat({kClothing, {"TOTAL"}})},
    {"FAMILY words in dimension order", "",
     "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'SELECT', 'STANDARD', joinlines('CHILDREN' -\n'PARENT'), 'CLOTHING', 'YES')",
     "PRODUCT", cat({{"TOTAL"}, kClothing})},
    {"FAMILY keep", "LIMIT PRODUCT TO 'JACKET' 'CHAIN' 'JERSEY'",
     "call QZ_SLLIMIT('PRODUCT', 'FAMILY', 'KEEP', 'STANDARD', 'CHILDREN', 'CLOTHING', 'YES')", "PRODUCT",
     {"JACKET", "JERSEY"}},
    {"RANGE latest", "", "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','MONTH','LATESTN','3','NA','NA')", "TIME",
     {"2024-10", "2024-11", "2024-12"}},
    {"RANGE start", "", "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','START','NA','2024 Q3','2024 Q3')",
     "TIME", {"2024 Q3", "2024 Q4"}},
    {"RANGE start and end", "",
     "call QZ_SLLIMIT('TIME', 'RANGE','SELECT','CALENDAR','QUARTER','STARTEND','NA','2023 Q3','2024 Q1')", "TIME",
     {"2023 Q3", "2023 Q4", "2024 Q1"}},
    {"RANGE add", "LIMIT TIME TO '2023'",
     "call QZ_SLLIMIT('TIME', 'RANGE','ADD','CALENDAR','YEAR','STARTEND','NA','2024','2023')", "TIME", {"2023", "2024"}},
    {"CUBE", "", "CALL QZ_SLLIMIT('QZ_MEASUREDIM', 'CUBE','UNITS\\nSALES')", "QZ_MEASUREDIM", {"UNITS", "SALES"}},
    {"CUBE over a joined line", "", "CALL QZ_SLLIMIT('QZ_MEASUREDIM', 'CUBE','UNITS-\nSALES')", "QZ_MEASUREDIM",
     {"UNITS", "SALES"}},
    {"SAVED static", "", "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'ROAD_BIKES')", "PRODUCT", {"ROAD_200", "ROAD_300"}},
    {"SAVED dynamic added", "LIMIT PRODUCT TO 'CHAIN' 'JERSEY'", "call QZ_SLLIMIT('PRODUCT', 'SAVED', 'ADD', 'CLOTHING_ITEMS')",
     "PRODUCT", {"CHAIN", "JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"}},
    {"measures of a dimension", "", "call qz_1vargetlist('REGION')", "QZ_MEASUREDIM", {"SALES"}},
    {"measures of a dimension, list", "", "call qz_2vargetlist('TIME', no)", "QZ_MEASUREDIM", {"SALES", "UNITS"}},
    {"first measure of a dimension", "", "call qz_2vargetlist('PRODUCT', yes)", "QZ_MEASUREDIM", {"SALES"}},
    {"no measure of a dimension", "", "call qz_2vargetlist('CHANNEL', yes)", "QZ_MEASUREDIM", {}},
    {"measures comparable with one", "", "call QZ_VARGetList('SALES')", "QZ_MEASUREDIM", {"UNITS"}},
    {"none comparable", "", "call QZ_VARGetList('UNITS')", "QZ_MEASUREDIM", {}},
    {"default universe", "LIMIT COLOR TO 'Red'", "call qz_setdefuniv('COLOR', 'Robin\\'s Egg')", "COLOR",
     {"Robin's Egg", "Black", "Red", "Silver"}},
    {"universe without default", "LIMIT COLOR TO 'Red'", "call qz_setdefuniv('COLOR', 'NA')", "COLOR",
     {"Black", "Red", "Silver", "Robin's Egg"}},
    {"empty lines", "", "\n\nLIMIT REGION TO 'EAST'\n\n", "REGION", {"EAST"}},
};

class Forms : public SampleTest, public ::testing::WithParamInterface<Form> {};

TEST_P(Forms, LeaveTheirStatusAndLogEntry) {
  const Form& f = GetParam();
  if (*f.setup) {
    ASSERT_TRUE(run(f.setup)) << dbt::errors()[0].message;
  }
  qzdb::ClearLog();
  ASSERT_TRUE(task_->Run(f.text, qzdb::Channel::ApplyLimit, "NODE1")) << dbt::errors()[0].message;
  EXPECT_EQ(names(f.dim), f.expect);
  EXPECT_TRUE(dbt::errors().empty());
  auto log = qzdb::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].channel, qzdb::Channel::ApplyLimit);
  EXPECT_EQ(log[0].detail, "NODE1");
  EXPECT_EQ(log[0].text, f.text);
  EXPECT_TRUE(log[0].ok);
}

INSTANTIATE_TEST_SUITE_P(Sample, Forms, ::testing::ValuesIn(kForms), dbt::CaseName());

TEST_F(SampleTest, StatusesStartWithAllValues) {
  for (uint32_t i = 0; i < db_->Dimensions().size(); ++i)
    EXPECT_EQ(task_->StatusCount(i), db_->Dimensions()[i].values.size()) << db_->Dimensions()[i].name;
}

TEST_F(SampleTest, ContextsRestoreSavedStatuses) {
  ASSERT_TRUE(run("LIMIT REGION TO 'EAST' 'WEST'\nLIMIT CITY TO 'BRISTOL'"));
  ASSERT_TRUE(task_->SaveContext("ctx1", "REGION"));
  ASSERT_TRUE(task_->SaveContext("ctx1", "city"));
  ASSERT_TRUE(run("LIMIT REGION TO 'NORTH'\nLIMIT CITY TO ALL\nLIMIT TIME TO '2023'"));
  EXPECT_TRUE(task_->HasContext("CTX1"));
  ASSERT_TRUE(run("CONTEXT 'ctx1' APPLY"));
  EXPECT_EQ(names("REGION"), (Names{"EAST", "WEST"}));
  EXPECT_EQ(names("CITY"), (Names{"BRISTOL"}));
  EXPECT_EQ(names("TIME"), (Names{"2023"}));  // not in the context
  ASSERT_TRUE(run("LIMIT REGION TO 'NORTH'\nCALL QZ_SLLIMIT.PRE('', 'ctx1')"));
  EXPECT_EQ(names("REGION"), (Names{"EAST", "WEST"}));
  ASSERT_TRUE(run("LIMIT REGION TO 'NORTH'\nCALL QZ_SLLIMIT.PRE('', '')"));
  EXPECT_EQ(names("REGION"), (Names{"NORTH"}));
  // A saved context keeps what it saved when the status changes later.
  ASSERT_TRUE(run("context 'CTX1' apply\nlimit CITY to CITY_REGION"));
  EXPECT_EQ(names("CITY"), (Names{"NORWICH", "BRISTOL", "CARDIFF"}));
}

TEST_F(SampleTest, ShowListsTheMeasuresDimensions) {
  std::string out;
  ASSERT_TRUE(task_->Run("show QZ_VARGETDIMLIST('2,1')", qzdb::Channel::Execute, "", &out));
  EXPECT_EQ(out, "PRODUCT\nTIME\nREGION\n");
  out.clear();
  ASSERT_TRUE(task_->Run("show QZ_VARGETDIMLIST('2')", qzdb::Channel::Execute, "", &out));
  EXPECT_EQ(out, "PRODUCT\nTIME\n");
  EXPECT_EQ(qzdb::Log().back().channel, qzdb::Channel::Execute);
}

TEST_F(SampleTest, MeasureContextSetsTheDataFiles) {
  ASSERT_TRUE(run("CALL QZ_SLLIMIT('QZ_MEASUREDIM', 'CUBE','UNITS\\nSALES')\n"
                  "qz_slmeas = uniquelines(charlist(obj(database qz_measuredim)))"));
  EXPECT_EQ(task_->Variable("QZ_SLMEAS"), (std::optional<Names>{{"C:\\QZDATA\\STOCK.DB", "C:\\QZDATA\\SALES.DB"}}));
  ASSERT_TRUE(run("\nqz_slmeas = NA"));
  EXPECT_EQ(task_->Variable("qz_slmeas"), std::nullopt);
}

TEST_F(SampleTest, ScriptSelectionsRunOnAScratchCopy) {
  ASSERT_TRUE(run("LIMIT REGION TO 'NORTH'"));
  ASSERT_TRUE(task_->SaveContext("c", "REGION"));
  ASSERT_TRUE(run("LIMIT REGION TO 'WEST'"));
  std::vector<uint32_t> got;
  qzdb::ClearLog();
  ASSERT_TRUE(task_->RunScript("CITY", "limit CITY to CITY_REGION", "CALL QZ_SLLIMIT.PRE('', 'c')", &got));
  EXPECT_EQ(got, (std::vector<uint32_t>{pos("CITY", "ABERDEEN"), pos("CITY", "INVERNESS")}));
  EXPECT_EQ(names("REGION"), (Names{"WEST"}));
  EXPECT_EQ(names("CITY").size(), 8u);
  auto log = qzdb::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].channel, qzdb::Channel::Script);
  EXPECT_EQ(log[0].detail, "CITY");
  EXPECT_EQ(log[0].text, "CALL QZ_SLLIMIT.PRE('', 'c')\nlimit CITY to CITY_REGION");
  // A failing script reports and leaves the statuses alone.
  EXPECT_FALSE(task_->RunScript("CITY", "limit CITY to 'ROME'", "", &got));
  EXPECT_EQ(dbt::errors().size(), 1u);
  EXPECT_FALSE(task_->RunScript("NOWHERE", "limit CITY to ALL", "", &got));
  EXPECT_FALSE(qzdb::Log().back().ok);
}

TEST_F(SampleTest, StatusesUseAtMostEightBytesPerValue) {
  ASSERT_TRUE(run("LIMIT PRODUCT TO ALL"));
  uint32_t p = dim("PRODUCT");
  EXPECT_LE(task_->StatusBytes(p), 8 * db_->Dimensions()[p].values.size());
}

TEST_F(SampleTest, SetStatusChecksPositions) {
  uint32_t r = dim("REGION");
  EXPECT_TRUE(task_->SetStatus(r, {3, 1}));
  EXPECT_EQ(names("REGION"), (Names{"WEST", "SOUTH"}));
  EXPECT_FALSE(task_->SetStatus(r, {1, 1}));
  EXPECT_FALSE(task_->SetStatus(r, {4}));
  EXPECT_FALSE(task_->SetStatus(99, {}));
  EXPECT_EQ(dbt::errors().size(), 3u);
  EXPECT_EQ(names("REGION"), (Names{"WEST", "SOUTH"}));
}

TEST_F(SampleTest, FailureSwitchFailsTheNextCallOnly) {
  qzdb::FailNextCall("Run");
  EXPECT_FALSE(run("LIMIT REGION TO 'EAST'"));
  ASSERT_EQ(dbt::errors().size(), 1u);
  EXPECT_EQ(dbt::errors()[0].code, qzdb::kErrInjected);
  EXPECT_EQ(names("REGION").size(), 4u);
  EXPECT_TRUE(run("LIMIT REGION TO 'EAST'"));
  qzdb::FailNextCall("Open");
  EXPECT_FALSE(qzdb::Database::Open(path_));
  EXPECT_TRUE(qzdb::Database::Open(path_));
  qzdb::FailNextCall("PutSavedSelection");
  EXPECT_FALSE(db_->PutSavedSelection({"K", "REGION", "STATIC", "NONE", "", "", "LIMIT REGION TO 'EAST'", "", "", "", 0}));
  EXPECT_FALSE(db_->FindSavedSelection("K"));
}

TEST_F(SampleTest, LiveCountsFollowObjects) {
  int dbs = qzdb::LiveCount("Database"), tasks = qzdb::LiveCount("Task");
  {
    auto d = qzdb::Database::Open(path_);
    auto t = qzdb::Task::Create(d);
    EXPECT_EQ(qzdb::LiveCount("Database"), dbs + 1);
    EXPECT_EQ(qzdb::LiveCount("Task"), tasks + 1);
    d.reset();
    EXPECT_EQ(qzdb::LiveCount("Database"), dbs + 1);  // the task holds its database
  }
  EXPECT_EQ(qzdb::LiveCount("Database"), dbs);
  EXPECT_EQ(qzdb::LiveCount("Task"), tasks);
}

TEST_F(SampleTest, SavedSelectionsAreWrittenToTheFile) {
  qzdb::SavedSelection s{"EAST_WEST", "REGION", "STATIC", "NONE", "Two regions", "East, West", "LIMIT REGION TO 'EAST' 'WEST'",
                         "East and west", "The two coasts", "Coasts", 1};
  ASSERT_TRUE(db_->PutSavedSelection(s));
  ASSERT_TRUE(run("call QZ_SLLIMIT('REGION', 'SAVED', 'SELECT', 'EAST_WEST')"));
  EXPECT_EQ(names("REGION"), (Names{"EAST", "WEST"}));
  EXPECT_FALSE(db_->PutSavedSelection({"BAD KEY", "REGION", "STATIC", "NONE", "", "", "", "", "", "", 0}));
  EXPECT_FALSE(db_->PutSavedSelection({"K2", "REGION", "STATIC", "STANDARD", "", "", "", "", "", "", 0}));
  EXPECT_EQ(dbt::errors().size(), 2u);
  EXPECT_EQ(dbt::errors()[1].code, qzdb::kErrValue);
  qzdb::SavedSelection changed = s;
  {
    auto again = qzdb::Database::Open(path_);
    ASSERT_TRUE(again);
    auto all = again->SavedSelections();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.back(), s);
    // A rewrite under the key in other case keeps the filed key and replaces the rest.
    changed.key = "east_west";
    changed.name = "Coasts";
    changed.description = "";
    changed.label = "";
    changed.usable = 2;
    ASSERT_TRUE(again->PutSavedSelection(changed));
    changed.key = "EAST_WEST";
    EXPECT_EQ(again->FindSavedSelection("EAST_WEST"), changed);
  }
  {
    auto again = qzdb::Database::Open(path_);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->SavedSelections().size(), 3u);
    EXPECT_EQ(again->SavedSelections().back(), changed);
    ASSERT_TRUE(again->DeleteSavedSelection("east_west"));
    EXPECT_FALSE(again->DeleteSavedSelection("EAST_WEST"));
  }
  auto third = qzdb::Database::Open(path_);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->SavedSelections().size(), 2u);
  EXPECT_FALSE(third->FindSavedSelection("EAST_WEST"));
}

// A selection of several steps keeps one line per step in its command and
// its step description.
TEST_F(SampleTest, ASavedSelectionOfSeveralStepsKeepsItsLines) {
  qzdb::SavedSelection s = *db_->FindSavedSelection("ROAD_BIKES");
  s.key = "TWO_STEPS";
  s.text = "LIMIT REGION TO 'SOUTH'\nLIMIT REGION ADD 'WEST'";
  s.displayText = "Select South\nAdd West";
  ASSERT_TRUE(db_->PutSavedSelection(s));
  auto again = qzdb::Database::Open(path_);
  ASSERT_TRUE(again);
  auto back = again->FindSavedSelection("TWO_STEPS");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, s.text);
  EXPECT_EQ(back->displayText, s.displayText);
}

// A text with a control character, or a usability code beyond 16 bits, is
// refused with one record: nothing is written, a known saved selection stays.
TEST_F(SampleTest, SavedSelectionsWithBadTextsAreRefusedAndNothingIsWritten) {
  using Field = std::string qzdb::SavedSelection::*;
  struct {
    const char* what;
    Field field;
  } cases[] = {{"name", &qzdb::SavedSelection::name},
               {"description", &qzdb::SavedSelection::description},
               {"label", &qzdb::SavedSelection::label},
               {"note", &qzdb::SavedSelection::note},
               {"display text", &qzdb::SavedSelection::displayText}};
  const qzdb::SavedSelection original = *db_->FindSavedSelection("ROAD_BIKES");
  auto fileRows = [&] { return dbt::query(path_, "SELECT * FROM saved_selections ORDER BY seq"); };
  const auto rows = fileRows();
  for (const auto& c : cases) {
    for (bool known : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (known ? ", known key" : ", new key"));
      QzEhResetForTests();
      qzdb::SavedSelection s = original;
      if (!known) s.key = "FRESH";
      s.*(c.field) = std::string("A") + char(9) + "B";
      EXPECT_FALSE(db_->PutSavedSelection(s));
      ASSERT_EQ(dbt::errors().size(), 1u);
      EXPECT_EQ(dbt::errors()[0].code, qzdb::kErrValue);
      EXPECT_NE(std::string(dbt::errors()[0].message).find("control character"), std::string::npos);
      EXPECT_FALSE(db_->FindSavedSelection("FRESH"));
      EXPECT_EQ(db_->FindSavedSelection("ROAD_BIKES"), original);
      EXPECT_EQ(fileRows(), rows);
    }
  }
  for (int usable : {32768, -32769}) {
    qzdb::SavedSelection s = original;
    s.usable = usable;
    EXPECT_FALSE(db_->PutSavedSelection(s));
  }
  for (int usable : {32767, -32768}) {
    qzdb::SavedSelection s = original;
    s.usable = usable;
    EXPECT_TRUE(db_->PutSavedSelection(s));
    EXPECT_EQ(qzdb::Database::Open(path_)->FindSavedSelection("ROAD_BIKES")->usable, usable);
  }
}

}  // namespace
