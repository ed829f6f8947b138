// The platform's clock and the time routines' file stamps in the user's zone, the GMT switch,
// and the whole suite once more in a zone with a half-hour offset.
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <hl/platform/clock/clock.h>
#include <hl/platform/clock/testing.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include "tests/time/time_test.h"

using namespace timetest;

TEST(UserZone, IsInstalledAndHasMoments) {
    // Without the zone data the host silently falls back to UTC.
    EXPECT_TRUE(hltest::FileExists("/usr/share/zoneinfo/" + UserZone()))
        << "install the tzdata package";
    EXPECT_FALSE(MomentsOfThisZone().empty()) << "no table rows for " << UserZone();
}

TEST(DosGetDateTime, GivesTheUserWallClockAfterTheSwitch) {
    SwitchToGmt();
    ASSERT_STREQ(std::getenv("TZ"), "GMT");
    for (const ZoneMoment& m : MomentsOfThisZone()) {
        SCOPED_TRACE(m.name);
        FixedClock clock(m.host);
        DATETIME dt{};
        ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
        EXPECT_EQ(dt.year, m.year);
        EXPECT_EQ(dt.month, m.month);
        EXPECT_EQ(dt.day, m.day);
        EXPECT_EQ(dt.hours, m.hour);
        EXPECT_EQ(dt.minutes, m.minute);
        EXPECT_EQ(dt.seconds, m.second);
        EXPECT_EQ(dt.hundredths, 0);
        EXPECT_EQ(dt.weekday, m.weekday);
        EXPECT_EQ(dt.timezone, m.minutesWest);
        // The conversion leaves the environment as it was.
        EXPECT_STREQ(std::getenv("TZ"), "GMT");
    }
    EXPECT_EQ(DosGetDateTime(nullptr), ERROR_INVALID_PARAMETER);
}

TEST(DosGetDateTime, AgreesWithTheHostConversionAtEveryMoment) {
    SwitchToGmt();
    // The host's own conversion in the user's zone, asked directly.
    const auto hostWall = [](int64_t host) {
        std::tm fields{};
        ScopedZone zone(UserZone());
        const std::time_t when = host;
        localtime_r(&when, &fields);
        return fields;
    };
    std::vector<int64_t> moments;
    for (int64_t host = 0; host < 4354819200; host += 7919 * 97)
        moments.push_back(host);
    for (int64_t host = 4354819200; host > 0; host -= 7919 * 89)
        moments.push_back(host);
    for (const ZoneMoment& m : MomentsOfThisZone())
        for (int delta = -2; delta <= 2; ++delta)
            moments.push_back(m.host + delta);
    for (int64_t host : moments) {
        FixedClock clock(host);
        DATETIME dt{};
        ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR) << host;
        const std::tm expected = hostWall(host);
        ASSERT_EQ(dt.year, expected.tm_year + 1900) << host;
        ASSERT_EQ(dt.month, expected.tm_mon + 1) << host;
        ASSERT_EQ(dt.day, expected.tm_mday) << host;
        ASSERT_EQ(dt.hours, expected.tm_hour) << host;
        ASSERT_EQ(dt.minutes, expected.tm_min) << host;
        ASSERT_EQ(dt.seconds, expected.tm_sec) << host;
        ASSERT_EQ(dt.weekday, expected.tm_wday) << host;
        ASSERT_EQ(dt.timezone, -expected.tm_gmtoff / 60) << host;
    }
    EXPECT_STREQ(std::getenv("TZ"), "GMT");
}

TEST(DosGetDateTime, ReadsTheHostClockWhenNotFixed) {
    hl_internal::clock::ReleaseClock();
    DATETIME dt{};
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    EXPECT_GE(dt.year, 2024);
    EXPECT_LE(dt.hundredths, 99);
}

