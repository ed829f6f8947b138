// Inside the platform folder: the drive map's path resolution, shared by the
// current-directory services and the directory search.
#pragma once

#include <string>

#include <hl/platform/os2.h>

namespace hl_internal::platform {

// An OS/2 path resolved against the drive map.
struct ResolvedPath {
    int drive = 0;    // 1 = A: ... 26 = Z:
    std::string root; // host directory of the drive, no trailing "/" but "/"
    std::string rel;  // host components below the root joined by "/", "" at the root
    std::string host; // root and rel put together
};

// Resolves `os2Path` as PlatformHostPath does, keeping the parts.
APIRET ResolveOs2Path(PCSZ os2Path, ResolvedPath& out);

// Joins a host root and a relative part: ("/", "a/b") => "/a/b", ("/r", "") => "/r".
std::string JoinHost(const std::string& root, const std::string& rel);

} // namespace hl_internal::platform
