// CollapsePattern against its cases and against the rule taken step by step.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using texttest::Exact;

namespace {

// The rule step by step: find the first occurrence from the beginning, remove
// its first character, search again from the beginning.
std::string CollapseStepByStep(std::string text, const std::string& pattern) {
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern))
        text.erase(at, 1);
    return text;
}

TEST(CollapsePattern, ShrinksRunsAndRemovesPatternHeads) {
    const struct {
        const char* text;
        const char* pattern;
        const char* result;
    } cases[] = {
        {"C:\\\\\\dir\\\\name", "\\\\", "C:\\dir\\name"},
        {"C:::x", "::", "C:x"},
        {"\\\\server\\\\share\\", "\\\\", "\\server\\share\\"},
        {"\\\\\\\\", "\\\\", "\\"},
        {"abc", "\\\\", "abc"}, // no occurrence
        {"aab", "ab", "b"},     // only the pattern's first character goes
        {"abab", "ab", "bb"},
        {"aaaa", "aaa", "aa"},
        {"ab", "abc", "ab"}, // a pattern longer than the text
        {"", "\\\\", ""},
        {"abc", "", "abc"}, // an empty pattern: unchanged
        {"", "", ""},
        {"xx", "xx", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        texttest::Area text = Exact(c.text);
        EXPECT_EQ(CollapsePattern(text.get(), c.pattern), text.get());
        EXPECT_EQ(text.str(), c.result);
    }
}

TEST(CollapsePattern, GivesTheResultOfTheStepByStepRule) {
    std::mt19937 random(4711);
    const std::string alphabet = "ab\\";
    for (int round = 0; round < 3000; ++round) {
        std::string pattern, text;
        const int patternLength = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < patternLength; ++i)
            pattern += alphabet[random() % alphabet.size()];
        const int textLength = static_cast<int>(random() % 40);
        for (int i = 0; i < textLength; ++i)
            text += alphabet[random() % alphabet.size()];
        SCOPED_TRACE("[" + text + "] / [" + pattern + "]");
        texttest::Area area = Exact(text);
        CollapsePattern(area.get(), pattern.c_str());
        ASSERT_EQ(area.str(), CollapseStepByStep(text, pattern));
    }
}

TEST(CollapsePattern, HandlesALongRun) {
    texttest::Area text = Exact("E:" + std::string(100000, '\\') + "x" + std::string(3, '\\'));
    CollapsePattern(text.get(), "\\\\");
    EXPECT_EQ(text.str(), "E:\\x\\");
}

} // namespace
