// DuplicateString, LastChar, ReverseString, FindBreakPoint, ReplaceChar.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using texttest::Area;
using texttest::Exact;

namespace {

// While set, the nothrow form of operator new[] fails: the free store has run
// out for DuplicateString.
bool g_failNothrowNew = false;

} // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowNew) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

TEST(DuplicateString, CopiesIntoANewBlockOrGivesNull) {
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    for (const std::string& text :
         {std::string(), std::string("a"), std::string("hello world"), std::string(5000, 'x')}) {
        SCOPED_TRACE(text.size());
        Area source = Exact(text);
        char* copy = DuplicateString(source.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source.get());
        EXPECT_EQ(std::string(copy), text);
        delete[] copy; // the block is exactly length + 1: ASan checks the copy
    }
}

TEST(DuplicateString, GivesNullWhenTheFreeStoreIsExhausted) {
    g_failNothrowNew = true;
    char* copy = DuplicateString("abc");
    g_failNothrowNew = false;
    EXPECT_EQ(copy, nullptr);
}

TEST(LastChar, PointsAtTheLastCharacterOrAtAnEmptyText) {
    Area empty = Exact("");
    EXPECT_EQ(LastChar(empty.get()), empty.get());
    Area one = Exact("a");
    EXPECT_EQ(LastChar(one.get()), one.get());
    Area text = Exact("E:\\os2\\");
    EXPECT_EQ(LastChar(text.get()), text.get() + 6);
    const char* constant = "abc";
    EXPECT_EQ(LastChar(constant), constant + 2);
}

TEST(ReverseString, ReversesInPlace) {
    const struct {
        const char* text;
        const char* reversed;
    } cases[] = {{"abcd", "dcba"}, {"abc", "cba"}, {"ab", "ba"}, {"a", "a"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Area area = Exact(c.text);
        EXPECT_EQ(ReverseString(area.get()), area.get());
        EXPECT_EQ(area.str(), c.reversed);
    }
}

TEST(FindBreakPoint, FindsTheNearestSpaceAtOrBeforeTheColumn) {
    const struct {
        const char* text;
        int column;
        int index; // -1: null result
    } cases[] = {
        {"hello world", 7, 5},   // the space before the column
        {"hello world", 5, 5},   // the space at the column
        {"hello world", 3, 3},   // no space before: a hard break
        {"hello world", 20, 10}, // beyond the end: the last character
        {"hello world", 11, 10}, // at the length: the last character
        {"hello world", 10, 5},
        {" abc", 2, 2},    // a space at index 0 is no break point
        {" abc", 0, 0},    // the space at the column itself counts
        {"a b c d", 6, 5}, // the nearest of several
        {"a", 0, 0},
        {"abc", -4, 0}, // a negative column is taken as 0
        {"", 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.column));
        Area area = Exact(c.text);
        char* p = FindBreakPoint(area.get(), c.column);
        if (c.index < 0)
            EXPECT_EQ(p, nullptr);
        else
            EXPECT_EQ(p, area.get() + c.index);
    }
    EXPECT_EQ(FindBreakPoint(static_cast<const char*>(nullptr), 3), nullptr);
}

TEST(ReplaceChar, ReplacesAndCountsEveryOccurrence) {
    const struct {
        const char* text;
        char from, to;
        const char* result;
        int count;
    } cases[] = {
        {"x.y.z", '.', '/', "x/y/z", 2}, {"xyz", '.', '/', "xyz", 0},  {"", '.', '/', "", 0},
        {"aaa", 'a', 'a', "aaa", 3},     {"abc", '\0', 'x', "abc", 0}, // the walk ends at the
                                                                       // terminator first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Area area = Exact(c.text);
        EXPECT_EQ(ReplaceChar(area.get(), c.from, c.to), c.count);
        EXPECT_EQ(area.str(), c.result);
    }
}

TEST(ReplaceChar, ToTerminatorStillCountsUpToTheOldEnd) {
    Area area = Exact("a.b.c");
    EXPECT_EQ(ReplaceChar(area.get(), '.', '\0'), 2);
    EXPECT_EQ(std::string(area.get(), 6), std::string("a\0b\0c\0", 6));
}

} // namespace
