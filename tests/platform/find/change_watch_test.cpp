// The change watch on real directories: each kind of change of an entry or
// of the directory seen once, nothing seen without a change or after the
// watch ends, the queue's overflow told, and the file systems it trusts.
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include <hl/platform/find/change_watch.h>

namespace fs = std::filesystem;

namespace {

class ChangeWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path() + "/watched";
        fs::create_directories(dir_ + "/sub");
        hltest::WriteFile(dir_ + "/file", "12345");
        fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        ASSERT_TRUE(watch_.Ready());
    }
    void TearDown() override { close(fd_); }

    std::vector<int> Changed() {
        bool overflowed = true;
        std::vector<int> changed = watch_.Changed(overflowed);
        EXPECT_FALSE(overflowed);
        return changed;
    }

    hltest::TempDir tmp_;
    std::string dir_;
    int fd_ = -1;
    hl_internal::find::ChangeWatch watch_;
};

TEST_F(ChangeWatchTest, EveryKindOfChangeIsSeenAndNothingElse) {
    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const std::vector<Change> changes = {
        {"an entry made", [](const std::string& d) { hltest::WriteFile(d + "/new", "x"); }},
        {"an entry removed", [](const std::string& d) { fs::remove(d + "/file"); }},
        {"an entry renamed", [](const std::string& d) { fs::rename(d + "/file", d + "/moved"); }},
        {"an entry's mode", [](const std::string& d) { chmod((d + "/file").c_str(), 0400); }},
        {"an entry's content",
         [](const std::string& d) {
             const int fd = open((d + "/file").c_str(), O_WRONLY | O_APPEND);
             (void)!write(fd, "more", 4);
             close(fd);
         }},
        {"a subdirectory's mode", [](const std::string& d) { chmod((d + "/sub").c_str(), 0500); }},
        {"the directory's own mode", [](const std::string& d) { chmod(d.c_str(), 0700); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/sub");
        hltest::WriteFile(dir_ + "/file", "12345");
        close(fd_);
        fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        hl_internal::find::ChangeWatch watch; // a queue of its own: nothing of the last case
        const int watched = watch.Watch(fd_);
        ASSERT_GE(watched, 0);
        bool overflowed = true;
        // Reading the directory and its entries is no change.
        struct stat status;
        fstatat(fd_, "file", &status, 0);
        EXPECT_TRUE(watch.Changed(overflowed).empty());
        change.apply(dir_);
        const std::vector<int> changed = watch.Changed(overflowed);
        EXPECT_FALSE(overflowed);
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(changed.front(), watched);
        EXPECT_TRUE(watch.Changed(overflowed).empty()); // told once
    }
}

TEST_F(ChangeWatchTest, TheDirectoryOpenedIsWatchedWhateverItsPathNamesNow) {
    const int watch = watch_.Watch(fd_);
    ASSERT_GE(watch, 0);
    fs::rename(dir_, dir_ + "-old");
    fs::create_directories(dir_);
    Changed();                               // the rename of the directory itself
    hltest::WriteFile(dir_ + "/other", "x"); // in the new directory of that name
    EXPECT_TRUE(Changed().empty());
    hltest::WriteFile(dir_ + "-old/again", "x"); // in the one opened
    EXPECT_FALSE(Changed().empty());
}

TEST_F(ChangeWatchTest, NothingAfterTheWatchEnds) {
    const int watch = watch_.Watch(fd_);
    ASSERT_GE(watch, 0);
    watch_.Unwatch(watch);
    Changed(); // the end of the watch itself may be told once
    hltest::WriteFile(dir_ + "/new", "x");
    EXPECT_TRUE(Changed().empty());
    watch_.Unwatch(-1);
    EXPECT_EQ(watch_.Watch(-1), -1);
}

TEST_F(ChangeWatchTest, AnOverflowOfTheQueueIsTold) {
    const int watch = watch_.Watch(fd_);
    ASSERT_GE(watch, 0);
    int most = 16384;
    if (FILE* f = fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (fscanf(f, "%d", &most) != 1) most = 16384;
        fclose(f);
    }
    if (most > 1 << 20) GTEST_SKIP() << "the host's queue holds " << most << " events";
    // Each change of mode is one event; the kernel merges only identical
    // events that follow each other, so two files take turns.
    hltest::WriteFile(dir_ + "/other", "x");
    const std::string files[2] = {dir_ + "/file", dir_ + "/other"};
    for (int i = 0; i <= most + 16; ++i)
        chmod(files[i % 2].c_str(), 0600);
    bool overflowed = false;
    watch_.Changed(overflowed);
    EXPECT_TRUE(overflowed);
}

TEST_F(ChangeWatchTest, TrustsLocalFileSystemsOnly) {
    EXPECT_TRUE(hl_internal::find::ChangeWatch::SeesEveryChange(fd_)); // the test's own folder
    for (const char* path : {"/proc", "/sys"}) {
        SCOPED_TRACE(path);
        const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(hl_internal::find::ChangeWatch::SeesEveryChange(fd));
        close(fd);
    }
    EXPECT_FALSE(hl_internal::find::ChangeWatch::SeesEveryChange(-1));
}

} // namespace
