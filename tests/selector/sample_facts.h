// The sample's facts read straight from a database file with SQL of the
// tests' own, and the values an EXTREME step must pick from them: the
// results a TOP/BOTTOM command must give, worked out without the
// interpreter under test.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace facts {

using Rows = std::vector<std::pair<std::string, double>>;

// What the sample's tables say, read straight from the file.
class SampleSql {
 public:
  explicit SampleSql(const std::string& file) { sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~SampleSql() { sqlite3_close(db_); }
  std::vector<std::pair<std::string, double>> Rows(const std::string& sql) {
    std::vector<std::pair<std::string, double>> out;
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (q && sqlite3_step(q) == SQLITE_ROW)
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), sqlite3_column_double(q, 1)});
    sqlite3_finalize(q);
    return out;
  }
  void Run(const std::string& sql) { EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }

 private:
  sqlite3* db_ = nullptr;
};

// One count of a row: how many, in values or percent.
struct Count {
  long n;
  bool percent;
};

// The values an EXTREME step picks from candidates (in dimension order)
// with their measure values; missing data drops the value or counts as 0;
// ties at the edge are kept.
inline std::vector<std::string> Extreme(const Rows& candidates, const std::map<std::string, double>& data, Count top,
                                        Count bottom, bool ties, bool dropMissing) {
  Rows eligible;
  for (const auto& c : candidates) {
    auto it = data.find(c.first);
    if (it != data.end()) eligible.push_back({c.first, it->second});
    else if (!dropMissing) eligible.push_back({c.first, 0});
  }
  std::vector<std::string> out;
  auto take = [&](Count k, bool high) {
    size_t n = k.percent ? (size_t(k.n) * eligible.size() + 99) / 100 : size_t(k.n);
    if (n == 0 || eligible.empty()) return;
    auto order = eligible;
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return high ? a.second > b.second : a.second < b.second; });
    n = std::min(n, order.size());
    double edge = order[n - 1].second;
    for (size_t i = 0; i < order.size(); ++i)
      if (i < n || (ties && order[i].second == edge))
        if (std::find(out.begin(), out.end(), order[i].first) == out.end()) out.push_back(order[i].first);
  };
  take(top, true);
  take(bottom, false);
  return out;
}

// PRODUCT's values by SALES with TIME and REGION fixed.
inline std::map<std::string, double> Sales(const std::string& file, const char* time, const char* region) {
  SampleSql sql(file);
  std::map<std::string, double> out;
  for (auto& r : sql.Rows(std::string("SELECT p.name, f.v FROM fact_SALES f "
                                      "JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1 "
                                      "JOIN dim_values t ON t.dim = 'TIME' AND t.pos = f.k2 "
                                      "JOIN dim_values r ON r.dim = 'REGION' AND r.pos = f.k3 WHERE t.name = '") +
                          time + "' AND r.name = '" + region + "'"))
    out[r.first] = r.second;
  return out;
}

// PRODUCT's values in dimension order: all of them, or those of the
// STANDARD hierarchy (at one level when level is above 0).
inline Rows Universe(const std::string& file, bool standard, int level = 0) {
  SampleSql sql(file);
  std::string q = "SELECT v.name, 0 FROM dim_values v";
  if (standard) q += " JOIN hier_values h ON h.dim = v.dim AND h.hier = 1 AND h.pos = v.pos";
  q += " WHERE v.dim = 'PRODUCT'";
  if (level) q += " AND h.level = " + std::to_string(level);
  return sql.Rows(q + " ORDER BY v.pos");
}

}  // namespace facts
