// Reports the TZ entry and the GMT switch around the first time operations
// of a fresh process; "clock" reports the wall clock after the switch.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <hl/platform/clock/testing.h>
#include <hl/time/datetime.h>

namespace {
void Report(const char* when) {
    const char* tz = std::getenv("TZ");
    std::printf("%s TZ=%s switched=%d\n", when, tz ? tz : "(unset)", GmtSwitched);
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "clock") == 0) {
        SwitchToGmt();
        hl_internal::clock::FixClock(1710055800); // 2024-03-10 07:30:00 UTC
        DATETIME dt{};
        if (DosGetDateTime(&dt) != NO_ERROR) return 1;
        std::printf("%04d-%02d-%02d %02d:%02d:%02d\n", dt.year, dt.month, dt.day, dt.hours,
                    dt.minutes, dt.seconds);
        return 0;
    }
    Report("start");
    // Pure arithmetic makes no switch.
    (void)QuotRem(7, 2);
    (void)RoundUpToMultiple(7, 5);
    (void)InRange(1, 2, 3);
    (void)TextToPackedDate("12/25/95");
    (void)FinerPeriod(60);
    Report("after arithmetic");
    CalendarRecord record{};
    (void)TimeToCalendar(EARLIEST_TIME, record);
    Report("after first");
    setenv("TZ", "Elsewhere", 1);
    (void)ParseTime("12/25/95", 0);
    (void)DaysBetween(0, 86400);
    Report("after second");
    return 0;
}
