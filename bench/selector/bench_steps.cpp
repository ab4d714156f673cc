// The step dialogs over a small and a large dimension of the sample cube,
// measured in the same run; each figure is the large one's time as a ratio
// to the small one's, which stays near 1 when the dialogs and the value
// lists read only what they show:
//   the preview of a scratch node that holds every value (ALL), from the
//   runner's step 0x0100 to the list's filled notice (WM_USER+325);
//   the qualifier dialog on the dimension, in tree display (the dimension
//   has one hierarchy), from opening to its list's filled notice;
//   the RANGE dialog (step 0x0200) on a time dimension whose top level
//   holds the dimension's count of values, from opening to both lists'
//   filled notices;
//   the SORT dialog (step 0x0800) in the user order (kind 3) over a node
//   holding every value, from opening to the order list's filled notice.
// Beside them, with no aim, the database's work for RANGE's level script
// against one SQL query over the same rows.
// The small dimensions have 10,000 values, the large ones QZ_BENCH_VALUES
// (default 1,000,000); all join the sample's cube in a private copy of the
// sample, with labels. The model, cube and nodes are the selector tests'
// own fixtures.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qdrdlg.h"
#include "qzbench.h"
#include "qzbench_sqlite.h"
#include "qzdb.h"
#include "qzpropacc.h"
#include "qzselslb.h"
#include "seldlg_fixture.h"
#include "selqualifier.h"
#include "sortdlg.h"

namespace {

constexpr uint32_t kSmall = 10000;
const char* const kDimensions[] = {"STEPSMALL", "STEPBIG"};
// Time dimensions for RANGE, with as many values on their top level.
const char* const kTimeDimensions[] = {"TIMESMALL", "TIMEBIG"};

uint32_t LargeValues() { return qzbench::EnvCount("QZ_BENCH_VALUES", 1000000, kSmall); }
uint32_t ValuesOf(int which) { return which == 0 ? kSmall : LargeValues(); }

void Check(bool ok, const char* what) { qzbench::Require(ok, "bench_selector_steps", what); }

// A dimension of n values with labels in the cube, in one hierarchy. A
// plain one: V0 on the top level over every other value. A time one: n
// values on the top level (DAY) and two more under V0 (HOUR), kept in
// hierarchy order as the sample's TIME is; its long label names the
// context its node files its status under.
std::string Dimension(const std::string& name, int order, int cubeOrder, uint32_t n, bool time = false) {
  std::string hier = name + "_HIER";
  std::string hierarchy = time ? "CALENDAR" : "STANDARD";
  std::string values = std::to_string(time ? n + 2 : n);
  std::string series = "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < " + values + ")";
  std::string tree = time ? " INSERT INTO hier_values SELECT '" + name +
                                "', 1, i, CASE WHEN i IN (1, 2) THEN 0 END, CASE WHEN i IN (1, 2) THEN 2 ELSE 1 END FROM c;"
                          : " INSERT INTO hier_values SELECT '" + name +
                                "', 1, i, CASE WHEN i > 0 THEN 0 END, CASE WHEN i > 0 THEN 2 ELSE 1 END FROM c;";
  return "INSERT INTO dims VALUES ('" + name + "', " + std::to_string(order) + ", '" + (time ? "TIME" : "PLAIN") +
         "', 1, '" + name + "', '" + name + "', '', 3, '" + hier + "'), ('" + hier + "', " +
         std::to_string(order + 10) + ", 'PLAIN', 0, '" + hier + "', '" + hier + "', '', 3, NULL);"
         "INSERT INTO dim_values VALUES ('" + hier + "', 0, '" + hierarchy + "');"
         "INSERT INTO hierarchies VALUES ('" + name + "', 1, '" + hierarchy + "', '" + hierarchy + "');"
         "INSERT INTO levels VALUES ('" + name + "', 1, 1, " + (time ? "'DAY', 'Day'" : "'TOP', 'Top'") + "), ('" +
         name + "', 1, 2, " + (time ? "'HOUR', 'Hour'" : "'LEAF', 'Leaf'") + ");" + series + tree + series +
         " INSERT INTO dim_values SELECT '" + name + "', i, 'V' || i FROM c;"
         "INSERT INTO label_vars VALUES ('" + name + "_LONG', '" + name + "', 'LONG');" + series +
         " INSERT INTO labels SELECT '" + name + "_LONG', i, 'Value ' || i FROM c;"
         "INSERT INTO cube_dims VALUES ('SALES_CUBE', " + std::to_string(cubeOrder) + ", '" + name + "', 1, '', '');";
}

// The sample with the four dimensions in its cube.
std::string MakeDatabase() {
  static const std::string dir = qzbench::ScratchDir("selector_steps");
  std::string file = dir + "/steps.qzdb";
  std::filesystem::remove(file);
  Check(std::filesystem::copy_file(fakes::SampleDatabasePath(), file), "copying the sample");
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "opening the copy");
  std::string script = "BEGIN;" + Dimension(kDimensions[0], 20, 7, ValuesOf(0)) +
                       Dimension(kDimensions[1], 21, 8, ValuesOf(1)) +
                       Dimension(kTimeDimensions[0], 22, 9, ValuesOf(0), true) +
                       Dimension(kTimeDimensions[1], 23, 10, ValuesOf(1), true) + "COMMIT;";
  Check(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "adding the dimensions");
  sqlite3_close(db);
  return file;
}

