// Time and duration formatting: FormatTime with fuzzed patterns, SerialName
// with fuzzed names and periods, FormatDurationWords and
// FormatDurationClock, each into an area of exactly its documented size (or
// the module-owned buffer).
//
// Input: t (i32), P (i32), n (i32), d (i32), flags (byte), then the texts
// pattern and name.
//   flags bit 0: FormatTime into its module-owned buffer
//   flags bit 1: the duration formats into their module-owned buffers
#include "fuzz/support/fuzz_input.h"
#include <hl/time/datetime.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

using fuzz::Area;
using fuzz::Show;

namespace {

void CheckFormatTime(TimeValue t, const std::string& pattern, bool moduleBuffer) {
    Area area(FORMAT_TIME_MAX + 1);
    char* got = FormatTime(t, pattern.c_str(), moduleBuffer ? nullptr : area.get());
    const std::string context = "FormatTime " + std::to_string(t) + " " + Show(pattern);
    FUZZ_CHECK(got != nullptr && (moduleBuffer || got == area.get()), context);
    const std::size_t length = strnlen(got, FORMAT_TIME_MAX + 1);
    FUZZ_CHECK(length >= 1 && length <= FORMAT_TIME_MAX, context);
    if (t >= 0 && t < 86400) {
        char want[16];
        std::snprintf(want, sizeof want, "%02d:%02d:%02d", static_cast<int>(t / 3600),
                      static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
        fuzz::ExpectText("FormatTime", got, want, context);
    }
}

void CheckSerialName(const std::string& name, TimeValue t, std::int32_t P, std::int32_t n) {
    const std::string stem = name.substr(0, std::min(name.find('.'), SERIAL_STEM_AREA - 1));
    // The stem, ".", up to ten digits and the terminator.
    Area out(stem.size() + 12);
    Area in = Area::Of(name);
    const std::string context = "SerialName " + Show(name) + " t " + std::to_string(t) + " P " +
                                std::to_string(P) + " n " + std::to_string(n);
    FUZZ_CHECK(SerialName(in.get(), out.get(), t, P, n) == out.get(), context);
    const std::string got = out.str();
    FUZZ_CHECK(got.compare(0, stem.size() + 1, stem + ".") == 0, context + " => " + Show(got));
    const std::string digits = got.substr(stem.size() + 1);
    FUZZ_CHECK(digits.size() >= 3 && digits.size() <= 10 &&
                   digits.find_first_not_of("0123456789") == std::string::npos,
               context + " => " + Show(got));
}

std::string ModelWords(std::int32_t d) {
    static const struct {
        std::int32_t length;
        const char *one, *more;
    } units[] = {{604800, "Week ", "Weeks"},
                 {86400, "Day  ", "Days "},
                 {3600, "Hour ", "Hours"},
                 {60, "Min  ", "Mins "},
                 {1, "Sec  ", "Secs "}};
    std::string out;
    std::int32_t rest = d;
    for (const auto& unit : units) {
        const std::int32_t count = rest / unit.length;
        rest %= unit.length;
        if (count == 0) continue;
        char part[32];
        std::snprintf(part, sizeof part, "%2.2" PRId32 " %s ", count,
                      count > 1 ? unit.more : unit.one);
        out += part;
    }
    return out;
}

void CheckDurations(std::int32_t d, bool moduleBuffer) {
    Area words(FORMAT_DURATION_WORDS_AREA);
    char* got = FormatDurationWords(d, moduleBuffer ? nullptr : words.get());
    FUZZ_CHECK(got != nullptr && (moduleBuffer || got == words.get()), std::to_string(d));
    fuzz::ExpectText("FormatDurationWords", got, ModelWords(d), std::to_string(d));

    Area clock(FORMAT_DURATION_CLOCK_AREA);
    got = FormatDurationClock(d, moduleBuffer ? nullptr : clock.get());
    FUZZ_CHECK(got != nullptr && (moduleBuffer || got == clock.get()), std::to_string(d));
    char want[32];
    std::snprintf(want, sizeof want, "% 4" PRId32 ":%2.2" PRId32 ":%2.2" PRId32, d / 3600,
                  d % 3600 / 60, d % 60);
    fuzz::ExpectText("FormatDurationClock", got, want, std::to_string(d));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const TimeValue t = input.I32();
    const std::int32_t P = input.I32();
    const std::int32_t n = input.I32();
    const std::int32_t d = input.I32();
    const std::uint8_t flags = input.Byte();
    const std::string pattern = input.Text();
    const std::string name = input.Text();

    CheckFormatTime(t, pattern, (flags & 1) != 0);
    CheckSerialName(name, t, P, n);
    CheckDurations(d, (flags & 2) != 0);
    return 0;
}
