// Helpers shared by the files of the date-and-time library (not part of its
// public interface).
#pragma once

#include <cstdint>

#include <hl/time/datetime.h>

namespace hl_internal::time {

constexpr int64_t SECONDS_PER_DAY = 86400;

// Days from 1970-01-01 to year-month-day (month 1..12) of the proleptic
// Gregorian calendar, which agrees with the every-fourth-year rule in
// 1901..2099.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);

// The normalised calendar fields of `seconds` after 1970-01-01 00:00:00.
void FillCalendar(int64_t seconds, CalendarRecord& record);

// The seconds after 1970-01-01 00:00:00 that the fields of `record` name
// (months beyond 0..11 carried into the year, days beyond the month's into
// the next), as CalendarToTime counts them; false, leaving `seconds`, for a
// year outside 1970..2037.
bool CalendarSeconds(const CalendarRecord& record, int64_t& seconds);

// The current time: the wall clock of DosGetDateTime in the GMT frame, not
// tested against EARLIEST_TIME; -1 when the clock cannot be read or its year
// lies outside 1970..2037.
TimeValue CurrentTime();

// `value` modulo 2^32 as a signed 32-bit number.
inline int32_t Wrap32(int64_t value) {
    return static_cast<int32_t>(value);
}

// `value` limited to the signed 32-bit range.
inline int32_t Saturate32(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

inline bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A signed decimal number at `p` as scanf's "%d" reads it: white space
// skipped, an optional sign, one digit or more (saturating). On success `p`
// moves past it; on failure `p` and `value` are unchanged.
inline bool ScanSigned(const char*& p, int32_t& value) {
    const char* q = p;
    while (IsSpace(*q))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!IsDigit(*q)) return false;
    int64_t magnitude = 0;
    for (; IsDigit(*q); ++q)
        if (magnitude <= int64_t(INT32_MAX)) magnitude = magnitude * 10 + (*q - '0');
    if (magnitude > int64_t(INT32_MAX) + 1) magnitude = int64_t(INT32_MAX) + 1;
    value = Saturate32(negative ? -magnitude : magnitude);
    p = q;
    return true;
}

// Up to `max` numbers read as the pattern "%d%*[^0123456789]%d..." reads
// them into values[0..]: each later number follows a run of non-digits.
// Returns how many were read; -1 when the text is empty or only white space.
int ScanNumbers(const char* text, int32_t* values, int max);

// Copies the first TIME_TEXT_MAX characters of `text` (null: "") into
// `area`, which holds TIME_TEXT_MAX + 1 bytes.
void CopyExpression(const char* text, char* area);

} // namespace hl_internal::time
