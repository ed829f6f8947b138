// Objects read back whole: one object, every object or a folder's, and the
// whole store with its counters. Each call reads in one read transaction,
// so that it sees the store as one commit left it, whatever other processes
// change meanwhile; what it read is handed out only after the transaction
// ends, so that a slow caller never keeps a writer waiting.
#include <iterator>
#include <string>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

// The counters a new store starts with (FillIn).
constexpr HOBJECT kFirstAbstract = 0x20001;
constexpr HOBJECT kFirstFileSystem = 0x30001;

ObjectState FromWellKnown(const WellKnown& w) {
    ObjectState s;
    s.handle = w.handle;
    s.className = w.className;
    s.title = w.title;
    s.objectId = w.objectId;
    s.location = w.location;
    return s;
}

// Runs `read` on the store in one read transaction. False with the fault
// recorded when the store cannot be read; `*none` set (and `read` not run)
// when there is no store.
template <typename Read> bool InReadTransaction(bool* none, Read read) {
    sqlite3* db = ReadConnection(none);
    if (db == nullptr) return *none;
    if (!Exec(db, "BEGIN")) return FailOnStore(db, StorePath(), false);
    if (!read(db)) {
        FailOnStore(db, StorePath(), false);
        Exec(db, "ROLLBACK");
        return false;
    }
    if (!Exec(db, "COMMIT")) {
        FailOnStore(db, StorePath(), false);
        Exec(db, "ROLLBACK");
        return false;
    }
    return true;
}

// Reads the objects (all, or those located in `*folder`) with their
// settings, by handle, into `out`.
bool ReadObjects(sqlite3* db, const std::string* folder, std::vector<ObjectState>& out) {
    const char* objectsSql = folder == nullptr
                                 ? "SELECT handle, class, title, COALESCE(object_id, ''), location "
                                   "FROM objects ORDER BY handle"
                                 : "SELECT handle, class, title, COALESCE(object_id, ''), location "
                                   "FROM objects WHERE location = ?1 ORDER BY handle";
    const char* settingsSql =
        folder == nullptr ? "SELECT handle, key, value FROM settings "
                            "WHERE key NOT IN ('OBJECTID', 'TITLE') ORDER BY handle, key"
                          : "SELECT handle, key, value FROM settings "
                            "WHERE handle IN (SELECT handle FROM objects WHERE location = ?1) "
                            "AND key NOT IN ('OBJECTID', 'TITLE') ORDER BY handle, key";
    Statement objects(db, objectsSql);
    Statement settings(db, settingsSql);
    if (!objects.ok() || !settings.ok()) return false;
    if (folder != nullptr) {
        objects.bind(1, *folder);
        settings.bind(1, *folder);
    }
    int rc;
    while ((rc = objects.step()) == SQLITE_ROW) {
        ObjectState s;
        s.handle = static_cast<HOBJECT>(objects.intColumn(0));
        s.className = objects.textColumn(1);
        s.title = objects.textColumn(2);
        s.objectId = objects.textColumn(3);
        s.location = objects.textColumn(4);
        out.push_back(std::move(s));
    }
    if (rc != SQLITE_DONE) return false;
    // Both runs are by handle: one pass puts each setting with its object.
    auto at = out.begin();
    while ((rc = settings.step()) == SQLITE_ROW) {
        const HOBJECT handle = static_cast<HOBJECT>(settings.intColumn(0));
        while (at != out.end() && at->handle < handle)
            ++at;
        if (at == out.end()) break;
        if (at->handle == handle)
            at->settings.emplace_back(settings.textColumn(1), settings.textColumn(2));
    }
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

} // namespace

bool ReadState(sqlite3* db, HOBJECT handle, ObjectState* state, bool* found) {
    *found = false;
    Statement object(db, "SELECT class, title, COALESCE(object_id, ''), location "
                         "FROM objects WHERE handle = ?1");
    if (!object.ok()) return false;
    const int rc = object.bind(1, static_cast<long long>(handle)).step();
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return false;
    ObjectState s;
    s.handle = handle;
    s.className = object.textColumn(0);
    s.title = object.textColumn(1);
    s.objectId = object.textColumn(2);
    s.location = object.textColumn(3);
    Statement settings(db, "SELECT key, value FROM settings "
                           "WHERE handle = ?1 AND key NOT IN ('OBJECTID', 'TITLE') ORDER BY key");
    if (!settings.ok()) return false;
    settings.bind(1, static_cast<long long>(handle));
    int step;
    while ((step = settings.step()) == SQLITE_ROW)
        s.settings.emplace_back(settings.textColumn(0), settings.textColumn(1));
    if (step != SQLITE_DONE) return false;
    *state = std::move(s);
    *found = true;
    return true;
}

bool ReadObjectState(HOBJECT handle, ObjectState* state) {
    bool none = false, found = false;
    ObjectState read;
    if (!InReadTransaction(&none,
                           [&](sqlite3* db) { return ReadState(db, handle, &read, &found); }))
        return false;
    if (none)
        for (const WellKnown& w : kWellKnown)
            if (w.handle == handle) {
                read = FromWellKnown(w);
                found = true;
            }
    if (!found) return Fail(WPERR_OBJECT_NOT_FOUND);
    *state = std::move(read);
    return true;
}

long VisitObjects(const std::string* folder, StateVisitor visit, void* context) {
    bool none = false;
    std::vector<ObjectState> objects;
    if (!InReadTransaction(&none, [&](sqlite3* db) { return ReadObjects(db, folder, objects); }))
        return -1;
    if (none)
        for (const WellKnown& w : kWellKnown)
            if (folder == nullptr || *folder == w.location) objects.push_back(FromWellKnown(w));
    long visited = 0;
    for (const ObjectState& s : objects) {
        ++visited;
        if (!visit(s, context)) break;
    }
    return visited;
}

bool ReadSnapshot(StoreSnapshot* snapshot) {
    bool none = false;
    StoreSnapshot out;
    auto read = [&](sqlite3* db) {
        Statement counters(db, "SELECT name, next FROM counters ORDER BY name");
        if (!counters.ok()) return false;
        int rc;
        while ((rc = counters.step()) == SQLITE_ROW)
            out.counters.emplace_back(counters.textColumn(0),
                                      static_cast<HOBJECT>(counters.intColumn(1)));
        return rc == SQLITE_DONE && ReadObjects(db, nullptr, out.objects);
    };
    if (!InReadTransaction(&none, read)) return false;
    if (none) {
        out.counters = {{"abstract", kFirstAbstract}, {"filesystem", kFirstFileSystem}};
        for (const WellKnown& w : kWellKnown)
            out.objects.push_back(FromWellKnown(w));
    }
    *snapshot = std::move(out);
    return true;
}

} // namespace hl_internal::store
