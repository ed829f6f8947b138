// ParseTime and TimeGranularity: relative expressions, times of day and
// absolute dates.
#include <cstring>

#include <hl/time/internal.h>

int InRange(int32_t low, int32_t value, int32_t high) {
    return low <= value && value <= high;
}

// The text is read once to learn its length (up to TIME_TEXT_MAX + 1),
// whether it holds a letter (no relative expression can be without one) and
// whether it holds ":"; then its numbers are read once. A copy is made only of
// a text longer than TIME_TEXT_MAX characters and for the exception.
TimeValue ParseTime(const char* text, unsigned flags) {
    SwitchToGmt();
    const char* s = text ? text : "";
    size_t length = 0;
    bool letter = false, colon = false;
    for (; length < TIME_TEXT_MAX && s[length]; ++length) {
        const char folded = char(s[length] | 0x20);
        letter = letter || (folded >= 'a' && folded <= 'z');
        colon = colon || s[length] == ':';
    }
    char copy[TIME_TEXT_MAX + 1];
    if (s[length] != '\0') { // longer: its first TIME_TEXT_MAX characters
        hl_internal::time::CopyExpression(s, copy);
        s = copy;
    }

    if (letter) {
        const TimeValue relative = ParseRelativeTime(s, 0);
        if (relative != 0) return relative;
    }

    if (length < 10 && colon) {
        int32_t hms[3] = {0, 0, 0};
        hl_internal::time::ScanNumbers(s, hms, 3);
        const int64_t t = hms[0] * int64_t(3600) + hms[1] * int64_t(60) + hms[2];
        if (t < INT32_MIN || t > INT32_MAX) return -1;
        if (!(flags & TIME_ON_TODAY)) return TimeValue(t);
        const TimeValue today = PeriodStart(hl_internal::time::CurrentTime(), PERIOD_DAY, 0);
        return hl_internal::time::Wrap32(int64_t(today) + t % hl_internal::time::SECONDS_PER_DAY);
    }

    // month, day, year, hour, minute, second
    int32_t fields[6] = {0, 0, 0, 0, 0, 0};
    hl_internal::time::ScanNumbers(s, fields, 6);
    if (!InRange(1, fields[0], 12) || !InRange(1, fields[1], 31) || !InRange(0, fields[3], 23) ||
        !InRange(0, fields[4], 59) || !InRange(0, fields[5], 59)) {
        if (s != copy) hl_internal::time::CopyExpression(s, copy);
        throw CTimeException(-1, copy);
    }
    CalendarRecord record{};
    record.tm_mon = fields[0] - 1;
    record.tm_mday = fields[1];
    record.tm_year = fields[2] % 100;
    record.tm_hour = fields[3];
    record.tm_min = fields[4];
    record.tm_sec = fields[5];
    int64_t seconds = 0; // CalendarToTime's value, without filling in the record
    if (!hl_internal::time::CalendarSeconds(record, seconds)) return -1;
    if (seconds < EARLIEST_TIME || seconds > INT32_MAX) return -1;
    return TimeValue(seconds);
}

int32_t TimeGranularity(const char* text) {
    char copy[TIME_TEXT_MAX + 1];
    hl_internal::time::CopyExpression(text, copy);
    int32_t fields[6];
    switch (hl_internal::time::ScanNumbers(copy, fields, 6)) {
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
