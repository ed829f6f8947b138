// tw's usage screen and text.
#include <hl/command/command.h>
#include <hl/command/tw.h>

// Shown by two routes: paged through ShowTwUsageScreen, and written as it is by Help when standard
// output is no terminal. The synopses stand a second time in Operands, for its error messages, so
// a changed verb needs both.
const char tw::USAGE_TEXT[] =
    "Changes the settings of a desktop object, given by the handle that HL\n"
    "returns for it or by its object ID. Without a setup string TW shows\n"
    "the object's settings, as one setup string, instead.\n"
    "\n"
    "usage: tw OBJECT [SETUP]\n"
    "       tw --create [--replace|--update] CLASS TITLE LOCATION [SETUP]\n"
    "       tw --list [FOLDER]         tw --get KEY OBJECT\n"
    "       tw --unset KEY OBJECT      tw --delete OBJECT\n"
    "       tw --dump                  tw --load FILE|-\n"
    "       -z: a query, --list and --get end each field with NUL\n"
    "\n"
    "example:\n"
    "\n"
    "   hl \"<WP_DESKTOP>\"\n"
    "\n"
    "   returns the handle of the desktop, lets say it returns 255189\n"
    "\n"
    "   tw 255189 \"BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;\"\n"
    "\n"
    "   gives the desktop that bitmap as its background, and\n"
    "\n"
    "   tw 255189\n"
    "\n"
    "   shows the desktop's settings, the BACKGROUND among them.\n";

// Serves tw without arguments as well as --help on a terminal; TwMain passes its result on as the
// exit status.
int ShowTwUsageScreen() {
    return hl_internal::command::ShowScreen("TW", "Change a Desktop Object's Settings",
                                            tw::USAGE_TEXT);
}
