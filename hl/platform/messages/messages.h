// The system message family of the host layer: the project's own table of
// texts for OS/2's return codes. Included by the platform's families and by
// the library folders above it; not installed.
#pragma once

#include <hl/platform/os2.h>

namespace hl_internal::messages {

// The table text of system message `number` with its insertion fields, as
// DosGetMessage fills it in ("The file %1 cannot be found."); null when the
// table has none. Every number from 1 to 120 has one.
PCSZ MessageText(ULONG number);

} // namespace hl_internal::messages
