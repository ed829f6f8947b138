// ForEachFile on trees that fight back: unreadable and vanishing
// directories, link loops, paths too deep for a path area, huge files, and
// many walks in one process.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <hl/platform/drives/drives.h>
#include <hl/platform/find/testing.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/files/walk_support.h"
#include "tests/platform/find/find_support.h"
#include "tests/support/privilege.h"

namespace fs = std::filesystem;

namespace walktest {
namespace {

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

TEST_F(WalkTest, UnreadableDirectoryIsPassedOver) {
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0); // for the unprivileged child under root
    ASSERT_EQ(chmod((data_ + "/sub").c_str(), 0), 0);
    const int rc = hltest::RunWithoutRoot([this] {
        const std::vector<std::string> readable = {"E:\\data\\a.txt", "E:\\data\\b.txt",
                                                   "E:\\data\\name with blanks\\file one.txt"};
        if (Walk("E:\\data\\*.txt", 0, FEF_RECURSE) != 18) return 1;
        if (recorder_.Paths() != readable) return 2;
        // Under the change of directory the level that cannot be entered
        // visits nothing and the walk comes back to where it began.
        if (Walk("E:\\data\\*.txt", 0, FEF_RECURSE | FEF_CHANGEDIR) != 18) return 3;
        if (recorder_.visits.size() != 3u) return 4;
        if (CurrentOs2Dir() != "E:\\") return 5;
        return hl_internal::find::OpenSearchCount() == 0 ? 0 : 6;
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(chmod((data_ + "/sub").c_str(), 0700), 0);
}

TEST_F(WalkTest, DirectoryRemovedWhileTheWalkIsInIt) {
    // The visitor removes the directory whose files it is shown.
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string& path) {
        if (path.find("s1.txt") != std::string::npos) {
            std::string host;
            hl_internal::drives::HostPath("E:\\data\\sub", host);
            fs::remove_all(host);
        }
        return false;
    };
    for (ULONG flags : {ULONG(FEF_RECURSE), ULONG(FEF_RECURSE | FEF_CHANGEDIR)}) {
        SCOPED_TRACE(flags);
        fs::create_directories(data_ + "/sub/deeper");
        hltest::WriteFile(data_ + "/sub/s1.txt", "x");
        hltest::WriteFile(data_ + "/sub/deeper/d1.txt", "x");
        EXPECT_EQ(Walk("E:\\data\\*.txt", 0, flags), 18);
        std::vector<std::string> names;
        for (const std::string& p : recorder_.Paths())
            names.push_back(p.substr(p.rfind('\\') + 1));
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "file one.txt", "s1.txt"}));
        EXPECT_EQ(CurrentOs2Dir(), "E:\\");
    }
}

TEST_F(WalkTest, FailedChangeBackStaysWhereItIs) {
    // The walk starts on F:\home, which the visitor removes: selecting F:
    // again lands in its root, the directory cannot follow, and the walk
    // stays in the directory it was in rather than in F:'s root.
    ASSERT_EQ(DosSetDefaultDisk(6), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("\\home"), NO_ERROR);
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string&) {
        std::string host;
        hl_internal::drives::HostPath("F:\\home", host);
        fs::remove_all(host);
        return false;
    };
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_CHANGEDIR | FEF_RECURSE), 18);
    EXPECT_EQ(recorder_.visits.size(), 5u);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\data");
}

TEST_F(WalkTest, SubdirectoryMadeDuringTheFileListIsWalked) {
    // E:\data\many is long enough for its subdirectory search to be served
    // from its file list when it is unchanged; the visitor makes a
    // subdirectory in it while its files are visited.
    const std::string many = data_ + "/many";
    fs::create_directories(many + "/old");
    for (int i = 0; i < 40; ++i)
        hltest::WriteFile(many + "/f" + std::to_string(i) + ".txt", "x");
    hltest::WriteFile(many + "/old/o.txt", "x");
    const findtest::ScopedSettleSeconds settle(0);
    usleep(50000); // the directory's times lie behind the clock now
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string& path) {
        if (path == "E:\\data\\many\\f7.txt") {
            std::string host;
            hl_internal::drives::HostPath("E:\\data\\many\\late", host);
            fs::create_directory(host);
            hltest::WriteFile(host + "/l.txt", "x");
        }
        return false;
    };
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_RECURSE), 18);
    std::vector<std::string> paths = recorder_.Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\many\\late\\l.txt"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\many\\old\\o.txt"), 1);
    EXPECT_EQ(paths.size(), 47u);

    // Unchanged, the same walk (its subdirectory searches served from the
    // file lists where the directory times are trusted) sees the same.
    recorder_.onVisit = nullptr;
    usleep(50000);
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_RECURSE), 18);
    EXPECT_EQ(recorder_.Paths(), paths);
}

