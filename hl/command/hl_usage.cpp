// hl's usage screen.
#include <hl/command/command.h>

namespace {

// One string with its own line ends, which PageText pages as it stands. Quotes and backslashes are
// doubled up for C: the last line shows as BACKGROUND=C:\OS2\BITMAP\PINES.BMP.
const char USAGE_TEXT[] =
    "Queries a desktop object for its handle. The handle can be used with\n"
    "TW to modify the object's characteristics.\n"
    "\n"
    "usage: hl OBJECTID\n"
    "\n"
    "example:\n"
    "\n"
    "   hl \"<WP_DESKTOP>\"\n"
    "\n"
    "   returns the handle of the desktop itself, in this case lets say\n"
    "   it returns 255189\n"
    "\n"
    "   This handle can be used with TW.EXE to change the desktop's qualities:\n"
    "\n"
    "   tw 255189 \"BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;\"\n";

} // namespace

// The text goes through ShowScreen, so the banner's lines count towards the first page.
int ShowUsageScreen() {
    return hl_internal::command::ShowScreen("HL", "Query Desktop Object for its HANDLE",
                                            USAGE_TEXT);
}
