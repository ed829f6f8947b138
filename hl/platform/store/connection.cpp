// The store's SQLite connections (connection.h): the one open-and-verify,
// and how a call waits for other processes' locks.
//
// One SQLite database per user. It keeps a rollback journal
// (journal_mode=DELETE): a reader then needs nothing but the database file
// and a read lock on it, so that a query writes no file and needs no write
// access to the folder; a writer's journal lives only while its transaction
// does. A connection that writes runs with synchronous=EXTRA: FULL's syncs
// of the journal and the file, and the folder synced after the journal's
// deletion, which is the commit.
//
// Every wait for another process's lock (a read lock, BEGIN IMMEDIATE, the
// commit's exclusive lock) is bounded by one clock per call: the busy
// handler gives up kBusyTimeoutMs after the call began, whatever lock the
// other process holds and however often SQLite asks.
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

#include <hl/platform/store/connection.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/vfs.h>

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

} // namespace

void StartWaitClock() {
    g_waitEnds = Clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
}

Failure Connection::Open(const Place& place, bool writing, bool* empty) {
    Close();
    if (empty != nullptr) *empty = false;
    folder_.reset(dup(place.folder.get()));
    name_ = place.name;
    file_ = place.file;
    folderRule_ = place.folderRule;
    if (!folder_.valid())
        return Refusal(StoreProblem::kCannotWrite, file_, "no descriptor left", writing);
    fd_.reset(openat(folder_.get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd_.valid() || fstat(fd_.get(), &st_) != 0) {
        if (!writing && (errno == ENOENT || errno == ELOOP)) {
            if (empty != nullptr) *empty = errno == ENOENT;
            if (errno == ENOENT) return Failure{};
        }
        return Refusal(StoreProblem::kBadPath, file_, "the file changed while it was opened",
                       writing);
    }
    if (!writing && (!S_ISREG(st_.st_mode) || st_.st_size == 0)) {
        if (empty != nullptr) *empty = true; // no store can be there, or nothing committed yet
        Close();
        return Failure{};
    }
    const uid_t owner = st_.st_uid;
    if (Failure bad =
            CheckFile(st_, file_, writing ? static_cast<long>(geteuid()) : -1L, writing, false);
        !bad.ok())
        return bad;
    // The files SQLite looks for beside it, by name: a first look that
    // gives the reason early; the VFS checks what SQLite opens.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        struct stat st;
        const std::string name = name_ + side;
        if (fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (Failure bad = CheckFile(st, file_ + side, static_cast<long>(owner), writing, true);
            !bad.ok())
            return bad;
        if (side[1] != 'j')
            return Refusal(StoreProblem::kNotAStore, file_,
                           "a database kept in WAL mode, which the desktop store never is",
                           writing);
    }
    return OpenSqlite(writing);
}

Failure Connection::Reopen(bool writing) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    Unbind(vfsName_);
    vfsName_.clear();
    if (writing && st_.st_uid != geteuid())
        return Refusal(StoreProblem::kNeedsRecovery, file_, "the file is another user's", false);
    return OpenSqlite(writing);
}

Failure Connection::OpenSqlite(bool writing) {
    writing_ = writing;
    VfsFiles files;
    files.folder = folder_.get();
    files.file = fd_.get();
    files.name = name_;
    files.path = file_;
    files.owner = st_.st_uid;
    files.writing = writing;
    const char* vfs = VfsName();
    vfsName_ = Bind(files);
    if (vfsName_.empty())
        return Refusal(StoreProblem::kCannotWrite, file_, "too many connections", writing);
    const int flags =
        (writing ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(vfsName_.c_str(), &db_, flags, vfs) != SQLITE_OK) {
        // The host's own reason for the open that failed ("Permission
        // denied"), when the host gave one.
        const StoreFault refused = Refused(vfsName_);
        Failure f = FromSqlite(db_, file_, writing, refused);
        if ((f.fault.problem == StoreProblem::kUnreadable ||
             f.fault.problem == StoreProblem::kCannotWrite) &&
            refused.problem == StoreProblem::kNone &&
            (db_ == nullptr || sqlite3_system_errno(db_) == 0))
            f = Refusal(f.fault.problem, file_, "SQLite cannot open it", writing);
        Close();
        return f;
    }
    if (writing && sqlite3_db_readonly(db_, "main") == 1) {
        Close();
        return Refusal(StoreProblem::kCannotWrite, file_, "the user may not write the file", true);
    }
    sqlite3_busy_handler(db_, OnBusy, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    // A replaced object's settings go with it; the folder is synced after
    // the journal's deletion.
    if (writing) Exec(db_, "PRAGMA foreign_keys=ON; PRAGMA synchronous=EXTRA");
    return Failure{};
}

void Connection::Close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    if (!vfsName_.empty()) Unbind(vfsName_);
    vfsName_.clear();
    fd_.reset();
    folder_.reset();
}

Failure Connection::Resolve(const Failure& failure) const {
    if (!failure.fromSqlite) return failure;
    Failure f = FromSqlite(db_, file_, writing_, Refused(vfsName_));
    return f;
}

bool Connection::Holds(const std::string& storePath) const {
    struct stat st;
    return db_ != nullptr && storePath == storePath_ && stat(storePath.c_str(), &st) == 0 &&
           st.st_dev == st_.st_dev && st.st_ino == st_.st_ino;
}

bool Connection::Header(unsigned char (&header)[100]) const {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return false;
    return file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK;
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
