// The object calls on real stores in the test's own folder: destroying,
// moving, copying and shadowing objects, reading them back whole, visiting
// them, composing their setup strings and removing a setting, each with the
// refusals and store faults it must report.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include "tests/support/store.h"
#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

using hltest::ScopedEnv;

namespace {

constexpr HOBJECT kDesktop = 255189;
constexpr HOBJECT kOs2Sys = 0x3E4D6;  // <WP_OS2SYS>
constexpr HOBJECT kConfig = 0x3E4D7;  // <WP_CONFIG>
constexpr HOBJECT kNowhere = 0x3E4DA; // <WP_NOWHERE>
constexpr HOBJECT kMissing = 0x2FFFE;

class DesktopObjects : public hltest::StoreFixture {
  protected:
    ScopedEnv driveEnv{"OS2_DRIVE_E", dir.path()};

    // A folder <name> on the desktop, a program inside it, and a program in
    // a directory of drive E whose settings name a file of that directory.
    HOBJECT folder = 0, inside = 0, inDirectory = 0;
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.file("apps").c_str(), 0755), 0);
        hltest::WriteFile(dir.file("apps/tool.exe"), "binary");
        folder = WinCreateObject("WPFolder", "Box", "OBJECTID=<BOX>;", "<WP_DESKTOP>", 0);
        inside = WinCreateObject("WPProgram", "In", "EXENAME=E:\\apps\\tool.exe;", "<BOX>", 0);
        inDirectory =
            WinCreateObject("WPProgram", "Dir", "EXENAME=E:\\apps\\tool.exe;", "E:\\apps", 0);
        ASSERT_NE(folder, 0u);
        ASSERT_NE(inside, 0u);
        ASSERT_NE(inDirectory, 0u);
    }

    static DesktopObject Query(HOBJECT handle) {
        DesktopObject o;
        EXPECT_TRUE(QueryDesktopObject(handle, &o)) << handle;
        return o;
    }
    static bool Exists(HOBJECT handle) {
        DesktopObject o;
        return QueryDesktopObject(handle, &o) != FALSE_;
    }
};

// What a refused call must leave: its error number, no store fault, and the
// store as it was.
struct Refusal {
    const char* name;
    std::function<bool()> call; // true when the call failed
    ULONG error;
};
void ExpectRefusals(const std::string& db, const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = hltest::SqlDump(db);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | c.error);
        EXPECT_EQ(LastDesktopStoreFault().problem, DESKTOP_STORE_OK);
        EXPECT_EQ(hltest::SqlDump(db), before);
    }
}

TEST_F(DesktopObjects, DestroyRefusals) {
    const HOBJECT kept = WinCreateObject("WPProgram", "Kept", "NODELETE=yes;", "<BOX>", 0);
    const HOBJECT lone = WinCreateObject("WPProgram", "Lone", "NODELETE=YES;", "<WP_DESKTOP>", 0);
    ASSERT_NE(kept, 0u);
    ASSERT_NE(lone, 0u);
    ExpectRefusals(
        db, {
                {"handle 0", [] { return !WinDestroyObject(0); }, WPERR_OBJECT_NOT_FOUND},
                {"missing", [] { return !WinDestroyObject(kMissing); }, WPERR_OBJECT_NOT_FOUND},
                {"the desktop", [] { return !WinDestroyObject(kDesktop); }, WPERR_PROTECTED_CLASS},
                {"a well-known folder", [] { return !WinDestroyObject(kOs2Sys); },
                 WPERR_PROTECTED_CLASS},
                {"NODELETE=YES", [&] { return !WinDestroyObject(lone); }, WPERR_PROTECTED_CLASS},
                {"a folder holding a NODELETE object", [&] { return !WinDestroyObject(folder); },
                 WPERR_PROTECTED_CLASS},
            });
    EXPECT_TRUE(Exists(inside));
}

