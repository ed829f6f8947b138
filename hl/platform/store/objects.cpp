// WinQueryObject, WinCreateObject and WinSetObjectData on the store: the
// entry points, which alone report what went wrong (Report).
#include <iterator>
#include <sys/stat.h>
#include <utility>

#include <hl/platform/drives/drives.h>
#include <hl/platform/store/classes.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/hooks.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {

// Serves object queries, creation and changes from the SQLite store. An entry point starts with
// BeginCall, refuses malformed arguments before the store is touched, then hands a body to Read or
// Change, which supplies the connection. Steps inside the body return a Failure, and the entry
// point passes it to Report once, after the body has ended. Creation and change share Apply for
// the setup string's settings, so both follow the same ID, title and size rules. The hook pointer
// is the one piece of state kept here.
const Hooks* g_hooks = nullptr;

namespace {

// Both limits are inclusive: NextHandle may still give out 0x2FFFF or 0x3FFFF, and fails only
// beyond them.
constexpr HOBJECT kAbstractLast = 0x2FFFF;
constexpr HOBJECT kFileSystemLast = 0x3FFFF;

// False means either no such object or a failed statement. `*failure` is written only in the
// second case, so a caller must start with an empty Failure and look at it after a false.
bool HandleExists(sqlite3* db, long long handle, Failure* failure) {
    Statement s(db, "SELECT 1 FROM objects WHERE handle = ?1");
    const int rc = s.ok() ? s.bind(1, handle).step() : SQLITE_ERROR;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) *failure = OfSqlite();
    return rc == SQLITE_ROW;
}

// Looks the object with ID `id` up into `*handle` (0 when there is none).
Failure LookUp(sqlite3* db, const std::string& id, HOBJECT* handle) {
    *handle = 0;
    Statement s(db, "SELECT handle FROM objects WHERE object_id = ?1");
    if (!s.ok()) return OfSqlite();
    const int rc = s.bind(1, id).step();
    if (rc == SQLITE_ROW) *handle = static_cast<HOBJECT>(s.intColumn(0));
    // No row is a success with `*handle` left at 0. Callers therefore test the Failure first and
    // the handle second.
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? Failure{} : OfSqlite();
}

} // namespace

// Takes the next free handle of the class's range, starting at the stored counter. If the counter
// is 0x200FF and that handle is taken, 0x20100 is skipped for its zero low byte, 0x20101 is given
// out if free, and the counter becomes 0x20102.
Failure NextHandle(sqlite3* db, bool fileSystem, HOBJECT* handle) {
    const char* counter = fileSystem ? "filesystem" : "abstract";
    HOBJECT last = fileSystem ? kFileSystemLast : kAbstractLast;
    Statement get(db, "SELECT next FROM counters WHERE name = ?1");
    if (!get.ok() || get.bind(1, counter).step() != SQLITE_ROW) return OfSqlite();
    long long h = get.intColumn(0);
    Failure f;
    // A failed lookup also ends this loop, because HandleExists then returns false. Without the
    // check of `f` that follows, a handle that may be in use would be taken as free.
    while (h <= last && ((h & 0xFF) == 0 || HandleExists(db, h, &f)))
        ++h;
    if (!f.ok()) return f;
    if (h > last)
        return Refusal(StoreProblem::kHandlesExhausted, std::string(),
                       fileSystem ? "every handle 0x30000 to 0x3FFFF is used"
                                  : "every handle 0x20000 to 0x2FFFF is used",
                       true);
    Statement put(db, "UPDATE counters SET next = ?1 WHERE name = ?2");
    // After the last handle this stores limit + 1, for example 0x30000, so the next call skips the
    // loop and reports the range as used up.
    if (!put.ok() || put.bind(1, h + 1).bind(2, counter).step() != SQLITE_DONE) return OfSqlite();
    *handle = static_cast<HOBJECT>(h);
    return Failure{};
}

