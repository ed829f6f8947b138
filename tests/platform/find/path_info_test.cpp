// DosQueryPathInfo: the status record of one file or directory by its OS/2
// path, its stamps in the wall clock of the process's zone.
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/harness.h"
#include <hl/platform/os2.h>

namespace {

// A folder mapped to drive T:.
class PathInfo : public ::testing::Test {
  protected:
    hltest::TempDir dir;
    hltest::ScopedEnv drive{"OS2_DRIVE_T", dir.path()};

    void SetStamps(const std::string& name, time_t access, time_t write) {
        const timespec times[2] = {{access, 0}, {write, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0);
    }

    // The packed stamp is the host's own reading of `t` in this process's zone.
    static void ExpectStamp(const FDATE& date, const FTIME& time, time_t t) {
        std::tm wall{};
        ASSERT_NE(localtime_r(&t, &wall), nullptr);
        EXPECT_EQ(date.year, wall.tm_year + 1900 - 1980);
        EXPECT_EQ(date.month, wall.tm_mon + 1);
        EXPECT_EQ(date.day, wall.tm_mday);
        EXPECT_EQ(time.hours, wall.tm_hour);
        EXPECT_EQ(time.minutes, wall.tm_min);
        EXPECT_EQ(time.twosecs, wall.tm_sec / 2);
    }
};

TEST_F(PathInfo, QueryFillsStampsSizesAndAttributes) {
    hltest::WriteFile(dir.file("a.txt"), "hello");
    const time_t access = 819887415; // 1995-12-25 10:30:15 UTC
    const time_t write = 825638398;  // 1996-02-29 23:59:58 UTC
    SetStamps("a.txt", access, write);
    FILESTATUS3 fs{};
    ASSERT_EQ(DosQueryPathInfo("T:\\a.txt", FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    ExpectStamp(fs.fdateLastAccess, fs.ftimeLastAccess, access);
    ExpectStamp(fs.fdateLastWrite, fs.ftimeLastWrite, write);
    EXPECT_GE(fs.fdateCreation.year, 44); // made just now
    EXPECT_EQ(fs.cbFile, 5u);
    EXPECT_EQ(fs.attrFile, FILE_ARCHIVED);

    struct Entry {
        const char* name;
        ULONG attributes;
    };
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    hltest::WriteFile(dir.file(".hidden"), "");
    hltest::WriteFile(dir.file("ro.txt"), "");
    ASSERT_EQ(chmod(dir.file("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(symlink("sub", dir.file("dirlink").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", dir.file("filelink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const Entry entries[] = {
        {"T:\\sub", FILE_DIRECTORY},
        {"T:\\sub\\..\\sub\\.", FILE_DIRECTORY},
        {"T:\\.hidden", FILE_ARCHIVED | FILE_HIDDEN},
        {"T:\\ro.txt", FILE_ARCHIVED | FILE_READONLY},
        {"T:\\dirlink", FILE_DIRECTORY | FILE_SYSTEM},
        {"T:\\filelink", FILE_ARCHIVED},
        {"T:\\dangling", FILE_SYSTEM},
        {"T:\\fifo", FILE_SYSTEM},
        {"T:/a.txt", FILE_ARCHIVED},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        FILESTATUS3 info{};
        ASSERT_EQ(DosQueryPathInfo(e.name, FIL_STANDARD, &info, sizeof info), NO_ERROR);
        EXPECT_EQ(info.attrFile, e.attributes);
        if (e.attributes & FILE_DIRECTORY) {
            EXPECT_EQ(info.cbFile, 0u);
        }
    }
    FILESTATUS3 link{};
    ASSERT_EQ(DosQueryPathInfo("T:\\filelink", FIL_STANDARD, &link, sizeof link), NO_ERROR);
    EXPECT_EQ(link.cbFile, 5u); // the target's
}

TEST_F(PathInfo, FailuresLeaveTheRecordAlone) {
    hltest::WriteFile(dir.file("a.txt"), "hello");
    struct Case {
        const char* path;
        ULONG level;
        ULONG size;
        APIRET expected;
    };
    const Case cases[] = {
        {"T:\\missing.txt", FIL_STANDARD, 24, ERROR_FILE_NOT_FOUND},
        {"T:\\nodir\\a.txt", FIL_STANDARD, 24, ERROR_PATH_NOT_FOUND},
        {"T:\\a.txt\\x", FIL_STANDARD, 24, ERROR_PATH_NOT_FOUND},
        {"", FIL_STANDARD, 24, ERROR_FILE_NOT_FOUND},
        {"Q:\\a.txt", FIL_STANDARD, 24, ERROR_INVALID_DRIVE},
        {"T:\\a.txt", 2, 24, ERROR_INVALID_LEVEL},
        {"T:\\a.txt", FIL_STANDARD, 23, ERROR_BUFFER_OVERFLOW},
        {nullptr, FIL_STANDARD, 24, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        FILESTATUS3 fs{};
        fs.cbFile = 77;
        EXPECT_EQ(DosQueryPathInfo(c.path, c.level, &fs, c.size), c.expected);
        EXPECT_EQ(fs.cbFile, 77u);
    }
    EXPECT_EQ(DosQueryPathInfo("T:\\a.txt", FIL_STANDARD, nullptr, 24), ERROR_INVALID_PARAMETER);
}

} // namespace
