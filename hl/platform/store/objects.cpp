// WinQueryObject, WinCreateObject and WinSetObjectData on the store.
#include <iterator>
#include <sys/stat.h>

#include <hl/platform/drives/drives.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/store.h>

using hl_internal::store::Fail;
using hl_internal::store::Statement;

namespace {

constexpr HOBJECT kAbstractLast = 0x2FFFF;
constexpr HOBJECT kFileSystemLast = 0x3FFFF;

bool HandleExists(sqlite3* db, long long handle) {
    Statement s(db, "SELECT 1 FROM objects WHERE handle = ?1");
    return s.ok() && s.bind(1, handle).step() == SQLITE_ROW;
}

// Looks the object with ID `id` up; 0 when there is none. False on a store
// error.
bool LookUp(sqlite3* db, const std::string& id, HOBJECT* handle) {
    Statement s(db, "SELECT handle FROM objects WHERE object_id = ?1");
    if (!s.ok()) return false;
    int rc = s.bind(1, id).step();
    if (rc == SQLITE_ROW) {
        *handle = static_cast<HOBJECT>(s.intColumn(0));
        return true;
    }
    *handle = 0;
    return rc == SQLITE_DONE;
}

} // namespace

HOBJECT hl_internal::store::NextHandle(sqlite3* db, bool fileSystem) {
    const char* counter = fileSystem ? "filesystem" : "abstract";
    HOBJECT last = fileSystem ? kFileSystemLast : kAbstractLast;
    Statement get(db, "SELECT next FROM counters WHERE name = ?1");
    if (!get.ok() || get.bind(1, counter).step() != SQLITE_ROW) return 0;
    long long h = get.intColumn(0);
    while (h <= last && ((h & 0xFF) == 0 || HandleExists(db, h)))
        ++h;
    if (h > last) {
        hl_internal::store::SetFault(hl_internal::store::StoreProblem::kHandlesExhausted,
                                     std::string(),
                                     fileSystem ? "every handle 0x30000 to 0x3FFFF is used"
                                                : "every handle 0x20000 to 0x2FFFF is used");
        Fail(WPERR_INI_FILE_WRITE);
        return 0;
    }
    Statement put(db, "UPDATE counters SET next = ?1 WHERE name = ?2");
    if (!put.ok() || put.bind(1, h + 1).bind(2, counter).step() != SQLITE_DONE) return 0;
    return static_cast<HOBJECT>(h);
}