// The selector tests' model on the copy, run outside a test.
class StepWorld : public seldlg_test::DialogTest {
 public:
  explicit StepWorld(std::string file) : file_(std::move(file)) {}
  void TestBody() override {}
  std::string DatabaseFile() override { return file_; }

  void Start() {
    SetUp();
    Check(!HasFailure(), "starting the model");
    valueLists_ = LoadLibraryA("QZSELSLB.DLL");
    Check(valueLists_ != 0, "loading the value list");
  }
  void Stop() {
    Drop();
    TearDown();
    if (valueLists_) FreeLibrary(valueLists_);
  }

  // The model on a dimension, and a scratch copy of its node that holds
  // every value, as the step dialogs make it for their preview.
  void Prepare(int which) {
    IQzObject* node = Open(which);
    const char* dimension = kDimensions[which];
    Check(node->DERIVE(nullptr, &copy_) && copy_, "the scratch copy");
    edge_ = selinfo::NodeInterface(copy_);
    Check(edge_ != nullptr, "the copy's edge node");
    edge_->INITCOPY(0, 0);
    LONG over = 0, second = 0;
    std::string all = std::string("call QZ_SLLIMIT('") + dimension + "', 'ALL', 'SELECT', 'NONE')";
    Check(edge_->APPLYLIMIT(all.c_str(), "all", TRUE, FALSE, 1, 0, &over, &second), "ALL on the copy");
    Check(edge_->GETSELECTEDCOUNT() == LONG(values_), "the copy's count");
    qzdb::ClearLog();
  }

  // The model on the other dimension, knowing this one, as a measure step
  // that qualifies it does.
  void PrepareQualifier(int which) {
    Drop();
    BindOpen(kDimensions[1 - which]);
    CDimension* record = nullptr;
    IQzObject* node = VisibleNode(kDimensions[which]);
    Check(node && model->GetNodeDimension(node, &record), "the qualified dimension");
  }

  // The qualifier dialog on the dimension, in tree display, closed once its
  // list has filled.
  // The entry is the measure step's, made before the dialog opens.
  void MakeEntry(int which) {
    entry_ = std::make_unique<CSelQualifier>();
    Check(entry_->Init(model.get(), kDimensions[which], FALSE, 0, nullptr), "the qualifier entry");
  }
  void DropEntry() {
    if (entry_) entry_->HideNode();
    entry_.reset();
  }
  void Qualifier() {
    CPtrArray entries;
    entries.Add(entry_.get());
    LONG rows = -1;
    DWORD styleBits = 0;
    QzDriverOnDialog(420, 0, [&](QzDialogUser& u) {
      QzDriverPump();  // the filled notice
      HWND list = u.item(QDRID_VALUES);
      rows = qzselslb::RowCount(list);
      qzselslb::ControlState state;
      if (qzselslb::GetState(list, &state)) styleBits = state.styleBits;
      u.click(IDCANCEL);
    });
    {
      CQdrDlg dialog(model.get(), &entries);
      dialog.DOMODAL(SELHELP_QUALIFIER);
    }
    Check(rows > 0, "the qualifier's rows");
    Check((styleBits & SLS_TREE) != 0, "the qualifier's tree display");
  }

