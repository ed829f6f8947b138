// Time expressions against a clock fixed through the platform.
#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "tests/time/time_test.h"

using namespace timetest;

namespace {

// What the expected results are made of, for the clock's moment.
struct Now {
    TimeValue T;         // the current time
    TimeValue midnight;  // 00:00:00 of the current day
    TimeValue weekStart; // 00:00:00 of the last Sunday (today on a Sunday)
    TimeValue monthStart, yearStart;
};

Now NowOf(const ZoneMoment& m) {
    Now n{};
    n.T = m.wall();
    n.midnight = Wall(m.year, m.month, m.day);
    n.weekStart = n.midnight - m.weekday * 86400;
    n.monthStart = Wall(m.year, m.month, 1);
    n.yearStart = Wall(m.year, 1, 1);
    return n;
}

} // namespace

TEST(ParseTime, RelativeExpressionsFollowTheClock) {
    struct Case {
        const char* text;
        std::function<TimeValue(const Now&)> expected;
    };
    const Case cases[] = {
        {"now", [](const Now& n) { return n.T; }},
        {"NOW", [](const Now& n) { return n.T; }},
        {"now -3 days", [](const Now& n) { return n.T; }},
        {"today", [](const Now& n) { return n.midnight; }},
        {"Tomorrow", [](const Now& n) { return n.midnight + 86400; }},
        {"yesterday", [](const Now& n) { return n.midnight - 86400; }},
        {"custom", [](const Now& n) { return n.midnight + 86400; }},
        {"next week", [](const Now& n) { return n.T + 604800; }},
        {"this week", [](const Now& n) { return n.weekStart; }},
        {"start of this week", [](const Now& n) { return n.weekStart; }},
        {"start of next week", [](const Now& n) { return n.weekStart + 604800; }},
        {"start of last week", [](const Now& n) { return n.weekStart - 604800; }},
        {"this month", [](const Now& n) { return n.monthStart; }},
        {"last month", [](const Now& n) { return n.T - 2592000; }},
        {"start of next month", [](const Now& n) { return MonthStartOf(n.T + 2592000); }},
        {"this year", [](const Now& n) { return n.yearStart; }},
        {"next year", [](const Now& n) { return n.T + 31536000; }},
        {"this hour", [](const Now& n) { return n.T - n.T % 3600; }},
        {"start of this minute", [](const Now& n) { return n.T - n.T % 60; }},
        {"-3 days", [](const Now& n) { return n.T - 3 * 86400; }},
        {"last -3 days", [](const Now& n) { return n.T - 4 * 86400; }},
        {"3 days", [](const Now& n) { return n.T; }},
        {"2 hours ago", [](const Now& n) { return n.T; }},
        {"-2 hours", [](const Now& n) { return n.T - 7200; }},
        {"-  +2 hours", [](const Now& n) { return n.T - 7200; }},
        {"next monday", [](const Now& n) { return n.T + 2592000; }},
        {"minute", [](const Now& n) { return n.T; }},
        {"admin", [](const Now& n) { return n.T; }},
        {"day -", [](const Now& n) { return n.T; }},
    };
    const auto moments = MomentsOfThisZone();
    ASSERT_FALSE(moments.empty());
    for (const ZoneMoment& m : moments) {
        FixedClock clock(m.host);
        const Now n = NowOf(m);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.text);
            EXPECT_EQ(ParseTime(c.text, 0), c.expected(n));
        }
        // A time of day on the current day.
        EXPECT_EQ(ParseTime("10:30", TIME_ON_TODAY), n.midnight + 37800) << m.name;
        EXPECT_EQ(ParseTime("-1:00", TIME_ON_TODAY), n.midnight - 3600) << m.name;
        EXPECT_EQ(ParseTime("10:30", ~TIME_ON_TODAY), 37800) << m.name;
    }
}

TEST(ParseRelativeTime, UsesTheBaseAndTellsNonRelativeTexts) {
    const TimeValue base = Wall(1995, 12, 27, 15, 30, 0); // a Wednesday
    struct Case {
        const char* text;
        TimeValue expected;
    };
    const Case cases[] = {
        {"yesterday", Wall(1995, 12, 26)},
        {"this week", Wall(1995, 12, 24)},
        {"this month", Wall(1995, 12, 1)},
        {"next hour", base + 3600},
        {"-90 min", base - 5400},
        {"12/25/95", 0},
        {"10:30", 0},
        {"", 0},
        {"this", 0},
        // Past the 32-bit range.
        {"day -99999999999", -1},
        {"last -2147483647 year", -1},
        // Aligned on a month before the valid range.
        {"start of -200 month", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRelativeTime(c.text, base), c.expected);
    }
    EXPECT_EQ(ParseRelativeTime(nullptr, base), 0);
}

