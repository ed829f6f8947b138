// WinMoveObject, WinCopyObject, WinCreateShadow, an object ID renamed and
// one setting removed: each one transaction on the store, and nothing
// else. No host file or directory is looked at or touched: an object's
// location and settings are texts of the store.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/store.h>

using hl_internal::store::Fail;
using hl_internal::store::ObjectState;
using hl_internal::store::Statement;

namespace {

// Reads the destination of a move, a copy or a shadow: a folder object with
// an object ID (WPERR_INVALID_FOLDER otherwise).
bool ReadFolder(sqlite3* db, HOBJECT handle, ObjectState* folder) {
    bool found = false;
    if (!hl_internal::store::ReadState(db, handle, folder, &found)) return false;
    if (!found || folder->objectId.empty() ||
        !hl_internal::store::IsFolderClass(folder->className.c_str()))
        return Fail(WPERR_INVALID_FOLDER);
    return true;
}

// Inserts a new object of `source`'s class (or `className`) in `location`,
// with `source`'s title and settings and no object ID: its handle, 0 on
// failure.
HOBJECT Insert(sqlite3* db, const std::string& className, const std::string& title,
               const std::string& location, const hl_internal::store::SetupEntries& settings) {
    const HOBJECT handle = hl_internal::store::NextHandle(
        db, hl_internal::store::IsFileSystemClass(className.c_str()));
    if (handle == 0) return 0;
    Statement object(db, "INSERT INTO objects(handle, object_id, class, title, location) "
                         "VALUES(?1, NULL, ?2, ?3, ?4)");
    if (!object.ok() || object.bind(1, static_cast<long long>(handle))
                                .bind(2, className)
                                .bind(3, title)
                                .bind(4, location)
                                .step() != SQLITE_DONE)
        return 0;
    Statement put(db, "INSERT INTO settings(handle, key, value) VALUES(?1, ?2, ?3)");
    if (!put.ok()) return 0;
    for (const auto& [key, value] : settings) {
        put.bind(1, static_cast<long long>(handle)).bind(2, key).bind(3, value);
        if (put.step() != SQLITE_DONE) return 0;
        put.reset();
    }
    return handle;
}

} // namespace

HOBJECT WinMoveObject(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG /*ulReserved*/) {
    hl_internal::store::BeginCall();
    if (hObjectofObject == 0) return Fail(WPERR_OBJECT_NOT_FOUND);
    const bool committed = hl_internal::store::Change([&](sqlite3* db) {
        ObjectState object, folder;
        if (!hl_internal::store::ReadExisting(db, hObjectofObject, &object)) return false;
        if (hl_internal::store::IsWellKnown(object) || hl_internal::store::Marked(object, "NOMOVE"))
            return Fail(WPERR_PROTECTED_CLASS);
        if (!ReadFolder(db, hObjectofDest, &folder)) return false;
        // Not into itself, nor into a folder inside it: the destination's
        // folders up to the desktop (or a directory) must not include it.
        std::set<std::string> passed;
        for (std::string at = folder.objectId; !at.empty() && at[0] == '<';) {
            if (!object.objectId.empty() && at == object.objectId)
                return Fail(WPERR_INVALID_FOLDER);
            if (!passed.insert(at).second) break;
            Statement up(db, "SELECT location FROM objects WHERE object_id = ?1");
            if (!up.ok()) return false;
            const int rc = up.bind(1, at).step();
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return false;
            at = up.textColumn(0);
        }
        Statement move(db,
                       "UPDATE objects SET location = ?1 WHERE handle = ?2 AND location IS NOT ?1");
        return move.ok() && move.bind(1, folder.objectId)
                                    .bind(2, static_cast<long long>(hObjectofObject))
                                    .step() == SQLITE_DONE;
    });
    return committed ? hObjectofObject : 0;
}

