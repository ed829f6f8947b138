// The packing of host times into the FDATE and FTIME of file stamps.
#include <ctime>

#include <hl/platform/clock/clock.h>
#include <hl/platform/clock/zone.h>
#include <hl/platform/os2.h>

// Clears both records first, so that either early return leaves all fields zero; the wall clock
// comes from UserWallClock, as in DosGetDateTime.
void hl_internal::clock::PackHostTime(int64_t hostSeconds, FDATE& date, FTIME& time) {
    date = FDATE{};
    time = FTIME{};
    std::tm wall{};
    if (!hl_internal::clock::UserWallClock(hostSeconds, wall)) return;
    const long year = wall.tm_year + 1900L;
    // The year is kept in seven bits as 0..127 counted from 1980, hence these bounds.
    if (year < 1980 || year > 2107) return;
    date.day = static_cast<USHORT>(wall.tm_mday & 0x1F);
    date.month = static_cast<USHORT>((wall.tm_mon + 1) & 0x0F);
    date.year = static_cast<USHORT>((year - 1980) & 0x7F);
    const int seconds = wall.tm_sec > 59 ? 59 : wall.tm_sec; // a leap second
    // Counts two-second units: 59 becomes 29, and the odd second is lost.
    time.twosecs = static_cast<USHORT>((seconds / 2) & 0x1F);
    time.minutes = static_cast<USHORT>(wall.tm_min & 0x3F);
    time.hours = static_cast<USHORT>(wall.tm_hour & 0x1F);
}
