// The tw command as a process: standard output and error bytes, exit status
// and what the store holds afterwards.
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

#include "tests/command/screen.h"
#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include "tests/support/pty.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

using hltest::RunResult;
using hltest::ScopedEnv;
using hltest::TempDir;

namespace {

const std::string PINES = "BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;";

using hltest::SqlDump;

// The arguments as a trace shows them.
std::string Join(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args)
        out += "[" + a.substr(0, 40) + "] ";
    return out;
}

class TwCommand : public hltest::StoreFixture {
  protected:
    TwCommand() : StoreFixture("store/desktop.db") {}
    // The settings tw shows for `object`, without the newline.
    std::string Shown(const std::string& object) {
        RunResult r = Tw({object});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n') << r.out;
        return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
    }
    // A failure case: the arguments and standard error after "tw: ".
    struct Failure {
        std::vector<std::string> args;
        std::string err;
    };
    // Each case fails with `status`, its one line on standard error and no
    // output.
    void ExpectFailures(const std::vector<Failure>& cases, int status) {
        for (const Failure& c : cases) {
            SCOPED_TRACE(Join(c.args));
            RunResult r = Tw(c.args);
            EXPECT_EQ(r.out, "");
            // A usage error ends with the hint to run tw alone.
            EXPECT_EQ(r.err,
                      "tw: " + c.err + (status == 2 ? " (run tw alone for its usage)" : "") + "\n");
            EXPECT_EQ(r.status, status);
        }
    }
    void ExpectDone(const RunResult& r) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
};

TEST_F(TwCommand, TheUsageScreensExampleWorksAsWritten) {
    ExpectDone(Tw({"255189", PINES})); // creates the store
    EXPECT_TRUE(hltest::FileExists(db));
    RunResult hl = Hl({"<WP_DESKTOP>"});
    EXPECT_EQ(hl.out, "255189");
    RunResult shown = Tw({hl.out});
    EXPECT_EQ(shown.out, "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;" + PINES + "\n");
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(Shown("<WP_DESKTOP>"), "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;" + PINES);
}

TEST_F(TwCommand, QueriesWriteNoFile) {
    // Without a store the well-known objects answer, and none is created.
    EXPECT_EQ(Shown("255189"), "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;");
    EXPECT_EQ(Shown("<WP_DRIVES>"), "OBJECTID=<WP_DRIVES>;TITLE=Drives;");
    RunResult r = Tw({"131073"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(hltest::FileExists(dir.file("store")));

    // With one, the query leaves its folder as it found it.
    ASSERT_NE(WinCreateObject("WPProgram", "Editor", "OBJECTID=<ED>;A=1;", "<WP_DESKTOP>", 0), 0u);
    auto listing = [&] {
        std::string out;
        for (const char* name : {"desktop.db", "desktop.db-journal"}) {
            struct stat st {};
            if (stat(dir.file(std::string("store/") + name).c_str(), &st) == 0)
                out += std::string(name) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + "\n";
        }
        return out;
    };
    const std::string before = listing();
    const std::string content = hltest::ReadFile(db);
    EXPECT_EQ(Shown("<ED>"), "OBJECTID=<ED>;TITLE=Editor;A=1;");
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(hltest::ReadFile(db), content);
}

TEST_F(TwCommand, ChangesALibraryObjectByHandleAndById) {
    const HOBJECT h = WinCreateObject("WPProgram", "Editor", "OBJECTID=<MY_EDITOR>;EXENAME=E.EXE;",
                                      "<WP_DESKTOP>", CO_FAILIFEXISTS);
    ASSERT_NE(h, 0u);
    const std::string handle = std::to_string(h);
    EXPECT_EQ(Shown(handle), "OBJECTID=<MY_EDITOR>;TITLE=Editor;EXENAME=E.EXE;");

    ExpectDone(Tw({handle, "STARTUPDIR=C:\\work;exename=VI.EXE;"}));
    ExpectDone(Tw({"<MY_EDITOR>", "TITLE=Vi;PARAMETERS=%*;"}));
    hl_internal::store::ObjectInfo info;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, info));
    EXPECT_EQ(info.title, "Vi");
    EXPECT_EQ(info.settings.at("EXENAME"), "VI.EXE");
    EXPECT_EQ(info.settings.at("STARTUPDIR"), "C:\\work");
    EXPECT_EQ(Shown("<MY_EDITOR>"),
              "OBJECTID=<MY_EDITOR>;TITLE=Vi;EXENAME=VI.EXE;PARAMETERS=%*;STARTUPDIR=C:\\work;");

    // A new object ID: the old one names nothing any more.
    ExpectDone(Tw({handle, "OBJECTID=<VI>;"}));
    EXPECT_EQ(Hl({"<VI>"}).out, handle);
    EXPECT_EQ(Hl({"<MY_EDITOR>"}).out, "0");
    // An object without an ID shows none.
    const HOBJECT bare = WinCreateObject("WPProgram", "Bare", "", "<WP_DESKTOP>", 0);
    EXPECT_EQ(Shown(std::to_string(bare)), "TITLE=Bare;");
}

