// Shared test support for the desktop object store: a fixture whose store
// lies in its own temporary folder, and raw SQL on a store file, for seeding
// and inspecting it apart from the library.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

namespace hltest {

// A temporary folder with OS2_DESKTOP_DB naming `db` inside it, for this
// process and for the commands the fixture runs. No file is made.
class StoreFixture : public ::testing::Test {
  protected:
    // `name` is the store's path relative to the folder ("store/desktop.db"
    // puts it in a folder not yet made).
    explicit StoreFixture(const std::string& name = "desktop.db");

    TempDir dir;
    std::string db;
    ScopedEnv storeEnv;

    // The options of a child process using this store.
    RunOptions StoreOptions() const;
    RunResult Hl(const std::vector<std::string>& args) const;
    RunResult Tw(const std::vector<std::string>& args) const;

    // WinCreateObject of a program object on the desktop by default.
    static HOBJECT Create(const std::string& setup, const char* cls = "WPProgram",
                          const char* location = "<WP_DESKTOP>", ULONG flags = 0);
    // The object `handle` as the store holds it; a failed check when there is none.
    static hl_internal::store::ObjectInfo Info(HOBJECT handle);
};

// Runs `sql` (one or more statements) on the database file `path`, opened
// read-write, not created. False when it cannot be opened or a statement fails.
bool SqlExec(const std::string& path, const std::string& sql);

// The first column of the first row `sql` gives on `path` ("" when there is
// none, the file cannot be opened or the statement fails).
std::string SqlValue(const std::string& path, const std::string& sql);

// Every row of the store's tables (objects, settings, counters), one line a
// row with "|" after each column, opened read-only: for before-and-after
// comparisons. "(cannot open)" when it cannot be opened; "(no table)" lines
// for tables it lacks.
std::string SqlDump(const std::string& path);

// Names, types, owners, sizes and change times of a folder's entries, one
// line each, sorted; "(unreadable)" when it cannot be listed.
std::string Listing(const std::string& folder);

// Makes the next `count` WinSetObjectData calls fail for the life of the
// object; at its end no failure is left armed.
class FailingSetObjectData {
  public:
    explicit FailingSetObjectData(int count) { hl_internal::store::FailSetObjectData(count); }
    ~FailingSetObjectData() { hl_internal::store::FailSetObjectData(0); }
    FailingSetObjectData(const FailingSetObjectData&) = delete;
    FailingSetObjectData& operator=(const FailingSetObjectData&) = delete;
};

} // namespace hltest
