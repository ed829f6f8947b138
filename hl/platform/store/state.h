// Objects read back whole, visited, moved, copied and destroyed, and the
// store taken and put back at one moment: the store's side of the desktop
// object API of <hl/desktop/desktop.h>. Private to the library; not
// installed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>

struct sqlite3;

namespace hl_internal::store {

struct Failure; // fault.h

// One object as the store holds it.
struct ObjectState {
    HOBJECT handle = 0;
    std::string className;
    std::string title;
    std::string objectId;  // "" when it has none
    std::string location;  // "" for <WP_DESKTOP>
    SetupEntries settings; // by key; neither OBJECTID nor TITLE
};

// Reads object `handle` into `*state`, all of it in one read transaction.
// False when there is no such object (WPERR_OBJECT_NOT_FOUND) or the store
// cannot be read (the fault recorded, see LastStoreFault). Until there is a
// store the well-known objects answer, with no settings.
//   255189, no store yet => {255189, "WPDesktop", "Desktop", "<WP_DESKTOP>", "", {}}
bool ReadObjectState(HOBJECT handle, ObjectState* state);

// Calls `visit` for every object (folder null) or for those whose location
// is `*folder`, by handle, every one read in one read transaction before the
// first call, so that a writer waits no longer than the reading and the
// visitor may take its time. Stops when `visit` returns false. The number
// of objects visited; -1 when the store cannot be read (nothing visited).
using StateVisitor = bool (*)(const ObjectState& state, void* context);
long VisitObjects(const std::string* folder, StateVisitor visit, void* context);

// One object without its settings, as VisitObjectRows gives it: the texts
// point into the rows read and hold until the visitor returns.
struct ObjectRow {
    HOBJECT handle = 0;
    std::string_view className;
    std::string_view title;
    std::string_view objectId; // "" when it has none
    std::string_view location; // "" for <WP_DESKTOP>
};
// VisitObjects without the settings, for a list that does not show them:
// the same objects in the same order, read by one statement in one read
// transaction before the first call, with a few allocations for the whole
// read rather than one a field. The number of objects visited; -1 when the
// store cannot be read (nothing visited).
//   no store yet, folder null => 9 (the well-known objects)
using RowVisitor = bool (*)(const ObjectRow& row, void* context);
long VisitObjectRows(const std::string* folder, RowVisitor visit, void* context);

// Removes setting `key` (any case) of object `handle`: one transaction.
// False for an unknown object (WPERR_OBJECT_NOT_FOUND), a key it does not
// have (WPERR_INVALID_COUNT), OBJECTID, TITLE or a key no setup string can
// hold (WPERR_INVALID_BUFFER), or a store fault.
bool RemoveSetting(HOBJECT handle, PCSZ key);

// The whole store at one moment: its handle counters (name => the next
// handle it gives) and every object by handle.
struct StoreSnapshot {
    std::vector<std::pair<std::string, HOBJECT>> counters;
    std::vector<ObjectState> objects;
};
// Reads the store in one read transaction: its counters into `*counters`,
// then every object by handle to `each` (which gets them all). Without a
// store, the well-known objects and the counters a new store starts with.
// False on a store fault (nothing given to `each`).
bool ReadSnapshot(std::vector<std::pair<std::string, HOBJECT>>* counters, StateVisitor each,
                  void* context);
// Makes the store hold `snapshot`, in one transaction, when it holds the
// well-known objects only, as a new store has them (or there is no store):
// false otherwise (WPERR_ALREADY_EXISTS) and for a snapshot that is not
// whole (WPERR_INVALID_BUFFER: see restore.cpp). A counter never goes back
// below the store's own or a restored handle.
bool RestoreSnapshot(const StoreSnapshot& snapshot);

// Refuses a call for a missing output area before it reaches the store:
// false, with WPERR_INVALID_BUFFER and no store fault.
bool RefuseBuffer();

// Inside a transaction on `db`: reads object `handle` into `*state`; a
// failure only on a store error; `*found` says whether the object exists.
Failure ReadState(sqlite3* db, HOBJECT handle, ObjectState* state, bool* found);
// The same, failing with WPERR_OBJECT_NOT_FOUND when there is no such
// object.
Failure ReadExisting(sqlite3* db, HOBJECT handle, ObjectState* state);

// True for one of the well-known objects (by handle).
bool IsWellKnown(const ObjectState& state);
// True when the object's setting `key` (upper-case) is "YES" in any case:
//   {NODELETE: "yes"}, "NODELETE" => true      {}, "NODELETE" => false
bool Marked(const ObjectState& state, const char* key);

// Inside a transaction on `db`: gives object `handle` the object ID `id`
// (well-formed and free, as the caller has made sure). What named the old
// ID follows it: the objects located in the folder stay in it, and the
// shadows of the object keep pointing at it. Nothing is written when the ID
// is the object's already. A failure only on a store error.
Failure RenameObjectId(sqlite3* db, HOBJECT handle, const std::string& id);

// Inside a transaction on `db`: the next handle of the class's range
// (file-system objects 0x30001 to 0x3FFFF, the others 0x20001 to 0x2FFFF)
// into `*handle`, counted up, never 0, never with a zero low byte, never
// one that was handed out before. Fails when the range is used up
// (kHandlesExhausted, WPERR_INI_FILE_WRITE) or on a store error.
Failure NextHandle(sqlite3* db, bool fileSystem, HOBJECT* handle);

} // namespace hl_internal::store
