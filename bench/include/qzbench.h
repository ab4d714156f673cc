// Shared by the benchmark programs: a console reporter that also keeps each
// benchmark's fastest time by name (repetitions of one benchmark keep their
// minimum), so that main can print figures as ratios between runs; and the
// scratch folder of a run.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qzbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      auto [it, fresh] = times.emplace(name, r.GetAdjustedRealTime());
      if (fresh || r.GetAdjustedRealTime() <= it->second) {
        it->second = r.GetAdjustedRealTime();
        counters[name] = r.counters;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of a benchmark's run divided by one of that run's counters
  // (for example a cost per entry); 0 when either is missing.
  double Per(const std::string& name, const std::string& counter) const {
    auto t = times.find(name);
    auto c = counters.find(name);
    if (t == times.end() || c == counters.end()) return 0.0;
    auto v = c->second.find(counter);
    return v != c->second.end() && v->second > 0 ? t->second / v->second : 0.0;
  }
  std::map<std::string, double> times;
  std::map<std::string, benchmark::UserCounters> counters;
};

// A count from the environment variable `name` (`fallback` when it is not
// set), never below `least`.
inline uint32_t EnvCount(const char* name, long fallback, long least) {
  const char* v = std::getenv(name);
  long n = v ? std::atol(v) : fallback;
  return uint32_t(std::max(n, least));
}

// Ends the program when a step of its setup or a check of a result failed.
inline void Require(bool ok, const char* program, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s failed\n", program, what);
    std::exit(1);
  }
}

// Repetitions of each benchmark: QZ_BENCH_REPS, 5 when unset.
inline int Repetitions() {
  const char* n = std::getenv("QZ_BENCH_REPS");
  return std::max(1, n ? std::atoi(n) : 5);
}

// benchmark::Initialize with the repetitions of different benchmarks taking
// turns, so that a slow spell of the machine does not fall on one side of
// a ratio only.
inline void InitializeInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int n = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
}

// A folder of this process for the program's files, made below $TMPDIR (or
// /tmp) and named after the program: "<tmp>/qz_bench_<program>_<pid>".
inline std::string ScratchDir(const std::string& program) {
  const char* t = std::getenv("TMPDIR");
  std::string base = std::string(t && *t ? t : "/tmp") + "/qz_bench_" + program + "_" + std::to_string(getpid());
  mkdir(base.c_str(), 0777);
  return base;
}

// A size the environment may set (a run of the test suite sets small ones).
inline size_t EnvSize(const char* name, size_t fallback) {
  const char* n = std::getenv(name);
  return n && *n ? size_t(std::atol(n)) : fallback;
}

}  // namespace qzbench
