// DosQueryPathInfo and the packing of host stamps into FDATE and FTIME.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include <hl/platform/clock_internal.h>
#include <hl/platform/find_internal.h>
#include <hl/platform/internal.h>
#include <hl/platform/os2.h>

void hl_internal::PlatformPackHostTime(int64_t hostSeconds, FDATE& date, FTIME& time) {
    date = FDATE{};
    time = FTIME{};
    std::tm wall{};
    if (!hl_internal::clockzone::UserWallClock(hostSeconds, wall)) return;
    const long year = wall.tm_year + 1900L;
    if (year < 1980 || year > 2107) return;
    date.day = static_cast<USHORT>(wall.tm_mday & 0x1F);
    date.month = static_cast<USHORT>((wall.tm_mon + 1) & 0x0F);
    date.year = static_cast<USHORT>((year - 1980) & 0x7F);
    const int seconds = wall.tm_sec > 59 ? 59 : wall.tm_sec; // a leap second
    time.twosecs = static_cast<USHORT>((seconds / 2) & 0x1F);
    time.minutes = static_cast<USHORT>(wall.tm_min & 0x3F);
    time.hours = static_cast<USHORT>(wall.tm_hour & 0x1F);
}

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
    const APIRET rc = hl_internal::PlatformHostPath(path, hostPath);
    if (rc != NO_ERROR) return rc;

    // The record is read as the directory search reads an entry, so that the
    // two agree; the first status read only tells why a path cannot be read.
    struct statx link {};
    if (!Stat(hostPath, AT_SYMLINK_NOFOLLOW, link)) return LookupFailure(errno, hostPath);
    hl_internal::findsearch::EntryInfo entry;
    if (!hl_internal::findsearch::ReadInfo(AT_FDCWD, hostPath.c_str(), DT_UNKNOWN, entry))
        return LookupFailure(errno, hostPath);
    if (hl_internal::findsearch::IsHiddenName(LastComponent(hostPath).c_str()))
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
