// The hl command as a process: its standard output bytes and exit status.
#include <gtest/gtest.h>

#include "platform/os2.h"
#include "tests/support/harness.h"

using hltest::RunHl;
using hltest::RunResult;
using hltest::ScopedEnv;
using hltest::TempDir;

namespace {

class HlCommand : public ::testing::Test {
  protected:
    TempDir dir;
    std::string db = dir.file("store/desktop.db");
    ScopedEnv storeEnv{"OS2_DESKTOP_DB", db};

    RunResult Hl(const std::vector<std::string>& args) {
        return RunHl(args, {.env = {{"OS2_DESKTOP_DB", db}}});
    }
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
    ASSERT_NE(WinCreateObject("WPProgram", "A", "OBJECTID=<A>;", "<WP_DESKTOP>", 0), 0u);
    std::string before = hltest::ReadFile(db);
    const std::string args[] = {"<" + std::string(100 * 1024, 'Q') + ">",
                                std::string(100 * 1024, 'Q'),
                                "<\xc3\x28\xff\xfe>",
                                "<A>' OR 1=1 --",
                                "' OR 1=1 --",
                                "WP_DESKTOP",
                                "<A>;DROP TABLE objects"};
    for (const std::string& a : args) {
        SCOPED_TRACE(a.substr(0, 40));
        RunResult r = Hl({a});
        EXPECT_EQ(r.out, "0");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.signal, 0);
    }
    EXPECT_EQ(Hl({"<A>"}).out, std::to_string(WinQueryObject("<A>")));
}

TEST_F(HlCommand, DamagedStoreAnswersZero) {
    hltest::WriteFile(dir.file("junk.db"), std::string(4096, '\x01'));
    RunResult r = RunHl({"<WP_DESKTOP>"}, {.env = {{"OS2_DESKTOP_DB", dir.file("junk.db")}}});
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(r.status, 0);
    r = RunHl({"<WP_DESKTOP>"}, {.env = {{"OS2_DESKTOP_DB", dir.path()}}});
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(r.signal, 0);
}

} // namespace
