// The desktop object store: well-known objects, creation, settings, handles,
// hostile input, damaged stores and concurrent writers.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/harness.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

using hltest::ScopedEnv;
using hltest::TempDir;

namespace {

using StoreTest = hltest::StoreFixture;
using hltest::SqlValue;

// With no store file the nine well-known objects come from a built-in table, so a query need not
// create anything. Handles are fixed numbers: 255189 is 0x3E4D5, one below <WP_OS2SYS>. An unknown
// ID gives 0.
TEST_F(StoreTest, WellKnownObjectsAnswerWithoutAStoreAndNoFileIsCreated) {
    const std::pair<const char*, HOBJECT> known[] = {
        {"<WP_DESKTOP>", 255189}, {"<WP_OS2SYS>", 0x3E4D6},  {"<WP_DRIVES>", 0x3E4DC},
        {"<WP_START>", 0x3E4DD},  {"<WP_NOWHERE>", 0x3E4DA}, {"<NO_SUCH>", 0}};
    for (const auto& [id, handle] : known) {
        SCOPED_TRACE(id);
        EXPECT_EQ(WinQueryObject(id), handle);
    }
    EXPECT_EQ(hl_internal::store::ObjectCount(), 9);
    EXPECT_FALSE(hltest::FileExists(db));
}

TEST_F(StoreTest, WellKnownObjectsHaveTheirClassesTitlesAndPlaces) {
    struct Known {
        const char* id;
        const char* cls;
        const char* location;
    };
    const Known known[] = {
        {"<WP_DESKTOP>", "WPDesktop", ""},           {"<WP_OS2SYS>", "WPFolder", "<WP_DESKTOP>"},
        {"<WP_CONFIG>", "WPFolder", "<WP_DESKTOP>"}, {"<WP_PROMPTS>", "WPFolder", "<WP_DESKTOP>"},
        {"<WP_INFO>", "WPFolder", "<WP_DESKTOP>"},   {"<WP_NOWHERE>", "WPFolder", "<WP_DESKTOP>"},
        {"<WP_TEMPS>", "WPFolder", "<WP_DESKTOP>"},  {"<WP_DRIVES>", "WPDrives", "<WP_DESKTOP>"},
        {"<WP_START>", "WPStartup", "<WP_DESKTOP>"},
    };
    // Before any store exists, and as seeded into a new one.
    for (bool stored : {false, true}) {
        // The order false, then true matters: Create makes the store, and once it exists the
        // built-in answers can no longer be tested on their own.
        if (stored) {
            ASSERT_NE(Create(""), 0u);
        }
        std::set<HOBJECT> handles;
        for (const Known& k : known) {
            SCOPED_TRACE(std::string(k.id) + (stored ? " stored" : " without a store"));
            HOBJECT h = WinQueryObject(k.id);
            ASSERT_NE(h, 0u);
            // insert reports false for a handle already in the set, so two well-known objects
            // sharing a handle would fail here.
            EXPECT_TRUE(handles.insert(h).second);
            // The high word tells the kind of object. For 255189, or 0x3E4D5, the shift gives 3
            // and the low byte is 0xD5, which also meets the non-zero rule below.
            EXPECT_EQ(h >> 16, 3u); // file-system objects
            EXPECT_NE(h & 0xFF, 0u);
            hl_internal::store::ObjectInfo info = Info(h);
            EXPECT_EQ(info.objectId, k.id);
            EXPECT_EQ(info.className, k.cls);
            EXPECT_EQ(info.location, k.location);
            EXPECT_FALSE(info.title.empty());
        }
        EXPECT_EQ(Info(255189).title, "Desktop");
    }
}

TEST_F(StoreTest, CreatedObjectIsStoredWithItsSettings) {
    // The setup string names the same key twice in different case. Keys are folded to upper case,
    // so both entries land on EXENAME and the settings hold one value.
    HOBJECT h = WinCreateObject("WPProgram", "Editor",
                                "OBJECTID=<MY_EDIT>;EXENAME=C:\\E.EXE;exename=C:\\F.EXE;",
                                "<WP_DESKTOP>", CO_FAILIFEXISTS);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WinQueryObject("<MY_EDIT>"), h);
    hl_internal::store::ObjectInfo info = Info(h);
    EXPECT_EQ(info.className, "WPProgram");
    EXPECT_EQ(info.title, "Editor");
    EXPECT_EQ(info.location, "<WP_DESKTOP>");
    EXPECT_EQ(info.objectId, "<MY_EDIT>");
    EXPECT_EQ(info.settings.at("EXENAME"), "C:\\F.EXE"); // the later entry wins
    // The store now exists: private, with a rollback journal, the well-known
    // objects in it.
    struct stat st;
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits that st_mode also carries, leaving just the
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SqlValue(db, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
    // Nine seeded objects plus the new one. Seeding must happen in the same first creation, or the
    // count would be 1 here.
    EXPECT_EQ(hl_internal::store::ObjectCount(), 10);
}

// A block of 256 handles holds 255 usable ones, since a zero low byte is skipped. 600 distinct
// handles therefore need at least three blocks, which forces the skip to happen.
TEST_F(StoreTest, HandlesLieInTheirRangeAreUniqueAndNeverHaveAZeroLowByte) {
    std::set<HOBJECT> seen;
    for (int i = 0; i < 600; ++i) { // crosses 0x20100, 0x20200 ...
        HOBJECT h = Create("");
        ASSERT_NE(h, 0u);
        EXPECT_EQ(h >> 16, 2u) << h;
        EXPECT_NE(h & 0xFF, 0u) << h;
        EXPECT_TRUE(seen.insert(h).second) << h;
    }
    // Folders count as file-system objects and draw from the range with high word 3, the one the
    // well-known objects use, while programs get high word 2.
    HOBJECT folder = Create("", "WPFolder");
    EXPECT_EQ(folder >> 16, 3u);
    EXPECT_NE(folder & 0xFF, 0u);
}

TEST_F(StoreTest, CreationFlagsDecideWhatAnExistingIdGets) {
    HOBJECT first = Create("OBJECTID=<DUP>;A=1;");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Create("OBJECTID=<DUP>;A=2;", "WPProgram", "<WP_DESKTOP>", CO_FAILIFEXISTS), 0u);
    // The refused creation carried A=2, so a value of 1 shows that its settings were not merged
    // before the refusal.
    EXPECT_EQ(Info(first).settings.at("A"), "1");
    // 3 is not an accepted flag value. It is refused outright instead of being read as replace or
    // update.
    EXPECT_EQ(Create("OBJECTID=<DUP>;", "WPProgram", "<WP_DESKTOP>", 3), 0u);

