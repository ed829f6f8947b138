// The terminal's settings after hl are the ones it had before, however the
// process ends or stops while the "More" prompt waits for its key. Each test
// starts its own pseudo-terminal session, so the suite can be run again and
// again (--gtest_repeat).
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/harness.h"
#include "tests/support/pty.h"

using hltest::DescribeSettings;
using hltest::PtyEnd;
using hltest::PtyOptions;
using hltest::PtySession;
using hltest::SameSettings;

namespace {

class TerminalRestore : public ::testing::Test {
  protected:
    hltest::TempDir dir; // also the working folder: a core file could only land here

    // Starts hl without an argument and waits until it waits for the key at
    // its "More" prompt.
    std::unique_ptr<PtySession> AtPrompt() {
        PtyOptions o;
        o.cwd = dir.path();
        o.env = {{"OS2_DESKTOP_DB", dir.file("desktop.db")}, {"OS2_VERSION", std::nullopt}};
        auto hl = std::make_unique<PtySession>(std::vector<std::string>{hltest::HlPath()}, o);
        EXPECT_TRUE(hl->WaitFor("More [yes/no] "));
        EXPECT_TRUE(hl->WaitForKeyMode());
        return hl;
    }

    static void ExpectSame(const termios& after, const termios& before) {
        EXPECT_TRUE(SameSettings(after, before))
            << "before: " << DescribeSettings(before) << "\nafter:  " << DescribeSettings(after);
    }
};

TEST_F(TerminalRestore, AfterAnAnswer) {
    auto hl = AtPrompt();
    EXPECT_TRUE((hl->SettingsNow().c_lflag & ECHO) == 0);
    hl->Send("n");
    PtyEnd end = hl->Wait();
    EXPECT_EQ(end.status, 0);
    ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
}

TEST_F(TerminalRestore, SignalsThatEndTheProcessAtThePrompt) {
    struct Case {
        const char* name;
        int sig;
        std::string typed; // the key that sends it; empty: sent with kill()
    } cases[] = {
        {"Ctrl-C", SIGINT, "\x03"}, {"SIGINT", SIGINT, ""},     {"SIGTERM", SIGTERM, ""},
        {"SIGHUP", SIGHUP, ""},     {"SIGQUIT", SIGQUIT, ""},   {"Ctrl-\\", SIGQUIT, "\x1c"},
        {"SIGPWR", SIGPWR, ""},     {"SIGIO", SIGIO, ""},       {"SIGSYS", SIGSYS, ""},
        {"SIGRTMIN", SIGRTMIN, ""}, {"SIGRTMAX", SIGRTMAX, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hl = AtPrompt();
        if (c.typed.empty())
            hl->Signal(c.sig);
        else
            hl->Send(c.typed);
        PtyEnd end = hl->Wait();
        EXPECT_EQ(end.status, -1);
        EXPECT_EQ(end.signal, c.sig); // ended by the signal's own default action
        ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
    }
}

TEST_F(TerminalRestore, StopAndContinue) {
    auto hl = AtPrompt();
    hl->Send("\x1a"); // Ctrl-Z
    ASSERT_TRUE(hl->WaitStopped());
    ExpectSame(hl->SettingsAtStop(), hl->SettingsBefore());

    hl->Continue(); // fg: the prompt takes its key again
    ASSERT_TRUE(hl->WaitForKeyMode());
    hl->Send("y");
    PtyEnd end = hl->Wait();
    EXPECT_EQ(end.status, 0);
    EXPECT_NE(hl->Output().find("tw 255189"), std::string::npos);
    ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
}

// The stops a terminal sends a job besides Ctrl-Z, and a stop sent by kill().
TEST_F(TerminalRestore, OtherStops) {
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(sig);
        auto hl = AtPrompt();
        hl->Signal(sig);
        ASSERT_TRUE(hl->WaitStopped());
        ExpectSame(hl->SettingsAtStop(), hl->SettingsBefore());
        hl->Continue();
        ASSERT_TRUE(hl->WaitForKeyMode());
        hl->Send("n");
        PtyEnd end = hl->Wait();
        EXPECT_EQ(end.status, 0);
        ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
    }
}

// The shell's "kill %1" of the stopped job: SIGTERM, then SIGCONT in the
// background. The job ends at once; it does not stop again to put the
// terminal back from the background.
TEST_F(TerminalRestore, EndingSignalWhileInTheBackground) {
    auto hl = AtPrompt();
    hl->Send("\x1a");
    ASSERT_TRUE(hl->WaitStopped());
    hl->Signal(SIGTERM);
    hl->ContinueInBackground();
    PtyEnd end = hl->Wait();
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(hl->Stops(), 1);
    ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
}

// "bg" after Ctrl-Z: the prompt's read in the background stops the job
// again, with the terminal left as it was; "fg" then takes the key.
TEST_F(TerminalRestore, BackgroundThenForeground) {
    auto hl = AtPrompt();
    hl->Send("\x1a");
    ASSERT_TRUE(hl->WaitStopped());
    hl->ContinueInBackground();
    ASSERT_TRUE(hl->WaitStopped());
    ExpectSame(hl->SettingsAtStop(), hl->SettingsBefore());
    hl->Continue();
    ASSERT_TRUE(hl->WaitForKeyMode());
    hl->Send("y");
    PtyEnd end = hl->Wait();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(hl->Stops(), 2);
    ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
}

TEST_F(TerminalRestore, StopThenAnEndingSignal) {
    auto hl = AtPrompt();
    hl->Send("\x1a");
    ASSERT_TRUE(hl->WaitStopped());
    hl->Continue();
    ASSERT_TRUE(hl->WaitForKeyMode());
    hl->Send("\x03");
    PtyEnd end = hl->Wait();
    EXPECT_EQ(end.signal, SIGINT);
    ExpectSame(hl->SettingsAfter(), hl->SettingsBefore());
}

} // namespace
