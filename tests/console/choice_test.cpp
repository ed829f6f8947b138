// AskChoice and ClearScreen.
#include "tests/console/console_fixture.h"
#include <hl/platform/kbd/testing.h>

#include "tests/support/harness.h"

namespace {

using AskChoiceTest = ConsoleTest;

TEST_F(AskChoiceTest, ChoicesShown) {
    struct Case {
        std::uint32_t flags;
        std::string prompt;
    } cases[] = {
        {0x0003, "More [yes/no] "},
        {0x8103, "More [yes/no] "},
        {0x000F, "More [yes/no/all/quit] "},
        {0x040F, "More [y/n/a/q] "},
        {0x0006, "More [/no/all] "},
        {0x0406, "More [/n/a] "},
        {0x0009, "More [yes/quit] "},
        {0x0000, "More [] "},
        {0xFFFF00F0, "More [] "}, // bits without a meaning
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Keys("y");
        std::uint32_t plain =
            c.flags & ~(ASK_ERASE_PROMPT | ASK_CLEAR_SCREEN | ASK_NEWLINE_FIRST | ASK_EXIT_ON_QUIT);
        EXPECT_EQ(AskChoice("More", plain, 0), 1);
        EXPECT_EQ(Out(), c.prompt + "\n");
        EXPECT_EQ(hl_internal::kbd::TakeEcho(), "y");
    }
}

TEST_F(AskChoiceTest, KeysAndAnswers) {
    struct Case {
        std::string keys;
        int answer;
        std::string echo;
    } cases[] =
        {
            {"y", 1, "y"}, {"n", 0, "n"}, {"Y", 7, "Y"}, {"N", 7, "N"},
            {"A", 7, "A"}, {"Q", 7, "Q"}, {"x", 7, "x"}, {"\r", 7, "\r"},
            {" ", 7, " "}, {"", 7, ""}, // a failed read counts as any other key
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Keys(c.keys);
        EXPECT_EQ(AskChoice("P", ASK_YES | ASK_NO | ASK_ERASE_PROMPT, 7), c.answer);
        EXPECT_EQ(Out(), "P [yes/no] " + ERASE);
        EXPECT_EQ(hl_internal::kbd::TakeEcho(), c.echo);
        EXPECT_EQ(AnswerAll, 0);
    }
}

TEST_F(AskChoiceTest, Tidying) {
    struct Case {
        std::uint32_t flags;
        std::string before, after;
    } cases[] = {
        {0x0000, "", "\n"},
        {ASK_ERASE_PROMPT, "", ERASE},
        {ASK_CLEAR_SCREEN, "", "\x1b[2J"},
        {ASK_CLEAR_SCREEN | ASK_ERASE_PROMPT, "", "\x1b[2J"},
        {ASK_NEWLINE_FIRST, "\n", "\n"},
        {ASK_NEWLINE_FIRST | ASK_ERASE_PROMPT, "\n", ERASE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Keys("n");
        EXPECT_EQ(AskChoice("P", c.flags | ASK_YES, 1), 0);
        EXPECT_EQ(Out(), c.before + "P [yes] " + c.after);
    }
}

TEST_F(AskChoiceTest, QuitWithoutExitReturnsMinusOneAfterANewline) {
    for (std::uint32_t flags : {0x0000u, 0x0100u, 0x0200u, 0x000Fu}) {
        SCOPED_TRACE(flags);
        Keys("q");
        EXPECT_EQ(AskChoice("P", flags, 1), -1);
        std::string out = Out();
        EXPECT_EQ(out.substr(out.size() - 3), "] \n"); // no tidying after "q"
        EXPECT_EQ(hl_internal::kbd::TakeEcho(), "q");
    }
}

TEST_F(AskChoiceTest, AnswerAllAnswersPromptsWithNo) {
    Keys("ann");
    EXPECT_EQ(AskChoice("P", ASK_YES, 0), 1); // "a" counts though ASK_ALL is not shown
    EXPECT_EQ(AnswerAll, ANSWER_ALL_ON);
    Out();
    // Answered at once, later calls too: nothing written, no key taken.
    EXPECT_EQ(AskChoice("P", ASK_YES | ASK_NO, 0), 1);
    EXPECT_EQ(AskChoice("P", ASK_NO | ASK_NEWLINE_FIRST, 0), 1);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), "a");
    // Without ASK_NO the prompt is still shown and read.
    EXPECT_EQ(AskChoice("P", ASK_YES | ASK_ALL, 5), 0);
    EXPECT_EQ(Out(), "P [yes/all] \n");
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), "n");
    // Only the value 2 counts as on.
    AnswerAll = 1;
    EXPECT_EQ(AskChoice("P", ASK_NO, 5), 0);
}

TEST_F(AskChoiceTest, ACursorKeyIsTwoKeys) {
    Keys("\x1b[A");
    EXPECT_EQ(AskChoice("P", ASK_YES | ASK_NO, 5), 5); // 224: not shown
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), "");
    EXPECT_EQ(AskChoice("P", ASK_YES | ASK_NO, 6), 6); // the held-back scan code, 0x48
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), "H");
    EXPECT_EQ(AskChoice("P", ASK_YES | ASK_NO, 8), 8); // nothing left: a failed read
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), "");
    // F1's first half is 0.
    Keys("\x1bOPy");
    EXPECT_EQ(AskChoice("P", 0, 3), 3);
    EXPECT_EQ(AskChoice("P", 0, 3), 3); // 0x3B, ";"
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), ";");
    EXPECT_EQ(AskChoice("P", 0, 3), 1);
}

TEST_F(AskChoiceTest, NullPromptIsEmpty) {
    Keys("y");
    EXPECT_EQ(AskChoice(nullptr, ASK_YES, 0), 1);
    EXPECT_EQ(Out(), " [yes] \n");
}

TEST_F(AskChoiceTest, ClearScreenWritesTheSequence) {
    ClearScreen();
    EXPECT_EQ(Out(), "\x1b[2J");
}

// The quit key under ASK_EXIT_ON_QUIT ends the process: a real process that
// takes its keys from standard input (no terminal).
TEST(AskChoiceProcess, QuitEndsTheProcessOnlyWithExitOnQuit) {
    struct Case {
        std::string flags, keys;
        std::string out;
        int status;
    } cases[] = {
        {"0x001F", "q", "Q [yes/no/all/quit] \n", 0},
        {"0x0110", "q", "Q [] \n", 0},
        {"0x000F", "q", "Q [yes/no/all/quit] \n=-1\n", 3},
        {"0x001F", "y", "Q [yes/no/all/quit] \n=1\n", 3},
        {"0x001F", "", "Q [yes/no/all/quit] \n=9\n", 3}, // end of input: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + " " + c.keys);
        hltest::RunOptions o;
        o.newSession = true;
        o.stdinData = c.keys;
        hltest::RunResult r = hltest::Run({ASK_PROBE, c.flags, "9"}, o);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

} // namespace