  // The preview of the copy, closed once its list has filled.
  void Preview() {
    LONG rows = -1;
    QzDriverOnDialog(281, 0, [&](QzDialogUser& p) {
      QzDriverPump();  // the filled notice
      rows = qzselslb::RowCount(p.item(282));
      p.click(IDOK);
    });
    Check(model->RunStep(SELSTEP_PREVIEW, FALSE, copy_, edge_) != FALSE, "the preview");
    Check(rows == LONG(values_), "the preview's rows");
  }

  // The model on a time dimension, whose node the RANGE step takes.
  void PrepareRange(int which) {
    Drop();
    BindOpen(kTimeDimensions[which]);
    Check(VisibleNode(kTimeDimensions[which]) != nullptr, "the time dimension's node");
    qzdb::ClearLog();
  }
  // The RANGE dialog, on its top level as it opens, cancelled once both
  // its lists have filled.
  void Range(int which) {
    LONG start = -1, end = -1;
    QzDriverOnDialog(320, 0, [&](QzDialogUser& u) {
      QzDriverPump();  // the lists' filled notices
      start = qzselslb::RowCount(u.item(326));
      end = qzselslb::RowCount(u.item(327));
      u.click(IDCANCEL);
    });
    Check(model->RunStep(SELSTEP_RANGE, TRUE, nullptr, nullptr) != FALSE, "the range step");
    Check(start == LONG(ValuesOf(which)) && end == start, "the range lists' rows");
  }

  // The model on a dimension whose node holds every value, its sort kind
  // the user order; the dialog opens on that kind.
  void PrepareSort(int which) {
    IQzObject* node = Open(which);
    const char* dimension = kDimensions[which];
    std::string all = std::string("call QZ_SLLIMIT('") + dimension + "', 'ALL', 'SELECT', 'NONE')";
    Check(Apply(node, all.c_str()) != FALSE, "ALL on the node");
    IQzObject* selection = nullptr;
    Check(GETPROPOBJVAL(node, QzMemberId(SORTNODE_SELECTION), &selection) && selection, "the sort selection");
    Check(SETPROPI2VAL(selection, QzMemberId(SORTOBJ_KIND), 3) != FALSE, "the user order");
    qzdb::ClearLog();
  }
  // The SORT dialog, cancelled (the node keeps its kind) once the order
  // list has filled.
  void Sort() {
    LONG rows = -1;
    QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
      QzDriverPump();  // the filled notice
      rows = qzselslb::RowCount(u.item(SORTID_ORDER));
      u.click(IDCANCEL);
    });
    Check(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr) != FALSE, "the sort step");
    Check(rows == LONG(values_), "the order list's rows");
  }

 private:
  // The model on a dimension, and its node.
  IQzObject* Open(int which) {
    Drop();
    values_ = ValuesOf(which);
    BindOpen(kDimensions[which]);
    IQzObject* node = VisibleNode(kDimensions[which]);
    Check(node != nullptr, "the dimension's node");
    return node;
  }
  void Drop() {
    if (edge_) edge_->RELEASE();
    if (copy_) copy_->RELEASE();
    edge_ = nullptr;
    copy_ = nullptr;
  }
  std::string file_;
  HINSTANCE valueLists_ = 0;
  IQzObject* copy_ = nullptr;
  IQzEdgeNode* edge_ = nullptr;
  uint32_t values_ = 0;
  std::unique_ptr<CSelQualifier> entry_;
};

StepWorld* g_world = nullptr;

void Qualifier(benchmark::State& state) {
  g_world->PrepareQualifier(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    g_world->MakeEntry(int(state.range(0)));
    state.ResumeTiming();
    g_world->Qualifier();
    state.PauseTiming();
    g_world->DropEntry();
    state.ResumeTiming();
  }
}

void Preview(benchmark::State& state) {
  g_world->Prepare(int(state.range(0)));
  for (auto _ : state) g_world->Preview();
}