TEST_F(TwCommand, TheRoundTripChangesNothing) {
    // Without a store: the store comes, the settings stay what they were.
    EXPECT_EQ(Shown("255189"), "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;");
    ExpectDone(Tw({"255189", Shown("255189")}));
    EXPECT_EQ(Shown("255189"), "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;");

    const HOBJECT h = WinCreateObject("WPProgram", "Editor",
                                      "OBJECTID=<ED>;EXENAME=C:\\e.exe;ICON=;NOTE=a b = c 'd';",
                                      "<WP_DESKTOP>", 0);
    ASSERT_NE(h, 0u);
    ASSERT_NE(WinCreateObject("WPFolder", "Other", "OBJECTID=<OTHER>;X=1;", "<WP_DESKTOP>", 0), 0u);
    const std::string handle = std::to_string(h);
    const std::string shown = Shown(handle);
    EXPECT_EQ(shown, "OBJECTID=<ED>;TITLE=Editor;EXENAME=C:\\e.exe;ICON=;NOTE=a b = c 'd';");
    hl_internal::store::ObjectInfo before;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, before));

    // As the shell runs it: tw H "$(tw H)".
    RunResult r = hltest::Run(
        {"/bin/sh", "-c", "\"$0\" \"$1\" \"$(\"$0\" \"$1\")\"", hltest::TwPath(), handle},
        {.env = {{"OS2_DESKTOP_DB", db}}});
    ExpectDone(r);
    EXPECT_EQ(Shown(handle), shown);
    hl_internal::store::ObjectInfo after;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, after));
    EXPECT_EQ(after.objectId, before.objectId);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.className, before.className);
    EXPECT_EQ(after.location, before.location);
    EXPECT_EQ(after.settings, before.settings);

    // From then on the store stays the same to the byte.
    const std::string dump = SqlDump(db);
    ExpectDone(Tw({handle, Shown(handle)}));
    ExpectDone(Tw({"255189", Shown("255189")}));
    EXPECT_EQ(SqlDump(db), dump);
}

