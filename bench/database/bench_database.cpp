// The engine's status and measure operations against the same results
// computed directly, measured in the same run; each figure is a ratio to
// its baseline.
//   LIMIT TO ALL        / a std::vector filled with every position
//   KEEP a level        / one std::vector pass keeping that level
//   TOP 10 (EXTREME)    / one SQL query with ORDER BY ... LIMIT 10
//   sort by the measure / one SQL query with ORDER BY
// The dimension BIG has QZ_BENCH_VALUES values (default 1,000,000) in a
// 3-level hierarchy; the measure M is over BIG and SMALL (4 values, 2 in
// status).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "qzbench.h"
#include "qzbench_sqlite.h"
#include "qzdb.h"

namespace {

uint32_t Values() { return qzbench::EnvCount("QZ_BENCH_VALUES", 1000000, 10000); }

// The function-local static makes every call return the same directory, so the path the Fixture
// builds under is also the one main deletes at the end.
std::string Dir() {
  static const std::string d = qzbench::ScratchDir("database");
  return d;
}

void Check(bool ok, const char* what) { qzbench::Require(ok, "bench_database", what); }

// Builds the SQL that fills the benchmark database with n values in BIG. n has to be at least
// 10000, or the top level comes out empty.
std::string Script(uint32_t n) {
  // For n = 1,000,000 this gives 100 top, 9,900 middle and 990,000 leaf values. Positions are laid
  // out in that order: 0-99, 100-9999, then 10000 up.
  uint32_t top = n / 10000, mid = n / 100 - top, leaves = n - top - mid;
  // N is the last position, not the count: the recursive queries stop at i < N, so they yield 0 to
  // n - 1.
  std::string T = std::to_string(top), M = std::to_string(mid), L = std::to_string(leaves), N = std::to_string(n - 1);
  // Parents come from integer arithmetic that multiplies before dividing, which spreads children
  // evenly and in order. With a million values, position 100 gets parent 0 and 9999 gets 9899 *
  // 100 / 9900 = 99; leaf 10000 gets parent 100 and the last leaf gets 9999. Top values have a
  // NULL parent. The level numbers 1, 2 and 3 written here are what KeepDirect compares against.
  return "INSERT INTO dims VALUES ('BIG', 1, 'PLAIN', 1, 'Big', 'Big', '', 3, 'BIG_HIER'),"
         " ('SMALL', 2, 'PLAIN', 0, 'Small', 'Small', '', 3, NULL), ('BIG_HIER', 3, 'PLAIN', 0, 'H', 'H', '', 3, NULL),"
         " ('QZ_MEASUREDIM', 4, 'MEASURE', 0, 'Measure', 'Meas', '', 3, NULL);"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + N + ")"
         " INSERT INTO dim_values SELECT 'BIG', i, 'V' || i FROM c;"
         "INSERT INTO hierarchies VALUES ('BIG', 1, 'H', 'H');"
         "INSERT INTO levels VALUES ('BIG', 1, 1, 'TOP', 'Top'), ('BIG', 1, 2, 'MID', 'Mid'), ('BIG', 1, 3, 'LEAF', 'Leaf');"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + N + ")"
         " INSERT INTO hier_values SELECT 'BIG', 1, i,"
         " CASE WHEN i < " + T + " THEN NULL WHEN i < " + T + " + " + M + " THEN (i - " + T + ") * " + T + " / " + M +
         " ELSE " + T + " + (i - " + T + " - " + M + ") * " + M + " / " + L + " END,"
         " CASE WHEN i < " + T + " THEN 1 WHEN i < " + T + " + " + M + " THEN 2 ELSE 3 END FROM c;"
         "INSERT INTO dim_values VALUES ('SMALL', 0, 'A'), ('SMALL', 1, 'B'), ('SMALL', 2, 'C'), ('SMALL', 3, 'D'),"
         " ('BIG_HIER', 0, 'H'), ('QZ_MEASUREDIM', 0, 'M');"
         "INSERT INTO measures VALUES ('M', 'VARIABLE', 'M', 'M.DB');"
         "INSERT INTO measure_dims VALUES ('M', 1, 'BIG'), ('M', 2, 'SMALL');"
         "CREATE TABLE fact_M(k1 INTEGER NOT NULL, k2 INTEGER NOT NULL, v REAL NOT NULL, PRIMARY KEY(k1, k2)) WITHOUT ROWID;"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + N + "),"
         " s(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM s WHERE j < 3)"
         " INSERT INTO fact_M SELECT i, j, (i * 7919 + j * 104729) % 100003 FROM c, s ORDER BY i, j;";
}

struct Fixture {
  std::string path;
  std::shared_ptr<qzdb::Database> db;
  std::shared_ptr<qzdb::Task> task;
  sqlite3* plain = nullptr;
  uint32_t big = 0, n = 0;
  // Level number per position of BIG, pointing into storage reached through db, so it must not be
  // used once db is released.
  const std::vector<uint8_t>* level = nullptr;

