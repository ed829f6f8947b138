// A program built against the installed library: it includes every public
// header and runs the examples of docs/library.md one after another. It sets SQLite up
// itself before and after, as a program with SQLite of its own does: the
// library leaves SQLite's process-wide settings to the program.
#include <cstdio>

#include <sqlite3.h>

#include <hl/console/console.h>
#include <hl/desktop/desktop.h>
#include <hl/errors/errors.h>
#include <hl/files/files.h>
#include <hl/platform/os2.h>
#include <hl/text/cstring.h>
#include <hl/time/datetime.h>

// Names a program may well use for its own: the library keeps its internals
// out of their way (a clash would fail the link with "multiple definition").
namespace store {
bool IsKnownClass(const char* className) {
    return className != nullptr;
}
} // namespace store
namespace walk {
struct Entry {
    int depth = 0;
    bool ChangeDriveDirChecked(const char* pszPath) const;
};
bool Entry::ChangeDriveDirChecked(const char* pszPath) const {
    return pszPath != nullptr && depth >= 0;
}
} // namespace walk
APIRET HostErrorCode(int error, APIRET fallback) {
    return error == 0 ? NO_ERROR : fallback;
}

void TextExample();
void TimeExample();
void WalkExample();
void ErrorsExample();
void DesktopExample();
void ObjectsExample();

int main() {
    if (!store::IsKnownClass("MyClass") || !walk::Entry{}.ChangeDriveDirChecked("x") ||
        HostErrorCode(1, 5) != 5)
        return 1;
    // Before: SQLite is not set up yet (sqlite3_config fails once it is),
    // and the program keeps SQLite's memory statistics.
    const bool before = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1) == SQLITE_OK;
    TextExample();
    TimeExample();
    WalkExample();
    ErrorsExample();
    DesktopExample();
    ObjectsExample();
    // After: the statistics were kept through the library's use of the
    // store, and the program sets a heap limit where the library set none.
    const bool counted = sqlite3_memory_highwater(0) > 0;
    const sqlite3_int64 limit = sqlite3_soft_heap_limit64(64 << 20);
    std::printf("sqlite: set up before %s | statistics %s | earlier heap limit %lld\n",
                before ? "yes" : "no", counted ? "kept" : "off", static_cast<long long>(limit));
    return 0;
}