TEST_F(TwCommand, UsageErrorsAndBadInputChangeNothing) {
    const std::string notHandle =
        "neither a handle (1 to 4294967295) nor an object ID such as <WP_DESKTOP>";
    const std::string badId = "ill-formed object ID: write it as <NAME>, without \";\", \"<\", "
                              "\">\" or control characters in the name (INVALID_OBJECTID)";
    const std::vector<Failure> cases = {
        {{"0"}, "0: a handle of 0 names no object"},
        {{"0", PINES}, "0: a handle of 0 names no object"},
        {{"+255189"}, "+255189: a handle has no sign"},
        {{"-1", PINES}, "-1: a handle has no sign"},
        {{" 255189"}, " 255189: a handle holds no blanks"},
        {{"255189\t", PINES}, "255189\\x09: a handle holds no blanks"},
        {{"2551 89"}, "2551 89: a handle holds no blanks"},
        {{"0255189"}, "0255189: a handle has no leading zeros"},
        {{"00"}, "00: a handle has no leading zeros"},
        {{"4294967296"}, "4294967296: a handle has 32 bits: 1 to 4294967295"},
        {{"18446744073709551617", PINES},
         "18446744073709551617: a handle has 32 bits: 1 to 4294967295"},
        {{"0x3E4DC"}, "0x3E4DC: " + notHandle},
        {{""}, ": " + notHandle},
        {{"WP_DESKTOP", PINES}, "WP_DESKTOP: " + notHandle},
        {{"255189'; DROP TABLE objects; --"}, "255189'; DROP TABLE objects; --: " + notHandle},
        {{"<WP_DESKTOP"}, "<WP_DESKTOP: " + badId},
        {{"<>", PINES}, "<>: " + badId},
        {{"<A;B>"}, "<A;B>: " + badId},
        {{"<A\nB>", PINES}, "<A\\x0AB>: " + badId},
        // The whole ID, and the limit it passes.
        {{"<" + std::string(300, 'Q') + ">"},
         "<" + std::string(300, 'Q') +
             ">: an object ID holds at most 255 characters, angle brackets included; this one "
             "has 302 (INVALID_OBJECTID)"},
        {{"<" + std::string(254, 'Q') + ">"},
         "<" + std::string(254, 'Q') +
             ">: an object ID holds at most 255 characters, "
             "angle brackets included; this one has 256 "
             "(INVALID_OBJECTID)"},
        {{"255189", PINES, "extra"}, "255189: too many arguments; usage: tw OBJECT [SETUP]"},
    };
    for (bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "with a store" : "without a store");
        if (withStore) {
            ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
        }
        const std::string before = SqlDump(db);
        ExpectFailures(cases, 2);
        EXPECT_EQ(hltest::FileExists(dir.file("store")), withStore);
        EXPECT_EQ(SqlDump(db), before);
    }
}

