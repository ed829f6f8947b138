// CreateProgramObject: a program object for an executable.
#include <hl/desktop/desktop.h>
#include <hl/desktop/setup_area.h>

// Formats the whole setup string in a local area before it calls WinCreateObject, so each early
// return leaves nothing created.
HOBJECT CreateProgramObject(PCSZ pszDirectory, PCSZ pszProgram, PCSZ pszTitle, PCSZ pszLocation) {
    if (pszDirectory == nullptr || pszProgram == nullptr || pszTitle == nullptr) return 0;
    const PCSZ location = hl_internal::desktop::LocationOrDesktop(pszLocation);

    hl_internal::desktop::SetupArea setup;
    if (!hl_internal::desktop::FormatSetup(setup, "EXENAME=%s\\%s;STARTUPDIR=%s;TITLE=%s;",
                                           pszDirectory, pszProgram, pszDirectory, pszTitle))
        return 0;
    hl_internal::desktop::CollapseBackslashes(setup);
    return WinCreateObject("WPProgram", pszTitle, setup, location, 0);
}