namespace {

// A location is the ID of an existing folder object or the path of an
// existing directory.
bool LocationExists(sqlite3* db, PCSZ location) {
    if (location == nullptr || *location == '\0') return false;
    if (*location == '<') {
        if (!hl_internal::store::IsWellFormedId(location)) return false;
        Statement s(db, "SELECT class FROM objects WHERE object_id = ?1");
        return s.ok() && s.bind(1, location).step() == SQLITE_ROW &&
               hl_internal::store::IsFolderClass(s.textColumn(0).c_str());
    }
    std::string host;
    if (hl_internal::drives::HostPath(location, host) != NO_ERROR) return false;
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The length of the object's setup string (see kMaxSettingsBytes); -1 on a
// store error.
long long SettingsLength(sqlite3* db, HOBJECT handle) {
    hl_internal::store::ObjectState state;
    bool found = false;
    if (!hl_internal::store::ReadState(db, handle, &state, &found) || !found) return -1;
    return static_cast<long long>(
        hl_internal::store::ComposeSetup(state.objectId, state.title, state.settings, nullptr)
            .size());
}

// Applies parsed settings to an existing object inside the caller's
// transaction. A setting equal to the stored one changes nothing and
// writes nothing (no page of the file is touched when none differs). False
// when an OBJECTID is ill-formed or belongs to another object, when the
// object's settings would grow longer than kMaxSettingsBytes, or on a store
// error.
bool Apply(sqlite3* db, HOBJECT handle, const std::map<std::string, std::string>& settings) {
    if (auto id = settings.find("OBJECTID"); id != settings.end()) {
        if (!hl_internal::store::IsWellFormedId(id->second.c_str()))
            return Fail(WPERR_INVALID_OBJECTID);
        HOBJECT owner = 0;
        if (!LookUp(db, id->second, &owner)) return false;
        if (owner != 0 && owner != handle) return Fail(WPERR_ALREADY_EXISTS);
        if (!hl_internal::store::RenameObjectId(db, handle, id->second)) return false;
    }
    if (auto title = settings.find("TITLE"); title != settings.end()) {
        Statement s(db, "UPDATE objects SET title = ?1 WHERE handle = ?2 AND title IS NOT ?1");
        if (!s.ok() ||
            s.bind(1, title->second).bind(2, static_cast<long long>(handle)).step() != SQLITE_DONE)
            return false;
    }
    // The ID and the title live in their columns only (a store of 1.0.0 may
    // hold them among the settings too).
    if (settings.count("OBJECTID") || settings.count("TITLE")) {
        Statement stale(db,
                        "DELETE FROM settings WHERE handle = ?1 AND key IN ('OBJECTID', 'TITLE')");
        if (!stale.ok() || stale.bind(1, static_cast<long long>(handle)).step() != SQLITE_DONE)
            return false;
    }
    Statement put(db, "INSERT INTO settings(handle, key, value) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(handle, key) DO UPDATE SET value = excluded.value "
                      "WHERE value IS NOT excluded.value");
    if (!put.ok()) return false;
    for (const auto& [key, value] : settings) {
        if (key == "OBJECTID" || key == "TITLE") continue;
        put.bind(1, static_cast<long long>(handle)).bind(2, key).bind(3, value);
        if (put.step() != SQLITE_DONE) return false;
        put.reset();
    }
    const long long length = SettingsLength(db, handle);
    if (length < 0) return false;
    if (static_cast<unsigned long long>(length) > hl_internal::store::kMaxSettingsBytes)
        return Fail(WPERR_BUFFER_OVERFLOW);
    return true;
}

// The well-known object of `handle`, or null.
const hl_internal::store::WellKnown* WellKnownOf(HOBJECT handle) {
    for (const hl_internal::store::WellKnown& w : hl_internal::store::kWellKnown)
        if (w.handle == handle) return &w;
    return nullptr;
}

} // namespace

HOBJECT WinQueryObject(PCSZ objectId) {
    hl_internal::store::BeginCall();
    if (!hl_internal::store::IsWellFormedId(objectId)) return Fail(WPERR_INVALID_OBJECTID);
    bool none = false;
    sqlite3* db = hl_internal::store::ReadConnection(&none);
    if (db == nullptr && !none) return 0; // the failure is recorded
    HOBJECT handle = 0;
    if (db == nullptr) {
        if (const hl_internal::store::WellKnown* w = hl_internal::store::FindWellKnown(objectId))
            handle = w->handle;
    } else if (!LookUp(db, objectId, &handle)) {
        return hl_internal::store::FailOnStore(db, hl_internal::store::StorePath(), false);
    }
    return handle != 0 ? handle : Fail(WPERR_OBJECT_NOT_FOUND);
}

HOBJECT WinCreateObject(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags) {
    hl_internal::store::BeginCall();
    if (!hl_internal::store::IsKnownClass(className)) return Fail(WPERR_INVALID_CLASS);
    if (flags > CO_UPDATEIFEXISTS) return Fail(WPERR_INVALID_FLAGS);
    std::map<std::string, std::string> settings;
    if (title == nullptr || !hl_internal::store::ParseSetup(setup, settings))
        return Fail(WPERR_INVALID_BUFFER);
    auto id = settings.find("OBJECTID");
    if (id != settings.end() && !hl_internal::store::IsWellFormedId(id->second.c_str()))
        return Fail(WPERR_INVALID_OBJECTID);
    HOBJECT result = 0;
    bool committed = hl_internal::store::Change([&](sqlite3* db) {
        result = 0;
        if (!LocationExists(db, location)) return Fail(WPERR_INVALID_FOLDER);
        if (id != settings.end()) {
            HOBJECT existing = 0;
            if (!LookUp(db, id->second, &existing)) return false;
            if (existing != 0) {
                if (flags == CO_FAILIFEXISTS) return Fail(WPERR_ALREADY_EXISTS);
                if (flags == CO_UPDATEIFEXISTS) {
                    result = existing;
                    return Apply(db, existing, settings);
                }
                if (hl_internal::store::FindWellKnown(id->second.c_str()))
                    return Fail(WPERR_ALREADY_EXISTS); // never replaced
                Statement del(db, "DELETE FROM objects WHERE handle = ?1");
                if (!del.ok() ||
                    del.bind(1, static_cast<long long>(existing)).step() != SQLITE_DONE)
                    return false;
                // The replaced object may have been the location itself.
                if (!LocationExists(db, location)) return Fail(WPERR_INVALID_FOLDER);
            }
        }
        HOBJECT handle =
            hl_internal::store::NextHandle(db, hl_internal::store::IsFileSystemClass(className));
        if (handle == 0) return false;
        Statement ins(db, "INSERT INTO objects(handle, object_id, class, title, location) "
                          "VALUES(?1, NULL, ?2, ?3, ?4)");
        if (!ins.ok() || ins.bind(1, static_cast<long long>(handle))
                                 .bind(2, className)
                                 .bind(3, title)
                                 .bind(4, location)
                                 .step() != SQLITE_DONE)
            return false;
        result = handle;
        return Apply(db, handle, settings);
    });
    return committed ? result : 0;
}

BOOL WinSetObjectData(HOBJECT handle, PCSZ setup) {
    hl_internal::store::BeginCall();
    if (handle == 0) return Fail(WPERR_OBJECT_NOT_FOUND);
    std::map<std::string, std::string> settings;
    if (!hl_internal::store::ParseSetup(setup, settings)) return Fail(WPERR_INVALID_BUFFER);
    bool committed = hl_internal::store::Change([&](sqlite3* db) {
        if (!HandleExists(db, handle)) return Fail(WPERR_OBJECT_NOT_FOUND);
        return Apply(db, handle, settings);
    });
    return committed ? TRUE_ : FALSE_;
}

bool hl_internal::store::QueryObjectInfo(HOBJECT handle, hl_internal::store::ObjectInfo& info) {
    bool none = false;
    sqlite3* db = hl_internal::store::ReadConnection(&none);
    if (db == nullptr) {
        if (!none) return false; // the failure is recorded
        const hl_internal::store::WellKnown* w = WellKnownOf(handle);
        if (w == nullptr) return Fail(WPERR_OBJECT_NOT_FOUND);
        info = hl_internal::store::ObjectInfo{w->handle, w->objectId, w->className,
                                              w->title,  w->location, {}};
        return true;
    }
    auto failed = [&] {
        return hl_internal::store::FailOnStore(db, hl_internal::store::StorePath(), false);
    };
    Statement s(db, "SELECT handle, COALESCE(object_id, ''), class, title, location "
                    "FROM objects WHERE handle = ?1");
    if (!s.ok()) return failed();
    const int found = s.bind(1, static_cast<long long>(handle)).step();
    if (found == SQLITE_DONE) return Fail(WPERR_OBJECT_NOT_FOUND);
    if (found != SQLITE_ROW) return failed();
    hl_internal::store::ObjectInfo out;
    out.handle = static_cast<HOBJECT>(s.intColumn(0));
    out.objectId = s.textColumn(1);
    out.className = s.textColumn(2);
    out.title = s.textColumn(3);
    out.location = s.textColumn(4);
    Statement st(db, "SELECT key, value FROM settings "
                     "WHERE handle = ?1 AND key NOT IN ('OBJECTID', 'TITLE')");
    if (!st.ok()) return failed();
    st.bind(1, static_cast<long long>(handle));
    int rc = SQLITE_ROW;
    while ((rc = st.step()) == SQLITE_ROW)
        out.settings[st.textColumn(0)] = st.textColumn(1);
    if (rc != SQLITE_DONE) return failed();
    info = out;
    return true;
}
