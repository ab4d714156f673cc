// The handle table: what each DM_Is... accepts, destruction and ownership,
// and the database and task handles of the database object.
#include <set>

#include "dm_test_util.h"

namespace {

using dmt::DmTest;
using Handles = DmTest;

TEST_F(Handles, IsFunctionsRefusePlainNumbersAndForeignKinds) {
  std::vector<DMHANDLE> plain = {0, DMHANDLE(-1), 0x00FFFFFF, 0x7FFFFFFF, 0x80000000};
  for (DMHANDLE n = 1; n <= 1000; ++n) plain.push_back(n);
  for (DMHANDLE h : plain) {
    EXPECT_FALSE(DM_IsObj(h)) << h;
    EXPECT_FALSE(DM_IsIndexList(h)) << h;
    EXPECT_FALSE(DM_IsSel(h)) << h;
    EXPECT_FALSE(DM_IsVar(h)) << h;
  }

  DMHANDLE l = list("PRODUCT", {"CHAIN"});
  DMHANDLE sel = DM_SelCreate(dimHandle("PRODUCT"), 0, 0, l, 0, 0, taskh_);
  DMHANDLE var = DM_VarRegister(dbh_, "SALES", 0);
  DMHANDLE heap = DM_HeapCreate(taskh_, 0);
  DMHANDLE txt = DM_TextCreate("x", 0, 0, taskh_);
  struct Case {
    const char* what;
    DMHANDLE h;
    bool list, sel, var;
  } cases[] = {
      {"index list", l, true, false, false},   {"selection", sel, false, true, false},
      {"variable", var, false, false, true},   {"heap", heap, false, false, false},
      {"text", txt, false, false, false},      {"dimension", dimHandle("PRODUCT"), false, false, false},
      {"database", dbh_, false, false, false}, {"task", taskh_, false, false, false},
  };
  std::set<std::string> kinds;
  std::set<DMHANDLE> tags;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_GE(c.h, 0x01000000u);
    EXPECT_GT(LONG(c.h), 0);  // positive as a signed 32-bit number
    EXPECT_TRUE(DM_IsObj(c.h));
    EXPECT_EQ(bool(DM_IsIndexList(c.h)), c.list);
    EXPECT_EQ(bool(DM_IsSel(c.h)), c.sel);
    EXPECT_EQ(bool(DM_IsVar(c.h)), c.var);
    kinds.insert(qzdm::KindName(c.h));
    tags.insert(c.h >> 24);
  }
  // Each kind has a tag of its own.
  EXPECT_EQ(kinds.size(), std::size(cases));
  EXPECT_EQ(tags.size(), std::size(cases));

  for (DMHANDLE h : {l, sel, heap, txt}) EXPECT_EQ(DM_ObjDestroy(h), 0);
  for (DMHANDLE h : {l, sel, heap, txt}) {
    EXPECT_FALSE(DM_IsObj(h));
    EXPECT_FALSE(DM_IsIndexList(h));
    EXPECT_FALSE(DM_IsSel(h));
    EXPECT_STREQ(qzdm::KindName(h), "");
  }
}

TEST_F(Handles, AreNotGivenOutAgainSoon) {
  std::set<DMHANDLE> seen;
  DMHANDLE d = dimHandle("REGION");
  for (int i = 0; i < 2000; ++i) {
    DMHANDLE l = DM_IndexListCreate(d, 0, taskh_);
    ASSERT_NE(l, 0u);
    EXPECT_TRUE(seen.insert(l).second) << "handle reused after " << i;
    ASSERT_EQ(DM_ObjDestroy(l), 0);
  }
}

