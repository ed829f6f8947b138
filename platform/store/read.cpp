// The store's reading connection: what a query opens, and what it answers
// when there is nothing it can read.
//
// A query needs read access to the database file only. It opens it
// read-only, takes SQLite's read lock on it and nothing else: with the
// rollback journal the store keeps, no journal, WAL or shared-memory file is
// created, and the folder of the store stays as it was, writable or not.
// Before SQLite opens the path, it is checked to be a regular file, so that
// a FIFO, a socket, a device or a directory is never opened (an open of a
// FIFO for reading would wait for a writer), and so are the files SQLite
// looks for beside it.
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

std::string g_path;
sqlite3* g_db = nullptr;

// Results of a read that say the store needs something only a writer may do
// (roll a hot journal back, recover a WAL without its index): the committed
// store cannot be read now, and the well-known objects stand.
bool NeedsAWriter(int rc) {
    return (rc & 0xFF) == SQLITE_READONLY;
}

// True when the store holds its tables; false with `*missing` set when it
// does not (its creator was stopped before it filled it in) or cannot be
// read without a writer's recovery, and false on a read error.
bool IsFilledIn(sqlite3* db, bool* missing) {
    int version = 0;
    const int rc = UserVersion(db, &version);
    if (rc != SQLITE_ROW) {
        *missing = NeedsAWriter(rc);
        return false;
    }
    *missing = version == 0;
    return !*missing;
}

} // namespace

bool SideFilesAreFiles(const std::string& path) {
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        struct stat st;
        if (lstat((path + side).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return false;
    }
    return true;
}

sqlite3* ReadConnection(bool* missing) {
    StartWaiting();
    *missing = false;
    std::string path = hl_internal::store::StorePath();
    if (!path.empty() && !SideFilesAreFiles(path)) {
        *missing = true; // SQLite would wait on it for ever
        return nullptr;
    }
    if (g_db && g_path == path) return IsFilledIn(g_db, missing) ? g_db : nullptr;
    if (g_db) sqlite3_close_v2(g_db);
    g_db = nullptr;
    g_path.clear();
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        *missing = path.empty() || errno == ENOENT || errno == ENOTDIR;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        *missing = true; // no store can be there, or one created but never filled in
        return nullptr;
    }
    sqlite3* db = Open(path, SQLITE_OPEN_READONLY);
    if (db == nullptr) return nullptr;
    Configure(db);
    g_db = db;
    g_path = path;
    return IsFilledIn(db, missing) ? db : nullptr;
}

} // namespace hl_internal::store