TEST_F(TwCommand, RefusedChangesSayWhyAndChangeNothing) {
    const HOBJECT h = WinCreateObject("WPProgram", "A", "OBJECTID=<A>;X=1;", "<WP_DESKTOP>", 0);
    ASSERT_NE(WinCreateObject("WPProgram", "B", "OBJECTID=<B>;", "<WP_DESKTOP>", 0), 0u);
    const std::string a = std::to_string(h);
    const std::string notEntry =
        " is no KEY=value; entry, keys being letters, digits and _ (INVALID_BUFFER)";
    const std::vector<Failure> cases = {
        {{"4294967295", PINES}, "4294967295: no such object (OBJECT_NOT_FOUND)"},
        {{"4294967295"}, "4294967295: no such object (OBJECT_NOT_FOUND)"},
        {{"<NO_SUCH>", PINES}, "<NO_SUCH>: no such object (OBJECT_NOT_FOUND)"},
        {{"<NO_SUCH>"}, "<NO_SUCH>: no such object (OBJECT_NOT_FOUND)"},
        // The entry the string breaks at, by its number and byte offset.
        {{a, "X=2;BROKEN"},
         a +
             ": ill-formed setup string: entry 2 at byte offset 4 "
             "(\"BROKEN\")" +
             notEntry},
        {{"<A>", "X=2;K'EY=1;"},
         "<A>: ill-formed setup string: entry 2 at byte offset 4 (\"K'EY=1\")" + notEntry},
        {{"<A>", "X=2;\r"},
         "<A>: ill-formed setup string: entry 2 at byte offset 4 (\"\\x0D\")" + notEntry},
        {{a, "A=1;\r\n"},
         a + ": ill-formed setup string: entry 2 at byte offset 4 (\"\\x0D\\x0A\")" + notEntry},
        {{a, " ;;=v;"},
         a + ": ill-formed setup string: entry 1 at byte offset 3 (\"=v\")" + notEntry},
        {{a, "A=1; B C=2"},
         a + ": ill-formed setup string: entry 2 at byte offset 4 (\" B C=2\")" + notEntry},
        {{a, "A=1;" + std::string(100, 'k')},
         a + ": ill-formed setup string: entry 2 at byte offset 4 (\"" + std::string(60, 'k') +
             "...\")" + notEntry},
        {{a, "X=2;OBJECTID=<B>;"},
         a + ": the setup's OBJECTID belongs to another object (ALREADY_EXISTS)"},
        {{a, "X=2;OBJECTID=B;"}, a + ": the setup's OBJECTID is ill-formed (INVALID_OBJECTID)"},
    };
    const std::string before = SqlDump(db);
    ExpectFailures(cases, 1);
    EXPECT_EQ(SqlDump(db), before);

    // A title that holds ";" cannot be shown as a setup string.
    const HOBJECT odd = WinCreateObject("WPProgram", "A;B", "", "<WP_DESKTOP>", 0);
    RunResult r = Tw({std::to_string(odd)});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tw: " + std::to_string(odd) +
                         ": its title holds \";\", which a setup string cannot carry (tw -z "
                         "shows it)\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(TwCommand, SqlAndLongSetupsAreStoredAsWritten) {
    const std::string sql = "NOTE=x') DROP TABLE objects --;Q=' OR '1'='1;"
                            "DROP_TABLE_objects=\"settings\"";
    ExpectDone(Tw({"<WP_DESKTOP>", sql}));
    // Keys are stored in upper case, values as they are.
    EXPECT_EQ(Shown("255189"),
              "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;DROP_TABLE_OBJECTS=\"settings\";"
              "NOTE=x') DROP TABLE objects --;Q=' OR '1'='1;");
    // SQL in a key is no key at all.
    RunResult r = Tw({"255189", "A=1;X') OR 1=1 --=2;"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(INVALID_BUFFER)"), std::string::npos) << r.err;
    EXPECT_EQ(hl_internal::store::ObjectCount(), 9);
    // Any bytes but NUL are taken, UTF-8 or not; settings as long as tw takes
    // back are stored whole, and a change that would make them longer is
    // refused.
    ExpectDone(Tw({"255189", "TITLE=Schreibtisch \xc3\xa9\xf0\x9f\x96\xa5;"}));
    ExpectDone(Tw({"255189", "CP850=caf\x82 \xc0\xaf \xed\xa0\x80 \x1b;"}));
    const size_t room = 131071 - Shown("255189").size() - std::string("LONG=;").size();
    ExpectDone(Tw({"255189", "LONG=" + std::string(room, 'v') + ";"}));
    hl_internal::store::ObjectInfo info;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(255189, info));
    EXPECT_EQ(info.title, "Schreibtisch \xc3\xa9\xf0\x9f\x96\xa5");
    EXPECT_EQ(info.settings.at("CP850"), "caf\x82 \xc0\xaf \xed\xa0\x80 \x1b");
    EXPECT_EQ(info.settings.at("LONG").size(), room);
    EXPECT_EQ(Shown("255189").size(), 131071u);
    r = Tw({"255189", "LONG=" + std::string(room + 1, 'v') + ";"});
    EXPECT_EQ(r.err, "tw: 255189: the object's settings would grow longer than tw can show and "
                     "take back (BUFFER_OVERFLOW)\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(TwCommand, AStoreThatCannotBeWrittenOrStaysLocked) {
    // A store whose folder is a file, or that is a folder or a FIFO: nothing
    // can be created there, and a query finds no store, so the well-known
    // objects answer; the message names the path and what is wrong with it.
    hltest::WriteFile(dir.file("file"), "x");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string desktop = "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;\n";
    struct Place {
        std::string path;
        std::string shown; // what a query of 255189 shows
        std::string why;   // what the refused change says
    } places[] = {{dir.file("file/desktop.db"), desktop, dir.file("file") + ": not a folder"},
                  {dir.path(), desktop, dir.path() + ": not a regular file"},
                  {dir.file("fifo"), desktop, dir.file("fifo") + ": not a regular file"}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.path);
        RunResult set = hltest::RunTw({"255189", PINES}, {.env = {{"OS2_DESKTOP_DB", p.path}}});
        EXPECT_EQ(set.err,
                  "tw: 255189: the store's path cannot be used (INI_FILE_WRITE): " + p.why + "\n");
        EXPECT_EQ(set.status, 1);
        RunResult get = hltest::RunTw({"255189"}, {.env = {{"OS2_DESKTOP_DB", p.path}}});
        EXPECT_EQ(get.out, p.shown);
        EXPECT_EQ(get.status, 0) << get.err;
    }
    EXPECT_FALSE(hltest::FileExists(dir.file("file/desktop.db")));
    RunResult r;

    // No place for a store at all.
    r = hltest::RunTw({"255189", PINES}, {.env = {{"OS2_DESKTOP_DB", std::nullopt},
                                                  {"XDG_DATA_HOME", std::nullopt},
                                                  {"HOME", std::nullopt}}});
    EXPECT_EQ(r.err, "tw: 255189: there is no place for the store (INI_FILE_WRITE): set "
                     "OS2_DESKTOP_DB or HOME\n");
    EXPECT_EQ(r.status, 1);

    // Another process holds the store's write lock past the busy timeout.
    ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    r = Tw({"255189", "A=2;"});
    EXPECT_EQ(r.err, "tw: 255189: the store stayed locked by another program past the busy "
                     "timeout (SEMAPHORE_ERROR): " +
                         db + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Shown("255189"), "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=1;"); // reads go on
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ExpectDone(Tw({"255189", "A=2;"}));

    // A store the user may not write: read-only to its owner and to others
    // alike. Run as root, RunWithoutRoot's body is another user, for whom the
    // store is another user's file; run as an ordinary user, it is the
    // user's own file without write access.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.file("store").c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    const std::string why =
        geteuid() == 0 ? "the store is refused under the ownership rule (OBJWORD_LOCATION): " + db +
                             ": the file belongs to another user (uid 0): it is read, never written"
                       : "the store cannot be written (INI_FILE_WRITE): " + db +
                             ": the user may not write the file";
    const int rc = hltest::RunWithoutRoot([&] {
        RunResult w = hltest::RunTw({"255189", "A=3;"}, {.env = {{"OS2_DESKTOP_DB", db}}});
        if (w.status != 1 || w.out != "") return 1;
        if (w.err != "tw: 255189: " + why + "\n") return 2;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Shown("255189"), "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=2;");
}

TEST_F(TwCommand, EightProcessesAtOnceLoseNothing) {
    const HOBJECT h =
        WinCreateObject("WPProgram", "Shared", "OBJECTID=<SHARED>;", "<WP_DESKTOP>", 0);
    ASSERT_NE(h, 0u);
    const std::string handle = std::to_string(h);
    constexpr int kRounds = 20;
    // Four change the object (by handle and by ID), two read it with tw, two
    // look it up with hl; each reports what went wrong.
    const std::string script = R"sh(
        role=$1; n=$2; handle=$3; i=0
        while [ $i -lt )sh" + std::to_string(kRounds) +
                               R"sh( ]; do
            case $role in
            set) "$TW" "$handle" "P${n}_$i=v$i;" || echo "set $n $i failed" ;;
            id)  "$TW" "<SHARED>" "P${n}_$i=v$i;" || echo "id $n $i failed" ;;
            get) out=$("$TW" "$handle") && case $out in "OBJECTID=<SHARED>;TITLE=Shared;"*) ;;
                     *) echo "get $n $i: $out" ;; esac ;;
            hl)  [ "$("$HL" "<SHARED>")" = "$handle" ] || echo "hl $n $i failed" ;;
            esac
            i=$((i + 1))
        done)sh";
    const char* roles[8] = {"set", "set", "id", "id", "get", "get", "hl", "hl"};
    std::vector<RunResult> results(8);
    std::vector<std::thread> runs;
    for (int n = 0; n < 8; ++n)
        runs.emplace_back([&, n] {
            results[static_cast<size_t>(n)] =
                hltest::Run({"/bin/sh", "-c", script, "sh", roles[n], std::to_string(n), handle},
                            {.env = {{"OS2_DESKTOP_DB", db},
                                     {"TW", hltest::TwPath()},
                                     {"HL", hltest::HlPath()}},
                             .timeoutSeconds = 240});
        });
    for (auto& t : runs)
        t.join();
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(roles[n]);
        EXPECT_EQ(results[static_cast<size_t>(n)].out, "");
        EXPECT_EQ(results[static_cast<size_t>(n)].status, 0) << results[static_cast<size_t>(n)].err;
    }
    hl_internal::store::ObjectInfo info;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, info));
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < kRounds; ++i) {
            const std::string key = "P" + std::to_string(n) + "_" + std::to_string(i);
            EXPECT_EQ(info.settings.count(key) ? info.settings.at(key) : "(lost)",
                      "v" + std::to_string(i))
                << key;
        }
}

