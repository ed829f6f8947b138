// DosGetInfoBlocks and DosScanEnv: what the process knows about itself.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <hl/platform/os2.h>

namespace {

TIB2 g_tib2;
TIB g_tib;
PIB g_pib;

// True when the process has a controlling terminal: "/dev/tty" opens only
// then (without one the open fails with ENXIO).
bool HasControllingTerminal() {
    int fd;
    do {
        fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    close(fd);
    return true;
}

} // namespace

APIRET DosGetInfoBlocks(TIB** tib, PIB** pib) {
    if (tib) {
        g_tib2 = TIB2{};
        g_tib2.tib2_ultid = 1;
        g_tib = TIB{};
        g_tib.tib_ptib2 = &g_tib2;
        g_tib.tib_ordinal = 1;
        *tib = &g_tib;
    }
    if (pib) {
        g_pib = PIB{};
        g_pib.pib_ulpid = static_cast<ULONG>(getpid());
        g_pib.pib_ulppid = static_cast<ULONG>(getppid());
        g_pib.pib_ultype = HasControllingTerminal() ? PT_WINDOWABLEVIO : PT_DETACHED;
        *pib = &g_pib;
    }
    return NO_ERROR;
}

APIRET DosScanEnv(PCSZ name, PCSZ* value) {
    if (!name || !value) return ERROR_INVALID_PARAMETER;
    // A variable's name ends at its first "=": no name holds one, and the
    // host's lookup would take "A=B" for the start of "A=B=C".
    if (std::strchr(name, '=') != nullptr) return ERROR_ENVVAR_NOT_FOUND;
    PCSZ found = std::getenv(name);
    if (!found) return ERROR_ENVVAR_NOT_FOUND;
    *value = found;
    return NO_ERROR;
}