void Range(benchmark::State& state) {
  g_world->PrepareRange(int(state.range(0)));
  for (auto _ : state) {
    g_world->Range(int(state.range(0)));
    state.PauseTiming();
    qzdb::ClearLog();
    state.ResumeTiming();
  }
}

void SortOrder(benchmark::State& state) {
  g_world->PrepareSort(int(state.range(0)));
  for (auto _ : state) {
    g_world->Sort();
    state.PauseTiming();
    qzdb::ClearLog();
    state.ResumeTiming();
  }
}

// The large time dimension in a task of its own on the benchmark's
// database, its status filed under the context RANGE's preamble names, and
// the same database read through SQLite.
struct LevelWork {
  std::shared_ptr<qzdb::Task> task;
  sqlite3* plain = nullptr;
  std::string script, preamble, sql;

  explicit LevelWork(const std::string& file) {
    const std::string name = kTimeDimensions[1];
    std::shared_ptr<qzdb::Database> db = qzdb::Database::Open(file);
    Check(db != nullptr, "opening the database");
    task = qzdb::Task::Create(db);
    Check(task->SaveContext(name, name), "filing the context");
    Check(sqlite3_open_v2(file.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "plain open");
    script = "call QZ_SLLIMIT('" + name + "','LEVEL','SELECT','CALENDAR','DAY')";
    preamble = "CALL QZ_SLLIMIT.PRE('', '" + name + "')";
    sql = "SELECT pos FROM hier_values WHERE dim = '" + name + "' AND hier = 1 AND level = 1 ORDER BY pos";
  }
  ~LevelWork() { sqlite3_close(plain); }
  std::vector<uint32_t> Script() {
    std::vector<uint32_t> r;
    Check(task->RunScript(kTimeDimensions[1], script, preamble, &r), "the level script");
    return r;
  }
  std::vector<uint32_t> Query() {
    std::vector<uint32_t> r;
    Check(qzbench::QueryPositions(plain, sql.c_str(), &r), "plain query");
    return r;
  }
};

LevelWork* g_level = nullptr;

void LevelScript(benchmark::State& state) {
  Check(g_level->Script().size() == LargeValues(), "the level script's values");
  for (auto _ : state) {
    auto r = g_level->Script();
    benchmark::DoNotOptimize(r.data());
    state.PauseTiming();
    qzdb::ClearLog();
    state.ResumeTiming();
  }
}

void LevelSql(benchmark::State& state) {
  Check(g_level->Query().size() == LargeValues(), "the query's rows");
  for (auto _ : state) {
    auto r = g_level->Query();
    benchmark::DoNotOptimize(r.data());
  }
}

}  // namespace

BENCHMARK(Preview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Qualifier)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Range)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SortOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelScript)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelSql)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string file = MakeDatabase();
  {
    StepWorld world(file);
    g_world = &world;
    world.Start();
    LevelWork level(file);
    g_level = &level;
    qzbench::RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    g_level = nullptr;
    world.Stop();
    g_world = nullptr;
    auto& t = rep.times;
    auto ratio = [&](const char* a, const char* b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
    std::printf("\n%u and %u values, shown through their labels\n", kSmall, LargeValues());
    std::printf("preview of a copy holding ALL, step 0x0100 to +325, large / small: %.2fx (aim: at most 1.5x)\n",
                ratio("Preview/1", "Preview/0"));
    std::printf("qualifier dialog in tree display, opening to +325, large / small:   %.2fx (aim: at most 1.5x)\n",
                ratio("Qualifier/1", "Qualifier/0"));
    std::printf("RANGE on a level of every value, opening to +325, large / small:  %.2fx (aim: at most 1.5x)\n",
                ratio("Range/1", "Range/0"));
    std::printf("SORT in the user order over ALL, opening to +325, large / small:   %.2fx (aim: at most 1.5x)\n",
                ratio("SortOrder/1", "SortOrder/0"));
    std::printf("RANGE's level script over %u values / one SQL query:  %.2fx (no aim: linear work)\n", LargeValues(),
                ratio("LevelScript", "LevelSql"));
  }
  std::filesystem::remove(file);
  benchmark::Shutdown();
  return 0;
}