// --- The usage screen ------------------------------------------------------
const char* const TW_USAGE[24] = {
    "Changes the settings of a desktop object, given by the handle that HL",
    "returns for it or by its object ID. Without a setup string TW shows",
    "the object's settings, as one setup string, instead.",
    "",
    "usage: tw OBJECT [SETUP]",
    "       tw --create [--replace|--update] CLASS TITLE LOCATION [SETUP]",
    "       tw --list [FOLDER]         tw --get KEY OBJECT",
    "       tw --unset KEY OBJECT      tw --delete OBJECT",
    "       tw --dump                  tw --load FILE|-",
    "       -z: a query, --list and --get end each field with NUL",
    "",
    "example:",
    "",
    "   hl \"<WP_DESKTOP>\"",
    "",
    "   returns the handle of the desktop, lets say it returns 255189",
    "",
    "   tw 255189 \"BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;\"",
    "",
    "   gives the desktop that bitmap as its background, and",
    "",
    "   tw 255189",
    "",
    "   shows the desktop's settings, the BACKGROUND among them.",
};

std::string TwUsage(int first, int last) {
    return screentest::Lines(TW_USAGE, first, last);
}

std::string TwBanner(const std::string& version) {
    return screentest::Banner("TW", "Change a Desktop Object's Settings", version);
}

