// The store as a file to trust: files and links of other users, other
// programs' databases, a file replaced under a running program, paths the
// host cannot take, the file-size limit, refusals that must leave the file
// system as it was, the round trip, and the reasons tw gives.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>

using hltest::Listing;
using hltest::RunResult;
using hltest::ScopedEnv;

namespace {

constexpr uid_t kOtherUser = 65534;

class StoreTrust : public hltest::StoreFixture {
  protected:
    RunResult TwAt(const std::string& store, const std::vector<std::string>& args,
                   const std::string& cwd = "") {
        return hltest::RunTw(args, {.env = {{"OS2_DESKTOP_DB", store}}, .cwd = cwd});
    }
    RunResult HlAt(const std::string& store, const std::string& id) {
        return hltest::RunHl({id}, {.env = {{"OS2_DESKTOP_DB", store}}});
    }
    // `tw H "$(tw H)"` as the shell runs it.
    RunResult RoundTrip(const std::string& handle) {
        return hltest::Run(
            {"/bin/sh", "-c", "\"$0\" \"$1\" \"$(\"$0\" \"$1\")\"", hltest::TwPath(), handle},
            {.env = {{"OS2_DESKTOP_DB", db}}});
    }
    static std::string Stamp(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    }
};

// Files and links planted by another user in a folder others may write, a
// sticky world-writable one and a group-writable one: a change is refused
// with the path and the reason, nothing is created, the planted file stays
// as it was. Neither folder takes a store at all.
TEST_F(StoreTrust, FilesOfAnotherUserAreNeverWrittenNorFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "planting files of another user needs root";
    struct Folder {
        const char* name;
        mode_t mode;
    } folders[] = {{"sticky", 01777}, {"group", 0770}};
    struct Plant {
        const char* name;
        const char* file; // the planted file's name in the folder
        std::string why;  // the end of tw's message, after the path
    } plants[] = {
        {"symlink", "desktop.db", ": a symbolic link of another user (uid 65534)"},
        {"empty file", "desktop.db",
         ": the file belongs to another user (uid 65534): it is read, never written"},
        {"journal", "desktop.db-journal",
         ": SQLite's file beside the store belongs to another user (uid 65534)"},
        {"nothing", nullptr, ""},
    };
    for (const Folder& f : folders) {
        for (const Plant& p : plants) {
            SCOPED_TRACE(std::string(f.name) + ", " + p.name);
            const std::string folder = dir.file(std::string(f.name) + "-" + p.name);
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(chmod(folder.c_str(), f.mode), 0);
            const std::string store = folder + "/desktop.db";
            const std::string target = dir.file(std::string("target-") + f.name + p.name);
            std::string planted = p.file ? folder + "/" + p.file : "";
            if (p.file && std::string(p.name) == "symlink") {
                ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
                ASSERT_EQ(lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
            } else if (p.file) {
                hltest::WriteFile(planted, "");
                ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
                ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
            }
            const std::string before = Listing(folder);
            RunResult r = TwAt(store, {"255189", "A=1;"});
            // A link or a file of another user at the path is refused for
            // what it is; otherwise the folder itself refuses the change.
            const bool atPath = p.file && std::string(p.file) == "desktop.db";
            const std::string expected =
                "tw: 255189: the store is refused under the ownership rule (OBJWORD_LOCATION): " +
                (atPath ? store + p.why
                        : folder + ": other users may change this folder: no store in it is "
                                   "written or recovered") +
                "\n";
            EXPECT_EQ(r.err, expected);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(Listing(folder), before);
            EXPECT_FALSE(hltest::FileExists(target));
        }
    }
}

// Another program's database, a newer version's store, a damaged schema or
// a file that is no database: never written, and tw says what it is with
// the path. Queries answer 0 for every one of them, also where the tables a
// query reads are whole (a table, an index, a trigger or a view beside them;
// a dropped column hl does not read; another program's table "objects" in a
// file without an application id). A store of 1.0.0 (no application id) is
// taken and marked by its next change.
TEST_F(StoreTrust, OtherDatabasesAreNeverWrittenNorFilledIn) {
    const std::string id = std::to_string(hl_internal::store::kApplicationId);
    struct Case {
        const char* name;
        std::string sql;  // run on a store made by the library first, unless `raw`
        bool raw;         // the file is made by `sql` alone
        std::string what; // the words after "tw: 255189: "
        bool twReads = false, hlReads = false; // the queries that still answer
    } cases[] = {
        {"another program's tables", "CREATE TABLE t(x); INSERT INTO t VALUES(1);", true,
         "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"another application id", "PRAGMA application_id=7;", false,
         "not a desktop store (%s): %p: another program's database (application id 7)"},
        {"a newer version", "PRAGMA user_version=99;", false,
         "the store was made by a newer version (%s): %p: schema version 99"},
        {"a negative version", "PRAGMA user_version=-1;", false,
         "not a desktop store (%s): %p: a database of schema version -1"},
        {"a dropped column", "ALTER TABLE objects DROP COLUMN location;", false,
         "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"another table beside", "CREATE TABLE extra(x);", false,
         "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"another index beside", "CREATE INDEX extra ON objects(title);", false,
         "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"a trigger", "CREATE TRIGGER extra AFTER INSERT ON objects BEGIN SELECT 1; END;", false,
         "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"a view", "CREATE VIEW extra AS SELECT 1;", false,
         "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"another program's objects table, id 0",
         "PRAGMA user_version=1; CREATE TABLE objects(handle, object_id, class, title, location);"
         "INSERT INTO objects VALUES(255189, '<WP_DESKTOP>', 'X', 'Y', '');",
         true, "not a desktop store (%s): %p: its tables are not the desktop store's"},
        {"WAL mode", "PRAGMA journal_mode=WAL;", false,
         "not a desktop store (%s): %p: a database kept in WAL mode, which the desktop store "
         "never is"},
    };
    auto words = [](std::string what, const char* error, const std::string& path) {
        what.replace(what.find("%s"), 2, error);
        what.replace(what.find("%p"), 2, path);
        return "tw: 255189: " + what + "\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = dir.file(std::string(c.name) + ".db");
        if (c.raw) {
            hltest::WriteFile(store, "");
        } else {
            ASSERT_EQ(TwAt(store, {"255189", "A=1;"}).status, 0);
        }
        ASSERT_TRUE(hltest::SqlExec(store, c.sql));
        const std::string before = hltest::ReadFile(store);
        // The change and the query fail alike: one error name for one store.
        RunResult set = TwAt(store, {"255189", "B=2;"});
        EXPECT_EQ(set.err, words(c.what, "OBJWORD_LOCATION", store));
        EXPECT_EQ(set.status, 1);
        RunResult get = TwAt(store, {"<WP_DESKTOP>"});
        if (!c.twReads) {
            EXPECT_EQ(get.err,
                      "tw: <WP_DESKTOP>: " + words(c.what, "OBJWORD_LOCATION", store).substr(12));
        }
        EXPECT_EQ(get.status, c.twReads ? 0 : 1);
        EXPECT_EQ(HlAt(store, "<WP_DESKTOP>").out, c.hlReads ? "255189" : "0");
        EXPECT_TRUE(hltest::ReadFile(store) == before);
        EXPECT_FALSE(hltest::FileExists(store + "-journal"));
    }

    // A file that is no database at all.
    const std::string text = dir.file("text.db");
    hltest::WriteFile(text, std::string(4096, 'x'));
    RunResult r = TwAt(text, {"255189", "A=1;"});
    EXPECT_EQ(r.err, "tw: 255189: not a desktop store (OBJWORD_LOCATION): " + text +
                         ": not an SQLite database\n");
    EXPECT_EQ(hltest::ReadFile(text), std::string(4096, 'x'));

    // A store of 1.0.0: read as it is, marked by the next change.
    ASSERT_EQ(TwAt(db, {"255189", "A=1;"}).status, 0);
    ASSERT_TRUE(hltest::SqlExec(db, "PRAGMA application_id=0"));
    EXPECT_EQ(TwAt(db, {"255189"}).out, "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=1;\n");
    EXPECT_EQ(hltest::SqlValue(db, "PRAGMA application_id"), "0");
    EXPECT_EQ(TwAt(db, {"255189", "B=2;"}).status, 0);
    EXPECT_EQ(hltest::SqlValue(db, "PRAGMA application_id"), id);
    EXPECT_EQ(TwAt(db, {"255189"}).out, "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=1;B=2;\n");
}

// A running program of the library whose store is replaced or deleted: its
// next call uses the file that is at the path now, for reading and writing
// alike; a change after a deletion makes the store again.
TEST_F(StoreTrust, AStoreReplacedOrDeletedUnderARunningProgram) {
    const HOBJECT a = Create("OBJECTID=<A>;");
    ASSERT_NE(a, 0u);
    ASSERT_EQ(WinQueryObject("<A>"), a);
    ASSERT_TRUE(WinSetObjectData(a, "X=0;"));
    // Another store, made by another process, moved over this one.
    auto replace = [&](const char* prefix) {
        const std::string other = dir.file(std::string(prefix) + ".db");
        RunResult w =
            hltest::Run({STORE_WRITER, prefix, "1"}, {.env = {{"OS2_DESKTOP_DB", other}}});
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(rename(other.c_str(), db.c_str()), 0);
        return static_cast<HOBJECT>(std::stoul(w.out));
    };
    // Read, then replaced: the next query and change are the new file's.
    const HOBJECT p = replace("P");
    EXPECT_EQ(WinQueryObject("<A>"), 0u);
    EXPECT_EQ(WinQueryObject("<P_0>"), p);
    EXPECT_TRUE(WinSetObjectData(p, "X=1;"));
    EXPECT_EQ(hltest::SqlValue(db, "SELECT value FROM settings WHERE key = 'X'"), "1");
    // Written, then replaced: the change goes into the new file and the
    // query after it reads that file.
    const HOBJECT q = replace("Q");
    EXPECT_TRUE(WinSetObjectData(q, "OBJECTID=<MOVED>;"));
    EXPECT_EQ(WinQueryObject("<MOVED>"), q);
    EXPECT_EQ(hltest::SqlValue(db, "SELECT handle FROM objects WHERE object_id = '<MOVED>'"),
              std::to_string(q));
    // Deleted: no store, and the next change makes it again.
    ASSERT_EQ(unlink(db.c_str()), 0);
    EXPECT_EQ(WinQueryObject("<MOVED>"), 0u);
    EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
    EXPECT_TRUE(WinSetObjectData(255189, "Z=1;"));
    EXPECT_TRUE(hltest::FileExists(db));
    EXPECT_EQ(Info(255189).settings.at("Z"), "1");
}

// Paths the host cannot take: a clear refusal, never a crash, with the whole
// path on one line; a query answers as no store. Control bytes in
// the path are escaped in the message.
TEST_F(StoreTrust, PathsTheHostCannotTake) {
    std::string deep;
    for (int i = 0; i < 40000; ++i)
        deep += "/a";
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
    } cases[] = {
        {"OS2_DESKTOP_DB", {{"OS2_DESKTOP_DB", deep}}},
        {"XDG_DATA_HOME", {{"OS2_DESKTOP_DB", std::nullopt}, {"XDG_DATA_HOME", deep}}},
        {"HOME",
         {{"OS2_DESKTOP_DB", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", deep}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = hltest::RunTw({"255189", "A=1;"}, {.env = c.env});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("tw: 255189: the store's path cannot be used (INI_FILE_WRITE): ", 0),
                  0u)
            << r.err.substr(0, 200);
        EXPECT_NE(r.err.find(deep), std::string::npos); // whole, as GNU tools show it
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
        EXPECT_EQ(hltest::RunHl({"<WP_DESKTOP>"}, {.env = c.env}).out, "255189");
    }

    // A file named with an escape sequence on the way.
    const std::string odd = dir.file("x\x1b[31m\xc3\xa9");
    hltest::WriteFile(odd, "");
    RunResult r = TwAt(odd + "/d.db", {"255189", "A=1;"});
    EXPECT_EQ(r.err, "tw: 255189: the store's path cannot be used (INI_FILE_WRITE): " + dir.path() +
                         "/x\\x1B[31m\xc3\xa9: not a folder\n");
}

// OS2_DESKTOP_DB is a file name, never an SQLite URI.
TEST_F(StoreTrust, FileValuesAreFileNames) {
    for (const std::string& name :
         {"file:" + dir.file("x/u.db"), std::string("file:m.db?mode=memory")}) {
        SCOPED_TRACE(name);
        RunResult set = TwAt(name, {"255189", "A=1;"}, dir.path());
        EXPECT_EQ(set.err, "");
        EXPECT_EQ(set.status, 0);
        EXPECT_TRUE(hltest::FileExists(dir.path() + "/" + name));
        EXPECT_EQ(TwAt(name, {"255189"}, dir.path()).out,
                  "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=1;\n");
    }
    EXPECT_FALSE(hltest::FileExists(dir.file("x")));
}

// A change past the file-size limit fails with a message; the process is
// not ended by SIGXFSZ and the store stays as it was.
TEST_F(StoreTrust, TheFileSizeLimitFailsTheChangeOnly) {
    ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    const std::string blocks = std::to_string(st.st_size / 1024 + 1);
    const std::string before = hltest::SqlDump(db);
    RunResult r =
        hltest::Run({"/bin/bash", "-c", "ulimit -f " + blocks + "; exec \"$0\" 255189 \"$1\"",
                     hltest::TwPath(), "LONG=" + std::string(30 * 1024, 'v') + ";"},
                    {.env = {{"OS2_DESKTOP_DB", db}}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("tw: 255189: the store cannot grow (the file-size limit or a full disk) "
                          "(INI_FILE_WRITE): " +
                              db,
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(hltest::FileExists(db + "-journal"));
    EXPECT_EQ(hltest::SqlDump(db), before);
    EXPECT_EQ(TwAt(db, {"255189"}).out, "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=1;\n");
}

// A refused change leaves the file system as it found it: no store, no
// folder, no journal.
TEST_F(StoreTrust, RefusalsCreateNothing) {
    const std::string store = dir.file("s/t/desktop.db");
    ScopedEnv here("OS2_DESKTOP_DB", store);
    const std::vector<std::vector<std::string>> refusals = {
        {"7", "A=1;"},
        {"3000000000", "A=1;"},
        {"<NO_SUCH>", "A=1;"},
        {"255189", "OBJECTID=<WP_OS2SYS>;"},
        {"255189", "OBJECTID=bad;"},
        {"255189", "A=1;BROKEN"},
        {"255189", "A=" + std::string(131071 - 5, 'x') + ";"},
    };
    for (const auto& args : refusals) {
        SCOPED_TRACE(args[0] + " " + args[1].substr(0, 30));
        RunResult r = TwAt(store, args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Listing(dir.path()), "");
    }
    EXPECT_EQ(WinCreateObject("WPProgram", "T", "", "<NO_FOLDER>", 0), 0u);
    EXPECT_EQ(WinCreateObject("WPProgram", "T", "OBJECTID=<WP_DESKTOP>;", "<WP_DESKTOP>", 0), 0u);
    EXPECT_FALSE(WinSetObjectData(0x3E4D6, "OBJECTID=<WP_DESKTOP>;"));
    EXPECT_EQ(Listing(dir.path()), "");
    // The same change without the fault makes the store and its folders.
    EXPECT_TRUE(WinSetObjectData(255189, "A=1;"));
    EXPECT_TRUE(hltest::FileExists(store));
}

// tw H "$(tw H)" writes nothing, twice in a row, for objects with 80 KB of
// settings built by two calls, with values that are no UTF-8, and with the
// object's own OBJECTID.
TEST_F(StoreTrust, TheRoundTripIsByteIdentical) {
    const HOBJECT big = Create("OBJECTID=<BIG>;");
    ASSERT_NE(big, 0u);
    ASSERT_TRUE(WinSetObjectData(big, ("ONE=" + std::string(40 * 1024, '1') + ";").c_str()));
    ASSERT_TRUE(WinSetObjectData(big, ("TWO=" + std::string(40 * 1024, '2') + ";").c_str()));
    const HOBJECT cp = Create("TITLE=Caf\x82;NOTE=\xff\xfe \xc0\xaf;");
    ASSERT_NE(cp, 0u);
    ASSERT_TRUE(WinSetObjectData(255189, "TITLE=My Desk;"));
    for (HOBJECT h : {big, cp, HOBJECT{255189}}) {
        const std::string handle = std::to_string(h);
        SCOPED_TRACE(handle);
        const std::string bytes = hltest::ReadFile(db);
        const std::string stamp = Stamp(db);
        for (int round = 0; round < 2; ++round) {
            RunResult r = RoundTrip(handle);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(Stamp(db), stamp);
            EXPECT_TRUE(hltest::ReadFile(db) == bytes);
        }
    }
    const std::string stamp = Stamp(db);
    EXPECT_EQ(TwAt(db, {"<BIG>", "OBJECTID=<BIG>;"}).status, 0);
    EXPECT_EQ(TwAt(db, {"255189", "OBJECTID=<WP_DESKTOP>;TITLE=My Desk;"}).status, 0);
    EXPECT_EQ(Stamp(db), stamp);
    EXPECT_EQ(Info(cp).settings.at("NOTE"), "\xff\xfe \xc0\xaf");
}

// Every failure names its cause, by handle or by ID, query or change.
TEST_F(StoreTrust, FailuresSayWhy) {
    ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
    // Busy past the timeout: all four at once, while another process holds
    // BEGIN EXCLUSIVE.
    {
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const std::vector<std::vector<std::string>> calls = {
            {"255189"}, {"<WP_DESKTOP>"}, {"255189", "A=2;"}, {"<WP_DESKTOP>", "A=2;"}};
        std::vector<RunResult> results(calls.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < calls.size(); ++i)
            threads.emplace_back([&, i] { results[i] = TwAt(db, calls[i]); });
        for (std::thread& t : threads)
            t.join();
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(calls[i].size() == 1 ? calls[i][0] : calls[i][0] + " " + calls[i][1]);
            EXPECT_EQ(results[i].err, "tw: " + calls[i][0] +
                                          ": the store stayed locked by another program past the "
                                          "busy timeout (SEMAPHORE_ERROR): " +
                                          db + "\n");
            EXPECT_EQ(results[i].status, 1);
        }
    }

    // The handle range used up.
    ASSERT_TRUE(hltest::SqlExec(db, "UPDATE counters SET next = 262144 WHERE name = 'filesystem'"));
    EXPECT_EQ(Create("", "WPFolder"), 0u);
    EXPECT_EQ(WinGetLastError(NULLHANDLE) & 0xFFFF, WPERR_INI_FILE_WRITE);
    EXPECT_EQ(hl_internal::store::LastStoreFault().problem,
              hl_internal::store::StoreProblem::kHandlesExhausted);
    EXPECT_NE(Create(""), 0u); // the other range still has room
    EXPECT_EQ(hl_internal::store::LastStoreFault().problem,
              hl_internal::store::StoreProblem::kNone);

    // IDs as they are written, UTF-8 shown, control bytes escaped.
    struct Shown {
        std::string id, err;
    } ids[] = {
        {"<Caf\xc3\xa9>", "<Caf\xc3\xa9>: no such object (OBJECT_NOT_FOUND)"},
        {"<a\xc2\x9b"
         "31m>",
         "<a\\xC2\\x9B31m>: no such object (OBJECT_NOT_FOUND)"},
        {"<caf\xe9>", "<caf\\xE9>: no such object (OBJECT_NOT_FOUND)"},
    };
    for (const Shown& s : ids) {
        SCOPED_TRACE(s.err);
        EXPECT_EQ(TwAt(db, {s.id}).err, "tw: " + s.err + "\n");
    }

    // A store the user may not read (another user's, mode 0600).
    if (geteuid() != 0) GTEST_SKIP() << "a store the user may not read needs another user";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const int rc = hltest::RunWithoutRoot([&] {
        const std::string tw = hltest::ReachableProgram(hltest::TwPath());
        RunResult q = hltest::Run({tw, "255189"}, {.env = {{"OS2_DESKTOP_DB", db}}});
        return q.status == 1 &&
                       q.err == "tw: 255189: the store cannot be read (OBJWORD_LOCATION): " + db +
                                    ": Permission denied\n"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