TEST_F(Handles, DestroyingTwiceOrTheWrongKindIsRefused) {
  DMHANDLE l = list("REGION", {"NORTH"});
  EXPECT_EQ(DM_ObjDestroy(l), 0);
  EXPECT_NE(DM_ObjDestroy(l), 0);

  DMHANDLE l2 = list("REGION", {"NORTH"});
  DMHANDLE t = DM_TextCreate("LIMIT REGION TO ALL", 0, 0, taskh_);
  DMHANDLE x = DM_XmitCreate(dbh_, t, 0, taskh_);
  DMHANDLE s = DMCreateScriptSel("LIMIT REGION TO ALL", "REGION", taskh_);
  DMHANDLE heap = DM_HeapCreate(taskh_, 0);
  // Each typed destroy takes only its own kind.
  EXPECT_NE(DM_SelDestroy(l2, 0), 0);
  EXPECT_NE(DM_XmitDestroy(s), 0);
  EXPECT_NE(DM_TextDestroy(x), 0);
  EXPECT_NE(DM_HeapDestroy(l2, 0), 0);
  EXPECT_NE(DM_HandleListDestroy(l2), 0);
  EXPECT_TRUE(DM_IsObj(l2) && DM_IsObj(x) && DM_IsObj(s) && DM_IsObj(heap));
  EXPECT_EQ(DM_SelDestroy(s, 0), 0);
  EXPECT_NE(DM_SelDestroy(s, 0), 0);
  EXPECT_EQ(DM_XmitDestroy(x), 0);
  EXPECT_NE(DM_XmitDestroy(x), 0);
  EXPECT_EQ(DM_TextDestroy(t), 0);
  EXPECT_NE(DM_TextDestroy(t), 0);
  EXPECT_EQ(DM_HeapDestroy(heap, 0), 0);
  EXPECT_NE(DM_HeapDestroy(heap, 0), 0);
  EXPECT_EQ(DM_ObjDestroy(l2), 0);

  // Shared and standing objects are not the caller's to destroy.
  DMHANDLE var = DM_VarRegister(dbh_, "SALES", 0);
  DMHANDLE df = DM_VarGetDF(var);
  for (DMHANDLE h : {dbh_, taskh_, dimHandle("REGION"), var, df, DM_DFGetName(df)}) {
    EXPECT_NE(DM_ObjDestroy(h), 0) << qzdm::KindName(h);
    EXPECT_NE(DM_TextDestroy(h), 0) << qzdm::KindName(h);
    EXPECT_TRUE(DM_IsObj(h));
  }
  EXPECT_NE(DM_ObjDestroy(0), 0);
  EXPECT_NE(DM_ObjDestroy(DMHANDLE(-1)), 0);
}

TEST_F(Handles, AHeapTakesWhatWasMadeInIt) {
  DMHANDLE heap = DM_HeapCreate(taskh_, 0);
  ASSERT_NE(heap, 0u);
  DMHANDLE a = list("PRODUCT", {"CHAIN", "SADDLE"}, heap);
  DMHANDLE b = DM_ObjCopy(a, heap);
  DMHANDLE outside = DM_ObjCopy(a, taskh_);
  ASSERT_TRUE(b && outside);
  EXPECT_EQ(names(b), (dmt::Names{"CHAIN", "SADDLE"}));
  EXPECT_EQ(DM_ObjDestroy(a), 0);  // one list of the heap may go by itself
  EXPECT_TRUE(DM_IsIndexList(b));
  EXPECT_EQ(DM_HeapDestroy(heap, 0), 0);
  EXPECT_FALSE(DM_IsObj(b));
  EXPECT_TRUE(DM_IsIndexList(outside));
  EXPECT_EQ(names(outside), (dmt::Names{"CHAIN", "SADDLE"}));
  EXPECT_EQ(DM_ObjDestroy(outside), 0);
  // Who owns what.
  DMHANDLE made = list("PRODUCT", {"CHAIN"});
  EXPECT_EQ(DM_ObjGetOwner(made), taskh_);
  EXPECT_EQ(DM_ObjGetOwner(taskh_), dbh_);
  EXPECT_EQ(DM_ObjGetOwner(dimHandle("PRODUCT")), dbh_);
  EXPECT_EQ(DM_ObjGetOwner(dbh_), 0u);
  EXPECT_EQ(DM_ObjDestroy(made), 0);
  EXPECT_EQ(DM_ObjGetOwner(made), 0u);
  EXPECT_EQ(DM_ObjGetOwner(0x12345), 0u);
  // A heap is no owner once gone, and only a task makes one.
  EXPECT_EQ(DM_IndexListCreate(dimHandle("PRODUCT"), 0, heap), 0u);
  EXPECT_EQ(DM_HeapCreate(dbh_, 0), 0u);
  EXPECT_EQ(DM_HeapCreate(0, 0), 0u);
}

