/* The floor of a query through SQLite: a static C program that opens the
 * store read-only, looks one object ID up and prints the handle, with
 * nothing else. sqlite_query STORE OBJECTID */
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    sqlite3* db = 0;
    sqlite3_stmt* st = 0;
    long long handle = 0;
    char out[32];
    int n;
    if (argc < 3) return 2;
    sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 0);
    sqlite3_prepare_v2(db, "SELECT handle FROM objects WHERE object_id = ?1", -1, &st, 0);
    sqlite3_bind_text(st, 1, argv[2], -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) handle = sqlite3_column_int64(st, 0);
    n = snprintf(out, sizeof out, "%lld", handle);
    if (write(1, out, (size_t)n) != n) return 1;
    return (int)handle;
}
