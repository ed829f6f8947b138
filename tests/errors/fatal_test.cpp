// The fatal exits end to end: what reaches the error stream, the exit status
// on this host, and what becomes of other output and of exit handlers.
#include <gtest/gtest.h>

#include "tests/errors/error_child.h"
#include <hl/errors/errors.h>

using hltest::FileExists;
using hltest::ReadFile;
using hltest::WriteFile;

namespace {

TEST_F(ErrorChildTest, FatalExitsWriteTheirTextAndEndWithTheCode) {
    struct Case {
        std::vector<std::string> args;
        std::string log;
        int status;
    };
    const Case cases[] = {
        // FatalError: a lookup for 1..65534 only, the message alone.
        {{"fatal", "0", "@null", "@null"}, " \r\n", 0},
        {{"fatal", "0", "t", "d"}, "t d\r\n", 0},
        {{"fatal", "5", "a.txt", "detail"}, StreamedMessage(5, "a.txt"), 5},
        {{"fatal", "2", "@null", "detail"}, StreamedMessage(2, ""), 2},
        {{"fatal", "258", "t", "d"}, StreamedMessage(258, "t"), 2},
        {{"fatal", "65534", "t", "d"}, StreamedMessage(65534, "t"), 254},
        {{"fatal", "65535", "t", "d"}, "t d\r\n", 255},
        {{"fatal", "0x10001", "t", "@null"}, "t \r\n", 1},
        // FatalOS2Error: `text`, a space, the message; every code looked up.
        {{"os2fatal", "2", "open:", "a.txt"}, "open: " + StreamedMessage(2, "a.txt"), 2},
        {{"os2fatal", "2", "@null", "a.txt"}, " " + StreamedMessage(2, "a.txt"), 2},
        {{"os2fatal", "2", "t", "@null"}, "t " + StreamedMessage(2, nullptr), 2},
        {{"os2fatal", "65535", "t", "i"}, "t " + StreamedMessage(65535, "i"), 255},
        // Text written before the fatal exit goes out with it.
        {{"write", "pending ", "fatal", "65535", "t", "d"}, "pending t d\r\n", 255},
        {{"write", "pending", "dosexit", "7"}, "pending", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::filesystem::remove(OnD("err.log"));
        auto r = Child(c.args, "err.log");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(OnD("err.log")), c.log);
    }
}

TEST_F(ErrorChildTest, FatalMessagesSayWhatTheyAreAbout) {
    // The expectations above come from the message service; pin down that
    // the insertion, and only the insertion, is in the text.
    auto r = Child({"fatal", "5", "a.txt", "detail"}, "err.log");
    std::string log = ReadFile(OnD("err.log"));
    EXPECT_EQ(log.rfind("SYS0005: ", 0), 0u) << log;
    EXPECT_NE(log.find("a.txt"), std::string::npos) << log;
    EXPECT_EQ(log.find("detail"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");

    std::filesystem::remove(OnD("err.log"));
    // A message longer than the area is cut to fit with its terminator.
    r = Child({"fatal", "5", std::string(300, 'x'), "d"}, "err.log");
    log = ReadFile(OnD("err.log"));
    EXPECT_EQ(log.size(), FATAL_MESSAGE_SIZE - 1);
    EXPECT_EQ(log, StreamedMessage(5, std::string(300, 'x').c_str()));

    std::filesystem::remove(OnD("err.log"));
    r = Child({"os2fatal", "2", "t", "@null"}, "err.log");
    EXPECT_NE(ReadFile(OnD("err.log")).find("%1"), std::string::npos);
}

TEST_F(ErrorChildTest, FatalOS2ErrorWithCodeZeroReturnsAndOpensNothing) {
    auto r = Child({"os2fatal", "0", "t", "i", "stdout", "on"}, "err.log");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "returned=0\non");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(FileExists(OnD("err.log")));
}

TEST_F(ErrorChildTest, FatalExitKeepsStandardOutputAndRunsNoExitHandler) {
    auto r = Child({"atexit", "stdout", "kept", "fatal", "5", "x", "y"}, "err.log");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "kept");

    r = Child({"atexit", "stdout", "kept", "os2fatal", "3", "x", "y"}, "err2.log");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "kept");

    // The normal exit does run them, which shows the handler works.
    r = Child({"atexit"}, "err3.log");
    EXPECT_EQ(r.out, "exit handler ran\n");
}

TEST_F(ErrorChildTest, FatalExitWithAFailedStreamStillEndsWithTheCode) {
    WriteFile(OnD("old.err"), "keep");
    const std::vector<std::string> calls[] = {{"fatal", "5", "x", "y"},
                                              {"os2fatal", "5", "x", "y"}};
    for (const auto& args : calls) {
        SCOPED_TRACE(args[0]);
        auto r = Child(args, "old.err");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "Failure To Open Error Stream: old.err");
        EXPECT_EQ(ReadFile(OnD("old.err")), "keep");
    }
}

} // namespace
