// The usage screen of the hl command: banner, version gate, the paged usage
// text and its "More" prompt, under a pseudo-terminal and without a terminal.
#include <gtest/gtest.h>

#include "tests/command/screen.h"
#include "tests/support/harness.h"
#include "tests/support/pty.h"
#include <hl/console/console.h>

using hltest::PtyEnd;
using hltest::PtyOptions;
using hltest::PtySession;
using hltest::RunHl;
using hltest::RunResult;
using hltest::TempDir;

namespace {

const char* const USAGE[15] = {
    "Queries a desktop object for its handle. The handle can be used with",
    "TW to modify the object's characteristics.",
    "",
    "usage: hl OBJECTID",
    "",
    "example:",
    "",
    "   hl \"<WP_DESKTOP>\"",
    "",
    "   returns the handle of the desktop itself, in this case lets say",
    "   it returns 255189",
    "",
    "   This handle can be used with TW.EXE to change the desktop's qualities:",
    "",
    "   tw 255189 \"BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;\"",
};

using screentest::ERASE;
using screentest::OnTerminal;
using screentest::PROMPT;
using screentest::VersionIn;

// Usage lines `first` to `last` (from 1), each with its newline.
std::string Usage(int first, int last) {
    return screentest::Lines(USAGE, first, last);
}

std::string Banner(const std::string& version) {
    return screentest::Banner("HL", "Query Desktop Object for its HANDLE", version);
}

class UsageScreen : public ::testing::Test {
  protected:
    TempDir dir;
    PtyOptions Options() {
        PtyOptions o;
        o.cwd = dir.path();
        o.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", std::nullopt}};
        return o;
    }
};

TEST_F(UsageScreen, EachAnswerAtTheMorePromptUnderATerminal) {
    struct Case {
        const char* name;
        std::string keys;
        std::string tidy; // what follows the prompt (and the echo)
        bool rest;        // usage lines 12 to 15 follow
    } cases[] = {
        {"n", "n", "n" + ERASE, false},
        {"y", "y", "y" + ERASE, true},
        {"a", "a", "a" + ERASE, true},
        {"q", "q", "q\r\n", true},
        {"Enter", "\r", "\r" + ERASE, true},
        {"Up", "\x1b[A", ERASE, true}, // 224 first: not a shown character
        {"PgDn", "\x1b[6~", ERASE, true},
        {"upper case N", "N", "N" + ERASE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession hl({hltest::HlPath()}, Options());
        ASSERT_TRUE(hl.WaitFor(PROMPT));
        ASSERT_TRUE(hl.WaitForKeyMode());
        hl.Send(c.keys);
        PtyEnd end = hl.Wait();
        std::string expected = OnTerminal(Banner(VersionIn(hl.Output())) + Usage(1, 11)) + PROMPT +
                               c.tidy + (c.rest ? OnTerminal(Usage(12, 15)) : "");
        EXPECT_EQ(hl.Output(), expected);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(hl.UnreadAfter(), 0) << "part of the key was left for the next program";
        EXPECT_TRUE(hltest::SameSettings(hl.SettingsAfter(), hl.SettingsBefore()));
    }
}

TEST_F(UsageScreen, RedirectedOutputKeepsTheEchoOnTheTerminal) {
    PtyOptions o = Options();
    o.stdoutFile = dir.file("out.txt");
    PtySession hl({hltest::HlPath()}, o);
    ASSERT_TRUE(hl.WaitForKeyMode()); // the prompt is in the file, not on the terminal
    hl.Send("y");
    PtyEnd end = hl.Wait();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(hl.Output(), "y");
    std::string out = hltest::ReadFile(o.stdoutFile);
    EXPECT_EQ(out, Banner(VersionIn(out)) + Usage(1, 11) + PROMPT + ERASE + Usage(12, 15));
}

TEST_F(UsageScreen, WithoutATerminalKeysComeFromStandardInput) {
    struct Case {
        const char* name;
        std::optional<std::string> input; // nullopt: standard input closed
        std::string tidy;
        bool rest;
    } cases[] = {
        {"n", "n", ERASE, false},
        {"y", "yes", ERASE, true},
        {"q", "q", "\n", true},
        {"empty", "", ERASE, true},
        {"closed", std::nullopt, ERASE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hltest::RunOptions o;
        o.newSession = true; // no controlling terminal
        o.cwd = dir.path();
        o.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", std::nullopt}};
        RunResult r;
        if (c.input) {
            o.stdinData = *c.input;
            r = RunHl({}, o);
        } else {
            r = hltest::Run({"/bin/sh", "-c", "exec \"$0\" <&-", hltest::HlPath()}, o);
        }
        EXPECT_EQ(r.out, Banner(VersionIn(r.out)) + Usage(1, 11) + PROMPT + c.tidy +
                             (c.rest ? Usage(12, 15) : ""));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(UsageScreen, VersionGate) {
    struct Case {
        std::optional<std::string> version;
        bool refused;
    } cases[] = {
        {"30.11", true},       {"19.0", true},   {"40.0", true},        {"0.0", true},
        {"20.0", false},       {"20.45", false}, {"30.10", false},      {"29.65535", false},
        {std::nullopt, false}, {"3.0", true},    {"ill-formed", false}, // the version cannot be
                                                                        // had: the gate passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or("(not set)"));
        hltest::RunOptions o;
        o.newSession = true;
        o.cwd = dir.path();
        o.stdinData = "n";
        o.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", c.version}};
        RunResult r = RunHl({}, o);
        std::string banner = Banner(VersionIn(r.out));
        if (c.refused) {
            EXPECT_EQ(r.out, banner + "HL only works on OS/2 versions  2.0 thru 3.1. \n"
                                      "Contact Brockmere for latest versions.");
            EXPECT_EQ(r.status, 255);
        } else {
            EXPECT_EQ(r.out, banner + Usage(1, 11) + PROMPT + ERASE);
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST_F(UsageScreen, RefusalUnderATerminal) {
    PtyOptions o = Options();
    o.env["OS2_VERSION"] = "30.11";
    PtySession hl({hltest::HlPath()}, o);
    PtyEnd end = hl.Wait();
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(hl.Output(), OnTerminal(Banner(VersionIn(hl.Output())) +
                                      "HL only works on OS/2 versions  2.0 thru 3.1. \n"
                                      "Contact Brockmere for latest versions."));
    EXPECT_TRUE(hltest::SameSettings(hl.SettingsAfter(), hl.SettingsBefore()));
}

} // namespace
