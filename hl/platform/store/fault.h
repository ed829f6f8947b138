// What went wrong in a step of the store, as a value. The store's internal
// steps return a Failure; only the object services of os2.h (and the test
// seams) hand it to Report, which sets what WinGetLastError and
// LastStoreFault give. Private to hl/platform/store/.
#pragma once

#include <sqlite3.h>
#include <string>

#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {

// A step's result: empty when it succeeded; else the Workplace Shell error
// number for WinGetLastError and the store's fault (kNone for a refused
// request: an ill-formed setup, a taken object ID, no such object).
//   Failure{}                                  => ok()
//   Request(WPERR_ALREADY_EXISTS)              => wperr set, fault kNone
//   Refusal(kUntrusted, "/x/d.db", "...", true) => WPERR_OBJWORD_LOCATION
struct Failure {
    ULONG wperr = 0;
    StoreFault fault;
    // Set by OfSqlite(): the caller that holds the connection fills in the
    // fault from SQLite's last result (Resolve).
    bool fromSqlite = false;

    bool ok() const { return wperr == 0 && !fromSqlite; }
};

// A refused request: `wperr`, no store fault.
Failure Request(ULONG wperr);
// A store that cannot be used: the number that fits the problem
// (ErrorFor) and the fault.
Failure Refusal(StoreProblem problem, const std::string& path, const std::string& detail,
                bool writing);
// "The last SQLite call on the connection failed": for statement bodies,
// which do not know the connection's path; Resolve turns it into a fault.
Failure OfSqlite();

// The error number a store fault gives, whatever the call: busy =>
// WPERR_SEMAPHORE_ERROR; a store that cannot be used as it is (unreadable,
// damaged, needing recovery, not a store, a newer version's, refused by the
// ownership rule) => WPERR_OBJWORD_LOCATION; one that cannot be written (a
// bad path, no place, no handle left, no room, no write access) =>
// WPERR_INI_FILE_WRITE. With no fault, WPERR_INI_FILE_WRITE for a change,
// WPERR_OBJWORD_LOCATION for a query.
ULONG ErrorFor(StoreProblem problem, bool writing);

// The fault SQLite's last result on `db` (at `path`) stands for; `refused`,
// when not kNone, is the store's own reason for refusing a file SQLite
// asked for (the VFS's), which says more than SQLite's code.
//   SQLITE_BUSY => {kBusy, path, ""}     SQLITE_CORRUPT => {kDamaged, ...}
Failure FromSqlite(sqlite3* db, const std::string& path, bool writing,
                   const StoreFault& refused = StoreFault{});

// True for SQLite's "a hot journal waits and this connection may not roll
// it back" results.
bool NeedsRollback(int extendedCode);

// Begins an object service call: starts the clock of the waits for other
// processes' locks and clears the fault LastStoreFault gives.
void BeginCall();
// Sets what WinGetLastError and LastStoreFault give from `failure`; returns
// false, so that an entry point can `return Report(...)`. Report of an
// empty Failure changes nothing and returns true.
bool Report(const Failure& failure);

} // namespace hl_internal::store
