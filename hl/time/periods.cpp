// The period ladder and the arithmetic on it.
#include <hl/time/internal.h>

namespace {

// The ladder from the second up to the decade.
constexpr int32_t LADDER[] = {1,           PERIOD_MINUTE, PERIOD_HOUR, PERIOD_DAY,
                              PERIOD_WEEK, PERIOD_MONTH,  PERIOD_YEAR, PERIOD_DECADE};
constexpr int LADDER_SIZE = int(sizeof LADDER / sizeof LADDER[0]);

} // namespace

int32_t FinerPeriod(int32_t d) {
    for (int i = 1; i < LADDER_SIZE; ++i)
        if (d <= LADDER[i]) return LADDER[i - 1];
    return 0;
}

int32_t CoarserPeriod(int32_t d) {
    for (int i = 1; i < LADDER_SIZE; ++i)
        if (d < LADDER[i]) return LADDER[i];
    return 0;
}

TimeValue PeriodStart(TimeValue t, int32_t P, int32_t offset) {
    SwitchToGmt();
    if (P == 0) return t;
    if (P < PERIOD_MONTH) return hl_internal::time::Wrap32(t - (int64_t(t) - offset) % P);
    CalendarRecord record;
    if (TimeToCalendar(t, record) == -1) return -1;
    record.tm_sec = record.tm_min = record.tm_hour = 0;
    record.tm_mday = 1;
    if (P >= PERIOD_YEAR) record.tm_mon = 0;
    return CalendarToTime(record);
}

int32_t PeriodsBetween(TimeValue t1, int32_t P, TimeValue t0) {
    SwitchToGmt();
    if (P == 0) return 0;
    if (P == PERIOD_MONTH || P >= PERIOD_YEAR) {
        CalendarRecord r1, r0;
        if (TimeToCalendar(t1, r1) == -1 || TimeToCalendar(t0, r0) == -1) return 0;
        const int32_t years = r1.tm_year - r0.tm_year;
        if (P == PERIOD_MONTH) return years * 12 + (r1.tm_mon - r0.tm_mon);
        return years / (P / PERIOD_YEAR);
    }
    return hl_internal::time::Wrap32((int64_t(t1) - t0) / P);
}

int32_t DaysBetween(TimeValue t0, TimeValue t1) {
    SwitchToGmt();
    return int32_t((int64_t(t1) - t0) / hl_internal::time::SECONDS_PER_DAY);
}

int32_t RoundUpToMultiple(int32_t v, int32_t m) {
    if (m == 0) return v;
    const int64_t k = int64_t(m) * (int64_t(v) / m);
    if (m < 0) return hl_internal::time::Wrap32(k);
    if (k == v) return v;
    return hl_internal::time::Wrap32(k + m);
}

QuotRemPair QuotRem(int32_t n, int32_t d) {
    if (d == 0) return {0, 0};
    return {hl_internal::time::Wrap32(int64_t(n) / d), int32_t(int64_t(n) % d)};
}

int32_t WeekOfYear(TimeValue t) {
    CalendarRecord record;
    if (TimeToCalendar(t, record) == -1) return -1;
    return (record.tm_yday + 7 - record.tm_wday) / 7;
}