// A folder goes with its contents, however deep, and the shadows of all of
// them; no object is left in a location that is gone, and no host file or
// directory is touched.
TEST_F(DesktopObjects, DestroyTakesAFolderWithItsContentsAndShadows) {
    const HOBJECT sub = WinCreateObject("WPFolder", "Sub", "OBJECTID=<SUB>;", "<BOX>", 0);
    const HOBJECT deep = WinCreateObject("WPProgram", "Deep", "", "<SUB>", 0);
    const HOBJECT shadowOfDeep = WinCreateShadow(deep, kNowhere, 0);
    const HOBJECT shadowOfBox = WinCreateShadow(folder, kDesktop, 0);
    const HOBJECT shadowOfShadow = WinCreateShadow(shadowOfDeep, kDesktop, 0);
    const HOBJECT outside = WinCreateObject("WPProgram", "Out", "", "<WP_DESKTOP>", 0);
    for (HOBJECT h : {sub, deep, shadowOfDeep, shadowOfBox, shadowOfShadow, outside})
        ASSERT_NE(h, 0u);
    const std::string files = hltest::Listing(dir.file("apps"));

    EXPECT_TRUE(WinDestroyObject(folder));
    for (HOBJECT h : {folder, inside, sub, deep, shadowOfDeep, shadowOfBox, shadowOfShadow}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(Exists(h));
        EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_OBJECT_NOT_FOUND);
    }
    EXPECT_TRUE(Exists(outside));
    EXPECT_EQ(hltest::SqlValue(db, "SELECT COUNT(*) FROM settings WHERE handle NOT IN "
                                   "(SELECT handle FROM objects)"),
              "0");
    EXPECT_EQ(hltest::SqlValue(db, "SELECT COUNT(*) FROM objects WHERE location LIKE '<%' AND "
                                   "location NOT IN (SELECT object_id FROM objects "
                                   "WHERE object_id IS NOT NULL)"),
              "0");

    // An object in a directory: the store forgets it, the directory and the
    // file its settings name stay.
    EXPECT_TRUE(WinDestroyObject(inDirectory));
    EXPECT_FALSE(Exists(inDirectory));
    EXPECT_EQ(hltest::Listing(dir.file("apps")), files);
    EXPECT_EQ(hltest::ReadFile(dir.file("apps/tool.exe")), "binary");

    // Handles are never given again.
    const HOBJECT next = WinCreateObject("WPProgram", "Next", "", "<WP_DESKTOP>", 0);
    for (HOBJECT h : {inside, deep, shadowOfDeep, shadowOfBox, shadowOfShadow, inDirectory})
        EXPECT_NE(next, h);
}

TEST_F(DesktopObjects, MoveKeepsTheHandleAndRefusesWhatOs2Refuses) {
    const HOBJECT sub = WinCreateObject("WPFolder", "Sub", "OBJECTID=<SUB>;", "<BOX>", 0);
    const HOBJECT fixed = WinCreateObject("WPProgram", "Fixed", "NOMOVE=Yes;", "<WP_DESKTOP>", 0);
    const HOBJECT noId = WinCreateObject("WPFolder", "No ID", "", "<WP_DESKTOP>", 0);
    ASSERT_NE(sub, 0u);
    ASSERT_NE(fixed, 0u);
    ASSERT_NE(noId, 0u);
    ExpectRefusals(
        db,
        {
            {"handle 0", [] { return WinMoveObject(0, kOs2Sys, 0) == 0; }, WPERR_OBJECT_NOT_FOUND},
            {"missing", [] { return WinMoveObject(kMissing, kOs2Sys, 0) == 0; },
             WPERR_OBJECT_NOT_FOUND},
            {"the desktop", [] { return WinMoveObject(kDesktop, kOs2Sys, 0) == 0; },
             WPERR_PROTECTED_CLASS},
            {"a well-known folder", [] { return WinMoveObject(kConfig, kOs2Sys, 0) == 0; },
             WPERR_PROTECTED_CLASS},
            {"NOMOVE=YES", [&] { return WinMoveObject(fixed, kOs2Sys, 0) == 0; },
             WPERR_PROTECTED_CLASS},
            {"into a missing folder", [&] { return WinMoveObject(inside, kMissing, 0) == 0; },
             WPERR_INVALID_FOLDER},
            {"into no folder", [&] { return WinMoveObject(inside, inDirectory, 0) == 0; },
             WPERR_INVALID_FOLDER},
            {"into a folder without an ID", [&] { return WinMoveObject(inside, noId, 0) == 0; },
             WPERR_INVALID_FOLDER},
            {"a folder into itself", [&] { return WinMoveObject(folder, folder, 0) == 0; },
             WPERR_INVALID_FOLDER},
            {"a folder into its own subfolder", [&] { return WinMoveObject(folder, sub, 0) == 0; },
             WPERR_INVALID_FOLDER},
        });

    // A folder moves with what it holds; handles stay.
    EXPECT_EQ(WinMoveObject(folder, kOs2Sys, 0), folder);
    EXPECT_EQ(Query(folder).location, "<WP_OS2SYS>");
    EXPECT_EQ(Query(inside).location, "<BOX>");
    EXPECT_EQ(WinMoveObject(inDirectory, sub, 0), inDirectory);
    EXPECT_EQ(Query(inDirectory).location, "<SUB>");
    EXPECT_EQ(Query(inDirectory).settings,
              (decltype(DesktopObject::settings){{"EXENAME", "E:\\apps\\tool.exe"}}));
    // Where it is already: nothing to do, and done.
    EXPECT_EQ(WinMoveObject(inDirectory, sub, 0), inDirectory);
    EXPECT_EQ(hltest::ReadFile(dir.file("apps/tool.exe")), "binary");
}