    // Update keeps the object and its handle and merges the new settings into the old ones, so
    // callers holding the handle stay valid.
    EXPECT_EQ(Create("OBJECTID=<DUP>;B=3;", "WPProgram", "<WP_DESKTOP>", CO_UPDATEIFEXISTS), first);
    hl_internal::store::ObjectInfo updated = Info(first);
    EXPECT_EQ(updated.settings.at("A"), "1"); // merged, not replaced
    EXPECT_EQ(updated.settings.at("B"), "3");

    HOBJECT second = Create("OBJECTID=<DUP>;C=4;", "WPProgram", "<WP_DESKTOP>", CO_REPLACEIFEXISTS);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first); // a handle is never reused
    hl_internal::store::ObjectInfo gone;
    // Replacing deletes the old object for good: its handle resolves to nothing, the ID moves to
    // the new handle, and the old settings go with it.
    EXPECT_FALSE(hl_internal::store::QueryObjectInfo(first, gone));
    EXPECT_EQ(WinQueryObject("<DUP>"), second);
    EXPECT_EQ(Info(second).settings.count("A"), 0u);

    // An object cannot replace the folder it is to be placed in.
    HOBJECT folder = Create("OBJECTID=<BOX>;", "WPFolder");
    ASSERT_NE(folder, 0u);
    // Replacement removes the old <BOX> first, which would leave the new object with a location
    // that no longer exists. The call must fail before anything is deleted, so the old handle
    // still answers.
    EXPECT_EQ(Create("OBJECTID=<BOX>;", "WPFolder", "<BOX>", CO_REPLACEIFEXISTS), 0u);
    EXPECT_EQ(WinQueryObject("<BOX>"), folder);

    // The shell's own objects are never replaced.
    EXPECT_EQ(Create("OBJECTID=<WP_DESKTOP>;", "WPFolder", "<WP_NOWHERE>", CO_REPLACEIFEXISTS), 0u);
    // The refused call named <WP_NOWHERE> as its location, a different and existing folder, so the
    // refusal comes from the object being well-known and not from the rule about replacing one's
    // own location.
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
}

