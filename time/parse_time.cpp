// ParseTime and TimeGranularity: relative expressions, times of day and
// absolute dates.
#include <cstring>

#include <hl/time/internal.h>

int InRange(int32_t low, int32_t value, int32_t high) {
    return low <= value && value <= high;
}

TimeValue ParseTime(const char* text, unsigned flags) {
    SwitchToGmt();
    char copy[TIME_TEXT_MAX + 1];
    hl_internal::timeimpl::CopyExpression(text, copy);

    const TimeValue relative = ParseRelativeTime(copy, 0);
    if (relative != 0) return relative;

    if (std::strlen(copy) < 10 && std::strchr(copy, ':')) {
        int32_t hms[3] = {0, 0, 0};
        hl_internal::timeimpl::ScanNumbers(copy, hms, 3);
        const int64_t t = hms[0] * int64_t(3600) + hms[1] * int64_t(60) + hms[2];
        if (t < INT32_MIN || t > INT32_MAX) return -1;
        if (!(flags & TIME_ON_TODAY)) return TimeValue(t);
        const TimeValue today = PeriodStart(hl_internal::timeimpl::CurrentTime(), PERIOD_DAY, 0);
        return hl_internal::timeimpl::Wrap32(int64_t(today) +
                                             t % hl_internal::timeimpl::SECONDS_PER_DAY);
    }

    // month, day, year, hour, minute, second
    int32_t fields[6] = {0, 0, 0, 0, 0, 0};
    hl_internal::timeimpl::ScanNumbers(copy, fields, 6);
    if (!InRange(1, fields[0], 12) || !InRange(1, fields[1], 31) || !InRange(0, fields[3], 23) ||
        !InRange(0, fields[4], 59) || !InRange(0, fields[5], 59))
        throw CTimeException(-1, copy);
    CalendarRecord record{};
    record.tm_mon = fields[0] - 1;
    record.tm_mday = fields[1];
    record.tm_year = fields[2] % 100;
    record.tm_hour = fields[3];
    record.tm_min = fields[4];
    record.tm_sec = fields[5];
    return CalendarToTime(record);
}

int32_t TimeGranularity(const char* text) {
    char copy[TIME_TEXT_MAX + 1];
    hl_internal::timeimpl::CopyExpression(text, copy);
    int32_t fields[6];
    switch (hl_internal::timeimpl::ScanNumbers(copy, fields, 6)) {
    case 2:
        return PERIOD_MINUTE;
    case 3:
        return PERIOD_DAY;
    case 4:
        return PERIOD_HOUR;
    case 5:
        return PERIOD_MINUTE;
    default:
        break;
    }
    const int64_t v = ParseTime(copy, 0);
    const int64_t anchored = v - WEEK_ANCHOR;
    if (anchored % PERIOD_YEAR == 0) return PERIOD_YEAR;
    if (anchored % PERIOD_MONTH == 0) return PERIOD_MONTH;
    if (anchored % PERIOD_WEEK == 0) return PERIOD_WEEK;
    if (v % PERIOD_DAY == 0) return PERIOD_DAY;
    if (v % PERIOD_HOUR == 0) return PERIOD_HOUR;
    if (v % PERIOD_MINUTE == 0) return PERIOD_MINUTE;
    return 1;
}
