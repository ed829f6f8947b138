// The hl command as a process: its standard output bytes and exit status.
#include <gtest/gtest.h>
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

// A store the user may not read: the query answers 0 and leaves it alone.
TEST_F(HlCommand, UnreadableStoreAnswersZero) {
    const HOBJECT a = WinCreateObject("WPProgram", "A", "OBJECTID=<A>;", "<WP_DESKTOP>", 0);
    ASSERT_NE(a, 0u);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); // for the unprivileged child under root
    ASSERT_EQ(chmod(dir.file("store").c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0), 0);
    const int rc = hltest::RunWithoutRoot([this] {
        for (const char* id : {"<A>", "<WP_DESKTOP>", "<NO_SUCH>"}) {
            RunResult r = Hl({id});
            if (r.signal != 0 || r.timedOut || !r.err.empty()) return 1;
            if (r.out != "0" || r.status != 0) return 2;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(chmod(db.c_str(), 0600), 0);
    EXPECT_EQ(Hl({"<A>"}).out, std::to_string(a));
}

TEST_F(HlCommand, DamagedStoreAnswersZero) {
    hltest::WriteFile(dir.file("junk.db"), std::string(4096, '\x01'));
    RunResult r = RunHl({"<WP_DESKTOP>"}, {.env = {{"OS2_DESKTOP_DB", dir.file("junk.db")}}});
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(r.status, 0);
    // A directory is no store at all: the well-known objects answer.
    r = RunHl({"<WP_DESKTOP>"}, {.env = {{"OS2_DESKTOP_DB", dir.path()}}});
    EXPECT_EQ(r.out, "255189");
    EXPECT_EQ(r.signal, 0);
}

} // namespace
