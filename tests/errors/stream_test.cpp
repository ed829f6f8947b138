// The error stream end to end: the target each process chooses, the
// create-new open, buffering, text mode and the normal-exit flush.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/errors/error_child.h"
#include "tests/support/pty.h"
#include <hl/errors/errors.h>

using hltest::FileExists;
using hltest::ReadFile;
using hltest::WriteFile;

namespace {

const std::vector<std::string> kWriteTwoLines = {"write", "a\n", "write", "b", "state"};

TEST_F(ErrorChildTest, DetachedProcessWritesDetachedErrInTheRootOfItsDriveOnce) {
    std::filesystem::create_directory(OnD("sub"));
    auto first = Child(kWriteTwoLines, std::nullopt, true, OnD("sub"));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "write=0\nwrite=0\ngood\n");
    EXPECT_EQ(ReadFile(OnD("DETACHED.ERR")), "a\r\nb");
    EXPECT_TRUE(Entries(driveC).empty());

    auto second = Child(kWriteTwoLines, std::nullopt, true, OnD("sub"));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "Failure To Open Error Stream: \\DETACHED.ERR");
    EXPECT_EQ(second.out, "write=0\nwrite=0\nfail\n");
    EXPECT_EQ(ReadFile(OnD("DETACHED.ERR")), "a\r\nb");
}

TEST_F(ErrorChildTest, ErrorOutputChoosesTheTarget) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string value;
        bool opens;
        std::function<void(const hltest::RunResult&)> check;
    };
    const std::string target = OnD("target.txt");
    const Case cases[] = {
        {"new file, relative", [] {}, "new.err", true,
         [&](const hltest::RunResult&) {
             EXPECT_EQ(ReadFile(OnD("new.err")), "a\r\nb");
             struct stat st;
             ASSERT_EQ(stat(OnD("new.err").c_str(), &st), 0);
             mode_t mask = umask(0);
             umask(mask);
             EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
             EXPECT_TRUE(S_ISREG(st.st_mode));
         }},
        {"new file, drive and directory", [&] { std::filesystem::create_directory(OnD("logs")); },
         "d:\\logs/x.err", true,
         [&](const hltest::RunResult&) { EXPECT_EQ(ReadFile(OnD("logs/x.err")), "a\r\nb"); }},
        {"existing file", [&] { WriteFile(OnD("old.err"), "keep"); }, "old.err", false,
         [&](const hltest::RunResult&) { EXPECT_EQ(ReadFile(OnD("old.err")), "keep"); }},
        {"symbolic link to a missing file",
         [&] { std::filesystem::create_symlink(target, OnD("link.err")); }, "link.err", false,
         [&](const hltest::RunResult&) { EXPECT_FALSE(FileExists(target)); }},
        {"symbolic link to a file",
         [&] {
             WriteFile(target, "keep");
             std::filesystem::create_symlink(target, OnD("link.err"));
         },
         "link.err", false, [&](const hltest::RunResult&) { EXPECT_EQ(ReadFile(target), "keep"); }},
        {"missing directory", [] {}, "nodir\\x.err", false, [](const hltest::RunResult&) {}},
        {"unmapped drive", [] {}, "Q:\\x.err", false, [](const hltest::RunResult&) {}},
        {"empty value", [] {}, "", false, [](const hltest::RunResult&) {}},
        {"name ending in a separator", [] {}, "logs\\", false, [](const hltest::RunResult&) {}},
        {"name ending in a slash", [] {}, "logs/", false, [](const hltest::RunResult&) {}},
        {"NUL", [] {}, "NUL", true, [](const hltest::RunResult& r) { EXPECT_EQ(r.err, ""); }},
        {"nul", [] {}, "nul", true, [](const hltest::RunResult& r) { EXPECT_EQ(r.err, ""); }},
        {"CON without a terminal is standard error", [] {}, "CON", true,
         [](const hltest::RunResult& r) { EXPECT_EQ(r.err, "a\r\nb"); }},
        {"con", [] {}, "con", true, [](const hltest::RunResult& r) { EXPECT_EQ(r.err, "a\r\nb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(driveD);
        std::filesystem::create_directory(driveD);
        c.prepare();
        auto before = Entries(driveD);
        // Detached: the variable wins over "\DETACHED.ERR".
        auto r = Child(kWriteTwoLines, c.value, true);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("write=0\nwrite=0\n") + (c.opens ? "good\n" : "fail\n"));
        if (!c.opens) {
            EXPECT_EQ(r.err, "Failure To Open Error Stream: " + c.value);
        }
        EXPECT_FALSE(FileExists(OnD("DETACHED.ERR")));
        if (c.value.find(".err") == std::string::npos || !c.opens) {
            EXPECT_EQ(Entries(driveD), before); // nothing created
        }
        c.check(r);
    }
}

// The failure message shows the name's control bytes escaped: a name cannot
// send sequences to the terminal.
TEST_F(ErrorChildTest, TheFailureMessageEscapesControlBytesOfTheName) {
    const std::pair<std::string, std::string> cases[] = {
        {"nodir\\\x1B[2J.err", "nodir\\\\x1B[2J.err"},
        {"nodir\\a\tb\x7F\r.err", "nodir\\a\\x09b\\x7F\\x0D.err"},
        {"nodir\\Caf\xC3\xA9.err", "nodir\\Caf\xC3\xA9.err"},
    };
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(shown);
        auto r = Child(kWriteTwoLines, value, true);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Failure To Open Error Stream: " + shown);
    }
}

