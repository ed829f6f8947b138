// What a database file must hold to be the store (schema.h).
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <hl/platform/store/classes.h>
#include <hl/platform/store/schema.h>
#include <hl/platform/store/statement.h>

namespace hl_internal::store {
namespace {

// The store's tables, as SQLite keeps their text in sqlite_schema.
const char* const kCounters = R"sql(CREATE TABLE counters(
    name TEXT PRIMARY KEY,
    next INTEGER NOT NULL) WITHOUT ROWID)sql";
// Examine compares this text byte for byte with sqlite_schema, so even a change of spacing here
// makes it refuse existing stores. UNIQUE on object_id is what creates the
// sqlite_autoindex_objects_1 entry in kEntries; it still lets many rows hold NULL, as objects
// without an ID do.
const char* const kObjects = R"sql(CREATE TABLE objects(
    handle    INTEGER PRIMARY KEY,
    object_id TEXT UNIQUE,
    class     TEXT NOT NULL,
    title     TEXT NOT NULL,
    location  TEXT NOT NULL))sql";
const char* const kSettings = R"sql(CREATE TABLE settings(
    handle INTEGER NOT NULL REFERENCES objects(handle) ON DELETE CASCADE,
    key    TEXT NOT NULL,
    value  TEXT NOT NULL,
    PRIMARY KEY(handle, key)) WITHOUT ROWID)sql";

// What Examine finds in the store's schema: its entries, sorted, and the
// text of its tables by name.
const char* const kEntries =
    "index:sqlite_autoindex_objects_1 table:counters table:objects table:settings";
// Joined in name order (counters, objects, settings), because Examine joins the texts from a map
// sorted by table name.
std::string Tables() {
    return std::string(kCounters) + ";" + kObjects + ";" + kSettings;
}

// The schema cookie (header offset 40) of the tables as FillIn makes them:
// one step for each of its three CREATE TABLE statements.
constexpr uint32_t kFilledInCookie = 3;

// Reads one integer pragma into `*value`: SQLite's result.
int ReadPragma(sqlite3* db, const char* sql, long long* value) {
    Statement read(db, sql);
    // When the statement could not be prepared there is nothing to step, so the error is taken
    // from the connection.
    const int rc = read.ok() ? read.step() : sqlite3_extended_errcode(db);
    if (rc == SQLITE_ROW) *value = read.intColumn(0);
    return rc;
}

// SQLite's header keeps integers with the high byte first: 00 00 00 03 gives 3. The casts come
// before the shifts because a byte of 0x80 or more, promoted to int, would not fit when shifted by
// 24.
uint32_t Word(const unsigned char (&h)[100], int at) {
    return static_cast<uint32_t>(h[at]) << 24 | static_cast<uint32_t>(h[at + 1]) << 16 |
           static_cast<uint32_t>(h[at + 2]) << 8 | h[at + 3];
}

} // namespace

// Simple statements, each cheap to prepare: a query of sqlite_schema that
// sorts and joins would cost more than the change it guards.
Verdict Examine(sqlite3* db, const std::string& path, bool writing, Failure* failure) {
    long long version = 0, id = 0;
    std::vector<std::string> names;
    std::map<std::string, std::string> tables;
    // rc carries the outcome through all three reads: SQLITE_ROW lets the next one start, an error
    // skips the rest, and the loop over the schema ends in SQLITE_DONE when it has seen every row.
    int rc = ReadPragma(db, "PRAGMA user_version", &version);
    if (rc == SQLITE_ROW) rc = ReadPragma(db, "PRAGMA application_id", &id);
    if (rc == SQLITE_ROW) {
        Statement schema(db, "SELECT type, name, sql FROM sqlite_schema");
        rc = schema.ok() ? schema.step() : sqlite3_extended_errcode(db);
        for (; rc == SQLITE_ROW; rc = schema.step()) {
            const std::string type = schema.textColumn(0), name = schema.textColumn(1);
            names.push_back(type + ":" + name);
            if (type == "table") tables[name] = schema.textColumn(2);
        }
    }
    if (rc != SQLITE_DONE) {
        *failure = OfSqlite();
        return Verdict::kFault;
    }
    // sqlite_schema need not list entries in name order (FillIn makes objects first), so they are
    // sorted before they are compared with kEntries.
    std::sort(names.begin(), names.end());
    std::string entries, text;
    for (const std::string& n : names)
        entries += (entries.empty() ? "" : " ") + n;
    for (const auto& [name, sql] : tables)
        text += (text.empty() ? "" : ";") + sql;
    auto refuse = [&](StoreProblem problem, const std::string& what) {
        *failure = Refusal(problem, path, what, writing);
        return Verdict::kFault;
    };
    // Tested before emptiness, so that a file without tables that bears another program's id is
    // refused and not reported as kEmpty.
    if (id != 0 && id != kApplicationId)
        return refuse(StoreProblem::kNotAStore,
                      "another program's database (application id " + std::to_string(id) + ")");
    if (version == 0 && entries.empty()) return Verdict::kEmpty;
    if (version == 0)
        return refuse(StoreProblem::kNotAStore, "its tables are not the desktop store's");
    if (version > kSchemaVersion)
        return refuse(StoreProblem::kNewerVersion, "schema version " + std::to_string(version));
    // Reached by a version below kSchemaVersion other than 0, negative ones included.
    if (version != kSchemaVersion)
        return refuse(StoreProblem::kNotAStore,
                      "a database of schema version " + std::to_string(version));
    // An added index, view or trigger shows in the entries, an altered column only in the text.
    if (entries != kEntries || text != Tables())
        return refuse(StoreProblem::kNotAStore, "its tables are not the desktop store's");
    return id == 0 ? Verdict::kAdopt : Verdict::kStore;
}

bool FillIn(sqlite3* db) {
    // These three statements raise the schema cookie to 3; another one here needs kFilledInCookie,
    // kEntries and Tables() changed with it.
    for (const char* table : {kObjects, kSettings, kCounters})
        if (!Exec(db, table)) return false;
    // 131073 is 0x20001 and 196609 is 0x30001, the first handles of the two ranges RestoreSnapshot
    // checks.
    if (!Exec(db, "INSERT INTO counters VALUES('abstract', 131073), ('filesystem', 196609)"))
        return false;
    // With OR IGNORE a row that clashes on handle or object_id is passed over and step still gives
    // SQLITE_DONE.
    Statement seed(db, "INSERT OR IGNORE INTO objects(handle, object_id, class, title, "
                       "location) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!seed.ok()) return false;
    for (const WellKnown& w : kWellKnown) {
        seed.bind(1, static_cast<long long>(w.handle))
            .bind(2, w.objectId)
            .bind(3, w.className)
            .bind(4, w.title)
            .bind(5, w.location);
        if (seed.step() != SQLITE_DONE) return false;
        seed.reset();
    }
    const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                             "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
    return Exec(db, mark.c_str());
}

bool HeaderShowsTheStore(const unsigned char (&h)[100]) {
    static const char kMagic[] = "SQLite format 3";
    // sizeof counts the closing NUL, which is the 16th byte of SQLite's magic. Bytes 18 and 19 are
    // 1 for a rollback journal and 2 for WAL, so a WAL file is left to Examine.
    return std::equal(kMagic, kMagic + sizeof kMagic, h) && h[18] == 1 && h[19] == 1 &&
           Word(h, 60) == static_cast<uint32_t>(kSchemaVersion) &&
           Word(h, 68) == static_cast<uint32_t>(kApplicationId) && Word(h, 40) == kFilledInCookie;
}

} // namespace hl_internal::store
