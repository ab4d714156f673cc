// The value-list control over a small and a large dimension, measured in
// the same run; each figure is the large one's time as a ratio to the small
// one's, which stays near 1 when the control reads only what it shows:
//   fill a flat list of every value (WM_USER+260 to WM_USER+325)
//   100 page-downs and a jump to the end
// and the work behind a selection of every value that walks the values
// (the node's copy of its status, then the ALL step through the
// interpreter's APPLYLIMIT channel; the user order the list hands out; the
// limit command made of it) against one SQL query over the same rows.
// The small dimension has 10,000 values, the large one QZ_BENCH_VALUES
// (default 1,000,000); both are made through the database stand-in once per
// run, with labels, and shown through their label variable.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "driver.h"
#include "qzbench.h"
#include "qzbench_sqlite.h"
#include "qzdb.h"
#include "qzdm.h"
#include "qzselslb.h"

namespace {

constexpr uint32_t kSmall = 10000;
constexpr int kPageDowns = 100;

uint32_t LargeValues() { return qzbench::EnvCount("QZ_BENCH_VALUES", 1000000, kSmall); }

std::string Dir() {
  static const std::string d = qzbench::ScratchDir("selector");
  return d;
}

void Check(bool ok, const char* what) { qzbench::Require(ok, "bench_selector", what); }

std::string Script(uint32_t n) {
  std::string last = std::to_string(n - 1);
  return "INSERT INTO dims VALUES ('BIG', 1, 'PLAIN', 0, 'Big', 'Big', '', 3, NULL);"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + last + ")"
         " INSERT INTO dim_values SELECT 'BIG', i, 'V' || i FROM c;"
         "INSERT INTO label_vars VALUES ('BIG_LONG', 'BIG', 'LONG');"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + last + ")"
         " INSERT INTO labels SELECT 'BIG_LONG', i, 'Value ' || i FROM c;";
}

bool g_filled = false;

LRESULT CALLBACK DialogProc(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  if (m == SLN_FILLED) g_filled = true;
  if (m == SLN_FAILED) Check(false, "filling the list");
  if (m >= WM_USER + 256 && m <= WM_USER + 330) return 1;
  return DefWindowProc(window, m, wp, lp);
}

// One database with its data-manager handles, an index list of every value,
// and a list control showing it.
struct World {
  uint32_t n = 0;
  std::shared_ptr<qzdb::Database> db;
  std::shared_ptr<qzdb::Task> task;
  uint32_t dim = 0;
  sqlite3* plain = nullptr;
  DMHANDLE database = 0, taskHandle = 0, dimension = 0, labels = 0, all = 0;
  HWND dialog = 0, control = 0;

  explicit World(uint32_t values) : n(values) {
    std::string path = Dir() + "/big" + std::to_string(n) + ".qzdb";
    std::remove(path.c_str());
    Check(qzdb::CreateDatabase(path, Script(n)), "creating the database");
    db = qzdb::Database::Open(path);
    Check(db != nullptr, "opening the database");
    task = qzdb::Task::Create(db);
    dim = *db->FindDimension("BIG");
    Check(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "plain open");
    database = qzdm::DatabaseHandle(db);
    taskHandle = qzdm::TaskHandle(database, task);
    dimension = DM_DimRegister(database, "BIG", 0);
    labels = DM_VarRegister(database, "BIG_LONG", 0);
    all = DM_IndexListCreate(dimension, 0, taskHandle);
    for (uint32_t p = 0; all && p < n; ++p) Check(DM_IndexListInsert(all, -1, LONG(p)) == 0, "listing the values");
    Check(database && taskHandle && dimension && labels && all, "the data-manager handles");
    dialog = CreateWindowEx(0, "BenchDialog", "", WS_VISIBLE, 0, 0, 400, 400, 0, 0, 0, nullptr);
    control = CreateWindowEx(0, QZSELSLB_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 320, dialog, HMENU(282), 0,
                             nullptr);
    Check(dialog && control, "making the windows");
    SendMessage(control, SLM_SETNOTIFYWINDOW, dialog, 0);
    SendMessage(control, SLM_ENABLENOTIFY, 1, 0);
  }
  ~World() { sqlite3_close(plain); }

  // From the settings to the control's answer that it is filled.
  void Fill() {
    SelListSettings s{};
    s.dimension = dimension;
    s.labelVariable = labels;
    s.valueList = all;
    s.selectionStyle = 3;
    s.valueCount = LONG(n);
    g_filled = false;
    Check(SendMessage(control, SLM_APPLYSETTINGS, 0, LPARAM(&s)) == 0, "sending the settings");
    QzDriverPump();
    Check(g_filled, "the filled notification");
  }
  void Key(UINT key) { SendMessage(control, WM_KEYDOWN, key, 1); }

