// FormatThousands.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(FormatThousands, GroupsDigitsInThreesFromTheRight) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {10000, "10,000"},
        {100000, "100,000"},
        {255189, "255,189"},
        {1234567, "1,234,567"},
        {-1, "-1"},
        {-123, "-123"},
        {-1000, "-1,000"},
        {-255189, "-255,189"},
        {-999999, "-999,999"},
        {std::numeric_limits<std::int32_t>::max(), "2,147,483,647"},
        {std::numeric_limits<std::int32_t>::min(), "-2,147,483,648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        texttest::Area out(FORMAT_THOUSANDS_AREA);
        EXPECT_EQ(FormatThousands(out.get(), c.value), out.get());
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(FormatThousands, LongestResultFillsTheAreaExactly) {
    texttest::Area out(std::string("-2,147,483,648").size() + 1);
    EXPECT_EQ(out.size(), FORMAT_THOUSANDS_AREA);
    FormatThousands(out.get(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(out.str(), "-2,147,483,648");
}

} // namespace
