// The desktop object store's SQLite connection and the helpers its routines
// share. Private to platform/store/ and its tests.
#pragma once

#include <sqlite3.h>
#include <string>

#include <hl/platform/os2.h>

namespace hl_internal::store {

// Well-known objects: they exist before any store does and are seeded into
// a store when it is created.
struct WellKnown {
    const char* objectId;
    const char* className;
    const char* title;
    HOBJECT handle;
};
extern const WellKnown kWellKnown[];
extern const int kWellKnownCount;
const WellKnown* FindWellKnown(const char* objectId);

// True for "<" text ">" of at most WP_MAX_OBJECTID characters with no control
// character, no ";" and no further "<" or ">".
bool IsWellFormedId(const char* id);

// Workplace Shell classes the store knows, and whether their objects are
// file-system objects (handles 0x3xxxx) and folders (may hold objects).
bool IsKnownClass(const char* className);
bool IsFileSystemClass(const char* className);
bool IsFolderClass(const char* className);

// A connection to the store, or null. Each call starts the clock of
// WaitForLocks: every wait of the call for another process's lock ends
// kBusyTimeoutMs after it.
//
// ReadConnection opens read-only, never creates, writes or blocks on
// anything and asks for no shared memory: it gives null with `*missing` set
// when no committed store can be read but the well-known objects stand: no
// file, a path that is no regular file (FIFO, socket, device, directory), an
// empty file, a store whose creator stopped before it made the tables, or
// one that needs a recovery only a writer may do (a hot journal). Null with
// `*missing` clear: the store cannot be read (no access, damaged, locked
// past the busy timeout).
//
// WriteConnection creates the store (mode 0600, rollback journal, the
// well-known objects) when it is missing or not filled in, and switches a
// store left in WAL mode to the rollback journal when nobody else has it
// open.
sqlite3* ReadConnection(bool* missing);
sqlite3* WriteConnection();

// Why a call failed, for WinGetLastError: Fail records the Workplace Shell
// error number `wperr` (with SEVERITY_ERROR) and returns false, so that a
// failing step can `return Fail(...)`. FailOnStore records what the last
// SQLite result on `db` says: WPERR_SEMAPHORE_ERROR for a lock held past the
// busy timeout, else WPERR_INI_FILE_WRITE. FailOnConnection does the same
// for a WriteConnection that gave null, from the result NoteConnectionFailure
// kept (none kept: WPERR_INI_FILE_WRITE).
// FailureCount counts the failures recorded so far.
bool Fail(ULONG wperr);
unsigned FailureCount();
bool FailOnStore(sqlite3* db);
bool FailOnConnection();
void NoteConnectionFailure(int sqliteResult);

// False when a file SQLite keeps beside the store at `path` (its journal,
// WAL or WAL index) is there as something that is no regular file or
// symbolic link, such as a FIFO: SQLite would wait on it for ever.
bool SideFilesAreFiles(const std::string& path);

// How long a call waits in all for locks other processes hold.
constexpr int kBusyTimeoutMs = 5000;
// Starts the call's wait clock; called by ReadConnection and WriteConnection.
void StartWaiting();
// Opens the store's file at `path` with SQLite's open `flags` (read-only or
// read-write) and no per-connection mutex: the connection, or null. The
// first call sets SQLite up for a short-lived process before SQLite starts,
// when nothing else in the process has started it yet: no memory statistics
// (sqlite3_memory_used then reports nothing) and no bulk page-cache
// allocation at each open (pages are allocated as they are read).
sqlite3* Open(const std::string& path, int flags);

// Reads the store's user_version into `*version`, which is 0 until the
// store is filled in with its tables and 1 from then on. Returns SQLite's
// result of the read: SQLITE_ROW when `*version` was read.
int UserVersion(sqlite3* db, int* version);
// Gives `db` the busy handler that waits until the call's wait clock runs
// out, and extended result codes.
void Configure(sqlite3* db);

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT; rolls back when `body`
// returns false or the commit fails. True when committed. A failure that
// `body` did not record itself is recorded with FailOnStore.
template <typename Body> bool InWriteTransaction(sqlite3* db, Body body);
bool Exec(sqlite3* db, const char* sql);

// A prepared statement that finalises itself.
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
    void reset();

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

template <typename Body> bool InWriteTransaction(sqlite3* db, Body body) {
    if (!Exec(db, "BEGIN IMMEDIATE")) return FailOnStore(db);
    const unsigned failures = FailureCount();
    if (body()) {
        if (Exec(db, "COMMIT")) return true;
        FailOnStore(db);
    } else if (FailureCount() == failures) {
        FailOnStore(db);
    }
    Exec(db, "ROLLBACK");
    return false;
}

} // namespace hl_internal::store