  Fixture() {
    n = Values();
    path = Dir() + "/big.qzdb";
    // Clears a file left by an earlier run; a failure because none exists is harmless.
    std::remove(path.c_str());
    Check(qzdb::CreateDatabase(path, Script(n)), "creating the database");
    db = qzdb::Database::Open(path);
    Check(db != nullptr, "opening the database");
    task = qzdb::Task::Create(db);
    big = *db->FindDimension("BIG");
    level = &db->Dimensions()[big].hierarchies[0].level;
    // Positions 0 and 2 of SMALL stay in status for the whole run, and the SQL baselines repeat
    // that choice as k2 IN (0, 2). Change both together.
    Check(task->Run("LIMIT SMALL TO 'A' 'C'"), "limiting SMALL");
    // A read-only open does not create a file, so this has to follow CreateDatabase.
    Check(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "plain open");
  }
  ~Fixture() { sqlite3_close(plain); }

  std::vector<uint32_t> Query(const char* sql) {
    std::vector<uint32_t> r;
    Check(qzbench::QueryPositions(plain, sql, &r), "plain query");
    return r;
  }
};

// The first call builds the whole database. Verify makes that call before any benchmark starts,
// which keeps the setup out of the timings. The object is never deleted, so main drops the task
// and database itself.
Fixture& F() {
  static Fixture* f = new Fixture;
  return *f;
}

const char* const kTop10 =
    "CALL QZ_SLLIMIT('BIG','EXTREME','SELECT','NONE','ALL','TOP','10','NO','NA','NO','NO','YES','M', 'NA', 'NA')";
// The k1 tie-break is needed because sums repeat: fact values are taken modulo 100003, so
// positions 1 and 100004 both total 7919 + 17371 = 25290 over SMALL 0 and 2. Without it, which
// tied rows make the cut would be undefined.
const char* const kTop10Sql = "SELECT k1 FROM fact_M WHERE k2 IN (0, 2) GROUP BY k1 ORDER BY sum(v) DESC, k1 LIMIT 10";
const char* const kSortSql = "SELECT k1 FROM fact_M WHERE k2 IN (0, 2) GROUP BY k1 ORDER BY sum(v) DESC, k1";
const char* const kKeepMid = "CALL QZ_SLLIMIT('BIG','LEVEL','KEEP','H','MID')";

// Keeps the input order, so an ascending status gives an ascending result that Verify can compare
// directly.
std::vector<uint32_t> KeepDirect(const std::vector<uint32_t>& status) {
  std::vector<uint32_t> r;
  for (uint32_t p : status)
    if ((*F().level)[p] == 2) r.push_back(p);
  return r;
}

void AllEngine(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) Check(f.task->Run("LIMIT BIG TO ALL"), "LIMIT TO ALL");
}

void AllDirect(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    std::vector<uint32_t> v(f.n);
    std::iota(v.begin(), v.end(), 0u);
    benchmark::DoNotOptimize(v.data());
  }
}

void KeepEngine(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    // KEEP narrows the current status, so each pass must start again from all values; the reset is
    // left out of the timing.
    state.PauseTiming();
    Check(f.task->Run("LIMIT BIG TO ALL"), "LIMIT TO ALL");
    state.ResumeTiming();
    Check(f.task->Run(kKeepMid), "KEEP a level");
  }
}