TEST(PackHostTime, PacksTheUserWallClockWithinItsYears) {
    struct Case {
        const char* zone;
        int64_t host;
        bool zero;
        int year, month, day, hour, minute, twosecs;
    };
    const Case cases[] = {
        // 1980-01-01 04:59:59 UTC is 1979 in New York, 1980 in Kolkata.
        {"America/New_York", 315550799, true, 0, 0, 0, 0, 0, 0},
        {"Asia/Kolkata", 315550799, false, 0, 1, 1, 10, 29, 29},
        {"America/New_York", 315550800, false, 0, 1, 1, 0, 0, 0},
        {"Asia/Kolkata", 315513000, false, 0, 1, 1, 0, 0, 0}, // 1979-12-31 18:30 UTC
        {"Asia/Kolkata", 315512999, true, 0, 0, 0, 0, 0, 0},
        // 2024-07-04 14:30:15 UTC.
        {"America/New_York", 1720103415, false, 44, 7, 4, 10, 30, 7},
        {"Asia/Kolkata", 1720103415, false, 44, 7, 4, 20, 0, 7},
        // The last second of 2107 in the user's zone, and the next one.
        {"America/New_York", 4354837199, false, 127, 12, 31, 23, 59, 29},
        {"America/New_York", 4354837200, true, 0, 0, 0, 0, 0, 0},
        {"Asia/Kolkata", 4354799399, false, 127, 12, 31, 23, 59, 29},
        {"Asia/Kolkata", 4354799400, true, 0, 0, 0, 0, 0, 0},
        // A host time no zone can convert.
        {"America/New_York", INT64_MAX, true, 0, 0, 0, 0, 0, 0},
        {"Asia/Kolkata", INT64_MIN, true, 0, 0, 0, 0, 0, 0},
    };
    int rows = 0;
    for (const Case& c : cases) {
        if (UserZone() != c.zone) continue;
        ++rows;
        SCOPED_TRACE(c.host);
        FDATE date{};
        FTIME time{};
        date.day = 9;
        time.hours = 9;
        hl_internal::clock::PackHostTime(c.host, date, time);
        if (c.zero) {
            EXPECT_EQ(date.day + date.month + date.year, 0);
            EXPECT_EQ(time.hours + time.minutes + time.twosecs, 0);
            continue;
        }
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
        EXPECT_EQ(time.hours, c.hour);
        EXPECT_EQ(time.minutes, c.minute);
        EXPECT_EQ(time.twosecs, c.twosecs);
    }
    EXPECT_GT(rows, 0);
}

// A folder mapped to drive T: with files whose stamps the host sets.
class PathInfo : public ::testing::Test {
  protected:
    hltest::TempDir dir;
    hltest::ScopedEnv drive{"OS2_DRIVE_T", dir.path()};

    // Sets the last-access stamp of `name` to the wall-clock `stamp` of the
    // user's zone, as a user would with touch.
    void TouchAccess(const std::string& name, const std::string& stamp) {
        hltest::RunOptions options;
        options.env["TZ"] = UserZone();
        const auto result =
            hltest::Run({"/usr/bin/touch", "-a", "-d", stamp, dir.file(name)}, options);
        ASSERT_EQ(result.status, 0) << result.err;
    }
};

TEST_F(PathInfo, FileAccessTimeIsTheWallClockMomentOfTheUserZone) {
    struct Case {
        const char* stamp;
        TimeValue expected;
    };
    const Case cases[] = {
        {"1995-07-04 10:30:15", Wall(1995, 7, 4, 10, 30, 14)}, // summer time in New York
        {"1995-12-25 23:59:59", Wall(1995, 12, 25, 23, 59, 58)},
        {"2024-11-03 01:30:00", Wall(2024, 11, 3, 1, 30, 0)}, // read twice in New York
        {"1980-01-01 08:00:00", EARLIEST_TIME},
        {"2037-12-31 23:59:59", Wall(2037, 12, 31, 23, 59, 58)},
        {"1980-01-01 07:59:59", -1},
        {"1979-12-31 23:59:59", -1},
        {"1975-06-01 12:00:00", -1},
        {"2040-01-01 00:00:00", -1},
    };
    hltest::WriteFile(dir.file("a.txt"), "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        TouchAccess("a.txt", c.stamp);
        EXPECT_EQ(FileAccessTime("T:\\a.txt"), c.expected);
    }
    EXPECT_EQ(FileAccessTime("T:\\missing.txt"), -1);
    EXPECT_EQ(FileAccessTime("Q:\\unmapped.txt"), -1);
    EXPECT_EQ(FileAccessTime(nullptr), -1);
}

TEST(GmtSwitch, FirstTimeOperationPutsTzGmtOnce) {
    struct Case {
        std::optional<std::string> tz;
        const char* start;
    };
    const Case cases[] = {
        {UserZone(), nullptr},
        {std::nullopt, "(unset)"},
        {std::string("Asia/Kolkata"), nullptr},
    };
    for (const Case& c : cases) {
        const std::string startTz = c.start ? c.start : *c.tz;
        SCOPED_TRACE(startTz);
        hltest::RunOptions options;
        options.env["TZ"] = c.tz;
        const auto result = hltest::Run({TIME_GMT_PROBE}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "start TZ=" + startTz + " switched=0\n" +
                                  "after arithmetic TZ=" + startTz + " switched=0\n" +
                                  "after first TZ=GMT switched=1\n"
                                  "after second TZ=Elsewhere switched=1\n");
    }
}