// A folder given a new object ID keeps what it holds, and its shadows keep
// pointing at it: no object is left in a location that is gone.
TEST_F(DesktopObjects, AFolderRenamedKeepsItsContentsAndShadows) {
    const HOBJECT shadow = WinCreateShadow(folder, kNowhere, 0);
    ASSERT_NE(shadow, 0u);
    ASSERT_TRUE(WinSetObjectData(folder, "OBJECTID=<CRATE>;"));
    EXPECT_EQ(Query(inside).location, "<CRATE>");
    EXPECT_EQ(Query(shadow).settings, (decltype(DesktopObject::settings){{"SHADOWID", "<CRATE>"}}));
    // The old ID is free and names nothing: a new folder there starts empty.
    ASSERT_NE(WinCreateObject("WPFolder", "New", "OBJECTID=<BOX>;", "<WP_DESKTOP>", 0), 0u);
    auto count = [](const DesktopObject&, void*) -> BOOL { return TRUE_; };
    EXPECT_EQ(ForEachDesktopObject("<BOX>", count, nullptr), 0);
    EXPECT_EQ(ForEachDesktopObject("<CRATE>", count, nullptr), 1);
    // Destroying it now takes its contents and its shadow.
    EXPECT_TRUE(WinDestroyObject(folder));
    EXPECT_FALSE(Exists(inside));
    EXPECT_FALSE(Exists(shadow));
}

