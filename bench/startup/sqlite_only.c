/* sqlite_only STORE SQL: opens STORE (read-only when SQL begins with
 * SELECT), runs SQL and ends: what SQLite alone costs a statically linked
 * program, the floor under any command that opens the store once. */
#include <sqlite3.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int flags = strncmp(argv[2], "SELECT", 6) == 0 ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3* db = 0;
    if (sqlite3_open_v2(argv[1], &db, flags, 0) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 5000);
    int rc = sqlite3_exec(db, argv[2], 0, 0, 0);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
