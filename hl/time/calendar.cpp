// Conversions between time values and calendar records, and the clock.
#include <hl/platform/clock/clock.h>
#include <hl/time/internal.h>

namespace hl_internal::time {
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    return hl_internal::clock::DaysFromCivil(year, month, day);
}

void FillCalendar(int64_t seconds, CalendarRecord& record) {
    hl_internal::clock::FillCalendarFields(seconds, record);
}

bool CalendarSeconds(const CalendarRecord& record, int64_t& seconds) {
    int64_t year = record.tm_year + int64_t(1900);
    int64_t month = record.tm_mon;
    // Floor division carries negative months too: month -1 gives -1, so the year drops by one and
    // the month becomes -1 + 12 = 11.
    year += hl_internal::clock::FloorDiv(month, 12);
    month -= hl_internal::clock::FloorDiv(month, 12) * 12;
    if (year < 1970 || year > 2037) return false;
    // Counting from the first of the month lets any day number carry: day 0 adds -1 and lands on
    // the previous month's last day.
    const int64_t days = DaysFromCivil(year, month + 1, 1) + (record.tm_mday - int64_t(1));
    seconds = days * SECONDS_PER_DAY + record.tm_hour * int64_t(3600) +
              record.tm_min * int64_t(60) + record.tm_sec;
    return true;
}

TimeValue CurrentTime() {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return -1;
    // These years keep the sum non-negative and within 32 bits, so a valid reading cannot be
    // mistaken for the error value -1.
    if (now.year < 1970 || now.year > 2037) return -1;
    const int64_t days = DaysFromCivil(now.year, now.month, now.day);
    return Wrap32(days * SECONDS_PER_DAY + now.hours * 3600 + now.minutes * 60 + now.seconds);
}

} // namespace hl_internal::time

TimeValue TimeToCalendar(TimeValue t, CalendarRecord& record) {
    SwitchToGmt();
    if (t < EARLIEST_TIME) return -1;
    hl_internal::time::FillCalendar(t, record);
    return t;
}

TimeValue CalendarToTime(CalendarRecord& record) {
    SwitchToGmt();
    int64_t seconds = 0;
    if (!hl_internal::time::CalendarSeconds(record, seconds)) return -1;
    // The record is rewritten from the 64-bit count before the range test. A date in 1975 passes
    // the year test, so its fields are normalised although -1 is returned.
    hl_internal::time::FillCalendar(seconds, record);
    if (seconds < EARLIEST_TIME || seconds > INT32_MAX) return -1;
    return TimeValue(seconds);
}
