// The clock family of the host layer: the wall clock of the user's zone, the
// packing of host times into file stamps, and calendar arithmetic on a clock
// without zone. Included by the platform's families and by the library
// folders above it; not installed.
#pragma once

#include <cstdint>

#include <hl/platform/os2.h>

namespace hl_internal::clock {

// Packs a host time (seconds since 1970-01-01 00:00:00 UTC) as the wall
// clock of the user's zone. A moment whose wall-clock year lies outside
// 1980..2107 packs as all-zero fields.
//   2024-07-04 14:30:15 UTC, America/New_York => 2024-07-04, 10:30:14
//   1979-12-31 23:59:59 in the user's zone    => all zero
void PackHostTime(int64_t hostSeconds, FDATE& date, FTIME& time);

// Calendar arithmetic on a clock without zone (proleptic Gregorian), shared
// by the stamps and the time routines.
// Days from 1970-01-01 to `year`-`month`-`day` (month 1..12; a day out of
// the month's range counts on linearly).
//   (1970, 1, 1) => 0     (1995, 12, 25) => 9489     (1969, 12, 31) => -1
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);

// The fields of `seconds` since 1970-01-01 00:00:00.
//   819901800 => 1995-12-25 14:30:00, weekday 1 (Monday), yearday 358
struct CivilTime {
    int64_t year;
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-59
    int weekday; // 0-6, 0 = Sunday
    int yearday; // 0-365, 0 = 1 January
};
CivilTime CivilFromSeconds(int64_t seconds);

// The quotient of `a` and `b` rounded toward minus infinity (b != 0).
//   (7, 2) => 3     (-7, 2) => -4     (-8, 2) => -4
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Fills the broken-down fields of `seconds` since 1970-01-01 00:00:00 on a
// clock without zone into a record with the struct tm field names (std::tm,
// CalendarRecord): seconds to year (tm_year counts from 1900, tm_mon from 0),
// weekday and yearday. tm_isdst is 0; other fields are left as they are.
template <class Fields> void FillCalendarFields(int64_t seconds, Fields& fields) {
    const CivilTime t = CivilFromSeconds(seconds);
    fields.tm_sec = t.second;
    fields.tm_min = t.minute;
    fields.tm_hour = t.hour;
    fields.tm_mday = t.day;
    fields.tm_mon = t.month - 1;
    fields.tm_year = static_cast<decltype(fields.tm_year)>(t.year - 1900);
    fields.tm_wday = t.weekday;
    fields.tm_yday = t.yearday;
    fields.tm_isdst = 0;
}

// Puts "TZ=GMT" into the process environment (replacing any TZ entry) and
// makes the runtime re-read its zone, after remembering the user's zone for
// the routines above. Calling it again puts "TZ=GMT" there again.
void SetZoneGmt();

} // namespace hl_internal::clock
