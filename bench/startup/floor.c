/* floor STORE OBJECTID: hl's query and nothing else. Sets SQLite up as the
 * commands' main does, opens STORE read-only as the store's read path does,
 * reads the schema version, looks OBJECTID up with a bound parameter and
 * prints the handle: the least a command that answers from the store can
 * cost with this SQLite, linked as the commands link it. */
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, (void*)0, 0, 0);
    struct stat st;
    if (stat(argv[1], &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    sqlite3* db = 0;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 0) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* version = 0;
    int ok = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, 0) == SQLITE_OK &&
             sqlite3_step(version) == SQLITE_ROW && sqlite3_column_int(version, 0) > 0;
    sqlite3_finalize(version);
    unsigned handle = 0;
    sqlite3_stmt* query = 0;
    if (ok && sqlite3_prepare_v2(db, "SELECT handle FROM objects WHERE object_id = ?1", -1,
                                 &query, 0) == SQLITE_OK) {
        sqlite3_bind_text(query, 1, argv[2], -1, SQLITE_STATIC);
        if (sqlite3_step(query) == SQLITE_ROW) handle = (unsigned)sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    printf("%u", handle);
    return (int)(handle & 0xFF);
}
