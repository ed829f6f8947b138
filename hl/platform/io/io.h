// The output family of the host layer: the error stream's targets and the
// writes to them (DosWrite). Included by the platform's families and by the
// library folders above it; not installed.
#pragma once

#include <hl/platform/os2.h>

namespace hl_internal::io {

// Opens a target of the error stream for writing and sets `*file`:
//   "CON" (any case)  the controlling terminal, or standard error without one;
//   "NUL" (any case)  the null device;
//   anything else     an OS/2 path (see drives::HostPath), created new:
//                     mode 0666 less the umask, write-only, no sharing
//                     restriction. An existing file or a symbolic link in its
//                     place makes the open fail: nothing existing is ever
//                     truncated, appended to or followed.
// NO_ERROR; ERROR_OPEN_FAILED (110) when the name exists; ERROR_INVALID_NAME
// for the empty name and for a name ending in a separator ("logs\\",
// "logs/": nothing is created); ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_INVALID_DRIVE and the other path and open failures as they come.
// The handle is never 0, 1 or 2 (also when the process started with those
// closed) and is closed in the programs the process starts (close-on-exec).
// It stays open until the process ends.
APIRET OpenErrorTarget(PCSZ target, HFILE* file);

} // namespace hl_internal::io
