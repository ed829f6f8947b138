// The drive map of the host layer: drive letters to host directories, the
// current drive and directories, and OS/2 paths translated to host paths.
// Included by the platform's families and by the library folders above it;
// not installed.
#pragma once

#include <string>

#include <hl/platform/os2.h>

namespace hl_internal::drives {

// Host directory of drive `letter` (either case), or empty when unmapped.
// The result has no trailing "/" and no doubled "/", except for "/" itself.
//   OS2_DRIVE_E=/srv//data/ => DriveRoot('e') == "/srv/data"
std::string DriveRoot(char letter);

// Translates an OS/2 path to a host path by the path rules of
// <hl/platform/os2.h>. Returns NO_ERROR or one of the path errors there. The
// host path is not checked for existence.
APIRET HostPath(PCSZ os2Path, std::string& hostPath);

// An OS/2 path resolved against the drive map.
struct ResolvedPath {
    int drive = 0;    // 1 = A: ... 26 = Z:
    std::string root; // host directory of the drive, no trailing "/" but "/"
    std::string rel;  // host components below the root joined by "/", "" at the root
    std::string host; // root and rel put together
};

// Resolves `os2Path` as HostPath does, keeping the parts.
APIRET ResolveOs2Path(PCSZ os2Path, ResolvedPath& out);

// Joins a host root and a relative part: ("/", "a/b") => "/a/b", ("/r", "") => "/r".
std::string JoinHost(const std::string& root, const std::string& rel);

} // namespace hl_internal::drives
