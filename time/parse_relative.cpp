// Relative time expressions: "yesterday", "start of next month", "-3 days".
#include <cstring>

#include <hl/time/internal.h>

namespace {

enum Effect : unsigned {
    SET_BACK = 1,    // direction -1
    SET_FORWARD = 2, // direction +1
    SET_ALIGN = 4,   // align on the unit
    SET_NOW = 8,     // the current time at once
};

struct Keyword {
    const char* text;
    unsigned effects;
    int32_t unit; // 0: leaves the unit as it is
};

// Tested in this order; every row that matches applies, a later one
// overwriting what an earlier one set.
constexpr Keyword KEYWORDS[] = {
    {"last", SET_BACK, 0},
    {"next", SET_FORWARD, 0},
    {"min", 0, PERIOD_MINUTE},
    {"hour", 0, PERIOD_HOUR},
    {"week", 0, PERIOD_WEEK},
    {"day", 0, PERIOD_DAY},
    {"today", SET_ALIGN, 0},
    {"tom", SET_FORWARD | SET_ALIGN, PERIOD_DAY},
    {"yest", SET_BACK | SET_ALIGN, PERIOD_DAY},
    {"mon", 0, PERIOD_MONTH},
    {"year", 0, PERIOD_YEAR},
    {"now", SET_NOW, 0},
    {"start", SET_ALIGN, 0},
    {"this", SET_ALIGN, 0},
};

} // namespace

TimeValue ParseRelativeTime(const char* text, TimeValue base) {
    char work[TIME_TEXT_MAX + 1];
    hl_internal::timeimpl::CopyExpression(text, work);
    // Which letters occur: a keyword whose first letter does not occur is
    // passed over without a search.
    bool present[256] = {};
    for (char* c = work; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
        present[static_cast<unsigned char>(*c)] = true;
    }

    // The clock is read only when the text turns out to be relative.
    int32_t unit = 0;
    int direction = 0;
    bool align = false;
    for (const Keyword& keyword : KEYWORDS) {
        if (!present[static_cast<unsigned char>(keyword.text[0])] ||
            !std::strstr(work, keyword.text))
            continue;
        if (keyword.effects & SET_NOW) return hl_internal::timeimpl::CurrentTime();
        if (keyword.effects & SET_BACK) direction = -1;
        if (keyword.effects & SET_FORWARD) direction = 1;
        if (keyword.effects & SET_ALIGN) align = true;
        if (keyword.unit) unit = keyword.unit;
    }
    if (unit == 0) return 0;
    if (base == 0) base = hl_internal::timeimpl::CurrentTime();

    int64_t t = int64_t(base) + int64_t(unit) * direction;
    if (const char* minus = std::strchr(work, '-')) {
        const char* p = minus + 1;
        int32_t count = 0;
        if (!hl_internal::timeimpl::ScanSigned(p, count)) count = 0;
        t -= int64_t(count) * unit;
    }
    if (t < INT32_MIN || t > INT32_MAX) return -1;
    if (align) return PeriodStart(TimeValue(t), unit, WEEK_ANCHOR);
    return TimeValue(t);
}
