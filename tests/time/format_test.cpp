// Time values and durations as text.
#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tests/time/time_test.h"

using namespace timetest;

namespace {
// Checks the text made from time values and durations, mostly with tables of inputs and exact
// expected strings. Three of the formatters run both with a caller's area, which they hand back
// filled, and without one, when the text sits in a buffer that the next call overwrites;
// SerialName is given an area each time. Areas are often filled with '#' first, so that a write
// past the permitted size shows. The final sweep has no table: it turns the duration texts back
// into seconds, through SumOfWords or sscanf, and compares them with the input.
const TimeValue CHRISTMAS = 819849600; // 1995-12-25 00:00:00
const TimeValue WEDNESDAY = Wall(1995, 12, 27, 15, 30, 0);
// Seventeen characters, so it fits wherever a formatted time fits.
const std::string FALLBACK = "00/00/00-00:00:00";

// Sums the "NN Unit " parts of a FormatDurationWords text.
int64_t SumOfWords(const char* text) {
    int64_t sum = 0;
    const char* p = text;
    while (*p) {
        int count = 0, used = 0;
        char word[8] = {};
        // %n stores the characters consumed but isn't counted in the result, hence 2 for a full
        // match. Five letters are enough for "Weeks" and "Hours".
        if (std::sscanf(p, "%d %5[A-Za-z]%n", &count, word, &used) != 2) return INT64_MIN;
        const int64_t unit = word[0] == 'W'   ? 604800
                             : word[0] == 'D' ? 86400
                             : word[0] == 'H' ? 3600
                             : word[0] == 'M' ? 60
                                              : 1;
        sum += count * unit;
        p += used;
        while (*p == ' ')
            ++p;
    }
    return sum;
}
} // namespace

// Text of up to 19 characters is kept: four %Y and "-xx" make 19, a fifth %Y makes 20 and falls
// back. Values from 0 to 86399 are times of day and ignore the pattern, even a null one: 37800 is
// 10:30:00. From 86400 up to EARLIEST_TIME, and below zero, there is no valid time.
TEST(FormatTime, FormatsOrFallsBack) {
    struct Case {
        TimeValue t;
        const char* pattern;
        std::string expected;
    };
    // Must outlive the table, which keeps only its c_str() pointer.
    const std::string huge(10000, 'Y');
    const Case cases[] = {
        {CHRISTMAS, "%m/%d/%y", "12/25/95"},
        {CHRISTMAS, "%Y-%m-%d %H:%M:%S", "1995-12-25 00:00:00"},
        {CHRISTMAS, "%Y%Y%Y%Y-xx", "1995199519951995-xx"},
        {CHRISTMAS, "%Y%Y%Y%Y%Y", FALLBACK},
        {CHRISTMAS, "%A %d %B %Y %H:%M", FALLBACK},
        {CHRISTMAS, "", FALLBACK},
        {CHRISTMAS, nullptr, FALLBACK},
        {CHRISTMAS, huge.c_str(), FALLBACK},
        {CHRISTMAS, "%Z %z", "GMT +0000"},
        {CHRISTMAS, "%s", "819849600"},
        {CHRISTMAS, "%a %j %U", "Mon 359 52"},
        {37800, "%Y", "10:30:00"},
        {0, "%m/%d/%y", "00:00:00"},
        {86399, nullptr, "23:59:59"},
        {86400, "%Y", FALLBACK},
        {EARLIEST_TIME - 1, "%Y", FALLBACK},
        {-1, "%Y", FALLBACK},
        {INT_MIN, "%Y", FALLBACK},
        {EARLIEST_TIME, "%Y-%m-%d %H:%M:%S", "1980-01-01 08:00:00"},
        {INT_MAX, "%Y-%m-%d %H:%M:%S", "2038-01-19 03:14:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.t) + " " +
                     std::string(c.pattern ? c.pattern : "(null)").substr(0, 20));
        EXPECT_EQ(std::string(FormatTime(c.t, c.pattern)), c.expected);
        // A caller's area receives at most 20 bytes.
        char area[40];
        std::memset(area, '#', sizeof area);
        EXPECT_EQ(FormatTime(c.t, c.pattern, area), area);
        EXPECT_EQ(std::string(area), c.expected);
        for (size_t i = FORMAT_TIME_MAX + 1; i < sizeof area; ++i)
            ASSERT_EQ(area[i], '#') << i;
    }
}