TEST(TwUsageScreen, NoLineIsLongerThan73Characters) {
    for (const char* line : TW_USAGE)
        EXPECT_LE(std::string(line).size(), 73u) << line;
}

TEST(TwUsageScreen, BannerUsageAndMorePromptUnderATerminal) {
    using screentest::ERASE;
    using screentest::OnTerminal;
    using screentest::PROMPT;
    TempDir dir;
    const std::pair<std::string, bool> answers[] = {{"n", false}, {"y", true}};
    for (const auto& [key, rest] : answers) {
        SCOPED_TRACE(key);
        hltest::PtyOptions o;
        o.cwd = dir.path();
        o.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", std::nullopt}};
        hltest::PtySession tw({hltest::TwPath()}, o);
        ASSERT_TRUE(tw.WaitFor(PROMPT));
        ASSERT_TRUE(tw.WaitForKeyMode());
        tw.Send(key);
        hltest::PtyEnd end = tw.Wait();
        const std::string version = screentest::VersionIn(tw.Output());
        EXPECT_EQ(tw.Output(), OnTerminal(TwBanner(version) + TwUsage(1, 11)) + PROMPT + key +
                                   ERASE + (rest ? OnTerminal(TwUsage(12, 24)) : ""));
        EXPECT_EQ(end.status, 0);
        EXPECT_TRUE(hltest::SameSettings(tw.SettingsAfter(), tw.SettingsBefore()));
        EXPECT_FALSE(hltest::FileExists(dir.file("desktop.db")));
    }
}

