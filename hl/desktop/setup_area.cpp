// Setup-string work areas and the default location.
#include <hl/desktop/setup_area.h>

#include <cstdarg>
#include <cstdio>

#include <hl/text/cstring.h>

namespace hl_internal::desktop {

// Formats setup strings into areas the caller owns, shrinks their backslash runs and supplies a
// default location.
bool FormatSetup(SetupArea& area, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(area, sizeof area, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, even when it placed less, so an overlong
    // result shows here.
    if (length < 0 || static_cast<std::size_t>(length) > DESKTOP_MAX_SETUP) {
        area[0] = '\0';
        return false;
    }
    return true;
}

void CollapseBackslashes(SetupArea& area) {
    CollapsePattern(area, "\\\\");
}

PCSZ LocationOrDesktop(PCSZ location) {
    return location != nullptr && *location != '\0' ? location : DESKTOP_DEFAULT_LOCATION;
}

} // namespace hl_internal::desktop
