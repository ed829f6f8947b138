// PageText: line limits, page counting, "?" lines and the prompts' answers.
#include "tests/console/console_fixture.h"

namespace {

using PageTextTest = ConsoleTest;

const std::string MORE = "More [yes/no] ";

TEST_F(PageTextTest, LinesAreCutAt76CharactersNewlineIncluded) {
    struct Case {
        const char* name;
        std::string text, written;
    } cases[] = {
        {"75", std::string(75, 'a') + "\nb\n", std::string(75, 'a') + "\nb\n"},
        {"76", std::string(76, 'a') + "\nb\n", std::string(76, 'a') + "b\n"},
        {"80", std::string(80, 'a') + "\nb\n", std::string(76, 'a') + "b\n"},
        {"last line of 80 without newline", "x\n" + std::string(80, 'c'),
         "x\n" + std::string(76, 'c')},
        {"no final newline", "x\ny", "x\ny"},
        {"empty lines", "\n\n", "\n\n"},
        {"empty", "", ""},
        {"?-lines dropped", "a\n?Go on\n?\nb\n", "a\nb\n"},
        {"?-line last without newline", "a\n?Go on", "a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream lines;
        EXPECT_EQ(PageText(c.text.c_str(), 0, 0, 18, lines), 1);
        EXPECT_EQ(lines.str(), c.written);
        EXPECT_EQ(Out(), ""); // no prompt without PAGE_PAUSE
    }
    std::ostringstream lines;
    EXPECT_EQ(PageText(nullptr, PAGE_PAUSE, 0, 0, lines), 1);
    EXPECT_EQ(lines.str(), "");
}

// Lines and prompts go to the console stream here, as on the usage screen.
TEST_F(PageTextTest, Pauses) {
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t flags, start, page;
        std::string keys;
        int result;
        std::string out;
    } cases[] = {
        {"page length 0", "a\nb\n", PAGE_PAUSE, 0, 0, "yy", 1,
         "a\n" + MORE + "\nb\n" + MORE + "\n"},
        {"page length 1", "a\nb\n", PAGE_PAUSE, 0, 1, "yy", 1,
         "a\n" + MORE + "\nb\n" + MORE + "\n"},
        {"start one short of the page", "a\nb\nc\n", PAGE_PAUSE, 2, 3, "y", 1,
         "a\n" + MORE + "\nb\nc\n"},
        {"start past the page", "a\nb\nc\n", PAGE_PAUSE, 40, 3, "y", 1, "a\n" + MORE + "\nb\nc\n"},
        {"start at the largest count", "a\nb\n", PAGE_PAUSE, 0xFFFFFFFFu, 5, "y", 1,
         "a\n" + MORE + "\nb\n"},
        {"last line fills the page", "a\nb\n", PAGE_PAUSE, 0, 2, "y", 1, "a\nb\n" + MORE + "\n"},
        {"n stops", "a\nb\nc\n", PAGE_PAUSE, 0, 1, "n", 0, "a\n" + MORE + "\n"},
        {"q goes on", "a\nb\n", PAGE_PAUSE, 0, 1, "qq", 1, "a\n" + MORE + "\nb\n" + MORE + "\n"},
        {"other keys go on", "a\nb\n", PAGE_PAUSE, 0, 1, "x", 1,
         "a\n" + MORE + "\nb\n" + MORE + "\n"}, // the second read fails: default 1
        {"?-line asks its question", "a\n?Go on\nb\n", PAGE_PAUSE, 0, 18, "y", 1,
         "a\nGo on [yes/no] \nb\n"},
        {"?-line answered n", "a\n?Go on\nb\n", PAGE_PAUSE, 0, 18, "n", 0, "a\nGo on [yes/no] \n"},
        {"? alone", "?\nb\n", PAGE_PAUSE, 0, 18, "y", 1, " [yes/no] \nb\n"},
        {"?-line on a full page asks once", "a\n?Go on\nb\n", PAGE_PAUSE, 0, 2, "yy", 1,
         "a\nGo on [yes/no] \nb\n"},
        {"?-line restarts the count", "a\n?Q\nb\nc\nd\n", PAGE_PAUSE, 0, 2, "yy", 1,
         "a\nQ [yes/no] \nb\nc\n" + MORE + "\nd\n"},
        {"flags reach the prompt", "a\nb\n", PAGE_PAUSE | ASK_SHORT_CHOICES | ASK_ERASE_PROMPT, 0,
         1, "nn", 0, "a\nMore [y/n] " + ERASE},
        {"no final newline", "a\nb", PAGE_PAUSE, 0, 18, "", 1, "a\nb"},
        {"usage screen, n", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n", 0x8100, 7, 18,
         "n", 0, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n" + MORE + ERASE},
        {"usage screen, y", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n", 0x8100, 7, 18,
         "y", 1, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n" + MORE + ERASE + "12\n13\n14\n15\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys(c.keys);
        EXPECT_EQ(PageText(c.text.c_str(), c.flags, c.start, c.page, std::cout), c.result);
        EXPECT_EQ(Out(), c.out);
    }
}

TEST_F(PageTextTest, LongQuestionIsCutTo127Characters) {
    for (size_t length : {126u, 127u, 128u, 500u}) {
        SCOPED_TRACE(length);
        std::string text = "?" + std::string(length, 'Q') + "\nb\n";
        Keys("y");
        EXPECT_EQ(PageText(text.c_str(), PAGE_PAUSE, 0, 18, std::cout), 1);
        EXPECT_EQ(Out(), std::string(std::min<size_t>(length, 127), 'Q') + " [yes/no] \nb\n");
    }
}

TEST_F(PageTextTest, AnswerAllRunsThroughEveryPause) {
    Keys("a");
    EXPECT_EQ(PageText("a\nb\n?Q\nc\n", PAGE_PAUSE, 0, 1, std::cout), 1);
    EXPECT_EQ(Out(), "a\n" + MORE + "\nb\nc\n");
    EXPECT_EQ(PageText("d\n?Q\ne\n", PAGE_PAUSE, 0, 1, std::cout), 1); // later calls too
    EXPECT_EQ(Out(), "d\ne\n");
}

} // namespace
