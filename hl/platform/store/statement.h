// SQL on a store connection: a prepared statement that finalises itself and
// a one-shot run of SQL text. Private to hl/platform/store/.
#pragma once

#include <sqlite3.h>
#include <string>
#include <string_view>

namespace hl_internal::store {

// Runs `sql` (one or more statements) on `db`: true when every one succeeded.
//   Exec(db, "BEGIN IMMEDIATE") => true, or false when the lock stayed taken
bool Exec(sqlite3* db, const char* sql);

// A prepared statement that finalises itself; a statement that cannot be
// prepared is not ok() and steps to SQLITE_MISUSE.
//   Statement s(db, "SELECT handle FROM objects WHERE object_id = ?1");
//   s.bind(1, "<WP_DESKTOP>").step() => SQLITE_ROW; s.intColumn(0) => 255189
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, long long value);
    Statement& bindNull(int index);
    int step(); // SQLITE_ROW, SQLITE_DONE or an error code
    long long intColumn(int index);
    std::string textColumn(int index);
    // The column's text as SQLite holds it, until the next step or reset.
    std::string_view textView(int index);
    void reset();

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace hl_internal::store
