// OS2ErrorText: an error code as "OS2 Error <code>: " and its system message.
#include <cstdio>
#include <limits>

#include <hl/errors/errors.h>
#include <hl/platform/os2.h>

char* OS2ErrorText(uint32_t ulCode, char* pszBuffer, const char* pszInsertion, std::size_t cbSize) {
    if (!pszBuffer || cbSize == 0) return pszBuffer;
    PCSZ table[1] = {pszInsertion ? pszInsertion : ""};
    int prefix = std::snprintf(pszBuffer, cbSize,
                               "OS2 Error %ld: ", static_cast<long>(static_cast<int32_t>(ulCode)));
    if (prefix < 0) {
        pszBuffer[0] = '\0';
        return pszBuffer;
    }
    std::size_t used = static_cast<std::size_t>(prefix);
    if (used >= cbSize) return pszBuffer; // the prefix alone was cut to fit
    std::size_t room = cbSize - used;
    if (room > std::numeric_limits<ULONG>::max()) room = std::numeric_limits<ULONG>::max();
    ULONG length = 0;
    DosGetMessage(table, 1, pszBuffer + used, static_cast<ULONG>(room), ulCode,
                  PLATFORM_SYSTEM_MESSAGE_FILE, &length);
    return pszBuffer;
}