TEST_F(DesktopObjects, CopyAndShadow) {
    const HOBJECT named =
        WinCreateObject("WPProgram", "Named", "OBJECTID=<NAMED>;A=1;B=2;", "<BOX>", 0);
    const HOBJECT sealed = WinCreateObject("WPProgram", "Sealed", "NOCOPY=yes;", "<BOX>", 0);
    ASSERT_NE(named, 0u);
    ASSERT_NE(sealed, 0u);
    ExpectRefusals(
        db, {
                {"copy missing", [] { return WinCopyObject(kMissing, kDesktop, 0) == 0; },
                 WPERR_OBJECT_NOT_FOUND},
                {"copy the desktop", [] { return WinCopyObject(kDesktop, kOs2Sys, 0) == 0; },
                 WPERR_PROTECTED_CLASS},
                {"copy NOCOPY=YES", [&] { return WinCopyObject(sealed, kDesktop, 0) == 0; },
                 WPERR_PROTECTED_CLASS},
                {"copy into no folder", [&] { return WinCopyObject(named, inside, 0) == 0; },
                 WPERR_INVALID_FOLDER},
                {"shadow missing", [] { return WinCreateShadow(kMissing, kDesktop, 0) == 0; },
                 WPERR_OBJECT_NOT_FOUND},
                {"shadow into no folder", [&] { return WinCreateShadow(named, inside, 0) == 0; },
                 WPERR_INVALID_FOLDER},
            });

    // A copy: a new handle, the class, title and settings, not the ID.
    const HOBJECT copy = WinCopyObject(named, kNowhere, 0);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, named);
    const DesktopObject c = Query(copy);
    EXPECT_EQ(c.className, "WPProgram");
    EXPECT_EQ(c.title, "Named");
    EXPECT_EQ(c.objectId, "");
    EXPECT_EQ(c.location, "<WP_NOWHERE>");
    EXPECT_EQ(c.settings, Query(named).settings);
    // A folder is copied alone: the copy is empty, the contents stay.
    const HOBJECT box2 = WinCopyObject(folder, kDesktop, 0);
    ASSERT_NE(box2, 0u);
    EXPECT_EQ(Query(box2).className, "WPFolder");
    EXPECT_EQ(Query(box2).objectId, "");
    EXPECT_EQ(Query(inside).location, "<BOX>");

    // Shadows name the object by its ID, or by its handle when it has none;
    // well-known objects may be shadowed.
    struct Shadow {
        HOBJECT of;
        std::string title, shadowId;
    } shadows[] = {{kConfig, "System Setup", "<WP_CONFIG>"},
                   {named, "Named", "<NAMED>"},
                   {inside, "In", std::to_string(inside)}};
    for (const Shadow& s : shadows) {
        SCOPED_TRACE(s.title);
        const HOBJECT h = WinCreateShadow(s.of, folder, 0);
        ASSERT_NE(h, 0u);
        const DesktopObject o = Query(h);
        EXPECT_EQ(o.className, "WPShadow");
        EXPECT_EQ(o.title, s.title);
        EXPECT_EQ(o.location, "<BOX>");
        EXPECT_EQ(o.settings, (decltype(DesktopObject::settings){{"SHADOWID", s.shadowId}}));
    }
}

TEST_F(DesktopObjects, RemoveObjectSetting) {
    ASSERT_TRUE(WinSetObjectData(inside, "ICON=x.ico;"));
    ExpectRefusals(
        db,
        {
            {"missing object", [] { return !RemoveObjectSetting(kMissing, "A"); },
             WPERR_OBJECT_NOT_FOUND},
            {"missing key", [&] { return !RemoveObjectSetting(inside, "NOPE"); },
             WPERR_INVALID_COUNT},
            {"TITLE", [&] { return !RemoveObjectSetting(inside, "title"); }, WPERR_INVALID_BUFFER},
            {"OBJECTID", [&] { return !RemoveObjectSetting(folder, "OBJECTID"); },
             WPERR_INVALID_BUFFER},
            {"empty", [&] { return !RemoveObjectSetting(inside, ""); }, WPERR_INVALID_BUFFER},
            {"null", [&] { return !RemoveObjectSetting(inside, nullptr); }, WPERR_INVALID_BUFFER},
            {"a blank in it", [&] { return !RemoveObjectSetting(inside, "IC ON"); },
             WPERR_INVALID_BUFFER},
            {"a setup", [&] { return !RemoveObjectSetting(inside, "ICON=x"); },
             WPERR_INVALID_BUFFER},
        });
    EXPECT_TRUE(RemoveObjectSetting(inside, "icon"));
    EXPECT_EQ(Query(inside).settings,
              (decltype(DesktopObject::settings){{"EXENAME", "E:\\apps\\tool.exe"}}));
    EXPECT_FALSE(RemoveObjectSetting(inside, "ICON"));
}