TEST_F(ErrorChildTest, ProcessWithATerminalOrWithoutOneHonoursErrorOutput) {
    // Whether or not the test itself runs on a terminal, the child is not
    // detached here; ERROR_OUTPUT is the target either way.
    auto r = Child({"write", "x\n"}, "plain.err", false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(OnD("plain.err")), "x\r\n");
}

TEST_F(ErrorChildTest, ProcessWithATerminalWritesToTheConsole) {
    // Without ERROR_OUTPUT a process with a controlling terminal writes to
    // "CON", the terminal; "CON" named in the variable is the same place.
    const std::optional<std::string> values[] = {std::nullopt, "CON", "con"};
    for (const auto& value : values) {
        SCOPED_TRACE(value.value_or("(unset)"));
        hltest::PtyOptions options;
        options.env = {{"OS2_DRIVE_C", driveC}, {"OS2_DRIVE_D", driveD}, {"ERROR_OUTPUT", value}};
        options.cwd = driveD;
        options.stdoutFile = tmp.file("out.txt");
        std::filesystem::remove(options.stdoutFile);
        hltest::PtySession child({ERROR_CHILD, "write", "a\n", "write", "\nb\n", "state", "flush"},
                                 options);
        hltest::PtyEnd end = child.Wait();
        EXPECT_EQ(end.status, 0);
        // The screen gets one carriage return and line feed, the terminal's
        // own translation counted.
        EXPECT_EQ(child.Output(), "a\r\n\r\nb\r\n");
        EXPECT_EQ(ReadFile(options.stdoutFile), "write=0\nwrite=0\ngood\n");
        EXPECT_TRUE(Entries(driveC).empty());
        EXPECT_TRUE(Entries(driveD).empty());
    }
}

TEST_F(ErrorChildTest, TargetIsChosenOnceAndAFailureIsReportedOnce) {
    auto r =
        Child({"open", "setenv", "ERROR_OUTPUT", "second.err", "same", "write", "x"}, "first.err");
    EXPECT_EQ(r.out, "same\nwrite=0\n");
    EXPECT_EQ(ReadFile(OnD("first.err")), "x");
    EXPECT_FALSE(FileExists(OnD("second.err")));

    WriteFile(OnD("old.err"), "keep");
    r = Child(
        {"open", "write", "x", "setenv", "ERROR_OUTPUT", "new.err", "open", "write", "y", "state"},
        "old.err");
    EXPECT_EQ(r.err, "Failure To Open Error Stream: old.err");
    EXPECT_EQ(r.out, "write=0\nwrite=0\nfail\n");
    EXPECT_FALSE(FileExists(OnD("new.err")));
}

