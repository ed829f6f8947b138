// The store's file, its writing connection and the wait for other
// processes' locks.
//
// One SQLite database per user. It is created on the first change, mode
// 0600, with the well-known objects in it. It keeps a rollback journal
// (journal_mode=DELETE): a reader then needs nothing but the database file
// and a read lock on it, so that a query writes no file and needs no write
// access to the folder; a writer's journal lives only while its transaction
// does. synchronous stays FULL, which a rollback journal needs to survive a
// power cut as well as a killed process.
//
// Every wait for another process's lock (a read lock, BEGIN IMMEDIATE, the
// commit's exclusive lock, a journal-mode switch) is bounded by one clock per
// call: the busy handler gives up kBusyTimeoutMs after the call began,
// whatever lock the other process holds and however often SQLite asks.
// Every writing transaction is BEGIN IMMEDIATE so that it waits for the write
// lock at its start instead of failing when it upgrades.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <hl/platform/process/process.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

struct Connection {
    std::string path;
    sqlite3* db = nullptr;
};
Connection g_write;

using Clock = std::chrono::steady_clock;
Clock::time_point g_waitEnds;

void Close(Connection& c) {
    if (c.db) sqlite3_close_v2(c.db);
    c.db = nullptr;
    c.path.clear();
}

// Creates every missing folder of `dir` with mode 0700, whatever the umask.
bool MakeDirs(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
    if (mkdir(dir.c_str(), 0700) == 0) return chmod(dir.c_str(), 0700) == 0;
    return errno == EEXIST;
}

// Creates the store's file, or opens it when it is there (the path may be a
// symbolic link). A file still empty gets mode 0600 whatever the umask;
// SQLite gives its journal the mode of the database file. False when it
// cannot be had as a regular file; opening never blocks (O_NONBLOCK: a FIFO
// or a device is refused at once).
bool MakeStoreFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_size != 0 || fchmod(fd, 0600) == 0);
    close(fd);
    return ok;
}

// Closing the writing connection when the process ends lets it check a
// store still in WAL mode back into its file. A reading connection holds no
// lock between calls and is left to the process's end.
void CloseAll() {
    Close(g_write);
}

// Waits a little for a lock and says whether to try again, never past the
// call's clock. The waits are short (50 us doubling up to 1 ms) and each is
// lengthened by a random part of itself: another writer that commits and
// begins again at once holds the lock nearly all the time, and only a waiter
// that tries often, and not in step with the others, finds it free between
// two of its transactions. (Waits of 10 ms let a busy writer starve the
// others past the busy timeout.)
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

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS objects(
    handle    INTEGER PRIMARY KEY,
    object_id TEXT UNIQUE,
    class     TEXT NOT NULL,
    title     TEXT NOT NULL,
    location  TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS settings(
    handle INTEGER NOT NULL REFERENCES objects(handle) ON DELETE CASCADE,
    key    TEXT NOT NULL,
    value  TEXT NOT NULL,
    PRIMARY KEY(handle, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS counters(
    name TEXT PRIMARY KEY,
    next INTEGER NOT NULL) WITHOUT ROWID;
INSERT OR IGNORE INTO counters VALUES('abstract', 131073), ('filesystem', 196609);
)sql";

// The journal mode is a property of the file. A store left in WAL mode (by
// an earlier version) is switched to the rollback journal; that takes the
// file's exclusive lock, which SQLite asks for once without waiting: when
// another process has the store open, the store stays in WAL mode for now,
// which serves writers as well, and a later writer switches it.
bool UseRollbackJournal(sqlite3* db) {
    std::string journal;
    {
        Statement mode(db, "PRAGMA journal_mode");
        if (!mode.ok() || mode.step() != SQLITE_ROW) return false;
        journal = mode.textColumn(0);
    }
    if (journal == "wal") {
        Statement set(db, "PRAGMA journal_mode=DELETE");
        if (set.ok()) set.step(); // busy: stays in WAL mode for now
    }
    return true;
}

// True when the store holds its tables already; false when it does not or
// cannot be read now.
bool IsFilledIn(sqlite3* db) {
    int version = 0;
    return UserVersion(db, &version) == SQLITE_ROW && version != 0;
}

// A store that holds its tables needs only a read to tell; one that does not
// is filled in inside one write transaction, which looks again first (another
// writer may have filled it in meanwhile).
bool Initialise(sqlite3* db) {
    if (!UseRollbackJournal(db)) return false;
    if (!Exec(db, "PRAGMA journal_size_limit=1048576") ||
        !Exec(db, "PRAGMA wal_autocheckpoint=100") || !Exec(db, "PRAGMA foreign_keys=ON"))
        return false;
    if (IsFilledIn(db)) return true;
    return InWriteTransaction(db, [&] {
        int version = 0;
        if (UserVersion(db, &version) != SQLITE_ROW) return false;
        if (version != 0) return true;
        if (!Exec(db, kSchema)) return false;
        Statement seed(db, "INSERT OR IGNORE INTO objects(handle, object_id, class, title, "
                           "location) VALUES(?1, ?2, ?3, ?4, ?5)");
        if (!seed.ok()) return false;
        for (int i = 0; i < kWellKnownCount; ++i) {
            const WellKnown& w = kWellKnown[i];
            seed.bind(1, static_cast<long long>(w.handle))
                .bind(2, w.objectId)
                .bind(3, w.className)
                .bind(4, w.title)
                .bind(5, i == 0 ? "" : "<WP_DESKTOP>");
            if (seed.step() != SQLITE_DONE) return false;
            seed.reset();
        }
        return Exec(db, "PRAGMA user_version=1");
    });
}

} // namespace

int UserVersion(sqlite3* db, int* version) {
    Statement read(db, "PRAGMA user_version");
    const int rc = read.ok() ? read.step() : sqlite3_extended_errcode(db);
    if (rc == SQLITE_ROW) *version = read.intColumn(0);
    return rc;
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void StartWaiting() {
    g_waitEnds = Clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
}

sqlite3* Open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
        return db;
    sqlite3_close_v2(db);
    return nullptr;
}

void Configure(sqlite3* db) {
    sqlite3_busy_handler(db, OnBusy, nullptr);
    sqlite3_extended_result_codes(db, 1);
}

sqlite3* WriteConnection() {
    StartWaiting();
    std::string path = hl_internal::store::StorePath();
    if (!SideFilesAreFiles(path)) return nullptr;
    if (g_write.db && g_write.path == path) return g_write.db;
    Close(g_write);
    if (path.empty()) return nullptr;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return nullptr;
    if (!MakeStoreFile(path)) return nullptr;
    sqlite3* db = Open(path, SQLITE_OPEN_READWRITE);
    if (db == nullptr) return nullptr;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(CloseAll);
        hl_internal::process::OnDirectExit(CloseAll);
    }
    Configure(db);
    if (!Initialise(db)) {
        NoteConnectionFailure(sqlite3_extended_errcode(db));
        sqlite3_close_v2(db);
        return nullptr;
    }
    g_write.db = db;
    g_write.path = path;
    return db;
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
