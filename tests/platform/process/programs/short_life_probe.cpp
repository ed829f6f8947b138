// short_life_probe [after]: sets the short life up before SQLite's first use
// (or, with "after", once a connection is open), makes a table in memory and
// prints SQLite's high-water mark of memory in use: 0 when its memory
// statistics are off.
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

#include <hl/platform/process/process.h>

int main(int argc, char** argv) {
    const bool after = argc > 1 && std::strcmp(argv[1], "after") == 0;
    if (!after) hl_internal::process::SetUpShortLife();
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
    if (after) hl_internal::process::SetUpShortLife();
    if (sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(randomblob(5000));", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_close(db);
    std::printf("%lld", static_cast<long long>(sqlite3_memory_highwater(0)));
    return 0;
}
