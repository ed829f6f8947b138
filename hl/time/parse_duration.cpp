// ParseDuration: "1w 2d 3h 30m" in seconds.
#include <hl/time/internal.h>

namespace {

int64_t UnitLength(char unit) {
    switch (unit) {
    case 'w':
    case 'W':
        return PERIOD_WEEK;
    case 'h':
    case 'H':
        return PERIOD_HOUR;
    case 'm':
    case 'M':
        return PERIOD_MINUTE;
    case 's':
    case 'S':
        return 1;
    default: // "d", "D" and every other character
        return PERIOD_DAY;
    }
}

} // namespace

int32_t ParseDuration(const char* text) {
    SwitchToGmt();
    const char* p = text ? text : "";
    int32_t total = 0;
    while (*p) {
        const char* q = p;
        int32_t number = 0;
        if (!hl_internal::time::ScanSigned(q, number)) break;
        while (hl_internal::time::IsSpace(*q))
            ++q;
        if (!*q) break; // a number without a unit is not added
        total = hl_internal::time::Saturate32(int64_t(total) + number * UnitLength(*q++));
        p = q;
    }
    return total;
}
