// Helpers of the date-and-time tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include <hl/time/datetime.h>

namespace timetest {

// The user's zone of this test process ("America/New_York" unless
// HL_TIME_TEST_ZONE names another), set as TZ by main before any test runs.
const std::string& UserZone();

// The time value of a wall-clock moment, computed apart from the library.
TimeValue Wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The same, for moments past the 32-bit range too.
int64_t Wall64(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// 0 = Sunday.
int WeekdayOf(int64_t t);

// The first of the month and 1 January of the moment t.
TimeValue MonthStartOf(int64_t t);
TimeValue YearStartOf(int64_t t);

// A host instant and the user's wall clock it reads as in one zone.
struct ZoneMoment {
    const char* name;
    int64_t host; // seconds since 1970-01-01 00:00:00 UTC
    const char* zone;
    int year, month, day, hour, minute, second;
    int weekday;     // 0 = Sunday
    int minutesWest; // DATETIME::timezone
    TimeValue wall() const { return Wall(year, month, day, hour, minute, second); }
};

// The moments of the tables that belong to this process's zone.
std::vector<ZoneMoment> MomentsOfThisZone();

// Puts `tz` into the environment as TZ (nullopt removes it) and has the
// runtime read it, for the life of the object; then the TZ before is back in
// the environment and read again.
class ScopedZone {
  public:
    explicit ScopedZone(const std::optional<std::string>& tz);
    ~ScopedZone();
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

  private:
    std::optional<hltest::ScopedEnv> env_;
};

// Fixes the platform's clock for the life of the object.
class FixedClock {
  public:
    explicit FixedClock(int64_t hostSeconds);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace timetest