TEST_F(ErrorChildTest, WriteErrorOpensTheStreamAndItsTextWaitsForAFlushOrTheExit) {
    const std::string log = OnD("w.err");
    auto r = Child({"write", "abc", "writenull", "size", log, "flush", "size", log, "write", "\n"},
                   "w.err");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "write=0\nwrite=0\n0\n3\nwrite=0\n");
    EXPECT_EQ(ReadFile(log), "abc\r\n"); // the last line end came with the normal exit

    // A full buffer goes out by itself.
    const std::string big = OnD("big.err");
    std::string text(ERROR_STREAM_BUFFER_SIZE + 10, 'x');
    r = Child({"write", text, "size", big}, "big.err");
    EXPECT_EQ(r.out, "write=0\n" + std::to_string(ERROR_STREAM_BUFFER_SIZE) + "\n");
    EXPECT_EQ(ReadFile(big), text);
}

TEST_F(ErrorChildTest, AFailedWriteLeavesTheStreamFailedAndTheProcessGoesOn) {
    // Without a terminal "CON" is standard error, here the full device.
    auto r = Child({"full", "write", "x", "state", "flush", "state", "write", "y", "state"}, "CON");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "write=0\ngood\nbad\nwrite=0\nbad\n");
}

TEST_F(ErrorChildTest, AnErrorStreamNobodyReadsNeverEndsTheProcess) {
    // "CON" without a terminal is standard error, here a pipe whose reader
    // is gone. The stream fails, the process goes on and ends with its own
    // code; standard output still waiting in its buffer is kept.
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        std::optional<std::string> target;
        int status;
        std::string out;
    } cases[] = {
        {"flush",
         {"brokenerr", "stdout", "kept", "write", "x\n", "flush", "state"},
         "CON",
         0,
         "keptwrite=0\nbad\n"},
        {"full buffer",
         {"brokenerr", "stdout", "kept", "write", std::string(ERROR_STREAM_BUFFER_SIZE + 1, 'x'),
          "state"},
         "CON",
         0,
         "keptwrite=0\nbad\n"},
        {"exit flush", {"brokenerr", "stdout", "kept", "write", "x\n"}, "CON", 0, "keptwrite=0\n"},
        {"FatalError", {"brokenerr", "stdout", "kept", "fatal", "5", "a", "b"}, "CON", 5, "kept"},
        {"FatalError without a message",
         {"brokenerr", "stdout", "kept", "fatal", "0", "a", "b"},
         "CON",
         0,
         "kept"},
        {"FatalOS2Error",
         {"brokenerr", "stdout", "kept", "os2fatal", "2", "t", "i"},
         "CON",
         2,
         "kept"},
        {"failure message", {"brokenerr", "stdout", "kept", "open", "state"}, "", 0, "keptfail\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Child(c.actions, c.target);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(ErrorChildTest, LateWritersReachTheTarget) {
    // An exit handler registered and a static object built before the stream
    // was opened run after the exit handlers the open registers.
    struct Case {
        const char* name;
        std::vector<std::string> actions;
        std::string text;
    } cases[] = {
        {"exit handler", {"exitwriter", "write", "a\n"}, "a\r\nlate\r\n"},
        {"exit handler, nothing written before", {"exitwriter", "open"}, "late\r\n"},
        {"static destructor", {"staticwriter", "write", "a\n"}, "a\r\nstatic\r\n"},
        {"both", {"staticwriter", "exitwriter", "write", "a"}, "alate\r\nstatic\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(OnD("late.err"));
        auto r = Child(c.actions, "late.err");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(ReadFile(OnD("late.err")), c.text);
    }
}

TEST_F(ErrorChildTest, StartedWithStandardOutputAndErrorClosed) {
    // The error file does not take descriptor 1 or 2: what the program later
    // writes to standard output or standard error never lands in it.
    auto r = Child({"close", "1", "close", "2", "write", "err\n", "flush", "stdout", "out\n",
                    "state", "fatal", "0", "t", "d"},
                   "closed.err");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(OnD("closed.err")), "err\r\nt d\r\n");
}

} // namespace
