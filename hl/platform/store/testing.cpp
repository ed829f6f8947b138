// The store's test seams (testing.h). FailSetObjectData and
// WatchSetObjectData act at link time: the test library's link option
// --wrap=<WinSetObjectData's symbol> sends every call of WinSetObjectData
// from another object file here, and this hands it on to the store's own
// routine (__real_...). The symbol follows from the signature in os2.h; a
// wrong name leaves __real_... undefined, so the link of every test fails.
#include <iterator>
#include <type_traits>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

using hl_internal::store::Statement;

namespace {
int g_failSetObjectData = 0;
hl_internal::store::SetObjectDataWatch g_watch = nullptr;
} // namespace

static_assert(std::is_same_v<decltype(&WinSetObjectData), BOOL (*)(HOBJECT, PCSZ)> &&
                  std::is_same_v<HOBJECT, unsigned int> && std::is_same_v<PCSZ, const char*>,
              "WinSetObjectData's symbol in platform/CMakeLists.txt (--wrap) is "
              "_Z16WinSetObjectDatajPKc only for BOOL (unsigned int, const char*)");

extern "C" BOOL __real__Z16WinSetObjectDatajPKc(HOBJECT handle, PCSZ setup);

extern "C" BOOL __wrap__Z16WinSetObjectDatajPKc(HOBJECT handle, PCSZ setup) {
    BOOL result = FALSE_;
    if (g_failSetObjectData > 0) {
        --g_failSetObjectData;
        hl_internal::store::Fail(WPERR_INI_FILE_WRITE);
    } else {
        result = __real__Z16WinSetObjectDatajPKc(handle, setup);
    }
    if (g_watch != nullptr) g_watch(handle, setup, result);
    return result;
}

void hl_internal::store::FailSetObjectData(int count) {
    g_failSetObjectData = count > 0 ? count : 0;
}

void hl_internal::store::WatchSetObjectData(SetObjectDataWatch watch) {
    g_watch = watch;
}

long hl_internal::store::ObjectCount() {
    bool none = false;
    sqlite3* db = hl_internal::store::ReadConnection(&none);
    if (db == nullptr)
        return none ? static_cast<long>(std::size(hl_internal::store::kWellKnown)) : -1;
    Statement s(db, "SELECT COUNT(*) FROM objects");
    return s.ok() && s.step() == SQLITE_ROW ? static_cast<long>(s.intColumn(0)) : -1;
}