HOBJECT WinCopyObject(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG /*ulReserved*/) {
    hl_internal::store::BeginCall();
    if (hObjectofObject == 0) return Fail(WPERR_OBJECT_NOT_FOUND);
    HOBJECT copy = 0;
    const bool committed = hl_internal::store::Change([&](sqlite3* db) {
        copy = 0;
        ObjectState object, folder;
        if (!hl_internal::store::ReadExisting(db, hObjectofObject, &object)) return false;
        if (object.className == "WPDesktop" || hl_internal::store::Marked(object, "NOCOPY"))
            return Fail(WPERR_PROTECTED_CLASS);
        if (!ReadFolder(db, hObjectofDest, &folder)) return false;
        copy = Insert(db, object.className, object.title, folder.objectId, object.settings);
        return copy != 0;
    });
    return committed ? copy : 0;
}

HOBJECT WinCreateShadow(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG /*ulReserved*/) {
    hl_internal::store::BeginCall();
    if (hObjectofObject == 0) return Fail(WPERR_OBJECT_NOT_FOUND);
    HOBJECT shadow = 0;
    const bool committed = hl_internal::store::Change([&](sqlite3* db) {
        shadow = 0;
        ObjectState object, folder;
        if (!hl_internal::store::ReadExisting(db, hObjectofObject, &object)) return false;
        if (!ReadFolder(db, hObjectofDest, &folder)) return false;
        const std::string target =
            object.objectId.empty() ? std::to_string(object.handle) : object.objectId;
        shadow = Insert(db, "WPShadow", object.title, folder.objectId, {{"SHADOWID", target}});
        return shadow != 0;
    });
    return committed ? shadow : 0;
}

bool hl_internal::store::RenameObjectId(sqlite3* db, HOBJECT handle, const std::string& id) {
    Statement read(db, "SELECT COALESCE(object_id, '') FROM objects WHERE handle = ?1");
    if (!read.ok()) return false;
    const int rc = read.bind(1, static_cast<long long>(handle)).step();
    if (rc == SQLITE_DONE) return true; // no such object: the caller has said so
    if (rc != SQLITE_ROW) return false;
    const std::string old = read.textColumn(0);
    if (old == id) return true;
    Statement rename(db, "UPDATE objects SET object_id = ?1 WHERE handle = ?2");
    if (!rename.ok() ||
        rename.bind(1, id).bind(2, static_cast<long long>(handle)).step() != SQLITE_DONE)
        return false;
    if (old.empty()) return true;
    Statement contents(db, "UPDATE objects SET location = ?1 WHERE location = ?2");
    Statement shadows(db, "UPDATE settings SET value = ?1 WHERE key = 'SHADOWID' AND value = ?2 "
                          "AND handle IN (SELECT handle FROM objects WHERE class = 'WPShadow')");
    return contents.ok() && shadows.ok() &&
           contents.bind(1, id).bind(2, old).step() == SQLITE_DONE &&
           shadows.bind(1, id).bind(2, old).step() == SQLITE_DONE;
}

bool hl_internal::store::RemoveSetting(HOBJECT handle, PCSZ key) {
    BeginCall();
    // A key as a setup string carries it: letters, digits and "_".
    std::string name;
    for (const char* p = key != nullptr ? key : ""; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '_') return Fail(WPERR_INVALID_BUFFER);
        name += static_cast<char>(std::toupper(c));
    }
    if (name.empty() || name == "OBJECTID" || name == "TITLE") return Fail(WPERR_INVALID_BUFFER);
    if (handle == 0) return Fail(WPERR_OBJECT_NOT_FOUND);
    return Change([&](sqlite3* db) {
        ObjectState object;
        if (!hl_internal::store::ReadExisting(db, handle, &object)) return false;
        Statement del(db, "DELETE FROM settings WHERE handle = ?1 AND key = ?2");
        if (!del.ok() ||
            del.bind(1, static_cast<long long>(handle)).bind(2, name).step() != SQLITE_DONE)
            return false;
        return sqlite3_changes(db) > 0 || Fail(WPERR_INVALID_COUNT);
    });
}
