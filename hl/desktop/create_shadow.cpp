// CreateShadow: a shadow of a file-system object, then its title.
#include <ostream>

#include <hl/desktop/desktop.h>
#include <hl/desktop/setup_area.h>
#include <hl/platform/process/process.h>

HOBJECT CreateShadow(PCSZ pszFolder, PCSZ pszName, PCSZ pszTitle, PCSZ pszLocation) {
    if (pszFolder == nullptr || pszName == nullptr || pszTitle == nullptr) return 0;
    const PCSZ location = hl_internal::desktop::LocationOrDesktop(pszLocation);

    hl_internal::desktop::SetupArea shadowSetup;
    hl_internal::desktop::SetupArea titleSetup;
    // Both strings are formatted before anything is created, so a title too
    // long for its area refuses the call as a too long SHADOWID does.
    if (!hl_internal::desktop::FormatSetup(shadowSetup, "SHADOWID=%s\\%s;", pszFolder, pszName))
        return 0;
    if (!hl_internal::desktop::FormatSetup(titleSetup, "TITLE=%s;", pszTitle)) return 0;
    hl_internal::desktop::CollapseBackslashes(shadowSetup);

    const HOBJECT handle = WinCreateObject("WPShadow", pszName, shadowSetup, location, 0);
    if (handle == 0) return 0;
    if (!WinSetObjectData(handle, titleSetup)) {
        hl_internal::process::StandardOutput() << "Object created but WinSetObjectData " << handle
                                               << ' ' << shadowSetup << " Failed" << std::endl;
    }
    return handle;
}
