// DosQueryPathInfo: the status of one file or directory by its OS/2 path.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include <hl/platform/clock/clock.h>
#include <hl/platform/drives/drives.h>
#include <hl/platform/find/find.h>
#include <hl/platform/os2.h>

namespace {

std::string LastComponent(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string Parent(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// The OS/2 code for a failed look-up of `hostPath`.
APIRET LookupFailure(int error, const std::string& hostPath) {
    switch (error) {
    case ENOENT: {
        struct stat parent {};
        const bool parentIsDir =
            stat(Parent(hostPath).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
        return parentIsDir ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default: // ENOTDIR, ELOOP on the way, and the rest
        return ERROR_PATH_NOT_FOUND;
    }
}

bool Stat(const std::string& hostPath, int flags, struct statx& out) {
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    return statx(AT_FDCWD, hostPath.c_str(), flags, mask, &out) == 0;
}

} // namespace

APIRET DosQueryPathInfo(PCSZ path, ULONG infoLevel, void* info, ULONG infoSize) {
    if (infoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (!path || !info) return ERROR_INVALID_PARAMETER;
    if (infoSize < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    if (!*path) return ERROR_FILE_NOT_FOUND;
    std::string hostPath;
    const APIRET rc = hl_internal::drives::HostPath(path, hostPath);
    if (rc != NO_ERROR) return rc;

    // The record is read as the directory search reads an entry, so that the
    // two agree; the first status read only tells why a path cannot be read.
    struct statx link {};
    if (!Stat(hostPath, AT_SYMLINK_NOFOLLOW, link)) return LookupFailure(errno, hostPath);
    hl_internal::find::EntryInfo entry;
    if (!hl_internal::find::ReadInfo(AT_FDCWD, hostPath.c_str(), DT_UNKNOWN, entry))
        return LookupFailure(errno, hostPath);
    if (hl_internal::find::IsHiddenName(LastComponent(hostPath).c_str()))
        entry.attributes |= FILE_HIDDEN;

    FILESTATUS3 status{};
    status.fdateCreation = entry.created;
    status.ftimeCreation = entry.createdTime;
    status.fdateLastAccess = entry.accessed;
    status.ftimeLastAccess = entry.accessedTime;
    status.fdateLastWrite = entry.written;
    status.ftimeLastWrite = entry.writtenTime;
    status.cbFile = entry.size;
    status.cbFileAlloc = entry.allocated;
    status.attrFile = entry.attributes;
    std::memcpy(info, &status, sizeof status);
    return NO_ERROR;
}
