// What a database file must hold to be the store, and the store's tables.
// Private to hl/platform/store/.
#pragma once

#include <sqlite3.h>
#include <string>

#include <hl/platform/store/fault.h>

namespace hl_internal::store {

// What the store's file holds, as Examine reads it.
enum class Verdict {
    kStore, // the store, with its application id
    kAdopt, // the store of version 1 without the application id (1.0.0's)
    kEmpty, // nothing committed yet: no tables, version 0
    kFault, // not to be used: *failure says why
};

// Reads the schema version, the application id and the schema (its entries
// and its tables' text) of the database on `db` (at `path`, for the fault),
// under SQLite's lock. kFault with `*failure` set for another program's
// database (another application id, other tables, indexes, triggers or
// views), a newer version's store, or a read that failed.
//   a store FillIn made => kStore      a new empty file => kEmpty
//   user_version 1, id 0, a table "objects(handle, object_id)" => kFault
Verdict Examine(sqlite3* db, const std::string& path, bool writing, Failure* failure);

// Creates the tables and the well-known objects in an empty store and marks
// it with the application id and the schema version, inside the caller's
// transaction. False on a store error (SQLite's result says which).
bool FillIn(sqlite3* db);

// True when the first 100 bytes `header` (read from the checked descriptor
// before SQLite's lock) show the store exactly as FillIn makes it: the
// application id, the schema version and the schema cookie of its tables.
// Only a hint that Examine may be skipped: anything else (id 0, an altered
// schema, a header half written) is Examine's to judge under the lock.
bool HeaderShowsTheStore(const unsigned char (&header)[100]);

} // namespace hl_internal::store