// Each row breaks one argument and keeps the others valid, so a refusal can be traced to that
// argument. The object count is taken after <PROG> is made, because <PROG> serves as the location
// that exists but is no folder.
TEST_F(StoreTest, RefusedCreationsChangeNothing) {
    HOBJECT program = Create("OBJECTID=<PROG>;");
    ASSERT_NE(program, 0u);
    long before = hl_internal::store::ObjectCount();
    struct Case {
        const char* cls;
        const char* title;
        const char* setup;
        const char* location;
    } cases[] = {
        {"NoSuchClass", "T", "", "<WP_DESKTOP>"},
        {nullptr, "T", "", "<WP_DESKTOP>"},
        {"WPProgram", nullptr, "", "<WP_DESKTOP>"},
        {"WPProgram", "T", "", nullptr},
        {"WPProgram", "T", "", ""},
        {"WPProgram", "T", "", "<NO_SUCH_FOLDER>"},
        {"WPProgram", "T", "", "<PROG>"}, // not a folder
        {"WPProgram", "T", "", "Z:\\nowhere"},
        {"WPProgram", "T", "BROKEN", "<WP_DESKTOP>"},
        {"WPProgram", "T", "=x;", "<WP_DESKTOP>"},
        {"WPProgram", "T", "OBJECTID=NOBRACKETS;", "<WP_DESKTOP>"},
        {"WPProgram", "T", "OBJECTID=<A;B>;", "<WP_DESKTOP>"},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so null fields are replaced by
        // text before they are joined into the trace.
        SCOPED_TRACE(std::string(c.cls ? c.cls : "(null)") + " " + (c.setup ? c.setup : "") +
                     " @ " + (c.location ? c.location : "(null)"));
        EXPECT_EQ(WinCreateObject(c.cls, c.title, c.setup, c.location, 0), 0u);
    }
    EXPECT_EQ(hl_internal::store::ObjectCount(), before);
}

TEST_F(StoreTest, LocationMayBeAnExistingDirectoryOfAMappedDrive) {
    ScopedEnv drive("OS2_DRIVE_E", dir.path());
    // The directory has to exist before the creation, because a drive path is checked against the
    // real file system at that time.
    mkdir(dir.file("apps").c_str(), 0755);
    HOBJECT h = Create("", "WPProgram", "E:\\apps");
    ASSERT_NE(h, 0u);
    // The location is kept as the drive path that was passed in, not as the host directory it maps
    // to.
    EXPECT_EQ(Info(h).location, "E:\\apps");
    EXPECT_EQ(Create("", "WPProgram", "E:\\missing"), 0u);
    EXPECT_EQ(Create("", "WPProgram", "E:\\desktop.db"), 0u); // a file, not a directory
}

TEST_F(StoreTest, SetObjectDataAppliesAllOrNothing) {
    HOBJECT a = Create("OBJECTID=<A>;");
    HOBJECT b = Create("OBJECTID=<B>;");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // TITLE changes the object's title, while ICONFILE ends up among its settings.
    EXPECT_TRUE(WinSetObjectData(a, "TITLE=Renamed;ICONFILE=x.ico;"));
    EXPECT_EQ(Info(a).title, "Renamed");
    EXPECT_EQ(Info(a).settings.at("ICONFILE"), "x.ico");

    // Changing the ID keeps the handle. The old ID is released at once and finds nothing
    // afterwards.
    EXPECT_TRUE(WinSetObjectData(a, "OBJECTID=<A2>;"));
    EXPECT_EQ(WinQueryObject("<A2>"), a);
    EXPECT_EQ(WinQueryObject("<A>"), 0u);

    // The valid TITLE comes before the entry that fails. Code that applied entries one by one
    // would already have renamed the object to Half, so the unchanged title proves that nothing
    // was applied.
    EXPECT_FALSE(WinSetObjectData(a, "TITLE=Half;OBJECTID=<B>;")); // ID taken
    EXPECT_EQ(Info(a).title, "Renamed");
    EXPECT_FALSE(WinSetObjectData(a, "TITLE=Half;JUNK"));
    EXPECT_EQ(Info(a).title, "Renamed");
    // 0x2FFFE has the high word of a program handle but was not handed out here, so it tests an
    // unknown handle of plausible form, next to the plain 0 below.
    EXPECT_FALSE(WinSetObjectData(0x2FFFE, "TITLE=X;"));
    EXPECT_FALSE(WinSetObjectData(0, "TITLE=X;"));
    // An empty or null setup string is a valid request to change nothing, so it succeeds.
    EXPECT_TRUE(WinSetObjectData(a, ""));
    EXPECT_TRUE(WinSetObjectData(a, nullptr));
    EXPECT_EQ(Info(a).title, "Renamed");

    {
        // The forced failure lasts as long as this object. The block ends it, so the next call on
        // the same handle can succeed.
        hltest::FailingSetObjectData failing(1);
        EXPECT_FALSE(WinSetObjectData(a, "TITLE=Seam;"));
    }
    EXPECT_TRUE(WinSetObjectData(a, "TITLE=After;"));
    EXPECT_EQ(Info(a).title, "After");
}

