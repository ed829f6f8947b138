// WinGetLastError and LastStoreFault: why the last object service call
// failed, set only through Report by the entry points; and the Failure
// values the store's steps return.
#include <cerrno>
#include <cstring>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/fault.h>

namespace {

ERRORID g_lastError = 0;
// Made at its first use, so that start-up pays nothing for it.
hl_internal::store::StoreFault& Fault() {
    static hl_internal::store::StoreFault fault;
    return fault;
}

bool IsBusy(int result) {
    return (result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED;
}

} // namespace

ERRORID WinGetLastError(HAB /*hab*/) {
    ERRORID id = g_lastError;
    g_lastError = 0;
    return id;
}

namespace hl_internal::store {

const StoreFault& LastStoreFault() {
    return Fault();
}

void BeginCall() {
    StartWaitClock();
    Fault() = StoreFault{};
}

bool Report(const Failure& failure) {
    if (failure.ok()) return true;
    g_lastError = SEVERITY_ERROR << 16 | (failure.wperr & 0xFFFF);
    Fault() = failure.fault;
    return false;
}

// The number follows the fault, so that a query and a change that meet the
// same store fail alike.
ULONG ErrorFor(StoreProblem problem, bool writing) {
    switch (problem) {
    case StoreProblem::kBusy:
        return WPERR_SEMAPHORE_ERROR;
    case StoreProblem::kUnreadable:
    case StoreProblem::kDamaged:
    case StoreProblem::kNeedsRecovery:
    case StoreProblem::kNotAStore:
    case StoreProblem::kNewerVersion:
    case StoreProblem::kUntrusted:
        return WPERR_OBJWORD_LOCATION;
    case StoreProblem::kBadPath:
    case StoreProblem::kNoPlace:
    case StoreProblem::kHandlesExhausted:
    case StoreProblem::kTooLarge:
    case StoreProblem::kCannotWrite:
        return WPERR_INI_FILE_WRITE;
    case StoreProblem::kNone:
        break;
    }
    return writing ? WPERR_INI_FILE_WRITE : WPERR_OBJWORD_LOCATION;
}

Failure Request(ULONG wperr) {
    Failure f;
    f.wperr = wperr;
    return f;
}

Failure Refusal(StoreProblem problem, const std::string& path, const std::string& detail,
                bool writing) {
    Failure f;
    f.wperr = ErrorFor(problem, writing);
    f.fault = StoreFault{problem, path, detail};
    return f;
}

Failure OfSqlite() {
    Failure f;
    f.fromSqlite = true;
    return f;
}

bool NeedsRollback(int rc) {
    return rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY ||
           rc == SQLITE_READONLY_CANTINIT;
}

// The system's errno of the failed call, when there was one, says more than
// SQLite's code.
Failure FromSqlite(sqlite3* db, const std::string& path, bool writing, const StoreFault& refused) {
    if (refused.problem != StoreProblem::kNone)
        return Refusal(refused.problem, refused.path, refused.detail, writing);
    const int rc = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
    const int os = db != nullptr ? sqlite3_system_errno(db) : 0;
    const std::string why = os != 0 ? std::strerror(os) : sqlite3_errstr(rc);
    StoreProblem problem = writing ? StoreProblem::kCannotWrite : StoreProblem::kUnreadable;
    switch (rc & 0xFF) {
    case SQLITE_READONLY:
        if (NeedsRollback(rc)) problem = StoreProblem::kNeedsRecovery;
        break;
    case SQLITE_NOTADB:
    case SQLITE_ERROR: // a statement the schema cannot take: a column missing
        problem = StoreProblem::kNotAStore;
        break;
    case SQLITE_CORRUPT:
        problem = StoreProblem::kDamaged;
        break;
    case SQLITE_FULL:
        problem = StoreProblem::kTooLarge;
        break;
    case SQLITE_IOERR:
        if (os == EFBIG || os == ENOSPC || os == EDQUOT) problem = StoreProblem::kTooLarge;
        break;
    }
    if (IsBusy(rc)) problem = StoreProblem::kBusy;
    std::string detail = why;
    if (problem == StoreProblem::kBusy)
        detail.clear(); // the problem says it all
    else if (problem == StoreProblem::kNeedsRecovery)
        detail = "a killed writer's journal waits to be rolled back by a user who may write the "
                 "store and its folder";
    else if (problem == StoreProblem::kNotAStore)
        detail = (rc & 0xFF) == SQLITE_ERROR ? "its tables are not the desktop store's"
                                             : "not an SQLite database";
    return Refusal(problem, path, detail, writing);
}

} // namespace hl_internal::store
