// What the drive map remembers for the whole process: the directory last
// current on each drive and the current place. Private to platform/drives/.
#pragma once

#include <string>
#include <sys/stat.h>

namespace hl_internal::drives {

constexpr int DRIVES = 26;

// The directory last current on a drive, valid while the drive keeps the
// root it had when the directory was set.
struct DriveDir {
    std::string root;
    std::string rel;
};

// The current drive and its directory, kept as OS/2 path text: the host's
// working directory follows them. `here` is the host directory they were
// last set or taken from; a working directory changed by other means than
// these services (a chdir of the program) is taken up again from the host.
struct CurrentPlace {
    bool known = false;
    struct stat here {};
    int drive = 0;    // 0: the host directory lies under no drive
    std::string root; // the drive's root when the place was set
    std::string rel;  // components below the root joined by "/", "" at the root
};

struct DriveMemory {
    DriveDir driveDir[DRIVES + 1]; // [1] is A: ... [26] is Z:
    int lastSelected = 0;          // breaks ties between drives mapped to one root
    CurrentPlace current;
};

} // namespace hl_internal::drives
