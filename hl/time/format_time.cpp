// FormatTime and SerialName: time values as text.
#include <cstdio>
#include <cstring>
#include <ctime>

#include <hl/time/internal.h>

namespace {

char g_formatTime[FORMAT_TIME_AREA];

std::tm ToTm(const CalendarRecord& record) {
    std::tm fields{};
    fields.tm_sec = record.tm_sec;
    fields.tm_min = record.tm_min;
    fields.tm_hour = record.tm_hour;
    fields.tm_mday = record.tm_mday;
    fields.tm_mon = record.tm_mon;
    fields.tm_year = record.tm_year;
    fields.tm_wday = record.tm_wday;
    fields.tm_yday = record.tm_yday;
    fields.tm_isdst = 0;
    fields.tm_gmtoff = 0;
    fields.tm_zone = "GMT";
    return fields;
}

char* Fallback(char* out) {
    std::memcpy(out, FORMAT_TIME_FALLBACK, std::strlen(FORMAT_TIME_FALLBACK) + 1);
    return out;
}

} // namespace

char* FormatTime(TimeValue t, const char* pattern, char* buffer) {
    char* out = buffer ? buffer : g_formatTime;
    SwitchToGmt();
    CalendarRecord record{};
    const char* use = pattern ? pattern : "";
    if (t >= 0 && t < PERIOD_DAY) {
        hl_internal::time::FillCalendar(t, record);
        use = "%H:%M:%S";
    } else if (TimeToCalendar(t, record) == -1) {
        return Fallback(out);
    }
    const std::tm fields = ToTm(record);
    if (std::strftime(out, FORMAT_TIME_MAX + 1, use, &fields) == 0) return Fallback(out);
    return out;
}

char* SerialName(const char* name, char* out, TimeValue t, int32_t P, int32_t n) {
    SwitchToGmt();
    char stem[SERIAL_STEM_AREA];
    size_t length = 0;
    if (name)
        while (length < SERIAL_STEM_AREA - 1 && name[length] && name[length] != '.')
            ++length;
    if (length) std::memcpy(stem, name, length);
    stem[length] = '\0';

    const int32_t cycle = hl_internal::time::Saturate32(int64_t(P) * n);
    const TimeValue start = PeriodStart(t, cycle, 0);
    const int32_t k = PeriodsBetween(t, P, start);
    std::snprintf(out, SERIAL_NAME_AREA, "%s.%03lu", stem,
                  static_cast<unsigned long>(static_cast<uint32_t>(k) + 1u));
    return out;
}
