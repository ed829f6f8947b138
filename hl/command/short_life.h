// What the commands set up for their short, single-threaded life before
// anything else runs. Only the commands' own main functions include this:
// the library leaves the settings of its host process alone.
#pragma once

#include <sqlite3.h>

// SQLite's process-wide settings, made before its first use: no memory
// statistics (no lock around each allocation) and no page-cache area taken
// in bulk at each open (one open and one short query a process).
inline void ConfigureForShortLife() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}
