// The desktop object store's SQLite connection and the helpers its routines
// share. Private to platform/store/ and its tests.
#pragma once

#include <functional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {

// Well-known objects: they exist before any store does and are seeded into
// a store when it is created.
struct WellKnown {
    const char* objectId;
    const char* className;
    const char* title;
    HOBJECT handle;
    const char* location; // "" for the desktop, "<WP_DESKTOP>" for the others
};
extern const WellKnown kWellKnown[9];
const WellKnown* FindWellKnown(const char* objectId);

// True for "<" text ">" of at most WP_MAX_OBJECTID characters with no control
// character, no ";" and no further "<" or ">".
bool IsWellFormedId(const char* id);

// Workplace Shell classes the store knows, and whether their objects are
// file-system objects (handles 0x3xxxx) and folders (may hold objects).
bool IsKnownClass(const char* className);
bool IsFileSystemClass(const char* className);
bool IsFolderClass(const char* className);

// Begins an object service call: starts the clock of the waits for other
// processes' locks (every wait of the call ends kBusyTimeoutMs after it) and
// clears the fault LastStoreFault gives.
void BeginCall();

// ReadConnection gives a connection that reads the committed store, or
// null. It never creates anything and writes nothing on a healthy store: it
// opens the file read-only, asks for no shared memory and never blocks on a
// path that is no regular file. Null with `*none` set: there is no store, so
// that the well-known objects stand: no path, no file, a path that is no
// regular file (FIFO, socket, device, directory), an empty file, a database
// whose creator committed nothing. Null with `*none` clear: the store cannot
// be read and the fault is recorded (LastStoreFault), with
// WPERR_SEMAPHORE_ERROR or WPERR_OBJECT_NOT_FOUND for WinGetLastError. A
// store that needs recovery (a killed writer's hot journal) is opened for
// writing and so recovered when the process may write the file and its
// folder and the file is the user's; otherwise the call fails with
// kNeedsRecovery.
sqlite3* ReadConnection(bool* none);

// Runs `body` on the store inside one BEGIN IMMEDIATE ... COMMIT. The store
// is created when there is none (its folders mode 0700, the file mode 0600,
// with the well-known objects in it) under a name of its own in the same
// folder, which becomes the store's name only when the change commits: a
// change that fails leaves no file and no folder behind. A store that
// another process creates meanwhile is taken as it is and `body` runs on it
// instead. A store whose creator committed nothing is filled in, and a
// version 1 store without the application id is given it, in the same
// transaction. The ownership rule of store.h decides first; another
// program's database is never written. SIGXFSZ is held off while the change
// runs: a write past the file-size limit fails the change. True when
// committed; otherwise the failure is recorded (with WPERR_INI_FILE_WRITE
// and its fault when `body` did not record one itself).
bool Change(const std::function<bool(sqlite3*)>& body);

// Why the store's `file` cannot be opened (for reading, or for `writing`),
// in the host's words: "Permission denied"; "SQLite cannot open it" when the
// host opens it and SQLite alone does not.
std::string WhyNotOpened(const std::string& file, bool writing);

// Records the fault of the call (see LastStoreFault).
void SetFault(StoreProblem problem, const std::string& path, const std::string& detail);

// Why a call failed, for WinGetLastError: Fail records the Workplace Shell
// error number `wperr` (with SEVERITY_ERROR) and returns false, so that a
// failing step can `return Fail(...)`. FailOnStore records what the last
// SQLite result on `db` (at `path`) says, as a fault and as the error
// number FailOnFault gives for it.
// FailureCount counts the failures recorded so far.
bool Fail(ULONG wperr);
unsigned FailureCount();
bool FailOnStore(sqlite3* db, const std::string& path, bool writing);
// Records the fault FailOnStore records, without an error number.
void FaultOfStore(sqlite3* db, const std::string& path, bool writing);
// Fail with the error number that fits the fault recorded, whatever the
// call: busy => WPERR_SEMAPHORE_ERROR; a store that cannot be used as it is
// (unreadable, damaged, needing recovery, not a store, a newer version's,
// refused by the ownership rule) => WPERR_OBJWORD_LOCATION; one that cannot
// be written (a bad path, no place, no handle left, no room, no write
// access) => WPERR_INI_FILE_WRITE. With no fault recorded,
// WPERR_INI_FILE_WRITE when `writing`, WPERR_OBJWORD_LOCATION when not.
bool FailOnFault(bool writing);