// The first text has to be checked before the second call, which replaces it through the same
// pointer.
TEST(FormatTime, ModuleBufferIsReused) {
    char* first = FormatTime(CHRISTMAS, "%y");
    EXPECT_STREQ(first, "95");
    char* second = FormatTime(CHRISTMAS, "%m");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "12");
}

// Numbers start at 1 and have at least three digits: 15:30 lies in the sixteenth hour, so 24
// hourly periods give 016. Thirty daily periods give the day of the month, 027. A zero period or
// count, or a product too large for 32 bits, gives 001 here. The name is cut at its first dot,
// even one in a directory, and at 259 characters.
TEST(SerialName, NumbersThePeriodWithinItsCycle) {
    struct Case {
        std::string name;
        int32_t period, count;
        std::string expected;
    };
    const Case cases[] = {
        {"APP.LOG", 86400, 7, "APP.007"}, // the cycle began on Thursday 21
        {"APP.LOG", 3600, 24, "APP.016"},
        {"APP.LOG", 86400, 30, "APP.027"},
        {"APP.LOG", 2592000, 12, "APP.001"},
        {"APP.LOG", 2592000, 13, "APP.012"},
        {"APP.LOG", PERIOD_YEAR, 10, "APP.001"},
        {"APP.LOG", 86400, 0, "APP.001"},
        {"APP.LOG", 0, 7, "APP.001"},
        {"APP.LOG", INT_MAX, INT_MAX, "APP.001"},
        {"APP.LOG", 1, INT_MAX, "APP." + std::to_string(WEDNESDAY - Wall(1995, 1, 1) + 1)},
        {"LOGFILE", 86400, 7, "LOGFILE.007"},
        {"D:\\MY.DIR\\APP.LOG", 86400, 7, "D:\\MY.007"},
        {".LOG", 86400, 7, ".007"},
        {"", 86400, 7, ".007"},
        {std::string(300, 'S') + ".LOG", 86400, 7, std::string(259, 'S') + ".007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.period) + " x " +
                     std::to_string(c.count));
        char out[SERIAL_NAME_AREA + 8];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(SerialName(c.name.c_str(), out, WEDNESDAY, c.period, c.count), out);
        EXPECT_EQ(std::string(out), c.expected);
        for (size_t i = SERIAL_NAME_AREA; i < sizeof out; ++i)
            ASSERT_EQ(out[i], '#');
    }
    char out[SERIAL_NAME_AREA];
    EXPECT_STREQ(SerialName(nullptr, out, WEDNESDAY, 86400, 7), ".007");
}

