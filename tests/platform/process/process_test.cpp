// DosExit: the result code's low byte as exit status, buffered output
// flushed, the direct-exit routines run last registered first, and the exit
// handlers of the runtime left out.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/harness.h"
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

namespace {

struct Ended {
    std::string out;
    int status = -1; // exit status, or -1 when the child did not exit
};

// Runs `body` in a child process whose standard output is a pipe, and
// collects that output and the exit status.
template <typename Body> Ended InChild(Body body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        body();
        _exit(100); // body did not end the process
    }
    close(pipeEnds[1]);
    Ended ended;
    char buf[256];
    for (ssize_t n; (n = read(pipeEnds[0], buf, sizeof buf)) > 0;)
        ended.out.append(buf, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    return ended;
}

TEST(DosExitTest, ExitStatusIsTheLowByteOfTheResultCode) {
    const std::pair<ULONG, int> codes[] = {
        {0, 0}, {1, 1}, {255, 255}, {256, 0}, {255189, 213}, {0xFFFFFFFFu, 255}, {0x80000001u, 1}};
    for (const auto& [code, status] : codes) {
        SCOPED_TRACE(code);
        Ended ended = InChild([code = code] { DosExit(EXIT_PROCESS, code); });
        EXPECT_EQ(ended.status, status);
        EXPECT_EQ(ended.out, "");
    }
}

TEST(DosExitTest, OutputIsFlushedAndDirectExitRoutinesRunButNotExitHandlers) {
    Ended ended = InChild([] {
        std::atexit([] { std::fputs("[atexit]", stdout); });
        ASSERT_TRUE(hl_internal::process::OnDirectExit([] { std::fputs("[first]", stdout); }));
        ASSERT_TRUE(hl_internal::process::OnDirectExit([] { std::fputs("[second]", stdout); }));
        std::cout << "cout ";
        std::printf("printf ");
        std::cerr << "";
        DosExit(EXIT_PROCESS, 7);
    });
    EXPECT_EQ(ended.status, 7);
    EXPECT_EQ(ended.out, "cout printf [second][first]");
}

// Distinct routines for filling the table.
int g_marks[16];
template <int N> void Mark() {
    g_marks[N] = 1;
}

TEST(DosExitTest, DirectExitRoutinesAreKeptOnceAndTheTableIsBounded) {
    Ended ended = InChild([] {
        void (*counted)() = [] { std::fputs("[counted]", stdout); };
        if (!hl_internal::process::OnDirectExit(counted) ||
            !hl_internal::process::OnDirectExit(counted))
            _exit(101);
        void (*const others[])() = {Mark<0>, Mark<1>, Mark<2>, Mark<3>, Mark<4>,
                                    Mark<5>, Mark<6>, Mark<7>, Mark<8>};
        static_assert(sizeof others / sizeof others[0] > hl_internal::process::MAX_EXIT_HOOKS);
        int accepted = 0;
        for (void (*fn)() : others)
            accepted += hl_internal::process::OnDirectExit(fn) ? 1 : 0;
        if (accepted >= hl_internal::process::MAX_EXIT_HOOKS) _exit(102); // never refused
        DosExit(EXIT_PROCESS, 0);
    });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "[counted]"); // run once
}

// The short life turns SQLite's memory statistics off when it comes first,
// and changes nothing once SQLite is in use.
TEST(ShortLifeTest, SettingsHoldOnlyBeforeSQLitesFirstUse) {
    const hltest::RunResult first = hltest::Run({SHORT_LIFE_PROBE});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "0");
    const hltest::RunResult after = hltest::Run({SHORT_LIFE_PROBE, "after"});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_GT(std::stoll(after.out), 5000);
}

// The standard streams, built at their first use by a program that includes
// no <iostream>: in step with printf's output, flushed at a normal end and by
// DosExit, reading standard input.
TEST(StandardStreamsTest, BuiltAtFirstUseInStepWithTheCLibrary) {
    struct Case {
        std::string mode;
        std::string in;
        std::string out;
        int status;
    } cases[] = {
        {"return", "", "123", 0},
        {"dosexit", "", "123", 5},
        {"read", "typed line\nrest\n", "1typed line3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        hltest::RunOptions options;
        options.stdinData = c.in;
        const hltest::RunResult r = hltest::Run({STREAMS_PROBE, c.mode}, options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "4");
        EXPECT_EQ(r.status, c.status);
    }
}

} // namespace
