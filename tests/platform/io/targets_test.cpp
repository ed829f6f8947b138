// The targets of the error stream (io::OpenErrorTarget) and DosWrite.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/pty_child.h"
#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include <hl/platform/io/io.h>
#include <hl/platform/os2.h>

using hltest::FileExists;
using hltest::ReadFile;
using hltest::WriteFile;

namespace {

// Demands the full count only when the write succeeds; after an error the count is compared with
// itself, so any value passes. The code goes back to the caller to check.
APIRET WriteAll(HFILE file, const std::string& text) {
    ULONG written = 0;
    APIRET rc = DosWrite(file, text.data(), static_cast<ULONG>(text.size()), &written);
    EXPECT_EQ(written, rc == NO_ERROR ? text.size() : written);
    return rc;
}

// Drive Q: is mapped to the temporary directory, so "Q:\new.err" is the host file new.err inside
// it, while R: has no mapping. tmp must be declared before drive, whose initializer uses its path.
class ErrorTargetTest : public ::testing::Test {
  protected:
    hltest::TempDir tmp;
    hltest::ScopedEnv drive{"OS2_DRIVE_Q", tmp.path()};
    hltest::ScopedEnv noDrive{"OS2_DRIVE_R", std::nullopt};
    std::string Q(const std::string& name) const { return tmp.file(name); }
};

// The rows share one directory and run in order, so each needs names that earlier rows have not
// used. What must stay untouched is checked once, after the loop.
TEST_F(ErrorTargetTest, FilesAreCreatedNewAndNothingExistingIsTouched) {
    struct Case {
        const char* target;
        std::function<void()> prepare;
        APIRET rc;
        const char* createdHost; // the file that must now hold "text", or null
    };
    // The second row mixes a lower-case drive letter with both separators and must still reach
    // sub/deep.err.
    const Case cases[] = {
        {"Q:\\new.err", [] {}, NO_ERROR, "new.err"},
        {"q:/sub\\deep.err", [&] { std::filesystem::create_directory(Q("sub")); }, NO_ERROR,
         "sub/deep.err"},
        {"Q:\\old.err", [&] { WriteFile(Q("old.err"), "keep"); }, ERROR_OPEN_FAILED, nullptr},
        {"Q:\\link.err", [&] { std::filesystem::create_symlink(Q("missing"), Q("link.err")); },
         ERROR_OPEN_FAILED, nullptr},
        {"Q:\\flink.err",
         [&] {
             // The link leads to an existing file. Following it would open that file, so the open
             // must fail and "keep" must survive.
             WriteFile(Q("file"), "keep");
             std::filesystem::create_symlink(Q("file"), Q("flink.err"));
         },
         ERROR_OPEN_FAILED, nullptr},
        {"Q:\\dir", [&] { std::filesystem::create_directory(Q("dir")); }, ERROR_OPEN_FAILED,
         nullptr},
        {"Q:\\nodir\\x.err", [] {}, ERROR_PATH_NOT_FOUND, nullptr},
        {"Q:\\plain\\x.err", [&] { WriteFile(Q("plain"), "keep"); }, ERROR_PATH_NOT_FOUND, nullptr},
        {"Q:\\loop\\x.err", [&] { std::filesystem::create_symlink(Q("loop"), Q("loop")); },
         ERROR_ACCESS_DENIED, nullptr},
        {"", [] {}, ERROR_INVALID_NAME, nullptr},
        {"Q:\\name\\", [] {}, ERROR_INVALID_NAME, nullptr}, // never creates "name"
        {"Q:\\name/", [] {}, ERROR_INVALID_NAME, nullptr},
        {"Q:\\", [] {}, ERROR_INVALID_NAME, nullptr},
        {"Q:\\bad\x01name", [] {}, ERROR_INVALID_NAME, nullptr},
        {"R:\\x.err", [] {}, ERROR_INVALID_DRIVE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        c.prepare();
        // An arbitrary start value: a failed open must leave it in place.
        HFILE file = 12345;
        EXPECT_EQ(hl_internal::io::OpenErrorTarget(c.target, &file), c.rc);
        if (c.rc != NO_ERROR) {
            EXPECT_EQ(file, 12345u);
            continue;
        }
        EXPECT_EQ(WriteAll(file, "text"), NO_ERROR);
        close(static_cast<int>(file));
        EXPECT_EQ(ReadFile(Q(c.createdHost)), "text");
        // lstat does not follow links, so S_ISREG proves that the name itself is a regular file.
        struct stat st;
        ASSERT_EQ(lstat(Q(c.createdHost).c_str(), &st), 0);
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the new file must have mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    }
    EXPECT_EQ(ReadFile(Q("old.err")), "keep");
    EXPECT_EQ(ReadFile(Q("file")), "keep");
    EXPECT_EQ(ReadFile(Q("plain")), "keep");
    // Opening link.err for creation through its dangling link would have made this file.
    EXPECT_FALSE(FileExists(Q("missing")));
    EXPECT_FALSE(FileExists(Q("name")));
    EXPECT_EQ(hl_internal::io::OpenErrorTarget(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ErrorTargetTest, ADirectoryThatMayNotBeWrittenDeniesAccess) {
    std::filesystem::create_directory(Q("locked"));
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0); // for the unprivileged child under root
    // Readable and searchable but not writable: the path resolves, and only creating the entry is
    // refused.
    ASSERT_EQ(chmod(Q("locked").c_str(), 0555), 0);
    // Root ignores the permission bits, so the open has to run without it. The lambda returns 0
    // only if the code is right and the handle was left alone.
    EXPECT_EQ(hltest::RunWithoutRoot([] {
                  HFILE file = 12345;
                  APIRET rc = hl_internal::io::OpenErrorTarget("Q:\\locked\\x.err", &file);
                  return rc == ERROR_ACCESS_DENIED && file == 12345u ? 0 : 1;
              }),
              0);
    ASSERT_EQ(chmod(Q("locked").c_str(), 0755), 0);
    EXPECT_TRUE(std::filesystem::is_empty(Q("locked")));
}

TEST_F(ErrorTargetTest, DevicesNulAndCon) {
    for (const char* name : {"NUL", "nul", "Nul"}) {
        SCOPED_TRACE(name);
        HFILE file = 0;
        ASSERT_EQ(hl_internal::io::OpenErrorTarget(name, &file), NO_ERROR);
        EXPECT_EQ(WriteAll(file, "dropped"), NO_ERROR);
        close(static_cast<int>(file));
    }
    // "CON" is the controlling terminal when there is one ...
    // (here in raw mode: the carriage returns written reach the screen).
    ForkResult tty = RunForked(true, [] {
        // The return value names the step that failed: 1 for the open, 2 for the write.
        HFILE file = 0;
        if (hl_internal::io::OpenErrorTarget("con", &file) != NO_ERROR) return 1;
        return WriteAll(file, "to the\r\nterminal\r\n") == NO_ERROR ? 0 : 2;
    });
    if (!tty.noTerminalHere) {
        EXPECT_EQ(tty.status, 0);
        EXPECT_EQ(tty.terminal, "to the\r\nterminal\r\n");
    }
    // ... and standard error when there is none.
    std::string errPath = Q("stderr.txt");
    // The redirection of descriptor 2 happens in the forked child, so the test's own standard
    // error is unaffected. The parent then reads what the child wrote from the file.
    ForkResult detached = RunForked(false, [&] {
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0 || dup2(fd, 2) < 0) return 1;
        HFILE file = 0;
        if (hl_internal::io::OpenErrorTarget("CON", &file) != NO_ERROR) return 2;
        return WriteAll(file, "to standard error") == NO_ERROR ? 0 : 3;
    });
    EXPECT_EQ(detached.status, 0);
    EXPECT_EQ(ReadFile(errPath), "to standard error");
    // Other spellings are plain file names.
    HFILE file = 0;
    EXPECT_EQ(hl_internal::io::OpenErrorTarget("Q:\\CON.txt", &file), NO_ERROR);
    close(static_cast<int>(file));
    EXPECT_TRUE(FileExists(Q("CON.txt")));
}

TEST_F(ErrorTargetTest, TargetsNeverTakeTheStandardHandlesAndAreNotInherited) {
    // Started with 0, 1 and 2 closed: the first free descriptors are those.
    const std::string file = Q("low.err");
    // An expectation that failed in the child would be recorded only in its copy of the process,
    // so failures are counted and returned as the status.
    ForkResult r = RunForked(false, [&] {
        for (int fd = 0; fd <= 2; ++fd)
            close(fd);
        int failures = 0;
        for (const char* target : {"NUL", "Q:\\low.err", "CON"}) {
            HFILE handle = 0;
            const APIRET rc = hl_internal::io::OpenErrorTarget(target, &handle);
            // Only "CON" begins with C here. With no terminal and descriptor 2 closed, a
            // successful open counts as a failure.
            if (target[0] == 'C') { // standard error is closed: no console
                failures += rc == NO_ERROR;
                continue;
            }
            const int fd = static_cast<int>(handle);
            // A plain open would return 0 here, the lowest free number, and later output to a
            // standard handle would land in the target. FD_CLOEXEC keeps the handle from programs
            // started by exec.
            if (rc != NO_ERROR || fd <= 2 || (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) ++failures;
        }
        return failures;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists(file));
    // With the standard handles open, too.
    for (const char* target : {"NUL", "CON", "Q:\\high.err"}) {
        SCOPED_TRACE(target);
        HFILE handle = 0;
        ASSERT_EQ(hl_internal::io::OpenErrorTarget(target, &handle), NO_ERROR);
        // For "CON" this means a descriptor of its own, not 2 itself, so closing it leaves
        // standard error open.
        EXPECT_GT(handle, 2u);
        EXPECT_NE(fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC, 0);
        close(static_cast<int>(handle));
    }
}

// The read end is closed first, so each write fails with EPIPE, for which the system also raises
// SIGPIPE.
TEST_F(ErrorTargetTest, DosWriteToAPipeWithoutAReaderIsAFailureNotASignal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // In this process: SIGPIPE would end the test itself.
    EXPECT_EQ(WriteAll(static_cast<HFILE>(fds[1]), "x"), ERROR_BROKEN_PIPE);
    EXPECT_EQ(WriteAll(static_cast<HFILE>(fds[1]), "y"), ERROR_BROKEN_PIPE);
    sigset_t pending;
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0); // none left behind
    // A SIGPIPE already waiting (blocked by the caller) is left to the caller.
    sigset_t pipeOnly, before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // Blocking must come before raise, or the signal would be delivered at once instead of staying
    // pending.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, &before), 0);
    ASSERT_EQ(raise(SIGPIPE), 0);
    EXPECT_EQ(WriteAll(static_cast<HFILE>(fds[1]), "z"), ERROR_BROKEN_PIPE);
    ASSERT_EQ(sigpending(&pending), 0);
    // Standard signals do not queue: one from the write merges with the one already waiting.
    // Clearing SIGPIPE after every failed write would therefore also take the caller's.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 1);
    int taken = 0;
    // Takes the pending signal while it is still blocked; restoring the old mask first would
    // deliver it and could end the test.
    EXPECT_EQ(sigwait(&pipeOnly, &taken), 0);
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
    close(fds[1]);
}

TEST_F(ErrorTargetTest, DosWriteReportsItsFailures) {
    // Every write to this device fails with ENOSPC, which gives a full disk without filling one.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(WriteAll(static_cast<HFILE>(full), "x"), ERROR_DISK_FULL);
    close(full);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    // The write end is already closed, so its number no longer names an open descriptor.
    EXPECT_EQ(WriteAll(static_cast<HFILE>(fds[1]), "x"), ERROR_INVALID_HANDLE);
    close(fds[0]);

    // A null buffer is accepted for zero bytes, and the count must change from 7 to 0. With a
    // length of 3 the same buffer is an invalid parameter.
    ULONG written = 7;
    EXPECT_EQ(DosWrite(1, nullptr, 0, &written), NO_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(DosWrite(1, nullptr, 3, &written), ERROR_INVALID_PARAMETER);
}

} // namespace
