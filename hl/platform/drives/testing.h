// Test seams of the drive map, for the project's tests and fuzz targets only;
// not installed.
#pragma once

namespace hl_internal::drives {

// Forgets the directory remembered for every drive and the last selection:
// each drive but the current one is at its root again.
void ForgetDriveDirs();

} // namespace hl_internal::drives
