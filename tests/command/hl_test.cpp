// The hl command as a process: its standard output bytes and exit status.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

using hltest::RunHl;
using hltest::RunResult;
using hltest::ScopedEnv;
using hltest::TempDir;

namespace {

class HlCommand : public hltest::StoreFixture {
  protected:
    HlCommand() : StoreFixture("store/desktop.db") {}
};

TEST_F(HlCommand, DesktopHandleWithoutAStore) {
    RunResult r = Hl({"<WP_DESKTOP>"});
    EXPECT_EQ(r.out, "255189");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255189 & 0xFF); // 213
    EXPECT_FALSE(hltest::FileExists(db));
    EXPECT_FALSE(hltest::FileExists(dir.file("store")));
}

TEST_F(HlCommand, DefaultStoreLocationFollowsTheHomeSettings) {
    TempDir home;
    RunResult r = RunHl({"<WP_DESKTOP>"}, {.env = {{"OS2_DESKTOP_DB", std::nullopt},
                                                   {"XDG_DATA_HOME", std::nullopt},
                                                   {"HOME", home.path()}}});
    EXPECT_EQ(r.out, "255189");
    EXPECT_FALSE(hltest::FileExists(home.file(".local")));
}

TEST_F(HlCommand, ArgumentsAndUnknownIds) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"<NO_SUCH_OBJECT>"}, "0"},
        {{"<WP_DESKTOP>", "<WP_DRIVES>", "extra"}, "255189"},
        {{"<NO_SUCH_OBJECT>", "<WP_DESKTOP>"}, "0"},
        {{""}, "0"},
        {{"<WP_DRIVES>"}, std::to_string(0x3E4DC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunResult r = Hl(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, static_cast<int>(std::stoul(c.out) & 0xFF));
    }
}

TEST_F(HlCommand, FindsAnObjectCreatedEarlier) {
    HOBJECT h = WinCreateObject("WPProgram", "Editor", "OBJECTID=<MY_EDITOR>;EXENAME=E.EXE;",
                                "<WP_DESKTOP>", CO_FAILIFEXISTS);
    ASSERT_NE(h, 0u);
    RunResult r = Hl({"<MY_EDITOR>"});
    EXPECT_EQ(r.out, std::to_string(h));
    EXPECT_EQ(r.status, static_cast<int>(h & 0xFF));
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(Hl({"<WP_DESKTOP>"}).out, "255189");
}

TEST_F(HlCommand, HostileArgumentsNeverCrashNorMatchAnotherObject) {
    const HOBJECT a = WinCreateObject("WPProgram", "A", "OBJECTID=<A>;", "<WP_DESKTOP>", 0);
    ASSERT_NE(a, 0u);
    const long count = hl_internal::store::ObjectCount();
    const std::string args[] = {"<" + std::string(100 * 1024, 'Q') + ">",
                                std::string(100 * 1024, 'Q'),
                                "<\xc3\x28\xff\xfe>",
                                "<A>' OR 1=1 --",
                                "' OR 1=1 --",
                                "WP_DESKTOP",
                                "<A>;DROP TABLE objects"};
    for (const std::string& arg : args) {
        SCOPED_TRACE(arg.substr(0, 40));
        RunResult r = Hl({arg});
        EXPECT_EQ(r.out, "0");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.signal, 0);
    }
    EXPECT_EQ(Hl({"<A>"}).out, std::to_string(a));
    // The store is as it was.
    EXPECT_EQ(hl_internal::store::ObjectCount(), count);
    hl_internal::store::ObjectInfo info;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(a, info));
    EXPECT_EQ(info.objectId, "<A>");
    EXPECT_EQ(info.title, "A");
}

// Handles of 2^31 and more are printed unsigned; the exit status is the
// handle's low byte.
TEST_F(HlCommand, LargeHandlesArePrintedUnsigned) {
    ASSERT_NE(WinCreateObject("WPProgram", "A", "", "<WP_DESKTOP>", 0), 0u);
    ASSERT_TRUE(hltest::SqlExec(db, "INSERT INTO objects VALUES(2147483648, '<HALF>', "
                                    "'WPProgram', 'H', '<WP_DESKTOP>'), (4294967295, '<TOP>', "
                                    "'WPProgram', 'T', '<WP_DESKTOP>'), (2147483903, '<ODD>', "
                                    "'WPProgram', 'O', '<WP_DESKTOP>')"));
    const std::pair<const char*, const char*> cases[] = {
        {"<HALF>", "2147483648"}, {"<TOP>", "4294967295"}, {"<ODD>", "2147483903"}};
    for (const auto& [id, digits] : cases) {
        SCOPED_TRACE(id);
        RunResult r = Hl({id});
        EXPECT_EQ(r.out, digits);
        EXPECT_EQ(r.status, static_cast<int>(std::stoul(digits) & 0xFF));
    }
}

