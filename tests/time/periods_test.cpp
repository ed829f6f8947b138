// The period ladder and the arithmetic on it.
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/time/time_test.h"

using namespace timetest;

namespace {
const TimeValue WEDNESDAY = Wall(1995, 12, 27, 15, 30, 0);
}

TEST(PeriodLadder, FinerAndCoarser) {
    struct Case {
        int32_t d, finer, coarser;
    };
    const Case cases[] = {
        {INT_MIN, 1, 60},
        {-5, 1, 60},
        {0, 1, 60},
        {60, 1, 3600},
        {61, 60, 3600},
        {3600, 60, 86400},
        {86400, 3600, 604800},
        {604800, 86400, 2592000},
        {2592000, 604800, 31536000},
        {31536000, 2592000, 315360000},
        {315360000 - 1, 31536000, 315360000},
        {315360000, 31536000, 0},
        {315360000 + 1, 0, 0},
        {INT_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(FinerPeriod(c.d), c.finer);
        EXPECT_EQ(CoarserPeriod(c.d), c.coarser);
    }
}

TEST(PeriodStart, AlignsArithmeticallyOrOnTheCalendar) {
    struct Case {
        const char* name;
        TimeValue t;
        int32_t period, offset;
        TimeValue expected;
    };
    const Case cases[] = {
        {"week from Sunday", WEDNESDAY, PERIOD_WEEK, WEEK_ANCHOR, Wall(1995, 12, 24)},
        {"week from Thursday", WEDNESDAY, PERIOD_WEEK, 0, Wall(1995, 12, 21)},
        {"day", WEDNESDAY, PERIOD_DAY, WEEK_ANCHOR, Wall(1995, 12, 27)},
        {"hour", WEDNESDAY, PERIOD_HOUR, 0, Wall(1995, 12, 27, 15)},
        {"negative hour", WEDNESDAY, -PERIOD_HOUR, 0, Wall(1995, 12, 27, 15)},
        {"month", WEDNESDAY, PERIOD_MONTH, 0, Wall(1995, 12, 1)},
        {"sixty days", WEDNESDAY, 2 * PERIOD_MONTH, 0, Wall(1995, 12, 1)},
        {"year", WEDNESDAY, PERIOD_YEAR, 0, Wall(1995, 1, 1)},
        {"decade", WEDNESDAY, PERIOD_DECADE, 0, Wall(1995, 1, 1)},
        {"period 0", WEDNESDAY, 0, 12345, WEDNESDAY},
        {"just below a month", WEDNESDAY, PERIOD_MONTH - 1, 0,
         WEDNESDAY - WEDNESDAY % (PERIOD_MONTH - 1)},
        {"January 1980", Wall(1980, 1, 31, 12), PERIOD_MONTH, 0, -1},
        {"1980", Wall(1980, 6, 1), PERIOD_YEAR, 0, -1},
        {"February 1980", Wall(1980, 2, 15), PERIOD_MONTH, 0, Wall(1980, 2, 1)},
        {"refused value, month", 100, PERIOD_MONTH, 0, -1},
        {"refused value, day", 100, PERIOD_DAY, 0, 0},
        {"before the offset", 5, PERIOD_WEEK, WEEK_ANCHOR, 5 - (5 - WEEK_ANCHOR) % PERIOD_WEEK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PeriodStart(c.t, c.period, c.offset), c.expected);
    }
    // Extreme arguments stay defined.
    const int32_t extremes[] = {INT_MIN, -1, 0, 1, PERIOD_MONTH - 1, INT_MAX};
    for (int32_t t : extremes)
        for (int32_t p : extremes)
            for (int32_t o : extremes)
                (void)PeriodStart(t, p, o);
}

TEST(PeriodsBetween, CountsPeriodsOrCalendarUnits) {
    struct Case {
        const char* name;
        TimeValue t1;
        int32_t period;
        TimeValue t0;
        int32_t expected;
    };
    const TimeValue t = WEDNESDAY;
    const Case cases[] = {
        {"days", t, PERIOD_DAY, t - 86400 - 3600, 1},
        {"days back", t - 86400 - 3600, PERIOD_DAY, t, -1},
        {"seconds", t, 1, t - 77, 77},
        {"weeks", t, PERIOD_WEEK, t - 3 * PERIOD_WEEK + 1, 2},
        {"negative period", t, -PERIOD_WEEK, t - PERIOD_WEEK, -1},
        {"calendar month", Wall(1995, 2, 1), PERIOD_MONTH, Wall(1995, 1, 31, 23), 1},
        {"calendar months back", Wall(1994, 11, 30), PERIOD_MONTH, Wall(1995, 2, 1), -3},
        {"two weeks", t, 2 * PERIOD_WEEK, t - 3 * PERIOD_WEEK, 1},
        {"a month and a second", t, PERIOD_MONTH + 1, t - 2 * (PERIOD_MONTH + 1), 2},
        {"calendar year", Wall(1996, 1, 1), PERIOD_YEAR, Wall(1995, 12, 31, 23, 59, 59), 1},
        {"calendar years", Wall(1999, 1, 1), PERIOD_YEAR, Wall(1995, 12, 31), 4},
        {"two years", Wall(1997, 1, 1), 2 * PERIOD_YEAR, Wall(1995, 6, 1), 1},
        {"decade", Wall(2005, 6, 1), PERIOD_DECADE, Wall(1995, 12, 31), 1},
        {"not yet a decade", Wall(2004, 12, 31), PERIOD_DECADE, Wall(1995, 1, 1), 0},
        {"period 0", t, 0, t - 1000, 0},
        {"month of a refused time", t, PERIOD_MONTH, 100, 0},
        {"year of a refused time", -1, PERIOD_YEAR, t, 0},
        {"past 32 bits", INT_MAX, 1, INT_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PeriodsBetween(c.t1, c.period, c.t0), c.expected);
    }
}

TEST(DaysBetween, TruncatesWholeDays) {
    const TimeValue t = WEDNESDAY;
    EXPECT_EQ(DaysBetween(t, t + 86399), 0);
    EXPECT_EQ(DaysBetween(t, t + 86400), 1);
    EXPECT_EQ(DaysBetween(t + 86400, t), -1);
    EXPECT_EQ(DaysBetween(t + 86399, t), 0);
    EXPECT_EQ(DaysBetween(INT_MIN, INT_MAX), 49710);
    EXPECT_EQ(DaysBetween(INT_MAX, INT_MIN), -49710);
}

TEST(RoundUpToMultiple, RoundsUpOrReturnsTheInput) {
    struct Case {
        int32_t v, m, expected;
    };
    const Case cases[] = {
        {7, 5, 10},
        {10, 5, 10},
        {7, 0, 7},
        {7, -5, 5},
        {-5, 3, 0},
        {-6, 3, -6},
        {0, 3, 0},
        {INT_MIN, -1, INT_MIN},
        {INT_MIN, INT_MAX, 0},
        {INT_MAX, 2, INT_MIN}, // wraps: 2^31
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + ", " + std::to_string(c.m));
        EXPECT_EQ(RoundUpToMultiple(c.v, c.m), c.expected);
    }
}