// Parsing needs no store, hence the plain TEST. Entries are split at semicolons, and the last
// semicolon is optional. The first '=' ends the key, so K=a=b gives K the value a=b. Blanks around
// a key are dropped and its letters raised, but a value keeps its blanks. Entries that are empty
// or blank are skipped, while a missing '=', an empty key or a blank inside a key fails the whole
// string.
TEST(SetupParse, EntriesKeysAndErrors) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* setup;
        bool ok;
        Map settings;
    } cases[] = {
        {"", true, {}},
        {nullptr, true, {}},
        {"TITLE=A;", true, {{"TITLE", "A"}}},
        {"TITLE=A", true, {{"TITLE", "A"}}},
        {"TITLE=A;title=B;", true, {{"TITLE", "B"}}},
        {"K=a=b;;L=;", true, {{"K", "a=b"}, {"L", ""}}},
        {"EXENAME=C:\\X Y\\Z.EXE;", true, {{"EXENAME", "C:\\X Y\\Z.EXE"}}},
        {"NOVALUE;", false, {}},
        {"=V;", false, {}},
        {"BAD KEY=V;", false, {}},
        {"K=V;REST", false, {}},
        {"TITLE=a; ICON=b;", true, {{"TITLE", "a"}, {"ICON", "b"}}},
        {" \tK \t=  v w \t; L=x;  ", true, {{"K", "  v w \t"}, {"L", "x"}}},
        {"K=v; ;\t;", true, {{"K", "v"}}},
        {" ", true, {}},
        {"K=v; =w;", false, {}},
        {"K=v; L;", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup ? c.setup : "(null)");
        // The map starts with a stale entry to prove that success replaces its contents instead of
        // adding to them. After a failure the contents are not checked, so callers should not rely
        // on them.
        Map out{{"OLD", "x"}};
        EXPECT_EQ(hl_internal::store::ParseSetup(c.setup, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.settings);
        }
    }
}

TEST_F(StoreTest, FailedCallsTellWhyThroughWinGetLastError) {
    const HOBJECT a = Create("OBJECTID=<A>;");
    ASSERT_NE(a, 0u);
    ASSERT_NE(Create("OBJECTID=<B>;"), 0u);
    EXPECT_EQ(WinGetLastError(NULLHANDLE), 0u); // nothing failed yet
    hl_internal::store::ObjectInfo info;
    // The calls are wrapped in functions so that each one runs just before its error is read. Run
    // any earlier, they would overwrite one another's error.
    struct Case {
        const char* call;
        std::function<bool()> fails;
        ULONG error;
    };
    const Case cases[] = {
        {"query ill-formed", [] { return WinQueryObject("WP_DESKTOP") == 0; },
         WPERR_INVALID_OBJECTID},
        {"query unknown", [] { return WinQueryObject("<NONE>") == 0; }, WPERR_OBJECT_NOT_FOUND},
        {"set handle 0", [] { return !WinSetObjectData(0, "A=1;"); }, WPERR_OBJECT_NOT_FOUND},
        {"set unknown", [] { return !WinSetObjectData(0x2FFFE, "A=1;"); }, WPERR_OBJECT_NOT_FOUND},
        {"set ill-formed", [&] { return !WinSetObjectData(a, "A=1;B"); }, WPERR_INVALID_BUFFER},
        {"set bad ID", [&] { return !WinSetObjectData(a, "OBJECTID=A;"); }, WPERR_INVALID_OBJECTID},
        {"set taken ID", [&] { return !WinSetObjectData(a, "OBJECTID=<B>;"); },
         WPERR_ALREADY_EXISTS},
        {"create class", [] { return WinCreateObject("NoClass", "T", "", "<WP_DESKTOP>", 0) == 0; },
         WPERR_INVALID_CLASS},
        {"create flags", [&] { return Create("", "WPProgram", "<WP_DESKTOP>", 3) == 0; },
         WPERR_INVALID_FLAGS},
        {"create ill-formed", [&] { return Create("X") == 0; }, WPERR_INVALID_BUFFER},
        {"create nowhere", [&] { return Create("", "WPProgram", "<NOWHERE>") == 0; },
         WPERR_INVALID_FOLDER},
        {"create exists", [&] { return Create("OBJECTID=<A>;") == 0; }, WPERR_ALREADY_EXISTS},
        {"read unknown", [&] { return !hl_internal::store::QueryObjectInfo(0x2FFFE, info); },
         WPERR_OBJECT_NOT_FOUND},
    };
    // The snapshot joins handles and object IDs from the table, so a failing call that added an
    // object with an ID, or changed an ID, would alter the string.
    const std::string before =
        SqlValue(db, "SELECT group_concat(handle || object_id) FROM objects");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(c.fails());
        // The severity sits in the high word and the error code in the low word, so both are
        // compared in one value.
        EXPECT_EQ(WinGetLastError(NULLHANDLE), (SEVERITY_ERROR << 16) | c.error);
        EXPECT_EQ(WinGetLastError(NULLHANDLE), 0u); // read once, then cleared
    }
    EXPECT_EQ(SqlValue(db, "SELECT group_concat(handle || object_id) FROM objects"), before);
    // A call that succeeds leaves the last failure as it was.
    ASSERT_FALSE(WinSetObjectData(a, "X"));
    ASSERT_TRUE(WinSetObjectData(a, "X=1;"));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), (SEVERITY_ERROR << 16) | WPERR_INVALID_BUFFER);
}

