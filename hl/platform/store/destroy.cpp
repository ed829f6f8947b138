// WinDestroyObject: an object, what its folders hold and the shadows of all
// of them, in one transaction on the store, and nothing else. No host file
// or directory is looked at or touched.
#include <set>
#include <string>
#include <vector>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/store.h>

using namespace hl_internal::store;

namespace {

// The handles of the objects located in the folder with ID `id`.
bool Contents(sqlite3* db, const std::string& id, std::vector<HOBJECT>& out) {
    Statement s(db, "SELECT handle FROM objects WHERE location = ?1 ORDER BY handle");
    if (!s.ok()) return false;
    s.bind(1, id);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.push_back(static_cast<HOBJECT>(s.intColumn(0)));
    return rc == SQLITE_DONE;
}

bool Delete(sqlite3* db, HOBJECT handle) {
    Statement settings(db, "DELETE FROM settings WHERE handle = ?1");
    Statement object(db, "DELETE FROM objects WHERE handle = ?1");
    return settings.ok() && object.ok() &&
           settings.bind(1, static_cast<long long>(handle)).step() == SQLITE_DONE &&
           object.bind(1, static_cast<long long>(handle)).step() == SQLITE_DONE;
}

// The shadows whose SHADOWID names one of `names` (object IDs and handles in
// decimal), not yet in `seen`.
bool ShadowsOf(sqlite3* db, const std::set<std::string>& names, const std::set<HOBJECT>& seen,
               std::vector<HOBJECT>& out) {
    Statement s(db, "SELECT o.handle FROM objects o JOIN settings s ON s.handle = o.handle "
                    "WHERE o.class = 'WPShadow' AND s.key = 'SHADOWID' AND s.value = ?1");
    if (!s.ok()) return false;
    for (const std::string& name : names) {
        s.bind(1, name);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            if (const HOBJECT h = static_cast<HOBJECT>(s.intColumn(0)); !seen.count(h))
                out.push_back(h);
        if (rc != SQLITE_DONE) return false;
        s.reset();
    }
    return true;
}

} // namespace

BOOL WinDestroyObject(HOBJECT hObject) {
    BeginCall();
    if (hObject == 0) return Report(Request(WPERR_OBJECT_NOT_FOUND)) ? TRUE_ : FALSE_;
    const Failure failure = Change([&](sqlite3* db) -> Failure {
        // The object, what its folders hold, and the shadows of all of them.
        std::vector<HOBJECT> pending{hObject}, doomed;
        std::set<HOBJECT> seen{hObject}, followers; // followers: shadows of doomed objects
        std::set<std::string> names;
        while (!pending.empty() || !names.empty()) {
            while (!pending.empty()) {
                const HOBJECT h = pending.back();
                pending.pop_back();
                ObjectState s;
                if (Failure f = ReadExisting(db, h, &s); !f.ok()) return f;
                if (!followers.count(h) && (IsWellKnown(s) || Marked(s, "NODELETE")))
                    return Request(WPERR_PROTECTED_CLASS);
                doomed.push_back(h);
                names.insert(std::to_string(h));
                if (!s.objectId.empty()) {
                    names.insert(s.objectId);
                    std::vector<HOBJECT> inside;
                    if (!Contents(db, s.objectId, inside)) return OfSqlite();
                    for (HOBJECT c : inside)
                        if (seen.insert(c).second) pending.push_back(c);
                }
            }
            std::vector<HOBJECT> shadows;
            if (!ShadowsOf(db, names, seen, shadows)) return OfSqlite();
            names.clear();
            for (HOBJECT h : shadows)
                if (seen.insert(h).second) {
                    followers.insert(h);
                    pending.push_back(h);
                }
        }
        for (HOBJECT h : doomed)
            if (!Delete(db, h)) return OfSqlite();
        return Failure{};
    });
    return Report(failure) ? TRUE_ : FALSE_;
}