TEST_F(DesktopObjects, QueryReadsTheObjectWhole) {
    ASSERT_TRUE(WinSetObjectData(inside, "Z=last;a_b=\xe9t\xe9;OBJECTID=<IN>;TITLE=Inner;"));
    const DesktopObject o = Query(inside);
    EXPECT_EQ(o.handle, inside);
    EXPECT_EQ(o.className, "WPProgram");
    EXPECT_EQ(o.title, "Inner");
    EXPECT_EQ(o.objectId, "<IN>");
    EXPECT_EQ(o.location, "<BOX>");
    EXPECT_EQ(o.settings,
              (decltype(DesktopObject::settings){
                  {"A_B", "\xe9t\xe9"}, {"EXENAME", "E:\\apps\\tool.exe"}, {"Z", "last"}}));
    std::string setup;
    ASSERT_TRUE(ComposeObjectSetup(o, &setup));
    EXPECT_EQ(setup, "OBJECTID=<IN>;TITLE=Inner;A_B=\xe9t\xe9;EXENAME=E:\\apps\\tool.exe;Z=last;");
    // The string changes nothing when it is applied.
    const std::string before = hltest::SqlDump(db);
    EXPECT_TRUE(WinSetObjectData(inside, setup.c_str()));
    EXPECT_EQ(hltest::SqlDump(db), before);

    EXPECT_FALSE(QueryDesktopObject(inside, nullptr));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_INVALID_BUFFER);
    EXPECT_FALSE(QueryDesktopSnapshot(nullptr));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_INVALID_BUFFER);
    EXPECT_FALSE(ComposeObjectSetup(o, nullptr));
    DesktopObject none;
    EXPECT_FALSE(QueryDesktopObject(kMissing, &none));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_OBJECT_NOT_FOUND);
    EXPECT_EQ(LastDesktopStoreFault().problem, DESKTOP_STORE_OK);
}

TEST_F(DesktopObjects, WithoutAStoreTheWellKnownObjectsAnswer) {
    ScopedEnv other("OS2_DESKTOP_DB", dir.file("none/desktop.db"));
    EXPECT_EQ(DesktopStorePath(), dir.file("none/desktop.db"));
    const DesktopObject d = Query(kDesktop);
    EXPECT_EQ(d.className, "WPDesktop");
    EXPECT_EQ(d.title, "Desktop");
    EXPECT_EQ(d.objectId, "<WP_DESKTOP>");
    EXPECT_EQ(d.location, "");
    EXPECT_TRUE(d.settings.empty());
    std::vector<HOBJECT> seen;
    auto collect = [](const DesktopObject& o, void* c) -> BOOL {
        static_cast<std::vector<HOBJECT>*>(c)->push_back(o.handle);
        return TRUE_;
    };
    EXPECT_EQ(ForEachDesktopObject(nullptr, collect, &seen), 9);
    EXPECT_EQ(seen.front(), kDesktop);
    EXPECT_EQ(seen.back(), 0x3E4DDu);
    seen.clear();
    EXPECT_EQ(ForEachDesktopObject("", collect, &seen), 1);
    EXPECT_EQ(ForEachDesktopObject("<WP_NOWHERE>", collect, &seen), 0);
    seen.clear();
    EXPECT_EQ(ListDesktopObjects(nullptr, collect, &seen), 9);
    EXPECT_EQ(seen.front(), kDesktop);
    EXPECT_EQ(seen.back(), 0x3E4DDu);
    EXPECT_EQ(ListDesktopObjects("<WP_NOWHERE>", collect, &seen), 0);
    EXPECT_FALSE(WinDestroyObject(kMissing));
    EXPECT_FALSE(hltest::FileExists(dir.file("none")));
}

