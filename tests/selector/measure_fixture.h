// Measure steps on the sample: what the sample's tables say, read with SQL
// of the test's own (never through the interpreter under test), and the
// block the description library decoded last.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qzsellng.h"
#include "seldlg_fixture.h"

namespace seldlg_test {

class SampleSql {
 public:
  explicit SampleSql(const std::string& file) { sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~SampleSql() { sqlite3_close(db_); }
  SampleSql(const SampleSql&) = delete;
  SampleSql& operator=(const SampleSql&) = delete;
  std::vector<std::pair<std::string, double>> Rows(const std::string& sql) {
    std::vector<std::pair<std::string, double>> out;
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (q && sqlite3_step(q) == SQLITE_ROW)
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), sqlite3_column_double(q, 1)});
    sqlite3_finalize(q);
    return out;
  }
  std::map<std::string, double> Map(const std::string& sql) {
    std::map<std::string, double> out;
    for (auto& r : Rows(sql)) out[r.first] = r.second;
    return out;
  }
  void Run(const std::string& sql) {
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// The description library as the test holds it, for the block it decoded
// last.
class SellngBlocks {
 public:
  SellngBlocks() {
    std::string dir = getenv("QZ_LIBRARY_DIR") ? getenv("QZ_LIBRARY_DIR") : ".";
    handle_ = dlopen((dir + "/libqzsellng.so").c_str(), RTLD_NOW);
  }
  ~SellngBlocks() {
    if (handle_) dlclose(handle_);
  }
  SellngBlocks(const SellngBlocks&) = delete;
  SellngBlocks& operator=(const SellngBlocks&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  qzsellng::DecodedBlock Last() const {
    qzsellng::DecodedBlock block;
    using Fn = bool (*)(qzsellng::DecodedBlock*);
    auto fn = handle_ ? reinterpret_cast<Fn>(dlsym(handle_, "_ZN8qzsellng9LastBlockEPNS_12DecodedBlockE")) : nullptr;
    EXPECT_TRUE(fn && fn(&block));
    return block;
  }

 private:
  void* handle_ = nullptr;
};

// A step-dialog test over the sample with the description library held,
// that may change its private copy of the sample and open the cube again.
class MeasureTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(sellng_.loaded());
  }
  // After the test changed the copy of the sample: the database and the
  // cube again, with a new list of edge nodes.
  void ReopenCube() {
    list.Reset();
    cubeIface.Reset();
    cube.Reset();
    ForgetNodes();
    Reopen();
    cube = fakes::DeriveClass("DATACUBE", "SALES_CUBE");
    cubeIface = fakes::QueryAs<IQzCube>(cube.Get(), IID_IQzCube);
    ASSERT_TRUE(cubeIface);
    list = QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES());
    ASSERT_TRUE(list);
  }
  // A measure's facts by PRODUCT alone (the first of the other dimensions'
  // values): SALES keeps only PRODUCT among its dimensions.
  void SalesByProductOnly() {
    {
      SampleSql sql(database->file);
      sql.Run(
          "DELETE FROM measure_dims WHERE measure = 'SALES' AND dim <> 'PRODUCT';"
          "CREATE TABLE s1 AS SELECT k1, v FROM fact_SALES WHERE k2 = 0 AND k3 = 0;"
          "DROP TABLE fact_SALES;"
          "CREATE TABLE fact_SALES(k1 INTEGER NOT NULL PRIMARY KEY, v REAL NOT NULL) WITHOUT ROWID;"
          "INSERT INTO fact_SALES SELECT * FROM s1; DROP TABLE s1;");
    }
    ReopenCube();
  }

  SellngBlocks sellng_;
};

}  // namespace seldlg_test
