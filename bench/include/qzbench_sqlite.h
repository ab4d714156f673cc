// Shared by the benchmarks that measure against plain SQL: the first column
// of every row of a query, as positions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace qzbench {

// False when the query cannot be prepared.
inline bool QueryPositions(sqlite3* db, const char* sql, std::vector<uint32_t>* out) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
  out->clear();
  while (sqlite3_step(s) == SQLITE_ROW) out->push_back(uint32_t(sqlite3_column_int64(s, 0)));
  sqlite3_finalize(s);
  return true;
}

}  // namespace qzbench
