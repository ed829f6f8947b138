// RestoreSnapshot: a whole store put back, all or nothing.
//
// A snapshot is whole when
//   - its counters are "abstract" and "filesystem", each once;
//   - its handles are unique, each in its class's range (file-system
//     classes 0x30001 to 0x3FFFF, the others 0x20001 to 0x2FFFF) and without
//     a zero low byte, and its classes known;
//   - its object IDs are unique and well-formed, and each well-known object
//     is there with its own handle, ID and class;
//   - each object's setup string stands (ComposeSetup) and is at most
//     kMaxSettingsBytes long;
//   - each location names a folder object of the snapshot by its ID or an
//     existing directory, the desktop's alone being "", and no folder lies,
//     however deep, inside itself.
// It goes into a store only when that holds the well-known objects alone,
// each as a new store has it (no store at all will do too, and one is then
// made). The counters never go back: each becomes the largest of the
// snapshot's, the store's own and one past the highest restored handle of
// its range (the well-known ones aside, which are never given out), so that
// no handle is ever given out twice.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

#include <hl/platform/drives/drives.h>
#include <hl/platform/store/classes.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

constexpr HOBJECT kAbstractFirst = 0x20001, kAbstractLast = 0x2FFFF;
constexpr HOBJECT kFileSystemFirst = 0x30001, kFileSystemLast = 0x3FFFF;

bool IsDirectory(const std::string& location) {
    std::string host;
    struct stat st;
    return drives::HostPath(location.c_str(), host) == NO_ERROR && stat(host.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// True when `snapshot` is whole (see above); `next` receives the counters
// to set: the snapshot's, raised past its highest handle of each range.
bool Whole(const StoreSnapshot& snapshot, std::map<std::string, HOBJECT>& next) {
    for (const auto& [name, value] : snapshot.counters)
        if ((name != "abstract" && name != "filesystem") || !next.emplace(name, value).second)
            return false;
    if (next.size() != 2) return false;
    std::set<HOBJECT> handles;
    std::map<std::string, const ObjectState*> byId;
    for (const ObjectState& o : snapshot.objects) {
        const bool fileSystem = IsFileSystemClass(o.className.c_str());
        const HOBJECT first = fileSystem ? kFileSystemFirst : kAbstractFirst;
        const HOBJECT last = fileSystem ? kFileSystemLast : kAbstractLast;
        if (!IsKnownClass(o.className.c_str()) || o.handle < first || o.handle > last ||
            (o.handle & 0xFF) == 0 || !handles.insert(o.handle).second)
            return false;
        // The well-known handles are never given out: only the others
        // raise a counter.
        bool wellKnown = false;
        for (const WellKnown& w : kWellKnown)
            wellKnown = wellKnown || w.handle == o.handle;
        HOBJECT& counter = next[fileSystem ? "filesystem" : "abstract"];
        if (!wellKnown) counter = std::max(counter, o.handle + 1);
        bool stands = false;
        if (ComposeSetup(o.objectId, o.title, o.settings, &stands).size() > kMaxSettingsBytes ||
            !stands)
            return false;
        if (!o.objectId.empty() && !byId.emplace(o.objectId, &o).second) return false;
    }
    for (const WellKnown& w : kWellKnown) {
        auto it = byId.find(w.objectId);
        if (it == byId.end() || it->second->handle != w.handle ||
            it->second->className != w.className)
            return false;
    }
    for (const ObjectState& o : snapshot.objects) {
        if (o.location.empty()) {
            if (o.objectId != "<WP_DESKTOP>") return false;
            continue;
        }
        if (o.location[0] != '<') {
            if (!IsDirectory(o.location)) return false;
            continue;
        }
        // Up the folders: each one is a folder object of the snapshot, and
        // the way ends at the desktop or a directory before it comes back.
        std::set<std::string> passed;
        for (std::string at = o.location; !at.empty() && at[0] == '<';) {
            auto folder = byId.find(at);
            if (folder == byId.end() || !IsFolderClass(folder->second->className.c_str()) ||
                !passed.insert(at).second)
                return false;
            at = folder->second->location;
        }
    }
    return true;
}

// True when the store on `db` holds the well-known objects alone, as a new
// store has them; false on a store error too (`*error` then set).
bool OnlyWellKnown(sqlite3* db, bool* error) {
    *error = true;
    Statement objects(db, "SELECT handle, COALESCE(object_id, ''), class, title, location "
                          "FROM objects ORDER BY handle");
    Statement settings(db, "SELECT COUNT(*) FROM settings");
    if (!objects.ok() || !settings.ok() || settings.step() != SQLITE_ROW) return false;
    const bool noSettings = settings.intColumn(0) == 0;
    std::size_t count = 0;
    bool same = true;
    int rc;
    while ((rc = objects.step()) == SQLITE_ROW) {
        const WellKnown* w = count < std::size(kWellKnown) ? &kWellKnown[count] : nullptr;
        same = same && w != nullptr && objects.intColumn(0) == w->handle &&
               objects.textColumn(1) == w->objectId && objects.textColumn(2) == w->className &&
               objects.textColumn(3) == w->title && objects.textColumn(4) == w->location;
        ++count;
    }
    if (rc != SQLITE_DONE) return false;
    *error = false;
    return same && noSettings && count == std::size(kWellKnown);
}

} // namespace

bool RestoreSnapshot(const StoreSnapshot& snapshot) {
    BeginCall();
    std::map<std::string, HOBJECT> next;
    if (!Whole(snapshot, next)) return Report(Request(WPERR_INVALID_BUFFER));
    return Report(Change([&](sqlite3* db) -> Failure {
        bool error = false;
        if (!OnlyWellKnown(db, &error)) return error ? OfSqlite() : Request(WPERR_ALREADY_EXISTS);
        if (!Exec(db, "DELETE FROM settings") || !Exec(db, "DELETE FROM objects"))
            return OfSqlite();
        Statement object(db, "INSERT INTO objects(handle, object_id, class, title, location) "
                             "VALUES(?1, ?2, ?3, ?4, ?5)");
        Statement put(db, "INSERT INTO settings(handle, key, value) VALUES(?1, ?2, ?3)");
        Statement counter(db, "UPDATE counters SET next = MAX(next, ?1) WHERE name = ?2");
        if (!object.ok() || !put.ok() || !counter.ok()) return OfSqlite();
        for (const ObjectState& o : snapshot.objects) {
            object.bind(1, static_cast<long long>(o.handle));
            if (o.objectId.empty())
                object.bindNull(2);
            else
                object.bind(2, o.objectId);
            object.bind(3, o.className).bind(4, o.title).bind(5, o.location);
            if (object.step() != SQLITE_DONE) return OfSqlite();
            object.reset();
            for (const auto& [key, value] : o.settings) {
                put.bind(1, static_cast<long long>(o.handle)).bind(2, key).bind(3, value);
                if (put.step() != SQLITE_DONE) return OfSqlite();
                put.reset();
            }
        }
        for (const auto& [name, value] : next) {
            counter.bind(1, static_cast<long long>(value)).bind(2, name);
            if (counter.step() != SQLITE_DONE) return OfSqlite();
            counter.reset();
        }
        return Failure{};
    }));
}

} // namespace hl_internal::store