// A detached run that answers the usage screen's prompt with "y", with a
// store in `dir` and an OS/2 version the gate passes.
hltest::RunOptions ScreenOptions(const TempDir& dir) {
    hltest::RunOptions o;
    o.newSession = true;
    o.stdinData = "y";
    o.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", "20.40"}};
    return o;
}

TEST(TwUsageScreen, SameVersionTextAndGateAsHl) {
    TempDir dir;
    hltest::RunOptions o = ScreenOptions(dir);
    RunResult tw = hltest::RunTw({}, o);
    RunResult hl = hltest::RunHl({}, o);
    const std::string version = screentest::VersionIn(hl.out);
    EXPECT_EQ(tw.out, TwBanner(version) + TwUsage(1, 11) + screentest::PROMPT + screentest::ERASE +
                          TwUsage(12, 24));
    EXPECT_EQ(tw.status, 0);
    o.env["OS2_VERSION"] = "30.11";
    tw = hltest::RunTw({}, o);
    EXPECT_EQ(tw.out, TwBanner(version) + "TW only works on OS/2 versions  2.0 thru 3.1. \n"
                                          "Contact Brockmere for latest versions.");
    EXPECT_EQ(tw.status, 255);
}

// --help and -h write the usage text alone, unpaged, into a file or pipe,
// and show the paged screen as tw alone does on a terminal; --version the
// version and the build date; all end with status 0. hl keeps taking every
// first argument as an object ID.
TEST(TwUsageScreen, HelpAndVersionOptions) {
    TempDir dir;
    hltest::RunOptions o = ScreenOptions(dir);
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        RunResult r = hltest::RunTw({option}, o);
        EXPECT_EQ(r.out, TwUsage(1, 24));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Into a file while the terminal is there: the text, no prompt.
        hltest::PtyOptions p;
        p.cwd = dir.path();
        p.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", std::nullopt}};
        p.stdoutFile = dir.file(std::string("help") + option);
        {
            hltest::PtySession tw({hltest::TwPath(), option}, p);
            EXPECT_EQ(tw.Wait().status, 0);
            EXPECT_EQ(tw.Output(), "");
            EXPECT_EQ(hltest::ReadFile(p.stdoutFile), TwUsage(1, 24));
        }
        // On a terminal: the screen tw alone shows, paged, with its prompt.
        p.stdoutFile.clear();
        hltest::PtySession tw({hltest::TwPath(), option}, p);
        ASSERT_TRUE(tw.WaitFor(screentest::PROMPT));
        ASSERT_TRUE(tw.WaitForKeyMode());
        tw.Send("y");
        hltest::PtyEnd end = tw.Wait();
        const std::string version = screentest::VersionIn(tw.Output());
        EXPECT_EQ(tw.Output(), screentest::OnTerminal(TwBanner(version) + TwUsage(1, 11)) +
                                   screentest::PROMPT + "y" + screentest::ERASE +
                                   screentest::OnTerminal(TwUsage(12, 24)));
        EXPECT_EQ(end.status, 0);
    }
    const std::string date = screentest::VersionIn(hltest::RunHl({}, o).out);
    RunResult r = hltest::RunTw({"--version"}, o);
    EXPECT_EQ(r.out, "tw " HL_VERSION " (" + date + ")\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = hltest::RunHl({"--help"}, o);
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(hltest::FileExists(dir.file("desktop.db")));
}

} // namespace
