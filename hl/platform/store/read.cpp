// The store's reading connection: what a query opens, and what it answers
// when there is nothing it can read.
//
// A query needs read access to the database file only. It opens it
// read-only, takes SQLite's read lock on it and nothing else: with the
// rollback journal the store keeps, no journal, WAL or shared-memory file is
// created, and the folder of the store stays as it was, writable or not.
// Before SQLite opens the path, it is walked (Locate) and checked to be a
// regular file, so that a FIFO, a socket, a device or a directory is never
// opened (an open of a FIFO for reading would wait for a writer), and so
// are the files SQLite looks for beside it. A path that cannot hold a file
// (a file on the way, longer than the host takes) has no store either.
//
// The connection is kept for the process's later calls as long as the file
// at the store's path is the one it has open (device and inode, one stat a
// call); a file replaced or deleted meanwhile is let go.
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

KeptConnection g_reader;

// The connection kept from an earlier call, when the file at `path` is
// still the one it has open and no journal is beside it (a writer's, or a
// killed writer's that this process may have to recover: the whole way of
// ReadConnection then looks); otherwise it is closed. Sets `*fault` when
// the files beside it are no longer to be trusted.
sqlite3* Kept(const std::string& path, bool* fault) {
    if (g_reader.db == nullptr) return nullptr;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && g_reader.Holds(path, st)) {
        struct stat journal;
        if (!SideFilesTrusted(g_reader.file, st.st_uid))
            *fault = true;
        else if (lstat((g_reader.file + "-journal").c_str(), &journal) != 0)
            return g_reader.db;
    }
    g_reader.Close();
    return nullptr;
}

} // namespace

sqlite3* ReadConnection(bool* none) {
    BeginCall();
    *none = false;
    const std::string path = StorePath();
    if (path.empty()) {
        *none = true;
        return nullptr;
    }
    bool fault = false;
    if (sqlite3* db = Kept(path, &fault); db != nullptr || fault) {
        if (fault) FailOnFault(false);
        return db;
    }
    Place place;
    if (!Locate(path, place)) {
        // A path the host cannot take, or with a file on the way, holds no store.
        *none = LastStoreFault().problem == StoreProblem::kBadPath;
        if (!*none) FailOnFault(false);
        return nullptr;
    }
    if (!place.exists || !S_ISREG(place.st.st_mode) || place.st.st_size == 0) {
        *none = true; // no store can be there, or one whose creator committed nothing
        return nullptr;
    }
    if (!SideFilesTrusted(place.file, place.st.st_uid)) {
        FailOnFault(false);
        return nullptr;
    }
    // Without a journal the header is the committed one and tells at once
    // whether the file is the store; otherwise SQLite reads it under its lock.
    Verdict verdict = Verdict::kFault;
    const bool examined = HeaderVerdict(place.file, &verdict);
    if (examined && verdict == Verdict::kFault) {
        FailOnFault(false);
        return nullptr;
    }
    sqlite3* db = Open(place.file, SQLITE_OPEN_READONLY);
    if (db == nullptr) {
        SetFault(StoreProblem::kUnreadable, place.file, WhyNotOpened(place.file, false));
        FailOnFault(false);
        return nullptr;
    }
    Configure(db);
    int rc = SQLITE_OK;
    if (!examined) verdict = Examine(db, place.file, &rc);
    if (verdict == Verdict::kFault && LastStoreFault().problem == StoreProblem::kNeedsRecovery &&
        MayRecover(place)) {
        // Opened for writing, SQLite rolls the journal back on the first read.
        sqlite3_close_v2(db);
        db = Open(place.file, SQLITE_OPEN_READWRITE);
        if (db != nullptr) {
            Configure(db);
            verdict = Examine(db, place.file, &rc);
        }
    }
    if (db == nullptr || verdict == Verdict::kFault || verdict == Verdict::kEmpty) {
        if (db != nullptr) sqlite3_close_v2(db);
        if (db != nullptr && verdict == Verdict::kEmpty)
            *none = true;
        else
            FailOnFault(false);
        return nullptr;
    }
    g_reader = KeptConnection{path, place.file, place.st.st_dev, place.st.st_ino, db};
    return db;
}

} // namespace hl_internal::store