TEST_F(DesktopObjects, VisitAllOrOneFolderAndStopEarly) {
    struct Seen {
        std::vector<HOBJECT> handles;
        size_t stopAfter = 0;
    };
    auto collect = [](const DesktopObject& o, void* c) -> BOOL {
        Seen* s = static_cast<Seen*>(c);
        s->handles.push_back(o.handle);
        return s->handles.size() == s->stopAfter ? FALSE_ : TRUE_;
    };
    const HOBJECT second = WinCreateObject("WPProgram", "Two", "", "<BOX>", 0);
    struct Case {
        const char* folder;
        size_t stopAfter;
        std::vector<HOBJECT> expected;
    } cases[] = {
        {"<BOX>", 0, {inside, second}},
        {"<BOX>", 1, {inside}},
        {"E:\\apps", 0, {inDirectory}},
        {"e:\\apps", 0, {}}, // compared as written
        {"<NONE>", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Seen s{{}, c.stopAfter};
        EXPECT_EQ(ForEachDesktopObject(c.folder, collect, &s),
                  static_cast<LONG>(c.expected.size()));
        EXPECT_EQ(s.handles, c.expected);
    }
    Seen all;
    EXPECT_EQ(ForEachDesktopObject(nullptr, collect, &all), 9 + 4);
    EXPECT_EQ(ForEachDesktopObject(nullptr, nullptr, nullptr), 9 + 4); // counted
    EXPECT_EQ(ForEachDesktopObject("<BOX>", nullptr, nullptr), 2);
    EXPECT_TRUE(std::is_sorted(all.handles.begin(), all.handles.end()));
}

// The list without settings gives what the whole visit gives, settings
// left out: for every folder and early stop, on a store of many rows
// (several of the read's blocks, a title larger than a block, classes and
// locations that alternate and repeat, objects without an ID).
TEST_F(DesktopObjects, ListGivesTheVisitWithoutSettings) {
    using Record = std::tuple<HOBJECT, std::string, std::string, std::string, std::string>;
    struct Seen {
        std::vector<Record> records;
        size_t stopAfter = 0;
        bool settingsEmpty = true;
    };
    auto collect = [](const DesktopObject& o, void* c) -> BOOL {
        Seen* s = static_cast<Seen*>(c);
        s->records.emplace_back(o.handle, o.className, o.title, o.objectId, o.location);
        s->settingsEmpty = s->settingsEmpty && o.settings.empty();
        return s->records.size() == s->stopAfter ? FALSE_ : TRUE_;
    };
    ASSERT_TRUE(hltest::SqlExec(
        db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO objects(handle, object_id, class, title, location) "
            "SELECT 0x10000000 + i, CASE WHEN i % 3 = 0 THEN NULL ELSE '<ROW_' || i || '>' END, "
            "CASE i % 2 WHEN 0 THEN 'WPProgram' ELSE 'WPDataFile' END, "
            "printf('%.*c', i % 97, 't'), CASE WHEN i % 5 = 0 THEN '<BOX>' ELSE 'E:\\apps' END "
            "FROM n; "
            "INSERT INTO settings(handle, key, value) VALUES (0x10000004, 'EXENAME', 'x.exe'); "
            "INSERT INTO objects(handle, object_id, class, title, location) "
            "VALUES (0x20000000, NULL, 'WPProgram', printf('%.*c', 1500000, 'L'), '<BOX>');"));
    // The fixture's three objects: <BOX> on the desktop, one in it, one in E:\apps.
    constexpr LONG kAll = 9 + 3 + 30001, kInBox = 1 + 6000 + 1, kInApps = 1 + 24000;
    struct Case {
        const char* folder;
        size_t stopAfter;
        LONG visited, counted;
    } cases[] = {
        {nullptr, 0, kAll, kAll},          {nullptr, 5, 5, kAll},
        {"<BOX>", 0, kInBox, kInBox},      {"<BOX>", 1, 1, kInBox},
        {"E:\\apps", 0, kInApps, kInApps}, {"<WP_NOWHERE>", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder ? c.folder : "(all)");
        SCOPED_TRACE(c.stopAfter);
        Seen list{{}, c.stopAfter}, visit{{}, c.stopAfter};
        EXPECT_EQ(ListDesktopObjects(c.folder, collect, &list), c.visited);
        EXPECT_EQ(ForEachDesktopObject(c.folder, collect, &visit), c.visited);
        EXPECT_TRUE(list.records == visit.records);
        EXPECT_TRUE(list.settingsEmpty);
        EXPECT_EQ(ListDesktopObjects(c.folder, nullptr, nullptr), c.counted);
    }
}

TEST_F(DesktopObjects, ComposeObjectSetupRefusesWhatCannotStand) {
    using Settings = decltype(DesktopObject::settings);
    struct Case {
        const char* name;
        DesktopObject object;
        const char* setup; // null: refused
    } cases[] = {
        {"title only", {0, "WPFolder", "Notes", "", "", {}}, "TITLE=Notes;"},
        {"empty title and value",
         {0, "WPFolder", "", "<X>", "", {{"A", ""}}},
         "OBJECTID=<X>;TITLE=;A=;"},
        {"blanks kept", {0, "", " t ", "", "", {{"A", " v "}}}, "TITLE= t ;A= v ;"},
        {"bytes kept", {0, "", "\xff\x01", "", "", {{"B", "\x80"}}}, "TITLE=\xff\x01;B=\x80;"},
        {"title with ;", {0, "", "a;b", "", "", {}}, nullptr},
        {"value with ;", {0, "", "t", "", "", {{"A", "1;B=2"}}}, nullptr},
        {"value with NUL", {0, "", "t", "", "", {{"A", std::string("1\0", 2)}}}, nullptr},
        {"lower-case key", {0, "", "t", "", "", {{"b", "1"}}}, nullptr},
        {"empty key", {0, "", "t", "", "", {{"", "1"}}}, nullptr},
        {"TITLE among settings", {0, "", "t", "", "", {{"TITLE", "x"}}}, nullptr},
        {"OBJECTID among settings", {0, "", "t", "", "", {{"OBJECTID", "<X>"}}}, nullptr},
        {"keys out of order", {0, "", "t", "", "", Settings{{"B", "1"}, {"A", "2"}}}, nullptr},
        {"a key twice", {0, "", "t", "", "", Settings{{"A", "1"}, {"A", "2"}}}, nullptr},
        {"ill-formed ID", {0, "", "t", "NOBRACKETS", "", {}}, nullptr},
        {"ID with ;", {0, "", "t", "<a;b>", "", {}}, nullptr},
        {"ID too long", {0, "", "t", "<" + std::string(254, 'x') + ">", "", {}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string setup = "old";
        EXPECT_EQ(ComposeObjectSetup(c.object, &setup), c.setup ? TRUE_ : FALSE_);
        EXPECT_EQ(setup, c.setup ? c.setup : "");
    }
}

// The store's length limit is the composed setup string's length: exactly
// WP_MAX_SETUP bytes are taken, one more is refused.
TEST_F(DesktopObjects, TheLengthLimitIsTheComposedString) {
    const std::string fixed = "TITLE=In;EXENAME=E:\\apps\\tool.exe;L=;";
    const std::string fill(WP_MAX_SETUP - fixed.size(), 'v');
    ASSERT_TRUE(WinSetObjectData(inside, ("L=" + fill + ";").c_str()));
    std::string setup;
    ASSERT_TRUE(ComposeObjectSetup(Query(inside), &setup));
    EXPECT_EQ(setup.size(), WP_MAX_SETUP);
    EXPECT_FALSE(WinSetObjectData(inside, ("L=" + fill + "v;").c_str()));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_BUFFER_OVERFLOW);
    // An object ID counts as the composer writes it.
    EXPECT_FALSE(WinSetObjectData(inside, "OBJECTID=<I>;"));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_BUFFER_OVERFLOW);
}

// A store that cannot be used fails every call with the same error number
// and the fault, whether the call reads or writes and however it names the
// object; never WPERR_OBJECT_NOT_FOUND.
TEST_F(DesktopObjects, AStoreThatCannotBeUsedFailsEveryCallAlike) {
    struct Store {
        const char* name;
        std::function<void(const std::string&)> make;
        DesktopStoreProblem problem;
        const char* detail;
    } stores[] = {
        {"a text file", [](const std::string& p) { hltest::WriteFile(p, std::string(4096, 'x')); },
         DESKTOP_STORE_NOT_A_STORE, "not an SQLite database"},
        {"a newer version",
         [this](const std::string& p) {
             std::filesystem::copy_file(db, p);
             ASSERT_TRUE(hltest::SqlExec(p, "PRAGMA user_version=99;"));
         },
         DESKTOP_STORE_NEWER_VERSION, "schema version 99"},
        {"another program's",
         [this](const std::string& p) {
             std::filesystem::copy_file(db, p);
             ASSERT_TRUE(hltest::SqlExec(p, "PRAGMA application_id=7;"));
         },
         DESKTOP_STORE_NOT_A_STORE, "another program's database (application id 7)"},
    };
    auto collect = [](const DesktopObject&, void*) -> BOOL { return TRUE_; };
    struct Call {
        const char* name;
        std::function<bool()> failed;
    } calls[] = {
        {"WinQueryObject", [] { return WinQueryObject("<WP_DESKTOP>") == 0; }},
        {"WinSetObjectData", [] { return !WinSetObjectData(kDesktop, "A=1;"); }},
        {"WinCreateObject",
         [] { return WinCreateObject("WPProgram", "t", "", "<WP_DESKTOP>", 0) == 0; }},
        {"WinDestroyObject", [this] { return !WinDestroyObject(inside); }},
        {"WinMoveObject", [this] { return WinMoveObject(inside, kDesktop, 0) == 0; }},
        {"WinCopyObject", [this] { return WinCopyObject(inside, kDesktop, 0) == 0; }},
        {"WinCreateShadow", [this] { return WinCreateShadow(inside, kDesktop, 0) == 0; }},
        {"QueryDesktopObject",
         [] {
             DesktopObject o;
             return !QueryDesktopObject(kDesktop, &o);
         }},
        {"ForEachDesktopObject",
         [&] { return ForEachDesktopObject(nullptr, collect, nullptr) == -1; }},
        {"ListDesktopObjects", [&] { return ListDesktopObjects(nullptr, collect, nullptr) == -1; }},
        {"RemoveObjectSetting", [this] { return !RemoveObjectSetting(inside, "EXENAME"); }},
        {"QueryDesktopSnapshot",
         [] {
             DesktopSnapshot s;
             return !QueryDesktopSnapshot(&s);
         }},
    };
    for (const Store& s : stores) {
        SCOPED_TRACE(s.name);
        const std::string path = dir.file(std::string(s.name) + ".db");
        s.make(path);
        ScopedEnv use("OS2_DESKTOP_DB", path);
        const std::string before = hltest::ReadFile(path);
        for (const Call& c : calls) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(c.failed());
            EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_OBJWORD_LOCATION);
            const DesktopStoreFault f = LastDesktopStoreFault();
            EXPECT_EQ(f.problem, s.problem);
            EXPECT_EQ(f.path, path);
            EXPECT_EQ(f.detail, s.detail);
        }
        EXPECT_TRUE(hltest::ReadFile(path) == before);
    }
}

