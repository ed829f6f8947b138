// FormatDurationWords and FormatDurationClock: durations as text.
#include <cstdio>

#include <hl/time/internal.h>

namespace {

char g_durationWords[FORMAT_DURATION_WORDS_AREA];
char g_durationClock[FORMAT_DURATION_CLOCK_AREA];

struct Unit {
    const char* singular; // for counts of 1 or less
    const char* plural;
};
constexpr Unit UNITS[] = {
    {"Week ", "Weeks"}, {"Day  ", "Days "}, {"Hour ", "Hours"},
    {"Min  ", "Mins "}, {"Sec  ", "Secs "},
};

} // namespace

char* FormatDurationWords(int32_t d, char* buffer) {
    char* out = buffer ? buffer : g_durationWords;
    SwitchToGmt();
    const QuotRemPair weeks = QuotRem(d, PERIOD_WEEK);
    const QuotRemPair days = QuotRem(weeks.rem, PERIOD_DAY);
    const QuotRemPair hours = QuotRem(days.rem, PERIOD_HOUR);
    const QuotRemPair minutes = QuotRem(hours.rem, PERIOD_MINUTE);
    const int32_t counts[] = {weeks.quot, days.quot, hours.quot, minutes.quot, minutes.rem};

    size_t length = 0;
    out[0] = '\0';
    for (int i = 0; i < 5; ++i) {
        if (counts[i] == 0) continue;
        const char* word = counts[i] > 1 ? UNITS[i].plural : UNITS[i].singular;
        const int written = std::snprintf(out + length, FORMAT_DURATION_WORDS_AREA - length,
                                          "%2.2d %s ", int(counts[i]), word);
        if (written < 0) break;
        length += size_t(written);
        if (length >= FORMAT_DURATION_WORDS_AREA) break; // cannot happen: 52 at most
    }
    return out;
}

char* FormatDurationClock(int32_t d, char* buffer) {
    SwitchToGmt();
    char* out = buffer ? buffer : g_durationClock;
    const QuotRemPair hours = QuotRem(d, PERIOD_HOUR);
    const QuotRemPair minutes = QuotRem(hours.rem, PERIOD_MINUTE);
    std::snprintf(out, FORMAT_DURATION_CLOCK_AREA, "% 4d:%2.2d:%2.2d", int(hours.quot),
                  int(minutes.quot), int(minutes.rem));
    return out;
}
