// Private to the desktop object utilities: the work areas in which setup
// strings are formatted, and the default location.
#pragma once

#include <hl/desktop/desktop.h>

namespace hl_internal::desktop {

// A setup string formatted in a work area of DESKTOP_SETUP_AREA bytes.
typedef char SetupArea[DESKTOP_SETUP_AREA];

// Formats `format` into `area`. True when the whole result fits (at most
// DESKTOP_MAX_SETUP characters); false when it would be longer or the
// formatting fails, and `area` then holds no usable setup string. Never
// writes past the area.
bool FormatSetup(SetupArea& area, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Shrinks every run of backslashes in `area` to one backslash.
void CollapseBackslashes(SetupArea& area);

// `location` when it is present and not empty, else the desktop.
PCSZ LocationOrDesktop(PCSZ location);

} // namespace hl_internal::desktop
