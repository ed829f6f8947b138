// Time values, calendar records and packed stamps in the GMT frame.
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tests/time/time_test.h"

using namespace timetest;

namespace {

CalendarRecord Record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    CalendarRecord r{};
    r.tm_year = year - 1900;
    r.tm_mon = month - 1;
    r.tm_mday = day;
    r.tm_hour = hour;
    r.tm_min = minute;
    r.tm_sec = second;
    return r;
}

FDATE Date(int year, int month, int day) {
    FDATE d{};
    d.year = USHORT(year - 1980);
    d.month = USHORT(month);
    d.day = USHORT(day);
    return d;
}

FTIME Time(int hour, int minute, int second) {
    FTIME t{};
    t.hours = USHORT(hour);
    t.minutes = USHORT(minute);
    t.twosecs = USHORT(second / 2);
    return t;
}

} // namespace

TEST(TimeToCalendar, FillsTheWallClockFieldsOrRefuses) {
    struct Case {
        TimeValue t;
        bool refused;
        int year, month, day, hour, minute, second, weekday, yearDay;
    };
    const Case cases[] = {
        {315561599, true},
        {-1, true},
        {INT_MIN, true},
        {0, true},
        {EARLIEST_TIME, false, 1980, 1, 1, 8, 0, 0, 2, 0},
        {819849600, false, 1995, 12, 25, 0, 0, 0, 1, 358},
        {Wall(1996, 2, 29, 23, 59, 59), false, 1996, 2, 29, 23, 59, 59, 4, 59},
        {Wall(2000, 12, 31, 12, 0, 0), false, 2000, 12, 31, 12, 0, 0, 0, 365},
        {LATEST_TIME, false, 2037, 12, 31, 23, 59, 59, 4, 364},
        {INT_MAX, false, 2038, 1, 19, 3, 14, 7, 2, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CalendarRecord r;
        std::memset(&r, 0x5A, sizeof r);
        CalendarRecord before = r;
        if (c.refused) {
            EXPECT_EQ(TimeToCalendar(c.t, r), -1);
            EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
            continue;
        }
        EXPECT_EQ(TimeToCalendar(c.t, r), c.t);
        EXPECT_EQ(r.tm_year, c.year - 1900);
        EXPECT_EQ(r.tm_mon, c.month - 1);
        EXPECT_EQ(r.tm_mday, c.day);
        EXPECT_EQ(r.tm_hour, c.hour);
        EXPECT_EQ(r.tm_min, c.minute);
        EXPECT_EQ(r.tm_sec, c.second);
        EXPECT_EQ(r.tm_wday, c.weekday);
        EXPECT_EQ(r.tm_yday, c.yearDay);
        EXPECT_EQ(r.tm_isdst, 0);
    }
}

TEST(TimeToCalendar, RoundTripsEveryValidValueWithoutAZoneOffset) {
    // Whatever the user's zone, a value and its fields agree with the plain
    // count of seconds since 1970.
    for (int64_t t = EARLIEST_TIME; t <= LATEST_TIME; t += 104729) {
        CalendarRecord r{};
        ASSERT_EQ(TimeToCalendar(TimeValue(t), r), t);
        ASSERT_EQ(Wall(r.tm_year + 1900, r.tm_mon + 1, r.tm_mday, r.tm_hour, r.tm_min, r.tm_sec),
                  t);
        ASSERT_EQ(r.tm_wday, WeekdayOf(TimeValue(t)));
        CalendarRecord copy = r;
        copy.tm_wday = copy.tm_yday = -7;
        ASSERT_EQ(CalendarToTime(copy), t);
        ASSERT_EQ(std::memcmp(&copy, &r, sizeof r), 0);
    }
}

TEST(CalendarToTime, CarriesFieldsAndRefusesOutsideTheRange) {
    struct Case {
        const char* name;
        CalendarRecord in;
        TimeValue expected;
        bool rewritten; // with the fields of `expected`'s moment
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {"before 08:00", Record(1980, 1, 1, 7, 59, 59), -1, true, 1980, 1, 1, 7, 59, 59},
        {"earliest", Record(1980, 1, 1, 8), EARLIEST_TIME, true, 1980, 1, 1, 8, 0, 0},
        {"christmas", Record(1995, 12, 25), 819849600, true, 1995, 12, 25, 0, 0, 0},
        {"latest", Record(2037, 12, 31, 23, 59, 59), LATEST_TIME, true, 2037, 12, 31, 23, 59, 59},
        {"31 April", Record(1995, 4, 31), Wall(1995, 5, 1), true, 1995, 5, 1, 0, 0, 0},
        {"30 February", Record(1995, 2, 30), Wall(1995, 3, 2), true, 1995, 3, 2, 0, 0, 0},
        {"30 February leap", Record(1996, 2, 30), Wall(1996, 3, 1), true, 1996, 3, 1, 0, 0, 0},
        {"day 0", Record(1995, 3, 0), Wall(1995, 2, 28), true, 1995, 2, 28, 0, 0, 0},
        {"hour 24", Record(1995, 12, 31, 24), Wall(1996, 1, 1), true, 1996, 1, 1, 0, 0, 0},
        {"second -1", Record(1995, 1, 1, 0, 0, -1), Wall(1994, 12, 31, 23, 59, 59), true, 1994, 12,
         31, 23, 59, 59},
        {"month -1", Record(1996, 0, 15), Wall(1995, 12, 15), true, 1995, 12, 15, 0, 0, 0},
        {"month 13", Record(1995, 14, 1), Wall(1996, 2, 1), true, 1996, 2, 1, 0, 0, 0},
        {"month 12 of 2037", Record(2037, 13, 1), -1, false},
        {"month -1 of 1970", Record(1970, 0, 1), -1, false},
        {"year 1969", Record(1969, 12, 31), -1, false},
        {"year 2038", Record(2038, 1, 1), -1, false},
        // Days are carried without limit, past the end of 2037 too, while
        // the moment fits 32 bits.
        {"2037-12-32", Record(2037, 12, 32), 2145916800, true, 2038, 1, 1, 0, 0, 0},
        {"past 32 bits", Record(2037, 12, 31, 24 * 20), -1, true, 2038, 1, 20, 0, 0, 0},
        {"1970", Record(1970, 1, 1), -1, true, 1970, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarRecord r = c.in;
        EXPECT_EQ(CalendarToTime(r), c.expected);
        if (!c.rewritten) {
            EXPECT_EQ(std::memcmp(&r, &c.in, sizeof r), 0);
            continue;
        }
        EXPECT_EQ(r.tm_year, c.year - 1900);
        EXPECT_EQ(r.tm_mon, c.month - 1);
        EXPECT_EQ(r.tm_mday, c.day);
        EXPECT_EQ(r.tm_hour, c.hour);
        EXPECT_EQ(r.tm_min, c.minute);
        EXPECT_EQ(r.tm_sec, c.second);
        EXPECT_EQ(r.tm_wday, WeekdayOf(Wall64(c.year, c.month, c.day)));
        EXPECT_EQ(r.tm_yday, (Wall64(c.year, c.month, c.day) - Wall64(c.year, 1, 1)) / 86400);
    }
}

TEST(CalendarToTime, ExtremeFieldsNeitherOverflowNorCrash) {
    const int32_t extremes[] = {INT_MIN, -1, 0, 1, INT_MAX};
    for (int32_t a : extremes)
        for (int32_t b : extremes) {
            CalendarRecord r = Record(1995, 6, 15, 12, 30, 30);
            r.tm_mday = a;
            r.tm_hour = b;
            r.tm_min = a;
            r.tm_sec = b;
            const TimeValue t = CalendarToTime(r);
            EXPECT_TRUE(t == -1 || (t >= EARLIEST_TIME && t <= INT_MAX));
            CalendarRecord m = Record(1995, 1, 1);
            m.tm_mon = a;
            m.tm_year = b;
            EXPECT_EQ(CalendarToTime(m), -1);
        }
}

TEST(PackedToTime, ConvertsStampsByTheCalendarRules) {
    struct Case {
        const char* name;
        FDATE date;
        FTIME time;
        TimeValue expected;
    };
    FDATE month13 = Date(1995, 1, 1);
    month13.month = 13;
    const Case cases[] = {
        {"all zero", FDATE{}, FTIME{}, -1},
        {"christmas", Date(1995, 12, 25), Time(10, 30, 14), 819887414},
        {"before 08:00", Date(1980, 1, 1), Time(7, 59, 58), -1},
        {"08:00", Date(1980, 1, 1), Time(8, 0, 0), EARLIEST_TIME},
        {"2037", Date(2037, 12, 31), Time(23, 59, 58), LATEST_TIME - 1},
        {"2038", Date(2038, 1, 1), Time(0, 0, 0), -1},
        {"2107", Date(2107, 12, 31), Time(23, 59, 58), -1},
        {"month 13", month13, Time(0, 0, 0), Wall(1996, 1, 1)},
        {"31 April", Date(1995, 4, 31), Time(0, 0, 0), Wall(1995, 5, 1)},
        {"hour 31 minute 63", Date(1995, 1, 1),
         [] {
             FTIME t{};
             t.hours = 31;
             t.minutes = 63;
             t.twosecs = 31;
             return t;
         }(),
         Wall(1995, 1, 2, 8, 4, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackedToTime(c.date, c.time), c.expected);
    }
}

TEST(TimeToPacked, PacksWallClockFieldsAndZeroesUnpackableValues) {
    FDATE date{};
    FTIME time{};
    const TimeValue t = Wall(1995, 12, 25, 10, 30, 15);
    EXPECT_EQ(TimeToPacked(t, &date, &time), 1);
    EXPECT_EQ(date.day, 25);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.year, 15);
    EXPECT_EQ(time.hours, 10);
    EXPECT_EQ(time.minutes, 30);
    EXPECT_EQ(time.twosecs, 7);
    EXPECT_EQ(PackedToTime(date, time), t - 1);

    // Either output may be absent.
    FDATE onlyDate{};
    EXPECT_EQ(TimeToPacked(t, &onlyDate, nullptr), 1);
    EXPECT_EQ(onlyDate.day, 25);
    FTIME onlyTime{};
    EXPECT_EQ(TimeToPacked(t, nullptr, &onlyTime), 1);
    EXPECT_EQ(onlyTime.hours, 10);
    EXPECT_EQ(TimeToPacked(t, nullptr, nullptr), 1);

    // 1980-01-01 00:00:00 packs; anything before it, 1970s included, has no
    // packed form.
    EXPECT_EQ(TimeToPacked(Wall(1980, 1, 1), &date, &time), 1);
    EXPECT_EQ(date.year + time.hours, 0);
    EXPECT_EQ(date.day, 1);
    for (TimeValue refused : {Wall(1980, 1, 1) - 1, Wall(1975, 6, 1), 0, -1, INT_MIN}) {
        SCOPED_TRACE(refused);
        date.day = time.hours = 9;
        EXPECT_EQ(TimeToPacked(refused, &date, &time), 1);
        EXPECT_EQ(date.day + date.month + date.year, 0);
        EXPECT_EQ(time.hours + time.minutes + time.twosecs, 0);
    }
}

TEST(TimeToPacked, RoundTripsToTwoSeconds) {
    for (int64_t t = EARLIEST_TIME; t <= LATEST_TIME; t += 99991) {
        FDATE date{};
        FTIME time{};
        TimeToPacked(TimeValue(t), &date, &time);
        ASSERT_EQ(PackedToTime(date, time), t - t % 2);
    }
}

TEST(ComparePackedDates, OrdersByYearMonthDay) {
    struct Case {
        FDATE a, b;
        int expected;
    };
    const Case cases[] = {
        {Date(1995, 12, 31), Date(1996, 1, 1), -1},  {Date(1995, 3, 10), Date(1995, 3, 8), 2},
        {Date(1995, 3, 10), Date(1995, 3, 10), 0},   {Date(1995, 1, 31), Date(1995, 12, 1), -11},
        {Date(2107, 1, 1), Date(1980, 12, 31), 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComparePackedDates(c.a, c.b), c.expected);
}

TEST(PackedAge, IsTheSecondsFromTheStamp) {
    const TimeValue t = Wall(1995, 12, 25, 12, 0, 0);
    EXPECT_EQ(PackedAge(t, Date(1995, 12, 25), Time(10, 0, 0)), 7200);
    EXPECT_EQ(PackedAge(t, Date(1995, 12, 26), Time(12, 0, 0)), -86400);
    // A refused stamp counts as -1.
    EXPECT_EQ(PackedAge(t, FDATE{}, FTIME{}), t + 1);
    EXPECT_EQ(PackedAge(INT_MAX, FDATE{}, FTIME{}), INT_MIN);
}

TEST(TextToPackedDate, ReadsMonthDayYear) {
    struct Case {
        std::string text;
        int month, day, year;
    };
    const Case cases[] = {
        {"12/25/95", 12, 25, 15},
        {"12-25-95", 12, 25, 15},
        {"12.25.95", 12, 25, 15},
        {"12,25,95", 12, 25, 15},
        {"  12/ 25/\t95", 12, 25, 15},
        {"12/-,.25--95", 12, 25, 15},
        {"1/1/00", 1, 1, 48},
        {"12/25/1995", 12, 25, 123},
        {"12/25/79", 12, 25, 127},
        {"+3/4/85", 3, 4, 5},
        {"12-25", 12, 25, 0},
        {"12 /25/95", 12, 0, 0},
        {"12", 12, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"/12/25/95", 0, 0, 0},
        {"31/63/207", 15, 31, 127},
        {"-1/1/95", 15, 1, 15},
        {"12/ -7/95", 12, 25, 15},
        {"12/+25/+95", 12, 25, 15},
        {"99999999999/99999999999/99999999999", 15, 31, 47},
        {std::string(10000, '9'), 15, 0, 0},
        {"1/" + std::string(10000, '/') + "2/95", 1, 2, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const FDATE d = TextToPackedDate(c.text.c_str());
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.year, c.year);
    }
    const FDATE none = TextToPackedDate(nullptr);
    EXPECT_EQ(none.month + none.day + none.year, 0);
}
