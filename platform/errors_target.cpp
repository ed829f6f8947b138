// The targets of the error stream: the console, the null device and files
// created new; and DosWrite, which writes to them.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <hl/platform/host_error.h>
#include <hl/platform/internal.h>
#include <hl/platform/os2.h>

namespace {

bool IsDeviceName(PCSZ name, PCSZ device) {
    for (; *name && *device; ++name, ++device) {
        char c = *name;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *device) return false;
    }
    return *name == '\0' && *device == '\0';
}

APIRET OpenErrorCode(int error) {
    switch (error) {
    case EEXIST:
        return ERROR_OPEN_FAILED;
    case EROFS:
    case EISDIR:
    case ELOOP: // too many symbolic links on the way (one in the target's
                // place is EEXIST: a create-new open never follows it)
        return ERROR_ACCESS_DENIED;
    default:
        return hl_internal::HostErrorCode(error, ERROR_OPEN_FAILED);
    }
}

APIRET WriteErrorCode(int error) {
    switch (error) {
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    default:
        return ERROR_WRITE_FAULT;
    }
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The console: the controlling terminal, or standard error without one.
int OpenConsole() {
    int fd = OpenRetrying("/dev/tty", O_WRONLY | O_NOCTTY);
    if (fd >= 0) return fd;
    return dup(STDERR_FILENO);
}

} // namespace

APIRET hl_internal::PlatformOpenErrorTarget(PCSZ target, HFILE* file) {
    if (!target || !file) return ERROR_INVALID_PARAMETER;
    int fd;
    if (IsDeviceName(target, "CON")) {
        fd = OpenConsole();
    } else if (IsDeviceName(target, "NUL")) {
        fd = OpenRetrying("/dev/null", O_WRONLY);
    } else {
        if (*target == '\0') return ERROR_INVALID_NAME;
        std::string hostPath;
        if (APIRET rc = hl_internal::PlatformHostPath(target, hostPath); rc != NO_ERROR) return rc;
        fd = OpenRetrying(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    }
    if (fd < 0) return OpenErrorCode(errno);
    *file = static_cast<HFILE>(fd);
    return NO_ERROR;
}

APIRET DosWrite(HFILE file, const void* buffer, ULONG length, ULONG* written) {
    if (written) *written = 0;
    if (length > 0 && !buffer) return ERROR_INVALID_PARAMETER;
    const char* p = static_cast<const char*>(buffer);
    ULONG done = 0;
    while (done < length) {
        ssize_t n = write(static_cast<int>(file), p + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return WriteErrorCode(errno);
        }
        if (n == 0) { // nothing taken: report it rather than spin
            if (written) *written = done;
            return ERROR_WRITE_FAULT;
        }
        done += static_cast<ULONG>(n);
    }
    if (written) *written = done;
    return NO_ERROR;
}
