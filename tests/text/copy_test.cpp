// CopyMaxChars, CopyString, CopyToBuffer, FillToWidth, each into an area of
// exactly the size its contract names.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include <string>

using texttest::Area;
using texttest::Exact;

namespace {

TEST(CopyMaxChars, CopiesAtMostCountCharacters) {
    const struct {
        const char* source;
        int count;
        const char* result;
    } cases[] = {{"abcdef", 3, "abc"},    {"abcdef", 0, ""}, {"abcdef", -5, ""},
                 {"abcdef", 6, "abcdef"}, {"ab", 5, "ab"},   {"", 4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.count));
        Area source = Exact(c.source);
        Area dest(c.count > 0 ? c.count + 1 : 1); // count + 1 bytes
        EXPECT_EQ(CopyMaxChars(dest.get(), source.get(), c.count), dest.get());
        EXPECT_EQ(dest.str(), c.result);
    }
}

TEST(CopyString, CopiesAllAndMayMoveATailTowardTheFront) {
    Area source = Exact("hello");
    Area dest(6);
    EXPECT_EQ(CopyString(dest.get(), source.get()), dest.get());
    EXPECT_EQ(dest.str(), "hello");

    Area text = Exact("abcdef");
    CopyString(text.get() + 1, text.get() + 3);
    EXPECT_EQ(text.str(), "adef");
}

TEST(CopyToBuffer, CopiesSizeMinusOneCharactersAndTerminates) {
    const struct {
        const char* source;
        unsigned size;
        const char* result;
    } cases[] = {{"abcdef", 3, "ab"},    {"abcdef", 1, ""}, {"abcdef", 7, "abcdef"},
                 {"abcdef", 6, "abcde"}, {"ab", 10, "ab"},  {"", 1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.size));
        Area source = Exact(c.source);
        Area dest(c.size); // exactly size bytes
        EXPECT_EQ(CopyToBuffer(dest.get(), source.get(), c.size), dest.get());
        EXPECT_EQ(dest.str(), c.result);
    }
}

TEST(CopyToBuffer, SizeZeroStillWritesTheTerminator) {
    // The terminator is written in every case; the area holds one byte.
    Area source = Exact("abc");
    Area one(1, "x");
    EXPECT_EQ(CopyToBuffer(one.get(), source.get(), 0), one.get());
    EXPECT_EQ(one.str(), "");
}

TEST(FillToWidth, RepeatsTheTextToTheWidth) {
    const struct {
        const char* text;
        unsigned width;
        const char* result;
    } cases[] = {
        {"ab", 5, "ababa"},   {"-", 10, "----------"}, {"abc", 7, "abcabca"}, {"ab", 3, "aba"},
        {"abcdef", 4, "abc"}, {"abc", 3, "ab"}, // cut to width - 1
        {"abc", 1, ""},       {"abc", 0, ""},          {"", 5, ""},           {"", 0, ""},
        {"x", 1, ""},         {"x", 2, "xx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        Area text = Exact(c.text);
        Area dest(c.width + 1); // width + 1 bytes
        EXPECT_EQ(FillToWidth(dest.get(), text.get(), c.width), dest.get());
        EXPECT_EQ(dest.str(), c.result);
    }
}

TEST(FillToWidth, WidthFarBeyondTheTextOnlyCopies) {
    // width - length taken as a signed 32-bit number is below 1 once it passes
    // INT32_MAX (for a width of UINT_MAX no area holds width + 1 bytes): the
    // text is copied as by CopyToBuffer and not repeated. Only the copy and its
    // terminator are written.
    const struct {
        const char* text;
        unsigned width;
    } cases[] = {
        {"ab", 0xFFFFFFFFu},
        {"ab", 0x80000002u}, // difference 0x80000000
        {"", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        Area text = Exact(c.text);
        Area dest(std::string(c.text).size() + 1);
        EXPECT_EQ(FillToWidth(dest.get(), text.get(), c.width), dest.get());
        EXPECT_EQ(dest.str(), c.text);
    }
}

TEST(FillToWidth, FillsALongWidth) {
    Area text = Exact("0123456789");
    Area dest(1001);
    FillToWidth(dest.get(), text.get(), 1000);
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += "0123456789";
    EXPECT_EQ(dest.str(), expected);
}

} // namespace