TEST(ParseTime, TimesOfDayAndAbsoluteDates) {
    struct Case {
        const char* text;
        TimeValue expected;
    };
    const Case cases[] = {
        {"10:30", 37800},
        {"10:30 pm", 37800},
        {"10:30:15", 37815},
        {"1/1/95 1:", 3600 + 60 + 95},
        {"25:99:99", 25 * 3600 + 99 * 60 + 99},
        {"-1:30", -3600 + 1800},
        {"9999999:0", -1},
        {"12/25/95", 819849600},
        {"12-25-95 14:30", 819849600 + 52200},
        {"12/25/1995", 819849600},
        {"12/25/95 23:59:59", 819849600 + 86399},
        {"12.25.95 10.30.15", 819849600 + 37815},
        {"2/30/95", Wall(1995, 3, 2)},
        {"4/31/95", Wall(1995, 5, 1)},
        {"1/1/2000", -1},
        {"1/1/2005", -1},
        {"1/1/80", -1},
        {"1/1/80 8:00", EARLIEST_TIME},
        {"1/1/80 7:59:59", -1},
        {"12/31/99 23:59:59", Wall(1999, 12, 31, 23, 59, 59)},
        {"12/25/-95", 819849600}, // a later "-" separates
        {"12/25/95 ignored 1 2 3 4", 819849600 + 3600 + 120 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTime(c.text, 0), c.expected);
    }
}

TEST(ParseTime, FieldsOutOfRangeThrowTimeExceptions) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"13/1/95", "Time Error: 13/1/95 -1"},
        {"", "Time Error:  -1"},
        {"5", "Time Error: 5 -1"},
        {"garbage", "Time Error: garbage -1"},
        {"Garbage 10:30", "Time Error: Garbage 10:30 -1"}, // a leading letter stops the numbers
        {"0/1/95", "Time Error: 0/1/95 -1"},
        {"12/32/95", "Time Error: 12/32/95 -1"},
        {"12/25/95 24:00", "Time Error: 12/25/95 24:00 -1"},
        {"12/25/95 23:60", "Time Error: 12/25/95 23:60 -1"},
        {"12/25/95 23:59:60", "Time Error: 12/25/95 23:59:60 -1"},
        {"-12/25/95", "Time Error: -12/25/95 -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseTime(c.text.c_str(), 0);
            ADD_FAILURE() << "no exception";
        } catch (const CException& e) {
            EXPECT_EQ(std::string(e.GetText()), c.message);
            EXPECT_EQ(e.GetText(), e.szText);
            EXPECT_NE(dynamic_cast<const CTimeException*>(&e), nullptr);
        }
    }
    EXPECT_THROW(ParseTime(nullptr, 0), CTimeException);
}

TEST(TimeException, MessagesAreCutToTheTextArea) {
    const CTimeException shortOne(-1, "13/1/95");
    EXPECT_STREQ(shortOne.GetText(), "Time Error: 13/1/95 -1");
    const CTimeException code(INT_MIN, "x");
    EXPECT_STREQ(code.GetText(), "Time Error: x -2147483648");
    const std::string longText(200, 'a');
    const CTimeException cut(-1, longText.c_str());
    EXPECT_EQ(std::strlen(cut.GetText()), EXCEPTION_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(cut.GetText()), ("Time Error: " + longText).substr(0, 79));
    const CTimeException none(-1, nullptr);
    EXPECT_STREQ(none.GetText(), "Time Error:  -1");
    const CException base;
    EXPECT_STREQ(base.GetText(), "");
}