TEST(GmtSwitch, ClockKeepsTheZoneTheProcessStartedWith) {
    // The probe sets its clock to 2024-03-10 07:30:00 UTC after the switch.
    const int64_t probeClock = 1710055800;
    // Without TZ the host's default zone is the user's, as the host reads it.
    std::string hostDefault;
    {
        ScopedZone zone(std::nullopt);
        const std::time_t when = probeClock;
        std::tm fields{};
        localtime_r(&when, &fields);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S\n", &fields);
        hostDefault = text;
    }
    struct Case {
        std::optional<std::string> tz;
        std::string wall;
    };
    const Case cases[] = {
        {std::string("America/New_York"), "2024-03-10 03:30:00\n"},
        {std::string("Asia/Kolkata"), "2024-03-10 13:00:00\n"},
        {std::string("UTC"), "2024-03-10 07:30:00\n"},
        {std::nullopt, hostDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz.value_or("(unset)"));
        hltest::RunOptions options;
        options.env["TZ"] = c.tz;
        const auto result = hltest::Run({TIME_GMT_PROBE, "clock"}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.wall);
    }
}

// The clock and the stamps against localtime_r in a child whose TZ is the
// zone, asked in several orders: what was asked before must not matter.
TEST(UserZoneClock, AgreesWithTheHostInEveryKindOfZone) {
    const std::string twoYears = "1672531200:1735689600:540007"; // 2023 and 2024
    struct Case {
        std::optional<std::string> tz;
        std::vector<std::string> moments;
    } cases[] = {
        // Daylight-saving time of two hours (2024-03-10 05:00 to 07:00 UTC).
        {std::string("XST3XDT,M3.2.0/2,M3.2.0/5"), {twoYears, "1710028800:1710072000:300"}},
        // Of one second (2024-06-02 15:00:00 UTC).
        {std::string("AAA3BBB,M6.1.0/12,M6.1.0/13:00:01"), {twoYears, "1717340390:1717340410:1"}},
        // Southern: daylight-saving time across the new year.
        {std::string("AEST-10AEDT,M10.1.0,M4.1.0/3"), {twoYears, "1711814400:1711843200:600"}},
        {std::string("<+0330>-3:30<+0430>,J79/24,J263/24"), {twoYears}},
        {std::string("Europe/Berlin"), {twoYears, "1711846800:1711854000:60"}},
        {std::string("Australia/Lord_Howe"), {twoYears}},
        // Leap seconds: 2016-12-31 23:59:60 is host second 1483228826 here.
        {std::string("right/UTC"),
         {"1420070400:1546300800:777777", "1483228800:1483228850:1", twoYears}},
        {std::string("right/Europe/Berlin"), {"1483228800:1483228850:1", twoYears}},
        {std::string("UTC"), {twoYears}},
        {std::string(""), {twoYears}},
        {std::string("Nowhere/Zone"), {twoYears}}, // the host falls back to UTC
        {std::nullopt, {twoYears}},
    };
    for (const Case& c : cases) {
        if (c.tz && c.tz->rfind("right/", 0) == 0) {
            EXPECT_TRUE(hltest::FileExists("/usr/share/zoneinfo/" + *c.tz))
                << "install the tzdata package with its leap-second zones";
        }
        for (const char* order : {"up", "down", "shuffled"}) {
            SCOPED_TRACE(c.tz.value_or("(unset)") + " " + order);
            hltest::RunOptions options;
            options.env["TZ"] = c.tz;
            std::vector<std::string> argv = {TIME_ZONE_PROBE, order};
            argv.insert(argv.end(), c.moments.begin(), c.moments.end());
            const auto result = hltest::Run(argv, options);
            EXPECT_EQ(result.status, 0) << result.out << result.err;
            EXPECT_EQ(result.out.rfind("checked ", 0), 0u) << result.out;
        }
    }
}

// Every other test of this program once more with Kolkata as the user zone.
TEST(ZoneRerun, SuitePassesInKolkata) {
    if (UserZone() == "Asia/Kolkata") GTEST_SKIP() << "already the rerun";
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    hltest::RunOptions options;
    options.env["HL_TIME_TEST_ZONE"] = std::string("Asia/Kolkata");
    options.timeoutSeconds = 240;
    const auto result =
        hltest::Run({self, "--gtest_filter=-ZoneRerun.*", "--gtest_brief=1"}, options);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}
