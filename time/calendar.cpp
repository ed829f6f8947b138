// Conversions between time values and calendar records, and the clock.
#include "time/internal.h"

namespace timeimpl {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    return PlatformDaysFromCivil(year, month, day);
}

void FillCalendar(int64_t seconds, CalendarRecord& record) {
    const PlatformCivilTime t = PlatformCivilFromSeconds(seconds);
    record.tm_sec = t.second;
    record.tm_min = t.minute;
    record.tm_hour = t.hour;
    record.tm_mday = t.day;
    record.tm_mon = t.month - 1;
    record.tm_year = int32_t(t.year - 1900);
    record.tm_wday = t.weekday;
    record.tm_yday = t.yearday;
    record.tm_isdst = 0;
}

TimeValue CurrentTime() {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return -1;
    if (now.year < 1970 || now.year > 2037) return -1;
    const int64_t days = DaysFromCivil(now.year, now.month, now.day);
    return Wrap32(days * SECONDS_PER_DAY + now.hours * 3600 + now.minutes * 60 + now.seconds);
}

} // namespace timeimpl

TimeValue TimeToCalendar(TimeValue t, CalendarRecord& record) {
    SwitchToGmt();
    if (t < EARLIEST_TIME) return -1;
    timeimpl::FillCalendar(t, record);
    return t;
}

TimeValue CalendarToTime(CalendarRecord& record) {
    SwitchToGmt();
    int64_t year = record.tm_year + int64_t(1900);
    int64_t month = record.tm_mon;
    year += timeimpl::FloorDiv(month, 12);
    month -= timeimpl::FloorDiv(month, 12) * 12;
    if (year < 1970 || year > 2037) return -1;
    const int64_t days =
        timeimpl::DaysFromCivil(year, month + 1, 1) + (record.tm_mday - int64_t(1));
    const int64_t seconds = days * timeimpl::SECONDS_PER_DAY + record.tm_hour * int64_t(3600) +
                            record.tm_min * int64_t(60) + record.tm_sec;
    timeimpl::FillCalendar(seconds, record);
    if (seconds < EARLIEST_TIME || seconds > INT32_MAX) return -1;
    return TimeValue(seconds);
}
