// Time expressions: ParseTime, ParseRelativeTime, TimeGranularity,
// ParseDuration and TextToPackedDate on fuzzed texts, with the clock fixed
// from the input. A CTimeException is an answer (its message is checked);
// any other exception is a fault. ParseDuration is checked against a model
// of its steps wherever no number or sum leaves 32 bits.
//
// Input: flags (u32, given to ParseTime), base (i32), clock (u32 host
// seconds), then the text.
#include "fuzz/support/fuzz_input.h"
#include <hl/platform/clock/testing.h>
#include <hl/platform/os2.h>
#include <hl/time/datetime.h>

#include <climits>
#include <optional>

using fuzz::Show;

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The sum of "number unit" steps; nullopt when a number or a sum leaves the
// 32-bit range (where the sum saturates).
std::optional<long long> ModelDuration(const std::string& text) {
    long long total = 0;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsWhite(text[i]))
            ++i;
        std::size_t j = i;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        if (j == text.size() || text[j] < '0' || text[j] > '9') break;
        long long number = 0;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            number = number * 10 + (text[j] - '0');
            if (number > 1LL << 32) return std::nullopt;
        }
        if (negative) number = -number;
        if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
        while (j < text.size() && IsWhite(text[j]))
            ++j;
        if (j == text.size()) break; // no unit: the number is not added
        long long unit = 86400;
        switch (text[j]) {
        case 'w':
        case 'W':
            unit = 604800;
            break;
        case 'h':
        case 'H':
            unit = 3600;
            break;
        case 'm':
        case 'M':
            unit = 60;
            break;
        case 's':
        case 'S':
            unit = 1;
            break;
        default:
            break;
        }
        total += number * unit;
        if (total < INT32_MIN || total > INT32_MAX) return std::nullopt;
        i = j + 1;
        if (i == text.size()) break;
    }
    return total;
}

void CheckException(const CTimeException& e, const std::string& text, const char* where) {
    const char* message = e.GetText();
    FUZZ_CHECK(message == e.szText, where);
    FUZZ_CHECK(std::memchr(e.szText, 0, EXCEPTION_TEXT_SIZE) != nullptr, where);
    const std::string want = ("Time Error: " + text + " -1").substr(0, EXCEPTION_TEXT_SIZE - 1);
    fuzz::ExpectText(where, message, want, "exception text of " + Show(text));
}

bool IsPeriod(std::int32_t p) {
    for (std::int32_t period :
         {1, PERIOD_MINUTE, PERIOD_HOUR, PERIOD_DAY, PERIOD_WEEK, PERIOD_MONTH, PERIOD_YEAR})
        if (p == period) return true;
    return false;
}

void CheckRelative(const std::string& text, TimeValue base) {
    std::string lower = text.substr(0, TIME_TEXT_MAX);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const TimeValue got = ParseRelativeTime(text.c_str(), base);
    const std::string context = "ParseRelativeTime " + Show(text) + " base " + std::to_string(base);
    if (lower.find("now") != std::string::npos) {
        fuzz::ExpectNumber("ParseRelativeTime", got, ParseRelativeTime("now", 0), context);
        return;
    }
    bool unit = false;
    for (const char* keyword : {"min", "hour", "week", "day", "tom", "yest", "mon", "year"})
        unit = unit || lower.find(keyword) != std::string::npos;
    if (!unit) fuzz::ExpectNumber("ParseRelativeTime", got, 0, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const unsigned flags = input.U32();
    const TimeValue base = input.I32();
    const std::uint32_t clock = input.U32();
    const std::string text = input.Text();
    fuzz::Area area = fuzz::Area::Of(text);
    const char* p = area.get();

    hl_internal::clock::FixClock(clock);
    try {
        ParseTime(p, flags);
    } catch (const CTimeException& e) {
        CheckException(e, text, "ParseTime");
    } catch (...) {
        fuzz::Fail("ParseTime", "an exception other than CTimeException for " + Show(text));
    }
    try {
        const std::int32_t period = TimeGranularity(p);
        FUZZ_CHECK(IsPeriod(period),
                   "TimeGranularity " + Show(text) + " => " + std::to_string(period));
    } catch (const CTimeException& e) {
        CheckException(e, text, "TimeGranularity");
    } catch (...) {
        fuzz::Fail("TimeGranularity", "an exception other than CTimeException for " + Show(text));
    }
    try {
        CheckRelative(text, base);
        const std::int32_t duration = ParseDuration(p);
        if (const std::optional<long long> want = ModelDuration(text))
            fuzz::ExpectNumber("ParseDuration", duration, *want, Show(text));
        TextToPackedDate(p);
    } catch (...) {
        fuzz::Fail("time_parse",
                   "an exception from a routine that throws none, text " + Show(text));
    }
    fuzz::ExpectText("time_parse", area.str(), text, "the text changed");
    return 0;
}