TEST(QuotRem, TruncatesTowardZero) {
    struct Case {
        int32_t n, d, quot, rem;
    };
    const Case cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -3, -1},
        {7, -2, -3, 1},
        {7, 0, 0, 0},
        {0, 5, 0, 0},
        {INT_MIN, -1, INT_MIN, 0},
        {INT_MIN, INT_MAX, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + ", " + std::to_string(c.d));
        const QuotRemPair pair = QuotRem(c.n, c.d);
        EXPECT_EQ(pair.quot, c.quot);
        EXPECT_EQ(pair.rem, c.rem);
    }
}

TEST(WeekOfYear, AgreesWithTheUFormat) {
    EXPECT_EQ(WeekOfYear(Wall(1980, 1, 1, 8)), 0); // a Tuesday
    EXPECT_EQ(WeekOfYear(Wall(1980, 1, 5, 23, 59, 59)), 0);
    EXPECT_EQ(WeekOfYear(Wall(1980, 1, 6)), 1); // the first Sunday
    EXPECT_EQ(WeekOfYear(Wall(1995, 1, 1)), 1); // a Sunday
    EXPECT_EQ(WeekOfYear(Wall(1995, 12, 31)), 53);
    EXPECT_EQ(WeekOfYear(EARLIEST_TIME - 1), -1);
    EXPECT_EQ(WeekOfYear(-1), -1);
    for (int64_t t = EARLIEST_TIME; t <= LATEST_TIME; t += 86400 * 3 + 3607) {
        SCOPED_TRACE(t);
        ASSERT_EQ(WeekOfYear(TimeValue(t)), std::atoi(FormatTime(TimeValue(t), "%U")));
    }
}