// A store the user may not read: the query answers 0, says why on standard
// error and leaves the store alone.
TEST_F(HlCommand, UnreadableStoreAnswersZeroAndSaysWhy) {
    const HOBJECT a = WinCreateObject("WPProgram", "A", "OBJECTID=<A>;", "<WP_DESKTOP>", 0);
    ASSERT_NE(a, 0u);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); // for the unprivileged child under root
    ASSERT_EQ(chmod(dir.file("store").c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0), 0);
    const int rc = hltest::RunWithoutRoot([this] {
        for (const char* id : {"<A>", "<WP_DESKTOP>", "<NO_SUCH>"}) {
            RunResult r = Hl({id});
            if (r.signal != 0 || r.timedOut) return 1;
            if (r.out != "0" || r.status != 0) return 2;
            if (r.err != "hl: " + std::string(id) +
                             ": the store cannot be read (OBJWORD_LOCATION): " + db +
                             ": Permission denied\n")
                return 3;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(chmod(db.c_str(), 0600), 0);
    EXPECT_EQ(Hl({"<A>"}).out, std::to_string(a));
}

// Every store that cannot answer gives one line on standard error with the
// reason and the whole path, escaped; the output stays "0" and the status 0.
// A missing object and an ill-formed ID are no fault: nothing is said.
TEST_F(HlCommand, StoreFaultsAreToldOnStandardError) {
    ASSERT_NE(WinCreateObject("WPProgram", "A", "OBJECTID=<A>;", "<WP_DESKTOP>", 0), 0u);
    const std::string deep = dir.file(std::string(120, 'd') + "/\x1b[31m");
    ASSERT_EQ(mkdir(deep.substr(0, deep.rfind('/')).c_str(), 0700), 0);
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    const std::string shown = dir.file(std::string(120, 'd') + "/\\x1B[31m");
    struct Case {
        const char* name;
        std::string store;
        std::function<void(const std::string&)> make;
        std::string id, err; // err "" : silent
    } cases[] = {
        {"a text file", deep + "/text.db",
         [](const std::string& p) { hltest::WriteFile(p, std::string(4096, 'x')); }, "<A>",
         "hl: <A>: not a desktop store (OBJWORD_LOCATION): " + shown +
             "/text.db: not an SQLite database\n"},
        {"a newer version", dir.file("newer.db"),
         [this](const std::string& p) {
             std::filesystem::copy_file(db, p);
             ASSERT_TRUE(hltest::SqlExec(p, "PRAGMA user_version=99;"));
         },
         "<WP_DESKTOP>",
         "hl: <WP_DESKTOP>: the store was made by a newer version (OBJWORD_LOCATION): " +
             dir.file("newer.db") + ": schema version 99\n"},
        {"damaged", dir.file("junk.db"),
         [](const std::string& p) { hltest::WriteFile(p, std::string(4096, '\x01')); },
         "<WP_DESKTOP>",
         "hl: <WP_DESKTOP>: not a desktop store (OBJWORD_LOCATION): " + dir.file("junk.db") +
             ": not an SQLite database\n"},
        {"a missing object", db, [](const std::string&) {}, "<NO_SUCH>", ""},
        {"an ill-formed ID", db, [](const std::string&) {}, "NO_BRACKETS", ""},
        {"a missing object, no store", dir.file("none.db"), [](const std::string&) {}, "<A>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(c.store);
        RunResult r = RunHl({c.id}, {.env = {{"OS2_DESKTOP_DB", c.store}}});
        EXPECT_EQ(r.out, "0");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
    }
}

// A store another process holds past the busy timeout.
TEST_F(HlCommand, ABusyStoreIsTold) {
    ASSERT_NE(WinCreateObject("WPProgram", "A", "OBJECTID=<A>;", "<WP_DESKTOP>", 0), 0u);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunResult r = Hl({"<A>"});
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "hl: <A>: the store stayed locked by another program past the busy timeout "
                     "(SEMAPHORE_ERROR): " +
                         db + "\n");
}

} // namespace
