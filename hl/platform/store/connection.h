// The store's SQLite connections: the one open-and-verify of the store's
// file, the waits for other processes' locks, and the two ways into the
// store a call takes (Read and Change). Private to hl/platform/store/.
#pragma once

#include <functional>
#include <sqlite3.h>
#include <string>

#include <hl/platform/store/fault.h>
#include <hl/platform/store/place.h>

namespace hl_internal::store {

// How long a call waits in all for locks other processes hold.
constexpr int kBusyTimeoutMs = 5000;
// Starts the clock of the call's waits: every wait for a lock ends
// kBusyTimeoutMs after it (BeginCall starts it).
void StartWaitClock();

// One connection to the store's file, opened through the store's VFS
// (vfs.h) on the file a walk found: the file itself is opened relative to
// the walk's folder (O_PATH | O_NOFOLLOW) and checked by fstat of that
// descriptor before SQLite is given it; the journal is checked when SQLite
// opens it. Closes itself.
class Connection {
  public:
    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file place.name in place.folder, for a change (`writing`:
    // a regular file with one link of the user, opened read-write) or a
    // query (a regular file with one link of any owner, opened read-only).
    // The files SQLite keeps beside it must be regular files of the file's
    // owner, and no WAL. `*empty` (queries only) says the file is empty or
    // not a regular file: no store, nothing opened.
    //   a FIFO at the path, a query => Failure{}, *empty = true
    //   another user's file, a change => {kUntrusted, "the file belongs to ..."}
    Failure Open(const Place& place, bool writing, bool* empty = nullptr);
    // The same file opened again for writing, in this connection's place
    // (for the recovery of a query): false with the failure when the file
    // is no longer the user's own.
    Failure Reopen(bool writing);
    void Close();

    sqlite3* db() const { return db_; }
    bool writing() const { return writing_; }
    bool folderRuleHolds() const { return folderRule_.problem == StoreProblem::kNone; }
    const StoreFault& folderRule() const { return folderRule_; }
    const std::string& file() const { return file_; }
    // The fault `failure` stands for on this connection: one of SQLite's
    // (OfSqlite) made from its last result and the VFS's refusal.
    Failure Resolve(const Failure& failure) const;
    // True when the file at `storePath` now (stat, as the path resolves) is
    // the file this connection has open, as it was opened for that path.
    bool Holds(const std::string& storePath) const;
    void SetStorePath(const std::string& storePath) { storePath_ = storePath; }
    // The first 100 bytes of the file, read through SQLite's own descriptor
    // (no lock taken): false when they cannot be read.
    bool Header(unsigned char (&header)[100]) const;
    // The folder's and the file's descriptors (O_PATH).
    int folder() const { return folder_.get(); }
    const std::string& name() const { return name_; }
    const struct stat& status() const { return st_; }

  private:
    Failure OpenSqlite(bool writing);

    sqlite3* db_ = nullptr;
    std::string vfsName_;
    Fd folder_;
    Fd fd_;
    std::string name_, file_, storePath_;
    struct stat st_ {};
    StoreFault folderRule_;
    bool writing_ = false;
};

// The store as a query reads it. Runs `body` on the committed store, in
// one read transaction (all it reads is one commit's store): with
// `db` null when there is no store (no path, no file, a path that is no
// regular file, an empty file, a database whose creator committed nothing),
// so that the well-known objects stand. A store another program's, altered
// or unreadable gives its Failure without running `body`. A store that
// needs recovery (a killed writer's hot journal), found at the open or by
// any statement of `body` (SQLite's "needs rollback"), is opened for
// writing and so rolled back, and `body` runs again, when the process may
// recover it: the file is the user's, the user may write it and its folder,
// and the folder rule holds; otherwise kNeedsRecovery. Writes nothing on a
// healthy store. The connection is kept for later calls while the file at
// the path is the same.
Failure Read(const std::function<Failure(sqlite3* db)>& body);

// Runs `body` on the store inside one BEGIN IMMEDIATE ... COMMIT, on a
// connection with synchronous=EXTRA (the folder synced after the journal's
// deletion, the commit) and foreign keys on. The folder rule must hold.
// The store is created when there is none (its folders mode 0700, each
// synced in its parent, the file mode 0600, with the well-known objects in
// it) under a name of its own in the same folder, which becomes the
// store's name only when the change commits: a change that fails leaves no
// file and no folder behind. A store that another process creates
// meanwhile is taken as it is and `body` runs on it instead. A store whose
// creator committed nothing is filled in, and a version 1 store without the
// application id is given it, in the same transaction. Temporary stores of
// the user's killed first changes that no live process holds are removed.
// SIGXFSZ is held off while the change runs: a write past the file-size
// limit fails the change. Failure{} when committed.
Failure Change(const std::function<Failure(sqlite3* db)>& body);

// The store's path now (store.h's StorePath) is read by Read and Change.

} // namespace hl_internal::store
