#include <chrono>
#include <ctime>
#include <hl/platform/clock/testing.h>

#include "tests/time/time_test.h"

namespace timetest {

namespace {
using namespace std::chrono;

// Host instants around daylight-saving changes, month ends and the year's
// end, with the wall clock each zone reads at them.
const ZoneMoment MOMENTS[] = {
    // 2024-03-10 07:30:00 UTC: New York has just sprung forward (02:00 EST
    // became 03:00 EDT) on a Sunday.
    {"after spring forward", 1710055800, "America/New_York", 2024, 3, 10, 3, 30, 0, 0, 240},
    {"after spring forward", 1710055800, "Asia/Kolkata", 2024, 3, 10, 13, 0, 0, 0, -330},
    // One second before the change.
    {"before spring forward", 1710053999, "America/New_York", 2024, 3, 10, 1, 59, 59, 0, 300},
    {"before spring forward", 1710053999, "Asia/Kolkata", 2024, 3, 10, 12, 29, 59, 0, -330},
    // 2024-11-03: New York reads 01:30 twice, first in EDT, then in EST.
    {"fall back, first 01:30", 1730611800, "America/New_York", 2024, 11, 3, 1, 30, 0, 0, 240},
    {"fall back, first 01:30", 1730611800, "Asia/Kolkata", 2024, 11, 3, 11, 0, 0, 0, -330},
    {"fall back, second 01:30", 1730615400, "America/New_York", 2024, 11, 3, 1, 30, 0, 0, 300},
    {"fall back, second 01:30", 1730615400, "Asia/Kolkata", 2024, 11, 3, 12, 0, 0, 0, -330},
    // 2024-03-01 04:30 UTC: still 29 February (a Thursday) in New York.
    {"leap month end", 1709267400, "America/New_York", 2024, 2, 29, 23, 30, 0, 4, 300},
    {"leap month end", 1709267400, "Asia/Kolkata", 2024, 3, 1, 10, 0, 0, 5, -330},
    // 1995-12-31 20:00 UTC: Sunday, the last day of the year in New York,
    // already Monday 1 January 1996 in Kolkata.
    {"year end", 820440000, "America/New_York", 1995, 12, 31, 15, 0, 0, 0, 300},
    {"year end", 820440000, "Asia/Kolkata", 1996, 1, 1, 1, 30, 0, 1, -330},
    // 2024-06-30 18:29:59 and 18:30:00 UTC: Kolkata's half-hour offset turns
    // the last second of a Sunday, 30 June, into Monday 1 July.
    {"half-hour month end", 1719772199, "America/New_York", 2024, 6, 30, 14, 29, 59, 0, 240},
    {"half-hour month end", 1719772199, "Asia/Kolkata", 2024, 6, 30, 23, 59, 59, 0, -330},
    {"half-hour month start", 1719772200, "America/New_York", 2024, 6, 30, 14, 30, 0, 0, 240},
    {"half-hour month start", 1719772200, "Asia/Kolkata", 2024, 7, 1, 0, 0, 0, 1, -330},
};

int64_t DaysOf(int64_t t) {
    return (t >= 0 ? t : t - 86399) / 86400;
}

} // namespace

int64_t Wall64(int year, int month, int day, int hour, int minute, int second) {
    const sys_days date = std::chrono::year{year} / month / day;
    return int64_t(date.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60 + second);
}

TimeValue Wall(int year, int month, int day, int hour, int minute, int second) {
    return TimeValue(Wall64(year, month, day, hour, minute, second));
}

int WeekdayOf(int64_t t) {
    return int(weekday{sys_days{days{DaysOf(t)}}}.c_encoding());
}

TimeValue MonthStartOf(int64_t t) {
    const year_month_day date{sys_days{days{DaysOf(t)}}};
    return Wall(int(date.year()), int(unsigned(date.month())), 1);
}

TimeValue YearStartOf(int64_t t) {
    const year_month_day date{sys_days{days{DaysOf(t)}}};
    return Wall(int(date.year()), 1, 1);
}

std::vector<ZoneMoment> MomentsOfThisZone() {
    std::vector<ZoneMoment> out;
    for (const ZoneMoment& moment : MOMENTS)
        if (UserZone() == moment.zone) out.push_back(moment);
    return out;
}

ScopedZone::ScopedZone(const std::optional<std::string>& tz) {
    env_.emplace("TZ", tz);
    tzset();
}
ScopedZone::~ScopedZone() {
    env_.reset();
    tzset();
}

FixedClock::FixedClock(int64_t hostSeconds) {
    hl_internal::clock::FixClock(hostSeconds);
}
FixedClock::~FixedClock() {
    hl_internal::clock::ReleaseClock();
}

} // namespace timetest
