// The targets of the error stream: the console, the null device and files
// created new; and DosWrite, which writes to them.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <hl/platform/drives/drives.h>
#include <hl/platform/io/io.h>
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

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
        return hl_internal::process::HostErrorCode(error, ERROR_OPEN_FAILED);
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

// A target's descriptor is never 0, 1 or 2 (a process started with those
// closed would otherwise send its standard output or input there) and is
// not inherited by the programs the process starts. Takes `fd` (closed here
// when it is moved); -1 with errno set when no descriptor is free.
int AboveStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

// The console: the controlling terminal, or standard error without one.
int OpenConsole() {
    int fd = OpenRetrying("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
    return fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

bool EndsInSeparator(PCSZ name) {
    size_t length = 0;
    while (name[length] != '\0')
        ++length;
    return length > 0 && (name[length - 1] == '\\' || name[length - 1] == '/');
}

// A terminal whose output translation turns a line feed into a carriage
// return and a line feed.
bool TerminalAddsCarriageReturn(int fd) {
    struct termios mode;
    if (tcgetattr(fd, &mode) != 0) return false;
    return (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

// write() of all `length` bytes, retried when interrupted; the bytes written
// in `done`. NO_ERROR or the failure's code.
APIRET WriteAllBytes(int fd, const char* p, size_t length, size_t& done) {
    while (done < length) {
        ssize_t n = write(fd, p + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteErrorCode(errno);
        }
        if (n == 0) return ERROR_WRITE_FAULT; // nothing taken: report it rather than spin
        done += static_cast<size_t>(n);
    }
    return NO_ERROR;
}

// Writes `length` bytes; on a terminal that adds its own carriage return
// before a line feed, a carriage return right before a line feed is left
// out so that the screen gets exactly one. `*written` counts the caller's
// bytes.
APIRET WriteThrough(int fd, const char* p, ULONG length, ULONG* written) {
    const bool dropReturns = TerminalAddsCarriageReturn(fd);
    ULONG taken = 0; // the caller's bytes handled so far
    while (taken < length) {
        ULONG end = taken;
        while (end < length &&
               !(dropReturns && p[end] == '\r' && end + 1 < length && p[end + 1] == '\n'))
            ++end;
        size_t done = 0;
        APIRET rc = WriteAllBytes(fd, p + taken, end - taken, done);
        if (rc != NO_ERROR) {
            if (written) *written = taken + static_cast<ULONG>(done);
            return rc;
        }
        taken = end < length ? end + 1 : end; // past the left-out carriage return
    }
    if (written) *written = length;
    return NO_ERROR;
}

} // namespace

APIRET hl_internal::io::OpenErrorTarget(PCSZ target, HFILE* file) {
    if (!target || !file) return ERROR_INVALID_PARAMETER;
    int fd;
    if (IsDeviceName(target, "CON")) {
        fd = OpenConsole();
    } else if (IsDeviceName(target, "NUL")) {
        fd = OpenRetrying("/dev/null", O_WRONLY | O_CLOEXEC);
    } else {
        // A name ending in a separator names a directory, never a file.
        if (*target == '\0' || EndsInSeparator(target)) return ERROR_INVALID_NAME;
        std::string hostPath;
        if (APIRET rc = hl_internal::drives::HostPath(target, hostPath); rc != NO_ERROR) return rc;
        fd = OpenRetrying(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    }
    fd = AboveStandard(fd);
    if (fd < 0) return OpenErrorCode(errno);
    *file = static_cast<HFILE>(fd);
    return NO_ERROR;
}

APIRET DosWrite(HFILE file, const void* buffer, ULONG length, ULONG* written) {
    if (written) *written = 0;
    if (length > 0 && !buffer) return ERROR_INVALID_PARAMETER;
    // A reader that is gone must not end the process: SIGPIPE is held back
    // while writing, and the one this write raised (not one that was already
    // waiting) is taken away again.
    sigset_t pipeOnly, before, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    const bool wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    const APIRET rc =
        WriteThrough(static_cast<int>(file), static_cast<const char*>(buffer), length, written);
    if (rc == ERROR_BROKEN_PIPE && !wasPending) {
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return rc;
}
