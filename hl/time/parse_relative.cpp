// Relative time expressions: "yesterday", "start of next month", "-3 days".
#include <cstddef>
#include <cstdint>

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

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Whether keyword `word` stands at `at` of the text (compared lower-cased),
// ending before `end`.
bool StandsAt(const char* at, const char* end, const char* word) {
    for (; *word; ++word, ++at)
        if (at >= end || Lower(*at) != *word) return false;
    return true;
}

} // namespace

// One pass over the text (its first TIME_TEXT_MAX characters) finds every
// keyword that occurs and the first "-"; the keywords then apply in their
// order. Only the number after the "-" is read again.
TimeValue ParseRelativeTime(const char* text, TimeValue base) {
    const char* s = text ? text : "";
    char copy[TIME_TEXT_MAX + 1];
    size_t length = 0;
    while (length < TIME_TEXT_MAX && s[length])
        ++length;
    if (s[length] != '\0') { // longer: its first TIME_TEXT_MAX characters
        hl_internal::time::CopyExpression(s, copy);
        s = copy;
    }
    const char* end = s + length;
    constexpr size_t KEYWORD_COUNT = sizeof KEYWORDS / sizeof KEYWORDS[0];
    static_assert(KEYWORD_COUNT <= 32);
    uint32_t found = 0;
    const char* minus = nullptr;
    for (const char* at = s; at < end; ++at) {
        const char c = Lower(*at);
        if (c == '-' && minus == nullptr) minus = at;
        if (c < 'a' || c > 'z') continue;
        for (size_t k = 0; k < KEYWORD_COUNT; ++k)
            if (KEYWORDS[k].text[0] == c && StandsAt(at, end, KEYWORDS[k].text))
                found |= uint32_t(1) << k;
    }

    // The clock is read only when the text turns out to be relative.
    int32_t unit = 0;
    int direction = 0;
    bool align = false;
    for (size_t k = 0; k < KEYWORD_COUNT; ++k) {
        if (!(found & (uint32_t(1) << k))) continue;
        const Keyword& keyword = KEYWORDS[k];
        if (keyword.effects & SET_NOW) return hl_internal::time::CurrentTime();
        if (keyword.effects & SET_BACK) direction = -1;
        if (keyword.effects & SET_FORWARD) direction = 1;
        if (keyword.effects & SET_ALIGN) align = true;
        if (keyword.unit) unit = keyword.unit;
    }
    if (unit == 0) return 0;
    if (base == 0) base = hl_internal::time::CurrentTime();

    int64_t t = int64_t(base) + int64_t(unit) * direction;
    if (minus != nullptr) {
        const char* p = minus + 1;
        int32_t count = 0;
        if (!hl_internal::time::ScanSigned(p, count)) count = 0;
        t -= int64_t(count) * unit;
    }
    if (t < INT32_MIN || t > INT32_MAX) return -1;
    if (align) return PeriodStart(TimeValue(t), unit, WEEK_ANCHOR);
    return TimeValue(t);
}
