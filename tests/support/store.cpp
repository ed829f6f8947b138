#include "tests/support/store.h"

#include <algorithm>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace hltest {

StoreFixture::StoreFixture(const std::string& name)
    : db(dir.file(name)), storeEnv("OS2_DESKTOP_DB", db) {}

RunOptions StoreFixture::StoreOptions() const {
    RunOptions options;
    options.env["OS2_DESKTOP_DB"] = db;
    return options;
}

RunResult StoreFixture::Hl(const std::vector<std::string>& args) const {
    return RunHl(args, StoreOptions());
}

RunResult StoreFixture::Tw(const std::vector<std::string>& args) const {
    return RunTw(args, StoreOptions());
}

HOBJECT StoreFixture::Create(const std::string& setup, const char* cls, const char* location,
                             ULONG flags) {
    return WinCreateObject(cls, "Title", setup.c_str(), location, flags);
}

hl_internal::store::ObjectInfo StoreFixture::Info(HOBJECT handle) {
    hl_internal::store::ObjectInfo info;
    EXPECT_TRUE(hl_internal::store::QueryObjectInfo(handle, info)) << handle;
    return info;
}

namespace {

sqlite3* OpenFile(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace

bool SqlExec(const std::string& path, const std::string& sql) {
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READWRITE);
    if (db == nullptr) return false;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

std::string SqlValue(const std::string& path, const std::string& sql) {
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READWRITE);
    std::string out;
    if (db == nullptr) return out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string SqlDump(const std::string& path) {
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READONLY);
    if (db == nullptr) return "(cannot open)";
    std::string out;
    for (const char* sql :
         {"SELECT * FROM objects ORDER BY handle", "SELECT * FROM settings ORDER BY handle, key",
          "SELECT * FROM counters ORDER BY name"}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) out += "(no table)\n";
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                out += (t ? reinterpret_cast<const char*>(t) : "NULL") + std::string("|");
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

std::string Listing(const std::string& folder) {
    std::vector<std::string> lines;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return "(unreadable)";
    while (const dirent* e = readdir(d)) {
        struct stat st;
        std::string name = e->d_name;
        if (name == "." || name == ".." || lstat((folder + "/" + name).c_str(), &st) != 0) continue;
        lines.push_back(name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) +
                        " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
                        "." + std::to_string(st.st_mtim.tv_nsec));
    }
    closedir(d);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

} // namespace hltest
