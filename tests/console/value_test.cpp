// AskValue: the shown default and the typed line that replaces it.
#include "tests/console/console_fixture.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "tests/support/harness.h"

namespace {

class AskValueTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        savedIn_ = std::cin.rdbuf(in_.rdbuf());
    }
    void TearDown() override {
        std::cin.rdbuf(savedIn_);
        std::cin.clear();
        ConsoleTest::TearDown();
    }
    void Input(const std::string& s) {
        in_.str(s);
        in_.clear();
        std::cin.clear();
    }
    std::istringstream in_;

  private:
    std::streambuf* savedIn_ = nullptr;
};

TEST_F(AskValueTest, LineReplacesTheDefault) {
    struct Case {
        const char* name;
        std::string value, input;
        std::string shown, result;
    } cases[] = {
        {"Enter keeps", "abc", "\n", "Name [Return = abc ]: ", "abc"},
        {"blanks replace", "abc", "   \n", "Name [Return = abc ]: ", "   "},
        {"typed", "abc", "x y\n", "Name [Return = abc ]: ", "x y"},
        {"empty default, empty line", "", "\n", "Name: ", ""},
        {"empty default, typed", "", "v\n", "Name: ", "v"},
        {"default with blanks", " a  b ", "\n", "Name [Return =  a  b  ]: ", " a  b "},
        {"end of input", "abc", "", "Name [Return = abc ]: ", "abc"},
        {"no newline before the end", "abc", "part", "Name [Return = abc ]: ", "part"},
        {"carriage return before the newline", "abc", "x\r\n", "Name [Return = abc ]: ", "x"},
        {"carriage return alone", "abc", "\r\n", "Name [Return = abc ]: ", "abc"},
        {"carriage return inside", "abc", "x\ry\n", "Name [Return = abc ]: ", "x\ry"},
        {"255 characters", "", std::string(255, 'L') + "\n", "Name: ", std::string(255, 'L')},
        {"255 and a carriage return", "", std::string(255, 'L') + "\r\n",
         "Name: ", std::string(255, 'L')},
        {"254 and a carriage return", "", std::string(254, 'L') + "\r\n",
         "Name: ", std::string(254, 'L')},
        {"300 characters are cut", "", std::string(300, 'L') + "\n",
         "Name: ", std::string(255, 'L')},
        // The line is a text: a zero byte ends it.
        {"zero byte first", "abc", std::string("\0xy\n", 4), "Name [Return = abc ]: ", "abc"},
        {"zero byte inside", "abc", std::string("x\0y\n", 4), "Name [Return = abc ]: ", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char area[VALUE_LINE_MAX + 1 + 16];
        std::memset(area, 'Z', sizeof area);
        std::memcpy(area, c.value.c_str(), c.value.size() + 1);
        Input(c.input);
        EXPECT_EQ(AskValue("Name", area), area);
        EXPECT_EQ(std::string(area), c.result);
        EXPECT_EQ(Out(), c.shown);
        EXPECT_EQ(std::string(area + VALUE_LINE_MAX + 1, 16), std::string(16, 'Z'));
    }
}

TEST_F(AskValueTest, TheRestOfACutLineIsDropped) {
    char value[VALUE_LINE_MAX + 1] = "d";
    Input(std::string(400, 'L') + "\nnext\n");
    AskValue("A", value);
    EXPECT_EQ(std::string(value), std::string(255, 'L'));
    AskValue("B", value);
    EXPECT_EQ(std::string(value), "next");
}

TEST_F(AskValueTest, EndOfInputThenMore) {
    char value[VALUE_LINE_MAX + 1] = "d";
    Input("");
    AskValue("A", value);
    EXPECT_EQ(std::string(value), "d");
    Input("later\n"); // a terminal gives more after an end of input
    AskValue("A", value);
    EXPECT_EQ(std::string(value), "later");
}

TEST_F(AskValueTest, NullValueBufferReadsNothing) {
    Input("typed\n");
    EXPECT_EQ(AskValue("Name", nullptr), nullptr);
    EXPECT_EQ(Out(), "Name: ");
    std::string rest;
    std::getline(std::cin, rest);
    EXPECT_EQ(rest, "typed");
    char value[VALUE_LINE_MAX + 1] = "v";
    Input("\n");
    AskValue(nullptr, value);
    EXPECT_EQ(Out(), " [Return = v ]: ");
}

// The real standard input of a process: a pipe, a cut line, then the end.
TEST(AskValueProcess, ReadsLinesOfStandardInput) {
    hltest::RunOptions o;
    o.newSession = true;
    o.stdinData = "\n  \n" + std::string(300, 'L') + "\r\nlast";
    hltest::RunResult r = hltest::Run({VALUE_PROBE, "d e", "5"}, o);
    EXPECT_EQ(r.out, "V [Return = d e ]: =d e\n"
                     "V [Return = d e ]: =  \n"
                     "V [Return =    ]: =" +
                         std::string(255, 'L') +
                         "\n"
                         "V [Return = " +
                         std::string(255, 'L') +
                         " ]: =last\n"
                         "V [Return = last ]: =last\n");
    EXPECT_EQ(r.status, 0);
}

// Value and choice prompts mixed, fed from a pipe: each byte goes to the
// prompt that asks next, in order.
TEST(AskValueProcess, LinesAndKeysShareOneStandardInput) {
    struct Case {
        std::vector<std::string> prompts;
        std::string input;
        std::string answers; // the "=" lines, prompts left out
    } cases[] = {
        {{"value", "choice"}, "abc\nn", "abc 0"},
        {{"choice", "value"}, "yabc\n", "1 abc"},
        {{"choice", "value", "choice"}, "nxyz\ny", "0 xyz 1"},
        {{"value", "choice", "choice", "value"}, "a\nyn\nlast", "a 1 0 d"}, // an empty line
        {{"value", "value", "choice"}, "\n\ny", "d d 1"},
        {{"value", "choice"}, "abc\n", "abc 9"}, // the key finds the end of input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        hltest::RunOptions o;
        o.newSession = true;
        o.stdinData = c.input;
        std::vector<std::string> argv = {PROMPTS_PROBE};
        argv.insert(argv.end(), c.prompts.begin(), c.prompts.end());
        hltest::RunResult r = hltest::Run(argv, o);
        EXPECT_EQ(r.status, 0);
        // Each answer follows "=" at the start of a line or right after a
        // value prompt's ": ".
        std::string answers, line;
        std::istringstream lines(r.out);
        while (std::getline(lines, line)) {
            const size_t afterPrompt = line.find(": =");
            const size_t at = afterPrompt != std::string::npos ? afterPrompt + 2
                              : line.rfind('=', 0) == 0        ? 0
                                                               : std::string::npos;
            if (at == std::string::npos) continue;
            if (!answers.empty()) answers += ' ';
            answers += line.substr(at + 1);
        }
        EXPECT_EQ(answers, c.answers) << r.out;
    }
}

} // namespace
