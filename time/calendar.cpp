// Conversions between time values and calendar records, and the clock.
#include "time/internal.h"

namespace timeimpl {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void FillCalendar(int64_t seconds, CalendarRecord& record) {
    const int64_t days = FloorDiv(seconds, SECONDS_PER_DAY);
    const int64_t rest = seconds - days * SECONDS_PER_DAY;
    // Civil date from a day count (the inverse of DaysFromCivil).
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2);
    record.tm_sec = int32_t(rest % 60);
    record.tm_min = int32_t(rest / 60 % 60);
    record.tm_hour = int32_t(rest / 3600);
    record.tm_mday = int32_t(day);
    record.tm_mon = int32_t(month - 1);
    record.tm_year = int32_t(year - 1900);
    record.tm_wday = int32_t(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    record.tm_yday = int32_t(days - DaysFromCivil(year, 1, 1));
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
