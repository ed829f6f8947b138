// Calendar arithmetic on a clock without zone.
#include <hl/platform/clock/clock.h>
#include <hl/platform/os2.h>

namespace {

constexpr int64_t kDay = 86400;

} // namespace

// Counts years from March, so that a leap day falls at the end of its year and the month lengths
// follow one formula. 1970-01-01 becomes year 1969 with era 4, yoe 369 and doy 306, and the sum
// less 719468 is 0.
int64_t hl_internal::clock::DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = hl_internal::clock::FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Floor division keeps `rest` within 0..86399 before 1970 too: -1 gives day -1 and rest 86399,
// which is 23:59:59.
hl_internal::clock::CivilTime hl_internal::clock::CivilFromSeconds(int64_t seconds) {
    const int64_t days = hl_internal::clock::FloorDiv(seconds, kDay);
    const int64_t rest = seconds - days * kDay;
    const int64_t z = days + 719468;
    const int64_t era = hl_internal::clock::FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives 0..399; the last term keeps the era's
    // final day, 146096, in year 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    hl_internal::clock::CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    t.yearday = static_cast<int>(days - hl_internal::clock::DaysFromCivil(t.year, 1, 1));
    return t;
}
