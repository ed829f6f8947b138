// WinGetLastError: why the last object service call failed.
#include <hl/platform/store/connection.h>

namespace {

ERRORID g_lastError = 0;
unsigned g_failures = 0;
int g_connectionFailure = SQLITE_OK;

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

bool Fail(ULONG wperr) {
    g_lastError = SEVERITY_ERROR << 16 | (wperr & 0xFFFF);
    ++g_failures;
    return false;
}

unsigned FailureCount() {
    return g_failures;
}

bool FailOnStore(sqlite3* db) {
    return Fail(db != nullptr && IsBusy(sqlite3_extended_errcode(db)) ? WPERR_SEMAPHORE_ERROR
                                                                      : WPERR_INI_FILE_WRITE);
}

bool FailOnConnection() {
    int result = g_connectionFailure;
    g_connectionFailure = SQLITE_OK;
    return Fail(IsBusy(result) ? WPERR_SEMAPHORE_ERROR : WPERR_INI_FILE_WRITE);
}

void NoteConnectionFailure(int sqliteResult) {
    g_connectionFailure = sqliteResult;
}

} // namespace hl_internal::store
