// The store's SQLite connections: how they are opened, how they wait for
// other processes' locks, and what a file must hold to be the store.
//
// One SQLite database per user. It keeps a rollback journal
// (journal_mode=DELETE): a reader then needs nothing but the database file
// and a read lock on it, so that a query writes no file and needs no write
// access to the folder; a writer's journal lives only while its transaction
// does. synchronous stays FULL, which a rollback journal needs to survive a
// power cut as well as a killed process.
//
// Every wait for another process's lock (a read lock, BEGIN IMMEDIATE, the
// commit's exclusive lock) is bounded by one clock per call: the busy
// handler gives up kBusyTimeoutMs after the call began, whatever lock the
// other process holds and however often SQLite asks. Every writing
// transaction is BEGIN IMMEDIATE so that it waits for the write lock at its
// start instead of failing when it upgrades.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_waitEnds;

// Waits a little for a lock and says whether to try again, never past the
// call's clock. The waits are short (50 us doubling up to 1 ms) and each is
// lengthened by a random part of itself: another writer that commits and
// begins again at once holds the lock nearly all the time, and only a waiter
// that tries often, and not in step with the others, finds it free between
// two of its transactions.
int OnBusy(void*, int tries) {
    const auto left = g_waitEnds - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    static uint64_t state = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                            static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    state ^= state << 13; // xorshift64
    state ^= state >> 7;
    state ^= state << 17;
    const long step = 50L << std::min(tries, 4); // microseconds: 50, 100, 200, 400, 800
    const auto wait = std::min<Clock::duration>(
        left,
        std::chrono::microseconds(step + static_cast<long>(state % static_cast<uint64_t>(step))));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return 1;
}

// The store's tables, as SQLite keeps their text in sqlite_schema.
const char* const kCounters = R"sql(CREATE TABLE counters(
    name TEXT PRIMARY KEY,
    next INTEGER NOT NULL) WITHOUT ROWID)sql";
const char* const kObjects = R"sql(CREATE TABLE objects(
    handle    INTEGER PRIMARY KEY,
    object_id TEXT UNIQUE,
    class     TEXT NOT NULL,
    title     TEXT NOT NULL,
    location  TEXT NOT NULL))sql";
const char* const kSettings = R"sql(CREATE TABLE settings(
    handle INTEGER NOT NULL REFERENCES objects(handle) ON DELETE CASCADE,
    key    TEXT NOT NULL,
    value  TEXT NOT NULL,
    PRIMARY KEY(handle, key)) WITHOUT ROWID)sql";

// What Examine finds in the store's schema: its entries, sorted, and the
// text of its tables by name.
const char* const kEntries =
    "index:sqlite_autoindex_objects_1 table:counters table:objects table:settings";
std::string Tables() {
    return std::string(kCounters) + ";" + kObjects + ";" + kSettings;
}

// Reads one integer pragma into `*value`: SQLite's result.
int ReadPragma(sqlite3* db, const char* sql, long long* value) {
    Statement read(db, sql);
    const int rc = read.ok() ? read.step() : sqlite3_extended_errcode(db);
    if (rc == SQLITE_ROW) *value = read.intColumn(0);
    return rc;
}

} // namespace

// Simple statements, each cheap to prepare: a query of sqlite_schema that
// sorts and joins would cost more than the change it guards.
Verdict Examine(sqlite3* db, const std::string& path, int* rc) {
    long long version = 0, id = 0;
    std::vector<std::string> names;
    std::map<std::string, std::string> tables;
    *rc = ReadPragma(db, "PRAGMA user_version", &version);
    if (*rc == SQLITE_ROW) *rc = ReadPragma(db, "PRAGMA application_id", &id);
    if (*rc == SQLITE_ROW) {
        Statement schema(db, "SELECT type, name, sql FROM sqlite_schema");
        *rc = schema.ok() ? schema.step() : sqlite3_extended_errcode(db);
        for (; *rc == SQLITE_ROW; *rc = schema.step()) {
            const std::string type = schema.textColumn(0), name = schema.textColumn(1);
            names.push_back(type + ":" + name);
            if (type == "table") tables[name] = schema.textColumn(2);
        }
    }
    if (*rc != SQLITE_DONE) {
        FaultOfStore(db, path, false);
        return Verdict::kFault;
    }
    *rc = SQLITE_OK;
    std::sort(names.begin(), names.end());
    std::string entries, text;
    for (const std::string& n : names)
        entries += (entries.empty() ? "" : " ") + n;
    for (const auto& [name, sql] : tables)
        text += (text.empty() ? "" : ";") + sql;
    auto refuse = [&](StoreProblem problem, const std::string& what) {
        SetFault(problem, path, what);
        return Verdict::kFault;
    };
    if (id != 0 && id != kApplicationId)
        return refuse(StoreProblem::kNotAStore,
                      "another program's database (application id " + std::to_string(id) + ")");
    if (version == 0 && entries.empty()) return Verdict::kEmpty;
    if (version == 0)
        return refuse(StoreProblem::kNotAStore, "its tables are not the desktop store's");
    if (version > kSchemaVersion)
        return refuse(StoreProblem::kNewerVersion, "schema version " + std::to_string(version));
    if (version != kSchemaVersion)
        return refuse(StoreProblem::kNotAStore,
                      "a database of schema version " + std::to_string(version));
    if (entries != kEntries || text != Tables())
        return refuse(StoreProblem::kNotAStore, "its tables are not the desktop store's");
    return id == 0 ? Verdict::kAdopt : Verdict::kStore;
}