namespace {

// A location is the ID of an existing folder object or the path of an
// existing directory.
bool LocationExists(sqlite3* db, PCSZ location) {
    if (location == nullptr || *location == '\0') return false;
    // A leading '<' decides the case: such a location is looked up only as an object ID and never
    // tried as a path.
    if (*location == '<') {
        if (!IsWellFormedId(location)) return false;
        Statement s(db, "SELECT class FROM objects WHERE object_id = ?1");
        return s.ok() && s.bind(1, location).step() == SQLITE_ROW &&
               IsFolderClass(s.textColumn(0).c_str());
    }
    std::string host;
    if (hl_internal::drives::HostPath(location, host) != NO_ERROR) return false;
    struct stat st;
    // stat follows symbolic links, so a link to a directory is accepted as a location.
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The length of the object's setup string (see kMaxSettingsBytes); -1 on a
// store error.
long long SettingsLength(sqlite3* db, HOBJECT handle) {
    ObjectState state;
    bool found = false;
    // A handle without an object gives -1 as well, so a length of 0 or more always belongs to an
    // object that was read.
    if (!ReadState(db, handle, &state, &found).ok() || !found) return -1;
    return static_cast<long long>(
        ComposeSetup(state.objectId, state.title, state.settings, nullptr).size());
}

// Applies parsed settings to an existing object inside the caller's
// transaction. A setting equal to the stored one changes nothing and
// writes nothing (no page of the file is touched when none differs). Fails
// when an OBJECTID is ill-formed or belongs to another object, when the
// object's settings would grow longer than kMaxSettingsBytes, or on a store
// error.
Failure Apply(sqlite3* db, HOBJECT handle, const std::map<std::string, std::string>& settings) {
    if (auto id = settings.find("OBJECTID"); id != settings.end()) {
        if (!IsWellFormedId(id->second.c_str())) return Request(WPERR_INVALID_OBJECTID);
        HOBJECT owner = 0;
        if (Failure f = LookUp(db, id->second, &owner); !f.ok()) return f;
        // An object may be given the ID it already has; only another owner makes this a refusal.
        if (owner != 0 && owner != handle) return Request(WPERR_ALREADY_EXISTS);
        if (Failure f = RenameObjectId(db, handle, id->second); !f.ok()) return f;
    }
    if (auto title = settings.find("TITLE"); title != settings.end()) {
        // IS NOT compares NULL as an ordinary value, so a title column holding NULL is still
        // updated, which `<>` would not do.
        Statement s(db, "UPDATE objects SET title = ?1 WHERE handle = ?2 AND title IS NOT ?1");
        if (!s.ok() ||
            s.bind(1, title->second).bind(2, static_cast<long long>(handle)).step() != SQLITE_DONE)
            return OfSqlite();
    }
    // The ID and the title live in their columns only (a store of 1.0.0 may
    // hold them among the settings too).
    if (settings.count("OBJECTID") || settings.count("TITLE")) {
        Statement stale(db,
                        "DELETE FROM settings WHERE handle = ?1 AND key IN ('OBJECTID', 'TITLE')");
        if (!stale.ok() || stale.bind(1, static_cast<long long>(handle)).step() != SQLITE_DONE)
            return OfSqlite();
    }
    // The WHERE on the conflict branch is what leaves an equal value unwritten: a new key is
    // inserted, a changed value replaced, and an identical one matches no row to update.
    Statement put(db, "INSERT INTO settings(handle, key, value) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(handle, key) DO UPDATE SET value = excluded.value "
                      "WHERE value IS NOT excluded.value");
    if (!put.ok()) return OfSqlite();
    for (const auto& [key, value] : settings) {
        if (key == "OBJECTID" || key == "TITLE") continue;
        put.bind(1, static_cast<long long>(handle)).bind(2, key).bind(3, value);
        if (put.step() != SQLITE_DONE) return OfSqlite();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next setting needs this.
        put.reset();
    }
    // Measured after the writes, because the limit applies to the stored settings merged with the
    // new ones, not to this call's setup alone. A length equal to the limit passes. A refusal here
    // comes with rows already changed, so undoing them is left to the caller's transaction.
    const long long length = SettingsLength(db, handle);
    if (length < 0) return OfSqlite();
    if (static_cast<unsigned long long>(length) > kMaxSettingsBytes)
        return Request(WPERR_BUFFER_OVERFLOW);
    return Failure{};
}

HOBJECT CreateObject(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags) {
    BeginCall();
    // Report returns false for a failure, which becomes the handle 0 that callers see.
    if (!IsKnownClass(className)) return Report(Request(WPERR_INVALID_CLASS));
    if (flags > CO_UPDATEIFEXISTS) return Report(Request(WPERR_INVALID_FLAGS));
    std::map<std::string, std::string> settings;
    if (title == nullptr || !ParseSetup(setup, settings))
        return Report(Request(WPERR_INVALID_BUFFER));
    auto id = settings.find("OBJECTID");
    if (id != settings.end() && !IsWellFormedId(id->second.c_str()))
        return Report(Request(WPERR_INVALID_OBJECTID));
    HOBJECT result = 0;
    const Failure f = Change([&](sqlite3* db) -> Failure {
        // Cleared inside the body too, so that no handle from an earlier run could remain if the
        // body were run again.
        result = 0;
        if (!LocationExists(db, location)) return Request(WPERR_INVALID_FOLDER);
        if (id != settings.end()) {
            HOBJECT existing = 0;
            if (Failure looked = LookUp(db, id->second, &existing); !looked.ok()) return looked;
            if (existing != 0) {
                if (flags == CO_FAILIFEXISTS) return Request(WPERR_ALREADY_EXISTS);
                // An update applies only the setup string. The `title`, `className` and `location`
                // arguments do not change the existing object, though a TITLE in the setup does.
                if (flags == CO_UPDATEIFEXISTS) {
                    result = existing;
                    return Apply(db, existing, settings);
                }
                if (FindWellKnown(id->second.c_str()))
                    return Request(WPERR_ALREADY_EXISTS); // never replaced
                // The flag left at this point is replacement. The old row has to go before Apply
                // runs, or its ID would still have an owner and the new object would be refused
                // with WPERR_ALREADY_EXISTS.
                Statement del(db, "DELETE FROM objects WHERE handle = ?1");
                if (!del.ok() ||
                    del.bind(1, static_cast<long long>(existing)).step() != SQLITE_DONE)
                    return OfSqlite();
                // The replaced object may have been the location itself.
                if (!LocationExists(db, location)) return Request(WPERR_INVALID_FOLDER);
            }
        }
        HOBJECT handle = 0;
        if (Failure next = NextHandle(db, IsFileSystemClass(className), &handle); !next.ok())
            return next;
        // The ID starts as NULL and is set by Apply, which holds the checks for it. The title
        // argument is stored first, so a TITLE in the setup overrides it: title "A" with TITLE=B
        // ends as "B". The location is kept as the caller wrote it, not as a host path.
        Statement ins(db, "INSERT INTO objects(handle, object_id, class, title, location) "
                          "VALUES(?1, NULL, ?2, ?3, ?4)");
        if (!ins.ok() || ins.bind(1, static_cast<long long>(handle))
                                 .bind(2, className)
                                 .bind(3, title)
                                 .bind(4, location)
                                 .step() != SQLITE_DONE)
            return OfSqlite();
        result = handle;
        return Apply(db, handle, settings);
    });
    // `result` may already hold a handle when Apply fails, so it is returned only if Report finds
    // no failure.
    return Report(f) ? result : 0;
}

BOOL SetObjectData(HOBJECT handle, PCSZ setup) {
    BeginCall();
    // The hook is asked before the arguments are checked, so a forced failure gives
    // WPERR_INI_FILE_WRITE even for handle 0.
    if (g_hooks != nullptr && g_hooks->failSetObjectData != nullptr && g_hooks->failSetObjectData())
        return Report(Request(WPERR_INI_FILE_WRITE)) ? TRUE_ : FALSE_;
    if (handle == 0) return Report(Request(WPERR_OBJECT_NOT_FOUND)) ? TRUE_ : FALSE_;
    std::map<std::string, std::string> settings;
    if (!ParseSetup(setup, settings)) return Report(Request(WPERR_INVALID_BUFFER)) ? TRUE_ : FALSE_;
    const Failure f = Change([&](sqlite3* db) -> Failure {
        Failure looked;
        // Apply needs an existing object: its UPDATE of the title would succeed on a handle that
        // matches no row. `looked` tells a missing object from a store error.
        if (!HandleExists(db, handle, &looked))
            return looked.ok() ? Request(WPERR_OBJECT_NOT_FOUND) : looked;
        return Apply(db, handle, settings);
    });
    return Report(f) ? TRUE_ : FALSE_;
}

} // namespace
} // namespace hl_internal::store