TEST_F(StoreTest, HostileIdsFindNothingAndChangeNothing) {
    HOBJECT a = Create("OBJECTID=<A>;");
    ASSERT_NE(a, 0u);
    // With its brackets this ID is 102402 characters long, far beyond the limit of 255.
    std::string big = "<" + std::string(100 * 1024, 'A') + ">";
    // The quoted entries would match a row if the ID were pasted into the SQL text instead of
    // being compared as a value. The last two show that matching is exact: <A> exists, yet neither
    // a trailing newline nor lower case finds it.
    const std::string ids[] = {big,
                               "<\xff\xfe\x80>",
                               "<A>' OR 1=1 --",
                               "<A' OR '1'='1>",
                               "WP_DESKTOP",
                               "A",
                               "",
                               "<>",
                               "<A>\n",
                               "<a>"};
    for (const std::string& id : ids) {
        // The trace is cut to 40 characters so that a failure does not print the 100 KB ID.
        SCOPED_TRACE(id.substr(0, 40));
        EXPECT_EQ(WinQueryObject(id.c_str()), 0u);
    }
    EXPECT_EQ(WinQueryObject(nullptr), 0u);
    // The nine well-known objects and <A>, so no query added or removed a row.
    EXPECT_EQ(hl_internal::store::ObjectCount(), 10);
    EXPECT_EQ(SqlValue(db, "PRAGMA integrity_check"), "ok");
}

TEST_F(StoreTest, ObjectIdsOfUpTo255CharactersAreAcceptedLongerOnesRefused) {
    ASSERT_EQ(WP_MAX_OBJECTID, 255u);
    for (size_t length : {size_t{3}, size_t{254}, size_t{255}, size_t{256}, size_t{1000}}) {
        SCOPED_TRACE(length);
        // The limit counts the brackets, so two characters are taken off for them. Length 3 gives
        // <d>, since 3 % 26 is 3, and length 255 gives 253 letters v.
        const std::string id =
            "<" + std::string(length - 2, static_cast<char>('a' + length % 26)) + ">";
        HOBJECT h = Create("OBJECTID=" + id + ";");
        if (length > WP_MAX_OBJECTID) {
            EXPECT_EQ(h, 0u);
            EXPECT_EQ(WinQueryObject(id.c_str()), 0u);
            continue;
        }
        ASSERT_NE(h, 0u);
        EXPECT_EQ(WinQueryObject(id.c_str()), h);
        EXPECT_EQ(Info(h).objectId, id);
    }
}

