// ChangeDriveDir: the current drive and directory from one path.
#include <cstring>

#include <hl/files/files.h>
#include <hl/files/walk_internal.h>
#include <hl/platform/os2.h>
#include <hl/text/cstring.h>

namespace hl_internal::files {

bool ChangeDriveDirChecked(const char* pszPath) {
    if (pszPath == nullptr) return false;
    const size_t length = strlen(pszPath);
    if (length > FEF_PATH_AREA - 1) return false;
    char szWork[FEF_PATH_AREA];
    memcpy(szWork, pszPath, length + 1);
    char* pszLast = LastChar(szWork);
    if (length >= 2 && szWork[1] == ':') {
        if (*pszLast == '\\' && length > 3) *pszLast = '\0';
        const ULONG drive = static_cast<ULONG>((szWork[0] & ~0x20) - 64);
        // A drive that cannot be selected leaves the directory alone: the
        // text behind the colon would otherwise land on the current drive.
        if (DosSetDefaultDisk(drive) != NO_ERROR) return false;
        return DosSetCurrentDir(szWork + 2) == NO_ERROR || szWork[2] == '\0';
    }
    if (*pszLast == '\\' && length > 1) *pszLast = '\0';
    return DosSetCurrentDir(szWork) == NO_ERROR;
}

} // namespace hl_internal::files

int ChangeDriveDir(const char* pszPath) {
    hl_internal::files::ChangeDriveDirChecked(pszPath);
    return 1;
}
