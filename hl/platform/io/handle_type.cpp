// DosQueryHType: what an open handle is, from the host's status of it.
#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <hl/platform/os2.h>

namespace {

// The host's null device, character device 1:3 on Linux.
bool IsNullDevice(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

} // namespace

APIRET DosQueryHType(HFILE file, ULONG* type, ULONG* attr) {
    if (type == nullptr || attr == nullptr) return ERROR_INVALID_PARAMETER;
    if (file > static_cast<HFILE>(INT32_MAX)) return ERROR_INVALID_HANDLE;
    const int fd = static_cast<int>(file);
    struct stat st {};
    if (fstat(fd, &st) != 0) return ERROR_INVALID_HANDLE;
    *attr = 0;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        *type = HANDTYPE_PIPE;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        *type = HANDTYPE_DEVICE;
        if (IsNullDevice(st))
            *attr = DEVATTR_NUL;
        else if (isatty(fd))
            *attr = DEVATTR_STDIN | DEVATTR_STDOUT;
    } else {
        *type = HANDTYPE_FILE;
    }
    return NO_ERROR;
}