// Three states behave differently. A file that is not a database answers 0 even for well-known
// IDs, a directory counts as no store but cannot become one, and an empty file counts as no store
// and is filled by the next creation.
TEST_F(StoreTest, DamagedOrMissingStoresAnswerZeroWithoutHarm) {
    hltest::WriteFile(db, std::string(8192, 'x')); // not a database
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 0u);
    EXPECT_EQ(Create(""), 0u);
    // The failed creation must not overwrite a file it cannot read, so the contents are compared
    // byte for byte.
    EXPECT_EQ(hltest::ReadFile(db), std::string(8192, 'x'));

    // A directory is no store: the well-known objects stand, nothing is made.
    ScopedEnv asDir("OS2_DESKTOP_DB", dir.path());
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
    EXPECT_EQ(WinQueryObject("<NO_SUCH>"), 0u);
    EXPECT_EQ(Create(""), 0u);

    // A store created but killed before it was filled holds no tables yet.
    std::string empty = dir.file("empty.db");
    hltest::WriteFile(empty, "");
    ScopedEnv asEmpty("OS2_DESKTOP_DB", empty);
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
    EXPECT_NE(Create("OBJECTID=<LATE>;"), 0u);
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
}

// A database whose creator committed nothing (no tables, version 0): the
// well-known objects still answer, and the next change fills it in.
TEST_F(StoreTest, StoreWithoutItsTablesCountsAsNoStoreYet) {
    hltest::WriteFile(db, "");
    // Setting the application ID makes SQLite write its header, so the file is no longer empty but
    // still has no tables. The non-empty check below keeps this case apart from a zero-length
    // file.
    ASSERT_TRUE(hltest::SqlExec(db, "PRAGMA application_id=" +
                                        std::to_string(hl_internal::store::kApplicationId)));
    const std::string before = hltest::ReadFile(db);
    ASSERT_FALSE(before.empty());

    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
    EXPECT_EQ(WinQueryObject("<NO_SUCH>"), 0u);
    EXPECT_EQ(hl_internal::store::ObjectCount(), 9);
    EXPECT_EQ(Info(0x3E4DC).className, "WPDrives");
    // The same query goes through the hl program in its own process, which prints the handle in
    // decimal. Neither route may write to the file, as the comparison after it checks.
    hltest::RunResult r = hltest::RunHl({"<WP_DESKTOP>"}, {.env = {{"OS2_DESKTOP_DB", db}}});
    EXPECT_EQ(r.out, "255189");
    EXPECT_EQ(hltest::ReadFile(db), before);

    HOBJECT h = Create("OBJECTID=<LATE>;");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WinQueryObject("<LATE>"), h);
    EXPECT_EQ(hl_internal::store::ObjectCount(), 10);
}

// A store whose pages were overwritten: every query answers 0 or the right
// handle, and reading leaves the file as it was.
TEST_F(StoreTest, StoreWithDamagedPagesIsReadWithoutHarm) {
    // The writer creates 300 objects with the prefix D and prints one handle per line, so line i
    // belongs to the ID <D_i>.
    hltest::RunResult made =
        hltest::Run({STORE_WRITER, "D", "300"}, {.env = {{"OS2_DESKTOP_DB", db}}});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> handles;
    size_t start = 0;
    for (size_t nl; (nl = made.out.find('\n', start)) != std::string::npos; start = nl + 1)
        handles.push_back(made.out.substr(start, nl - start));
    ASSERT_EQ(handles.size(), 300u);

    std::string bytes = hltest::ReadFile(db);
    // More than four pages of 4096 bytes are needed, so that plenty of data lies beyond the first
    // page.
    ASSERT_GT(bytes.size(), 4u * 4096u);
    // The first 4096 bytes, which hold the SQLite header, stay intact, so the file still opens and
    // the damage shows up later, while pages are read. The values are fixed so that runs repeat:
    // offset 4096 gets 0x00 and offset 4099 gets 0x15.
    for (size_t i = 4096; i < bytes.size(); i += 3)
        bytes[i] = static_cast<char>(i * 7);
    hltest::WriteFile(db, bytes);

    for (size_t i : {size_t{0}, size_t{150}, size_t{299}}) {
        const std::string id = "<D_" + std::to_string(i) + ">";
        SCOPED_TRACE(id);
        HOBJECT h = WinQueryObject(id.c_str());
        // Failing to find the object is acceptable, but returning another object's handle is not.
        EXPECT_TRUE(h == 0 || std::to_string(h) == handles[i]) << h;
        hltest::RunResult r = hltest::RunHl({id}, {.env = {{"OS2_DESKTOP_DB", db}}});
        // A signal of 0 means the program ended by itself and did not crash on the damaged pages.
        EXPECT_EQ(r.signal, 0);
        EXPECT_TRUE(r.out == "0" || r.out == handles[i]) << r.out;
    }
    EXPECT_EQ(hltest::ReadFile(db), bytes);
}