void KeepDirectBench(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint32_t> status(f.n);
    std::iota(status.begin(), status.end(), 0u);
    state.ResumeTiming();
    auto r = KeepDirect(status);
    benchmark::DoNotOptimize(r.data());
  }
}

// Needs no reset between passes: Verify runs the same call after KEEP has cut the status to the
// middle level and still expects the top ten of the whole dimension.
void TopEngine(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) Check(f.task->Run(kTop10), "TOP 10");
}

void TopSql(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    auto r = f.Query(kTop10Sql);
    benchmark::DoNotOptimize(r.data());
  }
}

void SortEngine(benchmark::State& state) {
  auto& f = F();
  Check(f.task->Run("LIMIT BIG TO ALL"), "LIMIT TO ALL");
  // The input list is fetched once, outside the loop, so only the sort is timed.
  std::vector<uint32_t> all = f.task->Status(f.big), out;
  for (auto _ : state) Check(f.task->SortByMeasure("BIG", all, "M", {}, true, &out), "sort by measure");
}

void SortSql(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    auto r = f.Query(kSortSql);
    benchmark::DoNotOptimize(r.data());
  }
}

// Each engine result equals its directly computed one.
void Verify() {
  // The order matters: KEEP works on the status that LIMIT TO ALL has just set, and the result is
  // compared with the same filter applied to all positions.
  auto& f = F();
  Check(f.task->Run("LIMIT BIG TO ALL"), "LIMIT TO ALL");
  std::vector<uint32_t> all(f.n);
  std::iota(all.begin(), all.end(), 0u);
  Check(f.task->Status(f.big) == all, "LIMIT TO ALL result");
  Check(f.task->Run(kKeepMid), "KEEP a level");
  Check(f.task->Status(f.big) == KeepDirect(all), "KEEP result");
  Check(f.task->Run(kTop10), "TOP 10");
  auto top = f.Query(kTop10Sql);
  std::sort(top.begin(), top.end());  // the engine keeps dimension order
  Check(f.task->Status(f.big) == top, "TOP 10 result");
  std::vector<uint32_t> sorted;
  Check(f.task->SortByMeasure("BIG", all, "M", {}, true, &sorted), "sort by measure");
  // Compared without re-sorting, since here the order itself is the result: descending sum, ties
  // by position.
  Check(sorted == f.Query(kSortSql), "sort result");
}

}  // namespace

// Fixed iteration counts also bound the untimed resets in the KEEP pair, which the library would
// not count towards its minimum running time.
BENCHMARK(AllDirect)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(AllEngine)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(KeepDirectBench)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(KeepEngine)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(TopSql)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(TopEngine)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SortSql)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SortEngine)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Runs before the benchmarks, so the results are compared before anything is timed.
  Verify();
  qzbench::RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.times;
  // Looks times up by bare function name. 30 ms against 20 ms gives 1.5; a benchmark with no
  // recorded time, for instance one filtered out on the command line, gives 0.0 instead of a
  // division by zero.
  auto ratio = [&](const char* a, const char* b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
  auto& f = F();
  // The benchmarks may leave only ten values in status, so it is set back to all before its memory
  // is divided by n.
  Check(f.task->Run("LIMIT BIG TO ALL"), "LIMIT TO ALL");
  std::printf("\n%u values in BIG\n", f.n);
  std::printf("LIMIT TO ALL / vector fill:          %.2fx (aim: within 1.5x)\n", ratio("AllEngine", "AllDirect"));
  std::printf("KEEP a level / vector pass:          %.2fx (aim: within 1.5x)\n", ratio("KeepEngine", "KeepDirectBench"));
  std::printf("TOP 10 / one SQL query:              %.2fx (aim: within 1.5x)\n", ratio("TopEngine", "TopSql"));
  std::printf("sort by measure / one SQL query:     %.2fx (aim: within 1.5x)\n", ratio("SortEngine", "SortSql"));
  std::printf("status memory: %.2f bytes per value (aim: at most 8)\n", double(f.task->StatusBytes(f.big)) / f.n);
  // The task was created from the database, so it goes first; both are released before their
  // directory is removed.
  f.task.reset();
  f.db.reset();
  std::filesystem::remove_all(Dir());
  benchmark::Shutdown();
  return 0;
}
