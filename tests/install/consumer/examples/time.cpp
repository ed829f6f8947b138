// Time: a time value counts seconds of the wall clock as though it were GMT.
#include <cstdio>

#include <hl/time/datetime.h>

void TimeExample() {
    TimeValue t = ParseTime("12/25/95 14:30", 0); // 819901800, Monday 25 December 1995
    char when[FORMAT_TIME_AREA];
    FormatTime(t, "%d.%m.%Y %H:%M", when); // "25.12.1995 14:30"

    // Weeks begin on Sunday when aligned on WEEK_ANCHOR.
    TimeValue week = PeriodStart(t, PERIOD_WEEK, WEEK_ANCHOR); // Sunday 24 December, 00:00
    char since[FORMAT_DURATION_CLOCK_AREA];
    FormatDurationClock(t - week, since); // "  38:30:00"

    char words[FORMAT_DURATION_WORDS_AREA];
    FormatDurationWords(ParseDuration("1h30m"), words); // "01 Hour  30 Mins  "

    // The parser is the one routine that throws.
    const char* error = "";
    try {
        ParseTime("13/1/95", 0);
    } catch (const CException& e) {
        error = e.GetText(); // "Time Error: 13/1/95 -1"
    }
    std::printf("%s | %s | %s| %s\n", when, since, words, error);
}
