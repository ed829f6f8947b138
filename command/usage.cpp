// The usage screen: the banner, then the usage text a page at a time.
#include <iostream>

#include <hl/command/command.h>
#include <hl/console/console.h>

// The build date, "Jun 16 1995" (the day without a leading zero or blank),
// from SOURCE_DATE_EPOCH when the build sets it: see CMakeLists.txt.
#ifndef HL_BUILD_DATE
#error "HL_BUILD_DATE must be defined by the build"
#endif

namespace {

constexpr std::uint32_t USAGE_PAGE_FLAGS = PAGE_PAUSE | ASK_ERASE_PROMPT; // 0x8100
constexpr std::uint32_t USAGE_PAGE_LENGTH = 18;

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

int ShowUsageScreen() {
    int lines = PrintBanner("HL", "Query Desktop Object for its HANDLE", HL_BUILD_DATE);
    PageText(USAGE_TEXT, USAGE_PAGE_FLAGS, static_cast<std::uint32_t>(lines), USAGE_PAGE_LENGTH,
             std::cout);
    return 0;
}
