// DosGetDateTime: the wall clock of the user's zone.
#include <ctime>

#include <hl/platform/clock/hooks.h>
#include <hl/platform/clock/zone.h>
#include <hl/platform/os2.h>

// Constant initialization makes this null before any dynamic initializer runs, so even an early
// reader finds the host's clock in force.
constinit const hl_internal::clock::Hooks* hl_internal::clock::g_hooks = nullptr;

// Each refusal comes before the first write to the record, so a failed call leaves it as it was.
APIRET DosGetDateTime(DATETIME* dateTime) {
    if (!dateTime) return ERROR_INVALID_PARAMETER;
    timespec now{};
    using hl_internal::clock::g_hooks;
    if (g_hooks != nullptr && g_hooks->readHostClock != nullptr)
        g_hooks->readHostClock(now);
    else
        clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = now.tv_sec;
    const long nanoseconds = now.tv_nsec;
    std::tm wall{};
    if (!hl_internal::clock::UserWallClock(seconds, wall)) return ERROR_INVALID_PARAMETER;
    const long year = wall.tm_year + 1900L;
    if (year < 0 || year > 65535) return ERROR_INVALID_PARAMETER;
    dateTime->hours = static_cast<UCHAR>(wall.tm_hour);
    dateTime->minutes = static_cast<UCHAR>(wall.tm_min);
    dateTime->seconds = static_cast<UCHAR>(wall.tm_sec > 59 ? 59 : wall.tm_sec);
    // Whole hundredths, cut rather than rounded: 987654321 ns gives 98, so the field stays within
    // 0..99.
    dateTime->hundredths = static_cast<UCHAR>(nanoseconds / 10000000);
    dateTime->day = static_cast<UCHAR>(wall.tm_mday);
    dateTime->month = static_cast<UCHAR>(wall.tm_mon + 1);
    dateTime->year = static_cast<USHORT>(year);
    // tm_gmtoff counts seconds east of UTC, this field minutes west of it: -14400 gives 240.
    dateTime->timezone = static_cast<SHORT>(-wall.tm_gmtoff / 60);
    dateTime->weekday = static_cast<UCHAR>(wall.tm_wday);
    return NO_ERROR;
}
