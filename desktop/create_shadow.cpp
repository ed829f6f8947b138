// CreateShadow: a shadow of a file-system object, then its title.
#include <iostream>

#include "desktop/desktop.h"
#include "desktop/setup_area.h"

HOBJECT CreateShadow(PCSZ pszFolder, PCSZ pszName, PCSZ pszTitle, PCSZ pszLocation) {
    if (pszFolder == nullptr || pszName == nullptr || pszTitle == nullptr) return 0;
    const PCSZ location = desktop::LocationOrDesktop(pszLocation);

    desktop::SetupArea shadowSetup;
    desktop::SetupArea titleSetup;
    // Both strings are formatted before anything is created, so a title too
    // long for its area refuses the call as a too long SHADOWID does.
    if (!desktop::FormatSetup(shadowSetup, "SHADOWID=%s\\%s;", pszFolder, pszName)) return 0;
    if (!desktop::FormatSetup(titleSetup, "TITLE=%s;", pszTitle)) return 0;
    desktop::CollapseBackslashes(shadowSetup);

    const HOBJECT handle = WinCreateObject("WPShadow", pszName, shadowSetup, location, 0);
    if (handle == 0) return 0;
    if (!WinSetObjectData(handle, titleSetup)) {
        std::cout << "Object created but WinSetObjectData " << handle << ' ' << shadowSetup
                  << " Failed" << std::endl;
    }
    return handle;
}
