// SQL on a store connection (statement.h).
#include <hl/platform/store/statement.h>

namespace hl_internal::store {

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement::Statement(sqlite3* db, const char* sql) {
    // The length -1 makes SQLite read `sql` up to its NUL. Only the first statement is compiled,
    // since the null tail pointer drops the rest. Text with no statement in it gives SQLITE_OK and
    // a null `stmt_`, so ok() is false there too.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `text` may be a temporary.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, long long value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

int Statement::step() {
    return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}

long long Statement::intColumn(int index) {
    return sqlite3_column_int64(stmt_, index);
}

std::string Statement::textColumn(int index) {
    const unsigned char* t = sqlite3_column_text(stmt_, index);
    // Asked after the text: sqlite3_column_text may convert the value, and the byte count must be
    // that of the converted form.
    int n = sqlite3_column_bytes(stmt_, index);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n))
             : std::string();
}

std::string_view Statement::textView(int index) {
    const unsigned char* t = sqlite3_column_text(stmt_, index);
    const int n = sqlite3_column_bytes(stmt_, index);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n))
             : std::string_view();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; clearing them makes parameters not bound again NULL.
    sqlite3_clear_bindings(stmt_);
}

} // namespace hl_internal::store