bool FillIn(sqlite3* db) {
    for (const char* table : {kObjects, kSettings, kCounters})
        if (!Exec(db, table)) return false;
    if (!Exec(db, "INSERT INTO counters VALUES('abstract', 131073), ('filesystem', 196609)"))
        return false;
    Statement seed(db, "INSERT OR IGNORE INTO objects(handle, object_id, class, title, "
                       "location) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!seed.ok()) return false;
    for (const WellKnown& w : kWellKnown) {
        seed.bind(1, static_cast<long long>(w.handle))
            .bind(2, w.objectId)
            .bind(3, w.className)
            .bind(4, w.title)
            .bind(5, w.location);
        if (seed.step() != SQLITE_DONE) return false;
        seed.reset();
    }
    const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                             "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
    return Exec(db, mark.c_str());
}

bool HeaderVerdict(const std::string& file, Verdict* verdict) {
    auto refuse = [&](StoreProblem problem, const std::string& what) {
        SetFault(problem, file, what);
        *verdict = Verdict::kFault;
        return true;
    };
    struct stat st;
    if (lstat((file + "-wal").c_str(), &st) == 0)
        return refuse(StoreProblem::kNotAStore,
                      "a database kept in WAL mode, which the desktop store never is");
    // With a journal beside it the header may be a writer's, half written.
    if (lstat((file + "-journal").c_str(), &st) == 0) return false;
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false; // SQLite's open then says why
    unsigned char h[100];
    const bool whole = pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
    close(fd);
    if (!whole) return false;
    if (std::memcmp(h, "SQLite format 3", 16) != 0)
        return refuse(StoreProblem::kNotAStore, "not an SQLite database");
    if (h[18] == 2 || h[19] == 2)
        return refuse(StoreProblem::kNotAStore,
                      "a database kept in WAL mode, which the desktop store never is");
    auto word = [&](int at) {
        return static_cast<int32_t>(static_cast<uint32_t>(h[at]) << 24 | h[at + 1] << 16 |
                                    h[at + 2] << 8 | h[at + 3]);
    };
    const int32_t version = word(60), id = word(68);
    if (id != 0 && id != kApplicationId)
        return refuse(StoreProblem::kNotAStore,
                      "another program's database (application id " + std::to_string(id) + ")");
    if (version > kSchemaVersion)
        return refuse(StoreProblem::kNewerVersion, "schema version " + std::to_string(version));
    if (version < 0)
        return refuse(StoreProblem::kNotAStore,
                      "a database of schema version " + std::to_string(version));
    if (version == 0) return false; // nothing committed yet, or another program's tables
    *verdict = id == 0 ? Verdict::kAdopt : Verdict::kStore;
    return true;
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BeginCall() {
    g_waitEnds = Clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    SetFault(StoreProblem::kNone, std::string(), std::string());
}

sqlite3* Open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    // `path` starts with "/" or "./" (Locate): never "file:", so no build of
    // SQLite takes it as a URI.
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) == SQLITE_OK)
        return db;
    sqlite3_close_v2(db);
    return nullptr;
}

void Configure(sqlite3* db) {
    sqlite3_busy_handler(db, OnBusy, nullptr);
    sqlite3_extended_result_codes(db, 1);
}

Statement::Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const std::string& text) {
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
    sqlite3_clear_bindings(stmt_);
}

} // namespace hl_internal::store

std::string hl_internal::store::StorePath() {
    if (const char* db = std::getenv("OS2_DESKTOP_DB"); db && *db) return db;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/os2-desktop/desktop.db";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/os2-desktop/desktop.db";
    return std::string();
}
