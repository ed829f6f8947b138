// The user's time zone, shared by the clock and the file stamps.
#pragma once

#include <cstdint>
#include <ctime>

namespace hl_internal::clockzone {

// Remembers the environment's TZ (or its absence) the first time it is
// called; later calls keep the first answer.
void RememberUserZone();

// Converts a host time to the wall-clock fields of the user's zone (the
// standard library's broken-down time, tm_gmtoff included). False when the
// host's conversion refuses the moment.
bool UserWallClock(int64_t hostSeconds, std::tm& fields);

} // namespace hl_internal::clockzone
