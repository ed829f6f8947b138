// Private to the platform: OS/2 return codes for host error numbers.
#pragma once

#include <hl/platform/os2.h>

// The OS/2 code for the host error `error` where one code fits whatever the
// call (EACCES => ERROR_ACCESS_DENIED, ENOENT => ERROR_PATH_NOT_FOUND,
// EMFILE => ERROR_TOO_MANY_OPEN_FILES, ...); `fallback` for the others.
namespace hl_internal {
APIRET HostErrorCode(int error, APIRET fallback);
} // namespace hl_internal
