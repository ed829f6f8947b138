// CreateDesktopObject: an object of any class, with defaults.
#include <hl/desktop/desktop.h>
#include <hl/desktop/setup_area.h>

HOBJECT CreateDesktopObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetup, PCSZ pszLocation,
                            ULONG flags) {
    const PCSZ title = pszTitle != nullptr && *pszTitle != '\0' ? pszTitle : "Object";
    const PCSZ setup = pszSetup != nullptr ? pszSetup : "";
    const PCSZ location = hl_internal::desktop::LocationOrDesktop(pszLocation);

    const HOBJECT handle = WinCreateObject(pszClassName, title, setup, location, flags);
    if (handle != 0) WinSetObjectData(handle, setup); // a failure here is silent
    return handle;
}
