// CreateProgramObject: a program object for an executable.
#include "desktop/desktop.h"
#include "desktop/setup_area.h"

HOBJECT CreateProgramObject(PCSZ pszDirectory, PCSZ pszProgram, PCSZ pszTitle, PCSZ pszLocation) {
    if (pszDirectory == nullptr || pszProgram == nullptr || pszTitle == nullptr) return 0;
    const PCSZ location = desktop::LocationOrDesktop(pszLocation);

    desktop::SetupArea setup;
    if (!desktop::FormatSetup(setup, "EXENAME=%s\\%s;STARTUPDIR=%s;TITLE=%s;", pszDirectory,
                              pszProgram, pszDirectory, pszTitle))
        return 0;
    desktop::CollapseBackslashes(setup);
    return WinCreateObject("WPProgram", pszTitle, setup, location, 0);
}
