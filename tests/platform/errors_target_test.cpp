// The targets of the error stream (PlatformOpenErrorTarget) and DosWrite.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/errors_pty.h"
#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include <hl/platform/os2.h>
#include <hl/platform/testing.h>

using hltest::FileExists;
using hltest::ReadFile;
using hltest::WriteFile;

namespace {

APIRET WriteAll(HFILE file, const std::string& text) {
    ULONG written = 0;
    APIRET rc = DosWrite(file, text.data(), static_cast<ULONG>(text.size()), &written);
    EXPECT_EQ(written, rc == NO_ERROR ? text.size() : written);
    return rc;
}

class ErrorTargetTest : public ::testing::Test {
  protected:
    hltest::TempDir tmp;
    hltest::ScopedEnv drive{"OS2_DRIVE_Q", tmp.path()};
    hltest::ScopedEnv noDrive{"OS2_DRIVE_R", std::nullopt};
    std::string Q(const std::string& name) const { return tmp.file(name); }
};

TEST_F(ErrorTargetTest, FilesAreCreatedNewAndNothingExistingIsTouched) {
    struct Case {
        const char* target;
        std::function<void()> prepare;
        APIRET rc;
        const char* createdHost; // the file that must now hold "text", or null
    };
    const Case cases[] = {
        {"Q:\\new.err", [] {}, NO_ERROR, "new.err"},
        {"q:/sub\\deep.err", [&] { std::filesystem::create_directory(Q("sub")); }, NO_ERROR,
         "sub/deep.err"},
        {"Q:\\old.err", [&] { WriteFile(Q("old.err"), "keep"); }, ERROR_OPEN_FAILED, nullptr},
        {"Q:\\link.err", [&] { std::filesystem::create_symlink(Q("missing"), Q("link.err")); },
         ERROR_OPEN_FAILED, nullptr},
        {"Q:\\flink.err",
         [&] {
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
        {"Q:\\bad\x01name", [] {}, ERROR_INVALID_NAME, nullptr},
        {"R:\\x.err", [] {}, ERROR_INVALID_DRIVE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        c.prepare();
        HFILE file = 12345;
        EXPECT_EQ(hl_internal::PlatformOpenErrorTarget(c.target, &file), c.rc);
        if (c.rc != NO_ERROR) {
            EXPECT_EQ(file, 12345u);
            continue;
        }
        EXPECT_EQ(WriteAll(file, "text"), NO_ERROR);
        close(static_cast<int>(file));
        EXPECT_EQ(ReadFile(Q(c.createdHost)), "text");
        struct stat st;
        ASSERT_EQ(lstat(Q(c.createdHost).c_str(), &st), 0);
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    }
    EXPECT_EQ(ReadFile(Q("old.err")), "keep");
    EXPECT_EQ(ReadFile(Q("file")), "keep");
    EXPECT_EQ(ReadFile(Q("plain")), "keep");
    EXPECT_FALSE(FileExists(Q("missing")));
    EXPECT_EQ(hl_internal::PlatformOpenErrorTarget(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ErrorTargetTest, ADirectoryThatMayNotBeWrittenDeniesAccess) {
    std::filesystem::create_directory(Q("locked"));
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0); // for the unprivileged child under root
    ASSERT_EQ(chmod(Q("locked").c_str(), 0555), 0);
    EXPECT_EQ(hltest::RunWithoutRoot([] {
                  HFILE file = 12345;
                  APIRET rc = hl_internal::PlatformOpenErrorTarget("Q:\\locked\\x.err", &file);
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
        ASSERT_EQ(hl_internal::PlatformOpenErrorTarget(name, &file), NO_ERROR);
        EXPECT_EQ(WriteAll(file, "dropped"), NO_ERROR);
        close(static_cast<int>(file));
    }
    // "CON" is the controlling terminal when there is one ...
    ForkResult tty = RunForked(true, [] {
        HFILE file = 0;
        if (hl_internal::PlatformOpenErrorTarget("con", &file) != NO_ERROR) return 1;
        return WriteAll(file, "to the terminal") == NO_ERROR ? 0 : 2;
    });
    if (!tty.noTerminalHere) {
        EXPECT_EQ(tty.status, 0);
        EXPECT_EQ(tty.terminal, "to the terminal");
    }
    // ... and standard error when there is none.
    std::string errPath = Q("stderr.txt");
    ForkResult detached = RunForked(false, [&] {
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0 || dup2(fd, 2) < 0) return 1;
        HFILE file = 0;
        if (hl_internal::PlatformOpenErrorTarget("CON", &file) != NO_ERROR) return 2;
        return WriteAll(file, "to standard error") == NO_ERROR ? 0 : 3;
    });
    EXPECT_EQ(detached.status, 0);
    EXPECT_EQ(ReadFile(errPath), "to standard error");
    // Other spellings are plain file names.
    HFILE file = 0;
    EXPECT_EQ(hl_internal::PlatformOpenErrorTarget("Q:\\CON.txt", &file), NO_ERROR);
    close(static_cast<int>(file));
    EXPECT_TRUE(FileExists(Q("CON.txt")));
}

TEST_F(ErrorTargetTest, DosWriteReportsItsFailures) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(WriteAll(static_cast<HFILE>(full), "x"), ERROR_DISK_FULL);
    close(full);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    EXPECT_EQ(WriteAll(static_cast<HFILE>(fds[1]), "x"), ERROR_INVALID_HANDLE);
    close(fds[0]);

    ULONG written = 7;
    EXPECT_EQ(DosWrite(1, nullptr, 0, &written), NO_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(DosWrite(1, nullptr, 3, &written), ERROR_INVALID_PARAMETER);
}

} // namespace
