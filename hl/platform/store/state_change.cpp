// WinMoveObject, WinCopyObject, WinCreateShadow, an object ID renamed and
// one setting removed: each one transaction on the store, and nothing
// else. No host file or directory is looked at or touched: an object's
// location and settings are texts of the store.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <hl/platform/store/classes.h>
#include <hl/platform/store/connection.h>
#include <hl/platform/store/state.h>
#include <hl/platform/store/statement.h>
#include <hl/platform/store/store.h>

using namespace hl_internal::store;

namespace {

// Reads the destination of a move, a copy or a shadow: a folder object with
// an object ID (WPERR_INVALID_FOLDER otherwise).
Failure ReadFolder(sqlite3* db, HOBJECT handle, ObjectState* folder) {
    bool found = false;
    // ReadState reports an absent object through `found`, not as a failure, so a missing
    // destination ends as WPERR_INVALID_FOLDER here, while a missing source object ends as
    // WPERR_OBJECT_NOT_FOUND through ReadExisting.
    if (Failure f = ReadState(db, handle, folder, &found); !f.ok()) return f;
    // The object ID is required because a location is stored as the ID text of the folder; a
    // folder without one could not be named by its contents.
    if (!found || folder->objectId.empty() || !IsFolderClass(folder->className.c_str()))
        return Request(WPERR_INVALID_FOLDER);
    return Failure{};
}

// Inserts a new object of class `className` in `location`, with `title`
// and `settings` and no object ID, its handle into `*handle`.
Failure Insert(sqlite3* db, const std::string& className, const std::string& title,
               const std::string& location, const SetupEntries& settings, HOBJECT* handle) {
    // The handle comes first because both the object row and its settings rows are keyed by it.
    if (Failure f = NextHandle(db, IsFileSystemClass(className.c_str()), handle); !f.ok()) return f;
    Statement object(db, "INSERT INTO objects(handle, object_id, class, title, location) "
                         "VALUES(?1, NULL, ?2, ?3, ?4)");
    if (!object.ok() || object.bind(1, static_cast<long long>(*handle))
                                .bind(2, className)
                                .bind(3, title)
                                .bind(4, location)
                                .step() != SQLITE_DONE)
        return OfSqlite();
    Statement put(db, "INSERT INTO settings(handle, key, value) VALUES(?1, ?2, ?3)");
    if (!put.ok()) return OfSqlite();
    for (const auto& [key, value] : settings) {
        put.bind(1, static_cast<long long>(*handle)).bind(2, key).bind(3, value);
        if (put.step() != SQLITE_DONE) return OfSqlite();
        // One prepared statement serves all the settings; SQLite refuses new bindings on a stepped
        // statement until it is reset.
        put.reset();
    }
    return Failure{};
}

} // namespace

// The object keeps its handle, ID and settings; only its location text changes. Returns the same
// handle on success and 0 on failure.
HOBJECT WinMoveObject(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG /*ulReserved*/) {
    BeginCall();
    if (hObjectofObject == 0) return Report(Request(WPERR_OBJECT_NOT_FOUND));
    const Failure failure = Change([&](sqlite3* db) -> Failure {
        ObjectState object, folder;
        if (Failure f = ReadExisting(db, hObjectofObject, &object); !f.ok()) return f;
        // The source is judged before the destination, so a protected object gives
        // WPERR_PROTECTED_CLASS even when the destination is invalid too.
        if (IsWellKnown(object) || Marked(object, "NOMOVE")) return Request(WPERR_PROTECTED_CLASS);
        if (Failure f = ReadFolder(db, hObjectofDest, &folder); !f.ok()) return f;
        // Not into itself, nor into a folder inside it: the destination's
        // folders up to the desktop (or a directory) must not include it.
        std::set<std::string> passed;
        // Climbs from the destination by location until the text is empty (the desktop) or does
        // not start with "<" (a directory). Moving <A> into <C>, where <C> lies in <B> and <B> in
        // <A>, passes <C>, <B>, <A> and is refused.
        for (std::string at = folder.objectId; !at.empty() && at[0] == '<';) {
            // An object without an ID cannot be on this path, since locations name folders by ID.
            if (!object.objectId.empty() && at == object.objectId)
                return Request(WPERR_INVALID_FOLDER);
            // An ID met twice means the stored locations already form a ring; without this stop
            // the climb would never end.
            if (!passed.insert(at).second) break;
            Statement up(db, "SELECT location FROM objects WHERE object_id = ?1");
            if (!up.ok()) return OfSqlite();
            const int rc = up.bind(1, at).step();
            // The location names no stored object, so the path ends here and the move may go on.
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return OfSqlite();
            at = up.textColumn(0);
        }
        // An object already in the folder matches no row; the step still ends with SQLITE_DONE, so
        // such a move succeeds without a write.
        Statement move(db,
                       "UPDATE objects SET location = ?1 WHERE handle = ?2 AND location IS NOT ?1");
        return move.ok() && move.bind(1, folder.objectId)
                                    .bind(2, static_cast<long long>(hObjectofObject))
                                    .step() == SQLITE_DONE
                   ? Failure{}
                   : OfSqlite();
    });
    return Report(failure) ? hObjectofObject : 0;
}