TEST_F(WalkTest, LinksAreNeverDescended) {
    fs::create_directory_symlink("..", data_ + "/sub/up");       // a loop
    fs::create_directory_symlink(data_, data_ + "/other/again"); // another
    fs::create_symlink("self", data_ + "/self");                 // a link to itself
    EXPECT_EQ(Walk("E:\\data\\", ALL & ~FILE_HIDDEN, FEF_RECURSE), 18);
    const std::vector<std::string> paths = recorder_.Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\sub\\up"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\other\\again"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\self"), 1);
    for (const std::string& p : paths)
        EXPECT_EQ(p.find("\\up\\"), std::string::npos) << p;
    EXPECT_LT(paths.size(), 40u);
}

TEST_F(WalkTest, TreeDeeperThanAPathArea) {
    // Six levels of 50-character names below E:\deep: the search paths of
    // the first four fit a path area, the fifth's would not.
    std::string host = root_ + "/deep";
    std::string os2 = "E:\\deep";
    for (int level = 0; level < 6; ++level) {
        const std::string name = std::string(49, static_cast<char>('a' + level)) + "0";
        host += "/" + name;
        os2 += "\\" + name;
        fs::create_directories(host);
        hltest::WriteFile(host + "/f.txt", "x");
    }
    for (ULONG flags : {ULONG(FEF_RECURSE), ULONG(FEF_RECURSE | FEF_CHANGEDIR)}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(Walk("E:\\deep\\*.txt", 0, flags), 18);
        EXPECT_EQ(recorder_.visits.size(), 4u);
        for (const Visit& v : recorder_.visits) {
            EXPECT_LE(v.path.size(), 259u);
            EXPECT_LE(v.cwd.size(), 259u);
        }
        EXPECT_EQ(CurrentOs2Dir(), "E:\\");
    }
    // The top level itself too long: not entered at all.
    CaptureOut out;
    EXPECT_EQ(Walk(os2 + "\\*.txt", 0, FEF_TRACE), 206);
    EXPECT_EQ(Walk(std::string(258, 'x') + "\\", 0, FEF_TRACE), 206); // no room for "*.*"
    EXPECT_TRUE(recorder_.visits.empty());
    EXPECT_EQ(out.Text(), "");
    // A current directory too long to be saved: the level is not entered.
    ASSERT_EQ(chdir(host.c_str()), 0);
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_CHANGEDIR), 206);
    EXPECT_TRUE(recorder_.visits.empty());
}

TEST_F(WalkTest, NoCurrentDriveToComeBackTo) {
    // The process stands outside every drive: a walk that changes directory
    // cannot save where it was and is not entered; one that does not, runs.
    hltest::ScopedEnv c("OS2_DRIVE_C", froot_);
    hltest::TempDir outside;
    ASSERT_EQ(chdir(outside.path().c_str()), 0);
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_CHANGEDIR | FEF_RECURSE), 15);
    EXPECT_TRUE(recorder_.visits.empty());
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, 0), 18);
    EXPECT_EQ(recorder_.visits.size(), 2u);
    EXPECT_EQ(chdir(root_.c_str()), 0); // before `outside` goes
}

TEST_F(WalkTest, FileOfFourGibibytesOrMore) {
    const int fd = open((data_ + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const int grown = ftruncate(fd, (4LL << 30) + 1); // sparse
    const int error = errno;
    close(fd);
    if (grown != 0)
        GTEST_SKIP() << "the temporary folder's file system takes no file of 4 GiB: "
                     << strerror(error);
    EXPECT_EQ(Walk("E:\\data\\*.bin", 0, 0), 18);
    ASSERT_EQ(recorder_.visits.size(), 1u);
    EXPECT_EQ(recorder_.visits[0].size, 0xFFFFFFFFu);
}

TEST_F(WalkTest, ManyWalksLeaveNoDescriptorOpen) {
    fs::remove_all(data_);
    fs::create_directories(data_ + "/sub");
    hltest::WriteFile(data_ + "/a.txt", "x");
    hltest::WriteFile(data_ + "/sub/b.txt", "x");
    recorder_.stopValue = 7;
    // The first walk makes what the search keeps for the process, if anything.
    ForEachFile(RecordingVisitor, "E:\\data\\*", ALL, FEF_RECURSE, 0);
    const int before = OpenDescriptors();
    if (before < 0) GTEST_SKIP() << "no /proc/self/fd to count the open descriptors with";
    for (int i = 0; i < 10000; ++i) {
        static const char* const fileSpecs[] = {"E:\\data\\*.txt", "E:\\data\\", "E:\\missing\\*"};
        static const ULONG flags[] = {FEF_RECURSE, FEF_RECURSE | FEF_CHANGEDIR, FEF_CHANGEDIR};
        recorder_.visits.clear();
        ForEachFile(RecordingVisitor, fileSpecs[i % 3], ALL, flags[(i / 3) % 3], 0);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\data"); // left there by the walks with only a change
}

} // namespace
} // namespace walktest
