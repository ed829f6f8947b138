// Test seams of the clock, for the project's tests and fuzz targets only;
// not installed.
#pragma once

#include <cstdint>

namespace hl_internal::clock {

// Makes DosGetDateTime read the host clock as `hostSeconds` (seconds since
// 1970-01-01 00:00:00 UTC, hundredths 0) until ReleaseClock.
void FixClock(int64_t hostSeconds);
void ReleaseClock();

} // namespace hl_internal::clock