// The store may be reached through a symbolic link, for queries and changes.
TEST_F(StoreTest, StoreReachedThroughASymbolicLink) {
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
    const std::string link = dir.file("link.db");
    // The link dangles at first, as its target file does not exist yet. The query must treat that
    // as no store, and the creation must make the file where the link points.
    ASSERT_EQ(symlink(dir.file("real/desktop.db").c_str(), link.c_str()), 0);
    ScopedEnv viaLink("OS2_DESKTOP_DB", link);
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
    HOBJECT h = Create("OBJECTID=<LINKED>;");
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(hltest::FileExists(dir.file("real/desktop.db")));
    hltest::RunResult r = hltest::RunHl({"<LINKED>"}, {.env = {{"OS2_DESKTOP_DB", link}}});
    EXPECT_EQ(r.out, std::to_string(h));
}

// The store and the folders made for it are private to their owner, whatever
// the umask.
TEST_F(StoreTest, StoreIsPrivateWhateverTheUmask) {
    // 0277 is the hard case: it takes the owner's write bit, turning 0600 into 0400 and 0700 into
    // 0500. The modes must therefore be set explicitly and not left to the umask.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        // Neither folder level exists yet, so both are made along with the store. to_string prints
        // the mask in decimal, so 022 gives m18.
        const std::string path = dir.file("m" + std::to_string(mask) + "/a/desktop.db");
        ScopedEnv store("OS2_DESKTOP_DB", path);
        HOBJECT h = 0;
        {
            // The umask is changed around the creation alone, so files and folders made elsewhere
            // in the test keep their usual modes.
            hltest::ScopedUmask umask(mask);
            h = Create("");
        }
        ASSERT_NE(h, 0u);
        struct stat file;
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 07777, 0600u);
        for (const char* side : {"-journal", "-wal", "-shm"}) // none outlives its change
            EXPECT_FALSE(hltest::FileExists(path + side)) << side;
        for (const std::string& d :
             {dir.file("m" + std::to_string(mask)), dir.file("m" + std::to_string(mask) + "/a")}) {
            struct stat st;
            ASSERT_EQ(stat(d.c_str(), &st), 0) << d;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << d;
        }
    }
}

TEST_F(StoreTest, QueryIsNotBlockedByAWriterInALongTransaction) {
    HOBJECT a = Create("OBJECTID=<A>;");
    ASSERT_NE(a, 0u);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, but with a rollback journal readers are still
    // admitted until the writer starts to commit. The uncommitted DELETE makes the transaction a
    // real change.
    ASSERT_EQ(
        sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM settings;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(WinQueryObject("<A>"), a);
    hltest::RunResult r = hltest::RunHl({"<A>"}, {.env = {{"OS2_DESKTOP_DB", db}}});
    EXPECT_EQ(r.out, std::to_string(a));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// Readers meanwhile always find what was committed before.
TEST_F(StoreTest, EightWritersAtOnceLoseNothing) {
    const HOBJECT before = Create("OBJECTID=<BEFORE>;"); // the store exists before the race
    ASSERT_NE(before, 0u);
    std::vector<std::thread> runs;
    // The results are sized up front so that each thread writes its own element and no
    // reallocation can move them, which makes a lock unnecessary.
    std::vector<hltest::RunResult> results(8);
    for (int i = 0; i < 8; ++i)
        runs.emplace_back([&, i] {
            results[static_cast<size_t>(i)] =
                hltest::Run({STORE_WRITER, "W" + std::to_string(i), "500"},
                            {.env = {{"OS2_DESKTOP_DB", db}}, .timeoutSeconds = 240});
        });
    // The flag is atomic because two threads use it. The answers need no such care: the reader
    // alone appends to them, and they are examined after it has been joined.
    std::atomic<bool> writing{true};
    std::vector<std::string> readAnswers;
    std::thread reader([&] {
        while (writing)
            for (const char* id : {"<BEFORE>", "<WP_DESKTOP>"})
                readAnswers.push_back(hltest::RunHl({id}, {.env = {{"OS2_DESKTOP_DB", db}}}).out);
    });
    for (auto& t : runs)
        t.join();
    // The flag falls after the writers are joined, so the reader keeps querying throughout the
    // race.
    writing = false;
    reader.join();
    // The flag is tested between pairs of queries, so answers come in twos: even positions belong
    // to <BEFORE> and odd ones to <WP_DESKTOP>.
    for (size_t i = 0; i < readAnswers.size(); ++i)
        EXPECT_EQ(readAnswers[i], i % 2 == 0 ? std::to_string(before) : "255189") << i;
    EXPECT_GT(readAnswers.size(), 0u);
    std::set<std::string> handles;
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 0) << r.err;
        size_t start = 0;
        for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
            handles.insert(r.out.substr(start, nl - start));
    }
    // Eight writers times 500 objects. The set drops duplicates, so a handle given out twice would
    // make it smaller than 4000.
    EXPECT_EQ(handles.size(), 4000u);
    // The pattern wants a digit after the W, so <WP_DESKTOP> and the other well-known objects are
    // not counted.
    EXPECT_EQ(SqlValue(db, "SELECT COUNT(*) FROM objects WHERE object_id GLOB '<W[0-7]_*'"),
              "4000");
    EXPECT_EQ(SqlValue(db, "PRAGMA integrity_check"), "ok");
}

