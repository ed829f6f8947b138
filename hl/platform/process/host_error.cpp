/*
 * Translates errno values through one switch, where several may share a code (EACCES and EPERM
 * both give ERROR_ACCESS_DENIED), and returns the caller's fallback for the rest, 0 included.
 */
#include <hl/platform/process/process.h>

#include <cerrno>

APIRET hl_internal::process::HostErrorCode(int error, APIRET fallback) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return fallback;
    }
}
