// What hl runs before its query: the query never builds the standard streams
// (libstdc++'s stream and locale start-up), watched by a debugger on the
// command as a process; the usage screen, which writes through them, does.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>

using hltest::RunResult;

namespace {

// The marks the debugger prints when the command enters the stream or the
// locale start-up.
constexpr const char* kStreamsMark = "start-up: streams";
constexpr const char* kLocaleMark = "start-up: locale";

class HlStartUp : public hltest::StoreFixture {
  protected:
    // Runs hl with `args` and the store `store` under gdb, which prints a
    // mark for each entry into the start-up routines. Status 77 when there is
    // no gdb, or hl has no symbols to set the marks on (a stripped binary, as
    // packaged).
    RunResult Watched(const std::vector<std::string>& args, const std::string& store) {
        const std::string script = dir.file("watch.gdb");
        hltest::WriteFile(script, std::string("set pagination off\n"
                                              "set breakpoint pending on\n"
                                              "break std::ios_base::Init::Init\n"
                                              "commands\nsilent\nprintf \"") +
                                      kStreamsMark +
                                      "\\n\"\ncontinue\nend\n"
                                      "break std::locale::_S_initialize\n"
                                      "commands\nsilent\nprintf \"" +
                                      kLocaleMark +
                                      "\\n\"\ncontinue\nend\n"
                                      "run\n");
        std::vector<std::string> argv = {"gdb", "-q",   "-batch", "-nx",
                                         "-x",  script, "--args", hltest::HlPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> shell = {
            "/bin/sh", "-c",
            "hl=$1; shift; command -v gdb >/dev/null && nm \"$hl\" 2>/dev/null | grep -q . "
            "|| exit 77; exec \"$@\"",
            "sh", hltest::HlPath()};
        shell.insert(shell.end(), argv.begin(), argv.end());
        hltest::RunOptions options;
        options.env["OS2_DESKTOP_DB"] = store;
        options.timeoutSeconds = 120;
        return hltest::Run(shell, options);
    }

    // Whether gdb could watch hl and ran it to its end.
    static bool Watching(const RunResult& r) {
        return r.status != 77 && r.out.find("exited") != std::string::npos;
    }
};

TEST_F(HlStartUp, TheQueryBuildsNoStreams) {
    const HOBJECT handle = Create("OBJECTID=<BENCH_EDITOR>;");
    ASSERT_NE(handle, 0u);
    // With no store the well-known objects answer; with one, SQLite does.
    struct Case {
        bool withStore;
        std::string id;
        std::string out;
    } cases[] = {
        {false, "<WP_DESKTOP>", "255189"},
        {true, "<BENCH_EDITOR>", std::to_string(handle)},
        {true, "<NO_SUCH_OBJECT>", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RunResult r = Watched({c.id}, c.withStore ? db : dir.file("none/desktop.db"));
        if (!Watching(r)) GTEST_SKIP() << "gdb cannot watch hl here: " << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(kStreamsMark), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(kLocaleMark), std::string::npos) << r.out;
    }
}

// The watch sees the start-up where it happens: the usage screen writes
// through std::cout.
TEST_F(HlStartUp, TheUsageScreenBuildsThem) {
    const RunResult r = Watched({}, db);
    if (!Watching(r)) GTEST_SKIP() << "gdb cannot watch hl here: " << r.out << r.err;
    EXPECT_NE(r.out.find("Public Domain Version"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kStreamsMark), std::string::npos) << r.out;
}

} // namespace