// Writers that find no store create it together: none of them fails while
// another one sets the store up.
TEST_F(StoreTest, EightWritersCreatingTheStoreTogetherAllSucceed) {
    // A store can be created just once per path, so each round uses a new file to run the race
    // again.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string path = dir.file("new" + std::to_string(round) + ".db");
        const std::string gate = dir.file("gate" + std::to_string(round));
        std::vector<std::thread> runs;
        std::vector<hltest::RunResult> results(8);
        for (int i = 0; i < 8; ++i)
            runs.emplace_back([&, i] {
                results[static_cast<size_t>(i)] =
                    hltest::Run({STORE_WRITER, "N" + std::to_string(i), "3", gate},
                                {.env = {{"OS2_DESKTOP_DB", path}}});
            });
        // Let them go together once all of them are ready.
        for (int i = 0; i < 8; ++i)
            while (!hltest::FileExists(gate + ".N" + std::to_string(i)))
                usleep(500);
        // The loop above waits for a ready file from each writer, named after the gate and its
        // prefix. Creating the gate then releases them together, so that slow process starts do
        // not spread them out.
        hltest::WriteFile(gate, "");
        for (auto& t : runs)
            t.join();
        for (const auto& r : results)
            EXPECT_EQ(r.status, 0) << r.err;
        // Eight writers with three objects each make 24, so no writer's objects were lost while
        // another set up the tables.
        EXPECT_EQ(SqlValue(path, "SELECT COUNT(*) FROM objects WHERE object_id GLOB '<N[0-7]_*'"),
                  "24");
        EXPECT_EQ(SqlValue(path, "PRAGMA journal_mode"), "delete");
    }
}

// The rounds share one store, so later writers must also cope with what a killed one left behind.
// The prefixes K0, K1 and K2 keep their object IDs apart.
TEST_F(StoreTest, WriterKilledMidChangeLeavesAnIntactStore) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's standard output becomes the pipe, so the parent sees handles as they are
            // printed. If execl fails, _exit leaves without running the test program's own exit
            // handlers in the child.
            dup2(out[1], 1);
            close(out[0]);
            setenv("OS2_DESKTOP_DB", db.c_str(), 1);
            std::string prefix = "K" + std::to_string(round);
            execl(STORE_WRITER, STORE_WRITER, prefix.c_str(), "-1", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must give up its copy of the write end, or read would block forever instead
        // of returning 0 if the writer died early.
        close(out[1]);
        // Read committed handles until a few hundred are in, then kill.
        std::string got;
        char buf[4096];
        size_t lines = 0;
        // The limits are 200, 300 and 400 lines, so the kill lands at a different point in each
        // round.
        while (lines < 200u + 100u * static_cast<size_t>(round)) {
            ssize_t n = read(out[0], buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, static_cast<size_t>(n));
            // A read may stop in the middle of a line, so newlines are counted over all the text
            // received so far.
            lines = static_cast<size_t>(std::count(got.begin(), got.end(), '\n'));
        }
        kill(pid, SIGKILL);
        // Waiting makes sure that the process is gone and its file locks are released before the
        // store is checked.
        waitpid(pid, nullptr, 0);
        close(out[0]);
        EXPECT_EQ(SqlValue(db, "PRAGMA integrity_check"), "ok");
        size_t start = 0;
        // Only text ended by a newline is used, so a handle cut off by the kill is ignored. A
        // complete line reports a committed object, which must survive.
        for (size_t nl; (nl = got.find('\n', start)) != std::string::npos; start = nl + 1) {
            HOBJECT h = static_cast<HOBJECT>(std::stoul(got.substr(start, nl - start)));
            hl_internal::store::ObjectInfo info;
            ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, info)) << h;
        }
    }
}

} // namespace
