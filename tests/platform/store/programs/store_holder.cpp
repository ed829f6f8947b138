// store_holder STORE HOW READY: another process holding the store's file the
// way HOW says, for the tests of what the object services do meanwhile.
// Creates the file READY once it holds the store, then sleeps until it is
// killed (at most 10 minutes).
//
//   exclusive-mode   PRAGMA locking_mode=EXCLUSIVE and a committed exclusive
//                    transaction: the exclusive lock is kept after it
//   begin-exclusive  an open BEGIN EXCLUSIVE transaction
//   spill            an open transaction that has written its changes into
//                    the file (a hot journal beside it once the process is
//                    killed); on an empty file it is the store's first one
//
// Exit status 1 when the store could not be had.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

bool Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
    sqlite3_free(err);
    return false;
}

const char* Script(const std::string& how) {
    if (how == "exclusive-mode")
        return "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE held(x);"
               "DROP TABLE held; COMMIT;";
    if (how == "begin-exclusive") return "BEGIN EXCLUSIVE;";
    if (how == "spill")
        return "PRAGMA journal_mode=DELETE; PRAGMA cache_size=10; BEGIN IMMEDIATE;"
               "CREATE TABLE spill(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
               "FROM n WHERE i < 200) INSERT INTO spill SELECT randomblob(4000) FROM n;";
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const char* script = Script(argv[2]);
    sqlite3* db = nullptr;
    if (script == nullptr ||
        sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        !Exec(db, script))
        return 1;
    int ready = open(argv[3], O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (ready < 0) return 3;
    close(ready);
    sleep(600);
    return 0;
}