TEST_F(Handles, ReleasingATaskOrDatabaseTakesWhatTheyOwn) {
  auto other = qzdb::Task::Create(db_);
  DMHANDLE t2 = qzdm::TaskHandle(dbh_, other);
  ASSERT_NE(t2, 0u);
  EXPECT_EQ(qzdm::TaskHandle(dbh_, other), t2);
  EXPECT_EQ(qzdm::TaskHandle(dbh_, task_), taskh_);
  EXPECT_EQ(qzdm::TaskOf(t2), other);
  DMHANDLE heap = DM_HeapCreate(t2, 0);
  DMHANDLE l = list("PRODUCT", {"CHAIN"}, heap);
  DMHANDLE s = DMCreateScriptSel("LIMIT PRODUCT TO ALL", "PRODUCT", t2);
  EXPECT_TRUE(qzdm::ReleaseHandle(t2));
  for (DMHANDLE h : {t2, heap, l, s}) EXPECT_FALSE(DM_IsObj(h));
  EXPECT_FALSE(qzdm::ReleaseHandle(t2));
  EXPECT_TRUE(DM_IsObj(taskh_));

  // Lists and registered objects go with the database.
  DMHANDLE mine = list("REGION", {"EAST"});
  DMHANDLE d = dimHandle("REGION");
  ASSERT_TRUE(qzdm::ReleaseHandle(dbh_));
  for (DMHANDLE h : {dbh_, taskh_, mine, d}) EXPECT_FALSE(DM_IsObj(h));
  EXPECT_EQ(qzdm::LiveCount(nullptr), 0);
  dbh_ = 0;
}

TEST_F(Handles, DatabaseHandlesAreKeptPerPlatformTask) {
  EXPECT_EQ(qzdm::DatabaseHandle(db_), dbh_);
  EXPECT_EQ(qzdm::DatabaseOf(dbh_), db_);
  QzSetCurrentTask(7);
  DMHANDLE other = qzdm::DatabaseHandle(db_);
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, dbh_);
  EXPECT_EQ(qzdm::DatabaseHandle(db_), other);
  // A task handle lives under the database handle of its own database.
  auto foreign = qzdb::Database::Open(db_->Path());
  ASSERT_TRUE(foreign);
  EXPECT_EQ(qzdm::TaskHandle(other, qzdb::Task::Create(foreign)), 0u);
  EXPECT_TRUE(qzdm::ReleaseHandle(other));
  QzSetCurrentTask(0);
  EXPECT_EQ(qzdm::DatabaseHandle(db_), dbh_);
  EXPECT_EQ(qzdm::DatabaseHandle(nullptr), 0u);
  EXPECT_EQ(qzdm::TaskHandle(taskh_, task_), 0u);
  EXPECT_FALSE(qzdm::ReleaseHandle(dimHandle("REGION")));
  EXPECT_EQ(qzdm::LiveCount("Database"), 1);
  EXPECT_EQ(qzdm::LiveCount("Task"), 1);
}

TEST_F(Handles, CaptureStatesAreNeverZero) {
  // The previous state comes back and can be restored; 0 is only failure.
  INT first = DM_TaskCaptureInput(taskh_, DM_CAPTURE_ON);
  EXPECT_EQ(first, DM_CAPTURE_OFF);
  EXPECT_EQ(qzdm::CaptureState(taskh_), DM_CAPTURE_ON);
  EXPECT_EQ(DM_TaskCaptureInput(taskh_, DM_CAPTURE_ON), DM_CAPTURE_ON);
  EXPECT_EQ(DM_TaskCaptureInput(taskh_, first), DM_CAPTURE_ON);
  EXPECT_EQ(qzdm::CaptureState(taskh_), DM_CAPTURE_OFF);
  EXPECT_EQ(DM_TaskCaptureInput(taskh_, 1), DM_CAPTURE_OFF);
  EXPECT_EQ(DM_TaskCaptureInput(taskh_, 0), DM_CAPTURE_ON);  // FALSE is off
  EXPECT_EQ(qzdm::CaptureState(taskh_), DM_CAPTURE_OFF);
  EXPECT_EQ(DM_TaskCaptureInput(taskh_, 9), 0);
  EXPECT_EQ(qzdm::CaptureState(taskh_), DM_CAPTURE_OFF);
  EXPECT_EQ(DM_TaskCaptureInput(dbh_, 1), 0);
  EXPECT_EQ(DM_TaskCaptureInput(0, 1), 0);
}

}  // namespace
