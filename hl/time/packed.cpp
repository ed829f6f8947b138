// Packed file dates and times: conversions, comparison, age, file stamps and
// the reading of a "month day year" text.
#include <hl/time/internal.h>

namespace {

// 1980-01-01 00:00:00, the earliest moment a packed date can hold.
constexpr TimeValue FIRST_PACKED_TIME = 315532800;

// An unsigned decimal number as scanf's "%u" reads it: white space skipped,
// an optional sign ("-" negates modulo 2^32), one digit or more, saturating
// at 4294967295.
bool ScanUnsigned(const char*& p, uint32_t& value) {
    const char* q = p;
    while (hl_internal::time::IsSpace(*q))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!hl_internal::time::IsDigit(*q)) return false;
    uint64_t magnitude = 0;
    for (; hl_internal::time::IsDigit(*q); ++q) {
        magnitude = magnitude * 10 + uint64_t(*q - '0');
        if (magnitude > UINT32_MAX) magnitude = UINT32_MAX;
    }
    value = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    p = q;
    return true;
}

bool IsDateSeparator(char c) {
    return c == '/' || c == '-' || c == ',' || c == '.';
}

} // namespace

TimeValue PackedToTime(FDATE date, FTIME time) {
    CalendarRecord record{};
    record.tm_mday = date.day;
    record.tm_mon = date.month - 1;
    record.tm_year = date.year + 80;
    record.tm_hour = time.hours;
    record.tm_min = time.minutes;
    record.tm_sec = time.twosecs * 2;
    return CalendarToTime(record);
}

int TimeToPacked(TimeValue t, FDATE* date, FTIME* time) {
    SwitchToGmt();
    CalendarRecord record{};
    const bool packable = t >= FIRST_PACKED_TIME;
    if (packable) hl_internal::time::FillCalendar(t, record);
    if (date) {
        *date = FDATE{};
        if (packable) {
            date->day = USHORT(record.tm_mday & 0x1F);
            date->month = USHORT((record.tm_mon + 1) & 0x0F);
            date->year = USHORT((record.tm_year - 80) & 0x7F);
        }
    }
    if (time) {
        *time = FTIME{};
        if (packable) {
            time->twosecs = USHORT((record.tm_sec / 2) & 0x1F);
            time->minutes = USHORT(record.tm_min & 0x3F);
            time->hours = USHORT(record.tm_hour & 0x1F);
        }
    }
    return 1;
}

int ComparePackedDates(FDATE a, FDATE b) {
    if (a.year != b.year) return int(a.year) - int(b.year);
    if (a.month != b.month) return int(a.month) - int(b.month);
    return int(a.day) - int(b.day);
}

TimeValue PackedAge(TimeValue t, FDATE date, FTIME time) {
    return hl_internal::time::Wrap32(int64_t(t) - PackedToTime(date, time));
}

TimeValue FileAccessTime(const char* path) {
    SwitchToGmt();
    FILESTATUS3 status{};
    if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return -1;
    return PackedToTime(status.fdateLastAccess, status.ftimeLastAccess);
}

FDATE TextToPackedDate(const char* text) {
    const char* p = text ? text : "";
    uint32_t fields[3] = {0, 0, 0}; // month, day, year
    int read = 0;
    for (; read < 3; ++read) {
        if (read > 0) {
            if (!IsDateSeparator(*p)) break;
            while (IsDateSeparator(*p))
                ++p;
        }
        if (!ScanUnsigned(p, fields[read])) break;
    }
    FDATE date{};
    if (read > 0) date.month = USHORT(fields[0] & 0x0F);
    if (read > 1) date.day = USHORT(fields[1] & 0x1F);
    if (read > 2) date.year = USHORT((fields[2] - 80u) & 0x7F);
    return date;
}
