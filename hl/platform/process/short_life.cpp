// process::SetUpShortLife: the process-wide settings of a command's short life.
#include <sqlite3.h>

#include <hl/platform/process/process.h>

void hl_internal::process::SetUpShortLife() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}