using namespace hl_internal::store;

HOBJECT WinQueryObject(PCSZ objectId) {
    BeginCall();
    if (!IsWellFormedId(objectId)) return Report(Request(WPERR_INVALID_OBJECTID));
    HOBJECT handle = 0;
    const Failure f = Read([&](sqlite3* db) -> Failure {
        // Without a connection the table of well-known objects answers instead, so their IDs still
        // resolve.
        if (db != nullptr) return LookUp(db, objectId, &handle);
        if (const WellKnown* w = FindWellKnown(objectId)) handle = w->handle;
        return Failure{};
    });
    if (!Report(f)) return 0;
    // An unknown ID is no failure inside the body; it becomes WPERR_OBJECT_NOT_FOUND only here.
    return handle != 0 ? handle : Report(Request(WPERR_OBJECT_NOT_FOUND));
}

HOBJECT WinCreateObject(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags) {
    // Kept apart from the work so that early refusals reach the hook too, with a result of 0.
    const HOBJECT result = CreateObject(className, title, setup, location, flags);
    if (g_hooks != nullptr && g_hooks->createObjectDone != nullptr)
        g_hooks->createObjectDone(className, title, setup, location, flags, result);
    return result;
}

BOOL WinSetObjectData(HOBJECT handle, PCSZ setup) {
    const BOOL result = SetObjectData(handle, setup);
    if (g_hooks != nullptr && g_hooks->setObjectDataDone != nullptr)
        g_hooks->setObjectDataDone(handle, setup, result);
    return result;
}

// Leaves `info` untouched when it returns false. It calls neither BeginCall nor Report itself,
// unlike the Win entry points.
bool hl_internal::store::QueryObjectInfo(HOBJECT handle, ObjectInfo& info) {
    ObjectState state;
    if (!ReadObjectState(handle, &state)) return false;
    info = ObjectInfo{state.handle,           std::move(state.objectId), std::move(state.className),
                      std::move(state.title), std::move(state.location), {}};
    for (auto& [key, value] : state.settings)
        info.settings.emplace(std::move(key), std::move(value));
    return true;
}
