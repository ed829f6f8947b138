// The store's file and its SQLite connections.
//
// One SQLite database per user. It is created on the first change, mode
// 0600, in WAL mode, with the well-known objects in it. Queries open it
// read-only and never create it. Every connection waits up to
// kBusyTimeoutMs for a lock another process holds; every writing
// transaction is BEGIN IMMEDIATE so that it waits for the write lock at its
// start instead of failing when it upgrades.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <hl/platform/store_internal.h>
#include <hl/platform/testing.h>

namespace hl_internal::store {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kRetryMs = 5;

struct Connection {
    std::string path;
    sqlite3* db = nullptr;
};
Connection g_read, g_write;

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
// SQLite gives its -wal and -shm files the mode of the database file. False
// when it cannot be had as a regular file.
bool MakeStoreFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_size != 0 || fchmod(fd, 0600) == 0);
    close(fd);
    return ok;
}

// Closing the connections when the process ends lets the last one out
// checkpoint the WAL and remove it, so that the next reader does not have to
// recover it. A process killed before that leaves a WAL that the next writer
// checkpoints; nothing committed is lost either way.
void CloseAll() {
    Close(g_read);
    Close(g_write);
}

void Configure(sqlite3* db) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(CloseAll);
        hl_internal::PlatformOnDirectExit(CloseAll);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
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

bool IsBusy(int rc) {
    return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

// The journal mode is a property of the file: it is set once, outside any
// transaction. Changing it takes the file's exclusive lock, for which SQLite
// does not call the busy handler: a writer that finds another one setting up
// a new store at the same moment tries again for up to kBusyTimeoutMs.
bool SetWalMode(sqlite3* db) {
    for (int waited = 0;; waited += kRetryMs) {
        int rc = SQLITE_OK;
        std::string journal;
        {
            Statement mode(db, "PRAGMA journal_mode");
            rc = mode.ok() ? mode.step() : sqlite3_errcode(db);
            if (rc == SQLITE_ROW) journal = mode.textColumn(0);
        }
        if (journal == "wal") return true;
        if (rc == SQLITE_ROW) {
            Statement set(db, "PRAGMA journal_mode=WAL");
            rc = set.ok() ? set.step() : sqlite3_errcode(db);
            if (rc == SQLITE_ROW && set.textColumn(0) == "wal") return true;
        }
        if (!IsBusy(rc) || waited >= kBusyTimeoutMs) return false;
        sqlite3_sleep(kRetryMs);
    }
}

bool Initialise(sqlite3* db) {
    if (!SetWalMode(db)) return false;
    if (!Exec(db, "PRAGMA synchronous=NORMAL") || !Exec(db, "PRAGMA journal_size_limit=1048576") ||
        !Exec(db, "PRAGMA wal_autocheckpoint=100") || !Exec(db, "PRAGMA foreign_keys=ON"))
        return false;
    return InWriteTransaction(db, [&] {
        Statement version(db, "PRAGMA user_version");
        if (!version.ok() || version.step() != SQLITE_ROW) return false;
        if (version.intColumn(0) != 0) return true;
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

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// True when the store at `db` holds its tables; false with `*missing` set
// when it does not yet (its creator was stopped before it filled it in), and
// false on a read error.
bool IsFilledIn(sqlite3* db, bool* missing) {
    Statement version(db, "PRAGMA user_version");
    if (!version.ok() || version.step() != SQLITE_ROW) return false;
    *missing = version.intColumn(0) == 0;
    return !*missing;
}

sqlite3* ReadConnection(bool* missing) {
    *missing = false;
    std::string path = hl_internal::PlatformStorePath();
    if (g_read.db && g_read.path == path)
        return IsFilledIn(g_read.db, missing) ? g_read.db : nullptr;
    Close(g_read);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        *missing = path.empty() || errno == ENOENT || errno == ENOTDIR;
        return nullptr;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        *missing = true; // created but never initialised
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    Configure(db);
    g_read.db = db;
    g_read.path = path;
    return IsFilledIn(db, missing) ? db : nullptr;
}

sqlite3* WriteConnection() {
    std::string path = hl_internal::PlatformStorePath();
    if (g_write.db && g_write.path == path) return g_write.db;
    Close(g_write);
    if (path.empty()) return nullptr;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return nullptr;
    if (!MakeStoreFile(path)) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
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

std::string hl_internal::PlatformStorePath() {
    if (const char* db = std::getenv("OS2_DESKTOP_DB"); db && *db) return db;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/os2-desktop/desktop.db";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/os2-desktop/desktop.db";
    return std::string();
}
