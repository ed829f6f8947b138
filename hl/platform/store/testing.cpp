// The store's test seams (testing.h), through the store's one hook object
// (hooks.h), which only this library sets.
#include <iterator>

#include <hl/platform/store/classes.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/hooks.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/testing.h>

namespace hl_internal::store {
namespace {

int g_failSetObjectData = 0;
SetObjectDataWatch g_setWatch = nullptr;
CreateObjectWatch g_createWatch = nullptr;

// Uses up one requested failure per call: after FailSetObjectData(2) it gives true, true, then
// false.
bool FailNext() {
    if (g_failSetObjectData <= 0) return false;
    --g_failSetObjectData;
    return true;
}

void SetDone(HOBJECT handle, PCSZ setup, BOOL result) {
    // The hooks are installed as a set, so this runs with no watch when another seam installed
    // them.
    if (g_setWatch != nullptr) g_setWatch(handle, setup, result);
}

void CreateDone(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags,
                HOBJECT result) {
    if (g_createWatch != nullptr) g_createWatch(className, title, setup, location, flags, result);
}

const Hooks kTestHooks{FailNext, SetDone, CreateDone};

// Every setter calls this, and repeating it is harmless. Turning a seam off leaves the hooks in
// place, with a zero count or a null watch making them do nothing.
void Install() {
    g_hooks = &kTestHooks;
}

} // namespace

void FailSetObjectData(int count) {
    Install();
    g_failSetObjectData = count > 0 ? count : 0;
}

void WatchSetObjectData(SetObjectDataWatch watch) {
    Install();
    g_setWatch = watch;
}

void WatchCreateObject(CreateObjectWatch watch) {
    Install();
    g_createWatch = watch;
}

long ObjectCount() {
    BeginCall();
    // Stays -1 unless a count is obtained, so it serves as both the failure result and the test
    // that picks the lambda's return value.
    long count = -1;
    Read([&](sqlite3* db) -> Failure {
        // A null `db` is answered with the size of the well-known table, without any SQL.
        if (db == nullptr) {
            count = static_cast<long>(std::size(kWellKnown));
            return Failure{};
        }
        Statement s(db, "SELECT COUNT(*) FROM objects");
        if (s.ok() && s.step() == SQLITE_ROW) count = static_cast<long>(s.intColumn(0));
        return count >= 0 ? Failure{} : OfSqlite();
    });
    return count;
}

} // namespace hl_internal::store
