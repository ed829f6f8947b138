// The user's time zone inside the clock family: the zone remembered at start
// and its changes, for the wall clock and the file stamps. Private to
// platform/clock/ and its tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace hl_internal::clock {

// Remembers the environment's TZ (or its absence) the first time it is
// called; later calls keep the first answer.
void RememberUserZone();

// Converts a host time to the wall-clock fields of the user's zone (the
// standard library's broken-down time, tm_gmtoff included). False when the
// host's conversion refuses the moment.
bool UserWallClock(int64_t hostSeconds, std::tm& fields);

// Where a zone may change the distance of its wall clock from host time.
struct ZoneChanges {
    // A change date of a rule text: "Jn" (1-365, 29 February never counted),
    // "n" (0-365), "Mm.w.d" (day d of week w of month m, week 5 the last),
    // with the wall-clock time of day of the change (02:00 unless given).
    struct Date {
        enum Kind { JULIAN_NO_LEAP, DAY_OF_YEAR, MONTH_WEEK_DAY } kind = MONTH_WEEK_DAY;
        int day = 0;
        int week = 0;
        int month = 0;
        long time = 0;
    };
    struct Rule {
        long standardEast = 0; // seconds the wall clock is ahead of UTC
        bool daylight = false;
        long daylightEast = 0;
        Date start; // standard to daylight-saving time
        Date end;   // and back
    };
    std::vector<int64_t> fixed; // sorted host seconds at which a new stretch may begin
    bool hasRule = false;       // `rule` has daylight-saving changes every year
    Rule rule;

    // [first, last], host seconds around `host` (within 400 days of it) with
    // no change after `first` up to `last`.
    void StretchAround(int64_t host, int64_t& first, int64_t& last) const;
};

// The changes of the zone that TZ value `tz` names (unset: the host's default
// zone) as the runtime reads it: the zone file's transitions and leap seconds
// and its closing rule, or a rule text such as "EST5EDT,M3.2.0,M11.1.0".
// False when the zone cannot be told (a file that cannot be read or is not a
// zone file, a text that is neither a file nor a full rule).
//   "UTC" => no change; "XST3XDT,M3.2.0/2,M3.2.0/5" => two a year, 3 hours apart
bool LoadZoneChanges(const std::optional<std::string>& tz, ZoneChanges& out);

} // namespace hl_internal::clock