TEST(ParseTime, LongAndHostileTextsAreCutTo79Characters) {
    const ZoneMoment m = MomentsOfThisZone().at(0);
    FixedClock clock(m.host);
    const TimeValue T = m.wall();
    struct Case {
        std::string text;
        bool throws;
        TimeValue expected;
    };
    const Case cases[] = {
        // "now" within the first 79 characters, and cut to "no" by them.
        {std::string(76, 'x') + "now", false, T},
        {std::string(77, 'x') + "now", true, 0},
        {"12/25/95" + std::string(71, ' '), false, 819849600},
        {"12/25/95" + std::string(72, ' ') + "10:30", false, 819849600},
        {"12/25/95" + std::string(10000, ' ') + "10:30", false, 819849600},
        {"day -" + std::string(10000, '9'), false, -1},
        {std::string(10000, '9'), true, 0},
        {std::string(10000, '-'), true, 0},
        {std::string(10000, ':'), true, 0},
        {"12/25/" + std::string(9994, '9'), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + "... of " + std::to_string(c.text.size()));
        if (!c.throws) {
            EXPECT_EQ(ParseTime(c.text.c_str(), 0), c.expected);
            continue;
        }
        try {
            ParseTime(c.text.c_str(), 0);
            ADD_FAILURE() << "no exception";
        } catch (const CTimeException& e) {
            EXPECT_EQ(std::string(e.GetText()),
                      ("Time Error: " + c.text.substr(0, 79)).substr(0, 79));
        }
    }
}

TEST(TimeGranularity, NamesThePeriodOfTheText) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"12/25/95", 86400},         {"12/25/95 10", 3600},
        {"12/25/95 10:30", 60},      {"10:30", 60},
        {"10:30:15", 86400},         {"12/25/95 10:30:15", 1},
        {"12/25/95 10:30:00", 60},   {"12/25/95 10:00:00", 3600},
        {"12/25/95 0:0:0", 86400},   {"12/24/95 0:0:0", 604800}, // a Sunday
        {"1/1/2000 0:0:0", 1},                                   // refused: -1
        {"12/25/95 1 2 3 4 5 6", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeGranularity(c.text), c.expected);
    }
    EXPECT_THROW(TimeGranularity("13/1/95 0:0:0"), CTimeException);
    EXPECT_THROW(TimeGranularity(""), CTimeException);
    EXPECT_THROW(TimeGranularity(std::string(10000, '9').c_str()), CTimeException);
}

TEST(TimeGranularity, NamesTheAlignmentOfRelativeTexts) {
    // The first moment of every zone's table falls on a Sunday in March.
    const ZoneMoment m = MomentsOfThisZone().at(0);
    ASSERT_EQ(m.weekday, 0);
    FixedClock clock(m.host);
    EXPECT_EQ(TimeGranularity("start of this week"), 604800);
    EXPECT_EQ(TimeGranularity("this hour"), 3600);
}

TEST(ParseDuration, SumsNumberUnitSteps) {
    struct Case {
        std::string text;
        int32_t expected;
    };
    const Case cases[] = {
        {"1w 2d 3h 4m 5s", 604800 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {"1W2D3H4M5S", 604800 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {"90s", 90},
        {"2x", 2 * 86400},
        {"-1h", -3600},
        {"1h30m", 5400},
        {"  1 h  30 m", 5400},
        {"+5m", 300},
        {"", 0},
        {"   ", 0},
        {"h5", 0},
        {"2d ", 2 * 86400},
        {"5 hours 30 minutes", 18000},
        {"5", 0},
        {"3d 5", 3 * 86400},
        {"1h - 5m", 3600},
        {std::string(10000, '9') + "w", INT_MAX},
        {"-" + std::string(10000, '9') + "s", INT_MIN},
        {"2147483647w-1s", INT_MAX - 1},
        {"-2147483648s-1s", INT_MIN},
        {[] {
             std::string s;
             for (int i = 0; i < 5000; ++i)
                 s += "1s";
             return s;
         }(),
         5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        EXPECT_EQ(ParseDuration(c.text.c_str()), c.expected);
    }
    EXPECT_EQ(ParseDuration(nullptr), 0);
}

TEST(InRange, IncludesBothBounds) {
    struct Case {
        int32_t low, value, high;
        int expected;
    };
    const Case cases[] = {{1, 1, 12, 1},
                          {1, 12, 12, 1},
                          {1, 0, 12, 0},
                          {1, 13, 12, 0},
                          {5, 5, 4, 0},
                          {INT_MIN, INT_MIN, INT_MAX, 1},
                          {INT_MIN, INT_MAX, INT_MAX, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(InRange(c.low, c.value, c.high), c.expected);
}
