// The store as a query reads it (connection.h's Read).
//
// A query needs read access to the database file only. It opens it
// read-only, takes SQLite's read lock on it and nothing else: with the
// rollback journal the store keeps, no journal, WAL or shared-memory file is
// created, and the folder of the store stays as it was, writable or not.
// The path is walked (Locate) and the file checked by descriptor before
// SQLite has it (Connection::Open), so that a FIFO, a socket, a device or a
// directory is never opened for reading (no open waits for a peer). A path
// that cannot hold a file (a file on the way, longer than the host takes)
// has no store either.
//
// The header tells at once that the file is the store as the store makes
// it; anything else (1.0.0's store without the application id, an altered
// schema) is examined as a change examines it.
//
// The connection is kept for the process's later calls as long as the file
// at the store's path is the one it has open (device and inode, one stat a
// call); a file replaced or deleted meanwhile is let go.
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/schema.h>
#include <hl/platform/store/statement.h>

namespace hl_internal::store {
namespace {

// The reading connection kept between calls, made at its first use so that
// a process that never reads the store pays nothing for it at start-up.
Connection& Reader() {
    static Connection reader;
    return reader;
}

// True when the process may roll the store's hot journal back: the folder
// rule holds, the file is the user's, and the user may write it and its
// folder.
bool MayRecover(const Connection& c) {
    return c.folderRuleHolds() && c.status().st_uid == geteuid() &&
           faccessat(c.folder(), c.name().c_str(), W_OK, AT_EACCESS) == 0 &&
           faccessat(c.folder(), ".", W_OK, AT_EACCESS) == 0;
}

bool NeedsRecovery(const Connection& c, const Failure& f) {
    return f.fromSqlite ? NeedsRollback(sqlite3_extended_errcode(c.db()))
                        : f.fault.problem == StoreProblem::kNeedsRecovery;
}

// Opened for writing, SQLite rolls the journal back on the first read; the
// connection then stays a writing one for the rest of the process.
Failure Recover(Connection& c) {
    if (!MayRecover(c)) {
        Failure f = Refusal(StoreProblem::kNeedsRecovery, c.file(),
                            "a killed writer's journal waits to be rolled back by a user who may "
                            "write the store and its folder",
                            false);
        if (c.status().st_uid == geteuid() && !c.folderRuleHolds())
            f.fault.detail += " (" + c.folderRule().path + ": " + c.folderRule().detail + ")";
        return f;
    }
    return c.Reopen(true);
}

// Opens the store at `path` into the reading connection: *none when there is none.
Failure OpenReader(const std::string& path, bool* none) {
    Place place;
    if (Failure f = Locate(path, false, place); !f.ok()) {
        // A path the host cannot take, or with a file on the way, holds no store.
        *none = f.fault.problem == StoreProblem::kBadPath;
        return *none ? Failure{} : f;
    }
    if (!place.exists || !S_ISREG(place.st.st_mode) || place.st.st_size == 0) {
        *none = true; // no store can be there, or one whose creator committed nothing
        return Failure{};
    }
    if (Failure f = Reader().Open(place, false, none); !f.ok() || *none) return f;
    Reader().SetStorePath(path);
    return Failure{};
}

// Says whether the open store is the store (Examine when the header cannot
// tell): *none for a store whose creator committed nothing.
Failure Verify(Connection& c, bool* none) {
    unsigned char header[100];
    if (c.Header(header) && HeaderShowsTheStore(header)) return Failure{};
    Failure f;
    const Verdict verdict = Examine(c.db(), c.file(), false, &f);
    *none = verdict == Verdict::kEmpty;
    return c.Resolve(f);
}

// Runs `body` in one read transaction on `c`, so that all it reads is the
// store as one commit left it, whatever other processes change meanwhile.
Failure InOneRead(Connection& c, const std::function<Failure(sqlite3* db)>& body) {
    sqlite3* db = c.db();
    if (!Exec(db, "BEGIN")) return c.Resolve(OfSqlite());
    Failure f = c.Resolve(body(db));
    if (f.ok() && !Exec(db, "COMMIT")) f = c.Resolve(OfSqlite());
    if (sqlite3_get_autocommit(db) == 0) Exec(db, "ROLLBACK");
    return f;
}

} // namespace

Failure Read(const std::function<Failure(sqlite3* db)>& body) {
    const std::string path = StorePath();
    if (path.empty()) return body(nullptr);
    const bool kept = Reader().Holds(path);
    bool none = false;
    if (!kept) {
        Reader().Close();
        if (Failure f = OpenReader(path, &none); !f.ok() || none) {
            Reader().Close();
            return f.ok() ? body(nullptr) : f;
        }
    }
    // A hot journal may turn up at any statement: the way of recovery is
    // taken once, and the call answers from the committed state.
    bool recovered = Reader().writing();
    bool verified = kept;
    for (;;) {
        Failure f = verified ? Failure{} : Verify(Reader(), &none);
        if (f.ok() && none) {
            Reader().Close();
            return body(nullptr);
        }
        if (f.ok()) f = InOneRead(Reader(), body);
        if (f.ok() || recovered || !NeedsRecovery(Reader(), f)) {
            if (!f.ok() && f.fault.problem != StoreProblem::kNone) Reader().Close();
            return f;
        }
        recovered = true;
        verified = false;
        if (Failure r = Recover(Reader()); !r.ok()) {
            Reader().Close();
            return r;
        }
        Reader().SetStorePath(path);
    }
}

} // namespace hl_internal::store