// Another user's store of mode 0600: the reason is the host's own, and a
// query and a change fail alike.
TEST_F(DesktopObjects, AnUnreadableStoreGivesTheHostsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "a store the user may not read needs another user";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0600), 0);
    // The child reaches the file by another name: this process's connections,
    // which it inherits, are kept for the name they were opened by.
    const std::string path = db, link = dir.file("link.db");
    ASSERT_EQ(symlink(db.c_str(), link.c_str()), 0);
    const int rc = hltest::RunWithoutRoot([path, link] {
        ScopedEnv use("OS2_DESKTOP_DB", link);
        int failures = 0;
        for (int round = 0; round < 2; ++round) {
            const bool failed =
                round == 0 ? WinQueryObject("<BOX>") == 0 : !WinSetObjectData(kDesktop, "A=1;");
            const ERRORID error = WinGetLastError(NULLHANDLE);
            const DesktopStoreFault f = LastDesktopStoreFault();
            if (!failed || error != (SEVERITY_ERROR << 16 | WPERR_OBJWORD_LOCATION)) ++failures;
            const bool hostWords = f.detail.find("ermission denied") != std::string::npos ||
                                   f.detail.find("belongs to") != std::string::npos;
            if (f.path != path || !hostWords) ++failures;
        }
        DesktopObject o;
        if (QueryDesktopObject(kDesktop, &o) ||
            LastDesktopStoreFault().problem != DESKTOP_STORE_UNREADABLE ||
            LastDesktopStoreFault().detail != "Permission denied")
            ++failures;
        return failures;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DesktopObjects, ProblemTexts) {
    EXPECT_STREQ(DesktopStoreProblemText(DESKTOP_STORE_OK), "");
    EXPECT_STREQ(DesktopStoreProblemText(DESKTOP_STORE_UNREADABLE), "the store cannot be read");
    EXPECT_STREQ(DesktopStoreProblemText(DESKTOP_STORE_NOT_A_STORE), "not a desktop store");
    for (ULONG p = DESKTOP_STORE_BUSY; p <= DESKTOP_STORE_CANNOT_WRITE; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NE(std::string(DesktopStoreProblemText(static_cast<DesktopStoreProblem>(p))), "");
    }
}

} // namespace