// The store's path as the host resolves it (path.cpp).
struct Place {
    std::string file;   // the file, no symbolic link on the way; "./" before a relative one
    std::string folder; // the deepest folder on the way that exists
    std::vector<std::string> missingFolders; // folders to make, outermost first
    bool exists = false;
    struct stat st {}; // the file's (lstat), when it exists
};
// Walks `path` into `out`; false with the fault recorded when a symbolic
// link on the way belongs to another user than the user or root, when a
// folder on the way may not be searched, or the host cannot take the path.
bool Locate(const std::string& path, Place& out);
// True when every file SQLite keeps beside `file` that is there is a
// regular file of `owner`; false with the fault recorded.
bool SideFilesTrusted(const std::string& file, uid_t owner);
// The ownership rule for a change: MayWriteFile for the file there (a
// regular file of the user, side files included), MayCreateIn for one to be
// made (in place.folder, which no other user may change unless it is
// sticky). False with the fault recorded.
bool MayWriteFile(const Place& place);
bool MayCreateIn(const Place& place);
// True when the process may recover the store at `place`: the file is the
// user's and the user may write it and its folder.
bool MayRecover(const Place& place);
// Makes place.missingFolders (mode 0700 whatever the umask), appending each
// one made to `made`; on failure removes them again and records the fault.
bool MakeFolders(const Place& place, std::vector<std::string>& made);
void RemoveFolders(std::vector<std::string>& made);
bool SameFile(const struct stat& a, dev_t dev, ino_t ino);

// A connection kept for a process's later calls, with the file it has open:
// the store path it was opened for, what Locate made of it, and the file's
// device and inode. Let go of when the file at the path is another.
struct KeptConnection {
    std::string path;
    std::string file;
    dev_t dev = 0;
    ino_t ino = 0;
    sqlite3* db = nullptr;
    // True when `st`, the status of the file at `atPath` now, is the kept
    // file and `atPath` the path it was opened for.
    bool Holds(const std::string& atPath, const struct stat& st) const {
        return db != nullptr && path == atPath && SameFile(st, dev, ino);
    }
    // Closes the connection and forgets the file.
    void Close() {
        if (db != nullptr) sqlite3_close_v2(db);
        *this = KeptConnection{};
    }
};

// What the store's file holds, as Examine reads it.
enum class Verdict {
    kStore, // the store, with its application id
    kAdopt, // the store of version 1 without the application id
    kEmpty, // nothing committed yet: no tables, version 0
    kFault, // not to be used: the fault is recorded
};
// Reads the schema version, the application id and the schema (its entries
// and its tables' text) of the database on `db` (at `path`, for the fault).
// `*rc` is SQLite's result of the read (SQLITE_OK when it was read).
Verdict Examine(sqlite3* db, const std::string& path, int* rc);
// Creates the tables and the well-known objects in an empty store and marks
// it with the application id and the schema version, inside the caller's
// transaction.
bool FillIn(sqlite3* db);
// What the first 100 bytes of `file` say, read apart from SQLite (a WAL
// beside it counts): true with `*verdict` set when they tell (kFault with
// the fault recorded for a WAL-mode file, which the desktop store never is,
// another application id, a newer or a negative version, no SQLite header);
// false when only SQLite can tell (a journal is beside it, the file cannot
// be opened, is shorter, or has version 0). The tables are left to Examine and to the statements.
bool HeaderVerdict(const std::string& file, Verdict* verdict);

// How long a call waits in all for locks other processes hold.
constexpr int kBusyTimeoutMs = 5000;
// Opens the store's file at `path` with SQLite's open `flags` (read-only or
// read-write), never following a symbolic link and never as a URI, and no
// per-connection mutex: the connection, or null. The
// first call sets SQLite up for a short-lived process before SQLite starts,
// when nothing else in the process has started it yet: no memory statistics
// (sqlite3_memory_used then reports nothing) and no bulk page-cache
// allocation at each open (pages are allocated as they are read).
sqlite3* Open(const std::string& path, int flags);

// Gives `db` the busy handler that waits until the call's wait clock runs
// out, and extended result codes.
void Configure(sqlite3* db);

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
    // The column's text as SQLite holds it, until the next step or reset.
    std::string_view textView(int index);
    void reset();

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace hl_internal::store