// Makes one new object with its own handle and no object ID. What lies in a copied folder stays
// behind, as its location still names the original.
HOBJECT WinCopyObject(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG /*ulReserved*/) {
    BeginCall();
    if (hObjectofObject == 0) return Report(Request(WPERR_OBJECT_NOT_FOUND));
    HOBJECT copy = 0;
    const Failure failure = Change([&](sqlite3* db) -> Failure {
        copy = 0;
        ObjectState object, folder;
        if (Failure f = ReadExisting(db, hObjectofObject, &object); !f.ok()) return f;
        // Narrower than the test in WinMoveObject: of the well-known objects only the desktop is
        // refused by class, the others just when marked NOCOPY.
        if (object.className == "WPDesktop" || Marked(object, "NOCOPY"))
            return Request(WPERR_PROTECTED_CLASS);
        if (Failure f = ReadFolder(db, hObjectofDest, &folder); !f.ok()) return f;
        return Insert(db, object.className, object.title, folder.objectId, object.settings, &copy);
    });
    // `copy` may already hold a handle when a later insert fails, so the result depends on the
    // failure and not on `copy`.
    return Report(failure) ? copy : 0;
}

// A shadow is an object of its own whose SHADOWID setting names the target. The title is taken as
// it stands now, and neither NOCOPY nor NOMOVE is consulted.
HOBJECT WinCreateShadow(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG /*ulReserved*/) {
    BeginCall();
    if (hObjectofObject == 0) return Report(Request(WPERR_OBJECT_NOT_FOUND));
    HOBJECT shadow = 0;
    const Failure failure = Change([&](sqlite3* db) -> Failure {
        shadow = 0;
        ObjectState object, folder;
        if (Failure f = ReadExisting(db, hObjectofObject, &object); !f.ok()) return f;
        if (Failure f = ReadFolder(db, hObjectofDest, &folder); !f.ok()) return f;
        // A target without an ID is named by its handle in decimal: 0x20001 gives "131073".
        const std::string target =
            object.objectId.empty() ? std::to_string(object.handle) : object.objectId;
        return Insert(db, "WPShadow", object.title, folder.objectId, {{"SHADOWID", target}},
                      &shadow);
    });
    return Report(failure) ? shadow : 0;
}

Failure hl_internal::store::RenameObjectId(sqlite3* db, HOBJECT handle, const std::string& id) {
    Statement read(db, "SELECT COALESCE(object_id, '') FROM objects WHERE handle = ?1");
    if (!read.ok()) return OfSqlite();
    const int rc = read.bind(1, static_cast<long long>(handle)).step();
    if (rc == SQLITE_DONE) return Failure{}; // no such object: the caller has said so
    if (rc != SQLITE_ROW) return OfSqlite();
    const std::string old = read.textColumn(0);
    if (old == id) return Failure{};
    Statement rename(db, "UPDATE objects SET object_id = ?1 WHERE handle = ?2");
    if (!rename.ok() ||
        rename.bind(1, id).bind(2, static_cast<long long>(handle)).step() != SQLITE_DONE)
        return OfSqlite();
    // Needed for more than speed: the desktop's location is "", so the update below, run with an
    // empty old ID, would put the desktop inside this object. Shadows of an object without an ID
    // hold its handle, which does not change.
    if (old.empty()) return Failure{};
    Statement contents(db, "UPDATE objects SET location = ?1 WHERE location = ?2");
    // Limited to WPShadow objects, so that a SHADOWID setting with the same text on another class
    // is left alone.
    Statement shadows(db, "UPDATE settings SET value = ?1 WHERE key = 'SHADOWID' AND value = ?2 "
                          "AND handle IN (SELECT handle FROM objects WHERE class = 'WPShadow')");
    return contents.ok() && shadows.ok() &&
                   contents.bind(1, id).bind(2, old).step() == SQLITE_DONE &&
                   shadows.bind(1, id).bind(2, old).step() == SQLITE_DONE
               ? Failure{}
               : OfSqlite();
}

// The key is checked before the handle, so a malformed key gives WPERR_INVALID_BUFFER even for an
// unknown object.
bool hl_internal::store::RemoveSetting(HOBJECT handle, PCSZ key) {
    BeginCall();
    // A key as a setup string carries it: letters, digits and "_".
    std::string name;
    // A null key is read as an empty one and refused after the loop.
    for (const char* p = key != nullptr ? key : ""; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '_') return Report(Request(WPERR_INVALID_BUFFER));
        // Upper-cased to match the stored form of keys: "noMove" removes NOMOVE.
        name += static_cast<char>(std::toupper(c));
    }
    if (name.empty() || name == "OBJECTID" || name == "TITLE")
        return Report(Request(WPERR_INVALID_BUFFER));
    if (handle == 0) return Report(Request(WPERR_OBJECT_NOT_FOUND));
    return Report(Change([&](sqlite3* db) -> Failure {
        ObjectState object;
        // Read first to tell an unknown object from a known one that lacks the key; the DELETE
        // matches no row in either case.
        if (Failure f = ReadExisting(db, handle, &object); !f.ok()) return f;
        Statement del(db, "DELETE FROM settings WHERE handle = ?1 AND key = ?2");
        if (!del.ok() ||
            del.bind(1, static_cast<long long>(handle)).bind(2, name).step() != SQLITE_DONE)
            return OfSqlite();
        // A DELETE that matches nothing still ends with SQLITE_DONE, so the count of changed rows
        // shows whether the key was there.
        return sqlite3_changes(db) > 0 ? Failure{} : Request(WPERR_INVALID_COUNT);
    }));
}