// Units are split off with truncation toward zero, so all parts of a negative duration are
// negative or left out. The plural needs a count above 1, which is why -3550 takes "Week".
TEST(FormatDurationWords, NamesTheNonZeroUnits) {
    struct Case {
        int32_t d;
        const char* expected;
    };
    const Case cases[] = {
        {86400 + 3600 + 60 + 1, "01 Day   01 Hour  01 Min   01 Sec   "},
        {2 * 3600 + 2 * 60 + 2, "02 Hours 02 Mins  02 Secs  "},
        {2 * 604800, "02 Weeks "},
        {604800, "01 Week  "},
        {60, "01 Min   "},
        {-90, "-01 Min   -30 Sec   "},
        {0, ""},
        {INT_MAX, "3550 Weeks 05 Days  03 Hours 14 Mins  07 Secs  "},
        {INT_MIN, "-3550 Week  -05 Day   -03 Hour  -14 Min   -08 Sec   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_STREQ(FormatDurationWords(c.d), c.expected);
        char area[64];
        EXPECT_STREQ(FormatDurationWords(c.d, area), c.expected);
    }
    // INT_MIN has all five units, each with a minus sign, and so gives the longest text: 12 + 4 *
    // 10 = 52 characters.
    EXPECT_EQ(std::strlen(FormatDurationWords(INT_MIN)), FORMAT_DURATION_WORDS_AREA - 1);
    EXPECT_EQ(FormatDurationWords(1), FormatDurationWords(2));
}

// Each nonzero part has its own sign: -3725 is -1 hour, -2 minutes and -5 seconds, while -59 shows
// its sign only in the seconds. Hours are padded to four columns and widen when needed.
TEST(FormatDurationClock, HoursMinutesSeconds) {
    struct Case {
        int32_t d;
        const char* expected;
    };
    const Case cases[] = {
        {3600 + 2 * 60 + 5, "   1:02:05"},
        {0, "   0:00:00"},
        {27 * 3600 + 46 * 60 + 40, "  27:46:40"},
        {10000 * 3600, " 10000:00:00"},
        {-(3600 + 2 * 60 + 5), "  -1:-02:-05"},
        {-59, "   0:00:-59"},
        {INT_MAX, " 596523:14:07"},
        {INT_MIN, "-596523:-14:-08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_STREQ(FormatDurationClock(c.d), c.expected);
        char area[FORMAT_DURATION_CLOCK_AREA];
        EXPECT_STREQ(FormatDurationClock(c.d, area), c.expected);
    }
    EXPECT_EQ(FormatDurationClock(1), FormatDurationClock(2));
}

TEST(FormatDuration, EveryDurationFitsItsAreaAndReadsBack) {
    // Across the whole 32-bit range, with both ends and the unit boundaries.
    std::vector<int64_t> durations;
    // The counter is 64-bit because stepping past INT_MAX would overflow an int32_t. The step is
    // 1092 * 60 + 1, so the seconds part shifts by one from sample to sample.
    for (int64_t d = INT_MIN; d <= INT_MAX; d += 65521)
        durations.push_back(d);
    for (int64_t edge : {int64_t(INT_MIN), int64_t(INT_MAX), int64_t(0)})
        for (int delta = -3; delta <= 3; ++delta)
            durations.push_back(edge + delta);
    for (int64_t unit : {60, 3600, 86400, 604800})
        for (int64_t k : {1, 2, 99, 3550})
            for (int delta = -1; delta <= 1; ++delta) {
                durations.push_back(k * unit + delta);
                durations.push_back(-k * unit + delta);
            }
    size_t longest = 0;
    for (int64_t wide : durations) {
        // Edges such as INT_MAX + 3 were added without a check and must be dropped before
        // narrowing.
        if (wide < INT_MIN || wide > INT_MAX) continue;
        const int32_t d = int32_t(wide);
        char words[FORMAT_DURATION_WORDS_AREA + 8];
        std::memset(words, '#', sizeof words);
        FormatDurationWords(d, words);
        const size_t length = std::strlen(words);
        ASSERT_LT(length, FORMAT_DURATION_WORDS_AREA) << d;
        ASSERT_EQ(words[FORMAT_DURATION_WORDS_AREA], '#') << d;
        ASSERT_EQ(SumOfWords(words), d) << words;
        longest = std::max(longest, length);

        char clock[FORMAT_DURATION_CLOCK_AREA + 8];
        std::memset(clock, '#', sizeof clock);
        FormatDurationClock(d, clock);
        ASSERT_LT(std::strlen(clock), FORMAT_DURATION_CLOCK_AREA) << d;
        int h = 0, m = 0, s = 0;
        // %d skips the padding and reads a sign in each part, so "  -1:-02:-05" gives -3600 - 120
        // - 5 = -3725.
        ASSERT_EQ(std::sscanf(clock, "%d:%d:%d", &h, &m, &s), 3) << clock;
        ASSERT_EQ(h * int64_t(3600) + m * 60 + s, d) << clock;
    }
    // Equality, not just a bound: the area constant must be exactly the longest text plus its
    // terminator, so a change to the padding or unit names has to change it too.
    EXPECT_EQ(longest, FORMAT_DURATION_WORDS_AREA - 1);
}
