// ReplaceFirst, ReplaceRepeated, ReplaceAll and InsertAt.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using texttest::Area;
using texttest::Exact;

namespace {

// ReplaceAll's rule step by step: each occurrence replaced where it stands,
// the search going on after the inserted replacement.
std::string ReplaceAllStepByStep(std::string text, const std::string& pattern,
                                 const std::string& replacement, int& count) {
    count = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size())) {
        text.replace(at, pattern.size(), replacement);
        ++count;
    }
    return text;
}

TEST(ReplaceFirst, ReplacesTheFirstOccurrenceOrCopies) {
    const struct {
        const char *text, *pattern, *replacement, *result;
        int replaced;
    } cases[] = {
        {"one two one", "one", "1", "1 two one", 1},
        {"one two one", "six", "1", "one two one", 0},
        {"abc", "", "X", "Xabc", 1}, // an empty pattern is found at the start
        {"abc", "c", "", "ab", 1},
        {"abc", "abc", "xyz", "xyz", 1},
        {"ab", "abc", "X", "ab", 0}, // a pattern longer than the text
        {"", "a", "X", "", 0},
        {"", "", "X", "X", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " / " + c.replacement);
        Area text = Exact(c.text);
        Area out(std::string(c.result).size() + 1);
        EXPECT_EQ(ReplaceFirst(text.get(), c.pattern, c.replacement, out.get()), c.replaced);
        EXPECT_EQ(out.str(), c.result);
    }
}

TEST(ReplaceRepeated, ReplacesUpTo201Times) {
    const struct {
        std::string text, pattern, replacement, result;
    } cases[] = {
        {"one two one", "one", "1", "1 two 1"},
        {"one two one", "six", "1", "one two one"},
        {"a", "a", "aa", std::string(202, 'a')}, // 201 replacements
        {"a", "a", "b", "b"},
        {"aaaa", "a", "", ""},
        {std::string(300, 'x'), "x", "", std::string(55, 'x')}, // cut to 255 first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " / " + c.pattern + " / " + c.replacement);
        Area text = Exact(c.text);
        Area out(c.result.size() + 1);
        EXPECT_EQ(ReplaceRepeated(text.get(), c.pattern.c_str(), c.replacement.c_str(), out.get()),
                  out.get());
        EXPECT_EQ(out.str(), c.result);
    }
}

TEST(ReplaceRepeated, CutsAGrowingTextTo255Characters) {
    // Each step puts one more "a" in front; from the 52nd step on the text
    // would pass 255 characters, so its end is cut off at every step.
    const std::string text = "a" + std::string(200, 'b') + "END";
    Area area = Exact(text);
    Area out(REPLACE_REPEATED_AREA);
    ReplaceRepeated(area.get(), "a", "aa", out.get());
    EXPECT_EQ(out.str(), std::string(202, 'a') + std::string(53, 'b'));

    // A replacement of four at each step, far past the bound.
    Area one = Exact("a");
    ReplaceRepeated(one.get(), "a", "aaaa", out.get());
    EXPECT_EQ(out.str(), std::string(255, 'a'));

    // A long text without an occurrence is cut as well.
    Area longText = Exact(std::string(1000, 'z'));
    ReplaceRepeated(longText.get(), "a", "b", out.get());
    EXPECT_EQ(out.str(), std::string(255, 'z'));

    // An empty pattern puts the replacement in front at every step: the
    // original text is pushed out at the end.
    ReplaceRepeated(one.get(), "", "xyz", out.get());
    std::string xyz;
    for (int i = 0; i < 85; ++i)
        xyz += "xyz";
    EXPECT_EQ(out.str(), xyz);
}

TEST(ReplaceRepeated, MayWriteIntoTheTextsOwnArea) {
    Area area(REPLACE_REPEATED_AREA, "one two one");
    ReplaceRepeated(area.get(), "one", "111", area.get());
    EXPECT_EQ(area.str(), "111 two 111");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceLeftToRight) {
    const struct {
        const char *text, *pattern, *replacement, *result;
        int count;
    } cases[] = {
        {"aaa", "aa", "b", "ba", 1},
        {"aaa", "aa", "", "a", 1},
        {"x", "x", "xx", "xx", 1}, // the replacement is not searched again
        {"a.b.c", ".", "--", "a--b--c", 2},
        {"one two one", "one", "1", "1 two 1", 2},
        {"aaaa", "aa", "aaa", "aaaaaa", 2},
        {"abc", "abc", "", "", 1},
        {"abc", "abcd", "X", "abc", 0}, // a pattern longer than the text
        {"abc", "x", "yyyy", "abc", 0},
        {"abc", "", "X", "abc", 0}, // refused: empty pattern
        {"", "a", "X", "", 0},      // refused: empty text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " / " + c.replacement);
        const std::string result = c.result;
        Area text(std::max(std::string(c.text).size(), result.size()) + 1, c.text);
        EXPECT_EQ(ReplaceAll(text.get(), c.pattern, c.replacement), c.count);
        EXPECT_EQ(text.str(), result);
    }
}

TEST(ReplaceAll, RefusesNullArguments) {
    Area text = Exact("abc");
    EXPECT_EQ(ReplaceAll(text.get(), "b", nullptr), 0);
    EXPECT_EQ(ReplaceAll(text.get(), nullptr, "x"), 0);
    EXPECT_EQ(ReplaceAll(nullptr, "b", "x"), 0);
    EXPECT_EQ(text.str(), "abc");
}

TEST(ReplaceAll, GivesTheResultOfTheStepByStepRuleInAnAreaOfExactlyThatSize) {
    std::mt19937 random(815);
    const std::string alphabet = "abc";
    auto word = [&](int longest) {
        std::string s;
        const int length = static_cast<int>(random() % (longest + 1));
        for (int i = 0; i < length; ++i)
            s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string pattern = word(3);
        if (pattern.empty()) pattern = "a";
        const std::string replacement = word(5);
        const std::string text = word(40);
        SCOPED_TRACE("[" + text + "] / [" + pattern + "] / [" + replacement + "]");
        int expectedCount = 0;
        const std::string expected =
            ReplaceAllStepByStep(text, pattern, replacement, expectedCount);
        if (text.empty()) continue;
        // Room for the text at its largest and not a byte more.
        Area area(std::max(text.size(), expected.size()) + 1, text);
        ASSERT_EQ(ReplaceAll(area.get(), pattern.c_str(), replacement.c_str()), expectedCount);
        ASSERT_EQ(area.str(), expected);
    }
}

TEST(InsertAt, InsertsAtAPositionOfTheText) {
    const struct {
        const char* text;
        std::size_t at;
        const char* insertion;
        const char* result;
    } cases[] = {
        {"abcdef", 3, "XY", "abcXYdef"},
        {"abcdef", 0, "XY", "XYabcdef"},
        {"abcdef", 6, "XY", "abcdefXY"},
        {"abcdef", 2, "", "abcdef"},
        {"", 0, "XY", "XY"},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at));
        Area text = Exact(c.text);
        Area out(std::string(c.result).size() + 1);
        EXPECT_EQ(InsertAt(text.get(), text.get() + c.at, c.insertion, out.get()), out.get());
        EXPECT_EQ(out.str(), c.result);
    }
}

} // namespace