  std::vector<uint32_t> Query(const char* sql) {
    std::vector<uint32_t> r;
    Check(qzbench::QueryPositions(plain, sql, &r), "plain query");
    return r;
  }
  // What a node does for an ALL step: its own copy of the status (the
  // derived node), the step from every value, and the selection it keeps.
  std::vector<uint32_t> DeriveAndApplyAll() {
    std::vector<uint32_t> derived = task->Status(dim);
    benchmark::DoNotOptimize(derived.data());
    std::vector<uint32_t> every(n);
    std::iota(every.begin(), every.end(), 0u);
    Check(task->SetStatus(dim, every), "setting the status");
    Check(task->Run("call QZ_SLLIMIT('BIG','ALL','SELECT','NONE')", qzdb::Channel::ApplyLimit, "BIG"), "ALL");
    return task->Status(dim);
  }
};

const char* const kAllSql = "SELECT pos FROM dim_values WHERE dim = 'BIG' ORDER BY pos";

World& Small() {
  static World* w = new World(kSmall);
  return *w;
}
World& Large() {
  static World* w = new World(LargeValues());
  return *w;
}
World& Of(const benchmark::State& state) { return state.range(0) == 0 ? Small() : Large(); }

void Fill(benchmark::State& state) {
  World& w = Of(state);
  for (auto _ : state) w.Fill();
}

void PageDowns(benchmark::State& state) {
  World& w = Of(state);
  w.Fill();
  for (auto _ : state) {
    state.PauseTiming();
    w.Key(VK_HOME);
    state.ResumeTiming();
    for (int i = 0; i < kPageDowns; ++i) w.Key(VK_NEXT);
    w.Key(VK_END);
  }
}

void AllStep(benchmark::State& state) {
  World& w = Large();
  for (auto _ : state) {
    auto r = w.DeriveAndApplyAll();
    benchmark::DoNotOptimize(r.data());
    state.PauseTiming();
    qzdb::ClearLog();
    state.ResumeTiming();
  }
}

// The user order a SORT step reads back (WM_USER+278) over every value.
void OrderedList(benchmark::State& state) {
  World& w = Large();
  w.Fill();
  for (auto _ : state) {
    DMHANDLE list = 0;
    Check(SendMessage(w.control, SLM_GETORDERED, 0, LPARAM(&list)) == 0, "the ordered list");
    state.PauseTiming();
    DM_ObjDestroy(list);
    state.ResumeTiming();
  }
}

// The limit command a SORT step makes of that order at OK.
void LimitText(benchmark::State& state) {
  World& w = Large();
  for (auto _ : state) {
    BOOL overLong = FALSE;
    BSTR text = DMMakeSLLimit(w.all, 0, &overLong);
    benchmark::DoNotOptimize(text);
    SysFreeString(text);
  }
}

void AllSql(benchmark::State& state) {
  World& w = Large();
  for (auto _ : state) {
    auto r = w.Query(kAllSql);
    benchmark::DoNotOptimize(r.data());
  }
}

// Each result is what it should be: the rows shown, the end reached, the
// step's selection equal to the query's.
void Verify(World& w) {
  w.Fill();
  Check(qzselslb::RowCount(w.control) == LONG(w.n), "the row count");
  Check(qzselslb::VisibleRows(w.control).at(0) == "Value 0", "the first row");
  Check(qzselslb::TextReads(w.control) == qzselslb::PageSize(w.control), "reading one page");
  for (int i = 0; i < kPageDowns; ++i) w.Key(VK_NEXT);
  w.Key(VK_END);
  Check(qzselslb::VisibleRows(w.control).back() == "Value " + std::to_string(w.n - 1), "the last row");
  Check(qzselslb::TextReads(w.control) <= (kPageDowns + 2) * qzselslb::PageSize(w.control), "reading pages only");
  w.Key(VK_HOME);
}

}  // namespace

BENCHMARK(Fill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDowns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllSql)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(AllStep)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OrderedList)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LimitText)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WNDCLASS wc{};
  wc.lpfnWndProc = DialogProc;
  wc.lpszClassName = "BenchDialog";
  Check(RegisterClass(&wc) != 0, "registering the dialog class");
  Verify(Small());
  Verify(Large());
  Check(Large().DeriveAndApplyAll() == Large().Query(kAllSql), "the ALL step's selection");
  qzbench::RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.times;
  auto ratio = [&](const char* a, const char* b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
  std::printf("\n%u and %u values, shown through their labels\n", kSmall, Large().n);
  std::printf("fill a flat list of every value, large / small:    %.2fx (aim: at most 1.5x)\n",
              ratio("Fill/1", "Fill/0"));
  std::printf("100 page-downs and the end, large / small:         %.2fx (aim: at most 1.5x)\n",
              ratio("PageDowns/1", "PageDowns/0"));
  std::printf("derive and ALL over %u values / one SQL query:  %.2fx (no aim: linear work)\n", Large().n,
              ratio("AllStep", "AllSql"));
  std::printf("the user order (WM_USER+278) of %u values / one SQL query:  %.3fx (no aim: linear work)\n", Large().n,
              ratio("OrderedList", "AllSql"));
  std::printf("the limit command of %u values / one SQL query:  %.3fx (no aim: linear work)\n", Large().n,
              ratio("LimitText", "AllSql"));
  std::filesystem::remove_all(Dir());
  benchmark::Shutdown();
  return 0;
}
