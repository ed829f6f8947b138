// ForEachFile's read-ahead where it cannot pay or could go wrong: no thread
// on small and medium trees; records exact after the visitor's own changes
// to directories read ahead; the same visits under every descriptor limit;
// memory and depth within the stated bound on deep and wide trees.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/files/read_ahead_support.h"
#include "tests/files/walk_support.h"
#include <hl/platform/drives/drives.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/find/testing.h>

namespace fs = std::filesystem;

namespace walktest {
namespace {

// `dirs` directories below `top` (the first `top` itself), `files` files
// spread over them.
void MakeTree(const std::string& top, int dirs, int files) {
    std::vector<std::string> made = {top};
    fs::create_directories(top);
    for (int i = 1; i < dirs; ++i) {
        // Two levels: every eighth a directory of the top, the rest below it.
        const std::string parent =
            i % 8 == 1 ? top : made[static_cast<size_t>((i - 1) / 8 * 8 + 1)];
        made.push_back(parent + "/d" + std::to_string(i));
        fs::create_directories(made.back());
    }
    for (int i = 0; i < files; ++i)
        hltest::WriteFile(made[static_cast<size_t>(i % dirs)] + "/f" + std::to_string(i) + ".txt",
                          "x");
}

// A chain of `levels` directories named `name` below `top`, a file in each;
// made level by level from an open descriptor, as no path could name the
// deepest.
void MakeChain(const std::string& top, int levels, const std::string& name) {
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        const int file = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        close(file);
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    close(fd);
}

int g_threadsSeen = 0;

TEST_F(ReadAheadTest, SmallAndMediumWalksMakeNoThreadLargeSlowOnesDo) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    enum Host { AS_SHIPPED, SLOW_DISK, FAST_MEMORY };
    struct Tree {
        int dirs, files;
        Host host;
        bool threads;
    };
    // The trees of a walk's everyday use, and ones well past the start: on
    // a host slow to list (each directory read 2 ms late, as from a disk)
    // the workers start; on one that lists fast (its pace taken as fast
    // whatever the build's speed) the walk reads alone, window after window.
    for (const Tree tree : {Tree{1, 30, AS_SHIPPED, false}, Tree{4, 11, AS_SHIPPED, false},
                            Tree{61, 480, AS_SHIPPED, false}, Tree{240, 9600, SLOW_DISK, true},
                            Tree{241, 9600, FAST_MEMORY, false}}) {
        SCOPED_TRACE(std::to_string(tree.dirs) + " directories, " + std::to_string(tree.files) +
                     " files, host " + std::to_string(tree.host));
        const std::string top = data_ + "/t" + std::to_string(tree.dirs);
        MakeTree(top, tree.dirs, tree.files);
        hl_internal::find::OnDirectoryRead({});
        hl_internal::find::SetReadAheadSlowPace(tree.host == FAST_MEMORY ? 1LL << 40 : -1);
        if (tree.host == SLOW_DISK) hl_internal::find::OnDirectoryRead([] { usleep(2000); });
        g_threadsSeen = 0;
        recorder_.onVisit = [](const FILEFINDBUF3&, const std::string&) {
            g_threadsSeen = std::max(g_threadsSeen, ReadAheadThreads());
            return false;
        };
        Compare("E:\\data\\t" + std::to_string(tree.dirs) + "\\*", ALL, FEF_RECURSE);
        EXPECT_EQ(recorder_.visits.size(),
                  static_cast<size_t>(tree.files + 3 * tree.dirs - 1)); // and "." and ".."
        if (tree.threads) {
            EXPECT_GT(hl_internal::find::ReadAheadWorkers(), 0);
        } else {
            EXPECT_EQ(hl_internal::find::ReadAheadWorkers(), 0);
            EXPECT_EQ(g_threadsSeen, 0);
        }
    }
}

std::function<void(const std::string&)> g_change;
int g_visits = 0;

// At the first visit, once the workers have had time to read the whole tree
// ahead, applies g_change to E:\data\t.
bool ChangeOnce(const FILEFINDBUF3&, const std::string&) {
    if (++g_visits != 1) return false;
    usleep(200000);
    std::string top;
    hl_internal::drives::HostPath("E:\\data\\t", top);
    g_change(top);
    return false;
}

// A dot-named subdirectory, which the walk never enters, among its siblings
// in whatever order the host lists them: the siblings after it are read
// ahead as well as those before (no sibling's tree is left to the walk
// alone).
TEST_F(ReadAheadTest, SiblingsAfterADotNamedSubdirectoryAreReadAhead) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    constexpr int SIBLINGS = 40, FILES = 5;
    const std::string top = data_ + "/dots";
    fs::create_directories(top + "/.hidden");
    for (int i = 0; i < SIBLINGS; ++i) {
        fs::create_directories(top + "/s" + std::to_string(i));
        for (int f = 0; f < FILES; ++f)
            hltest::WriteFile(top + "/s" + std::to_string(i) + "/f" + std::to_string(f), "x");
    }
    hl_internal::find::StartReadAheadAtOnce(true);
    const unsigned long before = hl_internal::find::ReadAheadRecords();
    Compare("E:\\data\\dots\\*", ALL, FEF_RECURSE);
    ASSERT_GT(hl_internal::find::ReadAheadWorkers(), 0);
    // The siblings' files, and the siblings themselves in the top's listing.
    EXPECT_GE(hl_internal::find::ReadAheadRecords() - before,
              static_cast<unsigned long>(SIBLINGS * FILES));
}

TEST_F(ReadAheadTest, RecordsAreExactAfterTheVisitorsOwnChanges) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    hl_internal::find::StartReadAheadAtOnce(true);
    const std::string top = data_ + "/t";
    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const std::vector<Change> changes = {
        {"a file made read-only",
         [](const std::string& t) { chmod((t + "/d/y/f3.txt").c_str(), 0444); }},
        {"a directory made read-only",
         [](const std::string& t) { chmod((t + "/c/y").c_str(), 0555); }},
        {"a file made again under its name",
         [](const std::string& t) {
             fs::remove(t + "/b/x/f1.txt");
             hltest::WriteFile(t + "/b/x/f1.txt", std::string(21, 'n'));
             chmod((t + "/b/x/f1.txt").c_str(), 0777);
         }},
        {"a file grown",
         [](const std::string& t) { hltest::WriteFile(t + "/a/y/f2.txt", "longer text"); }},
        {"a file renamed over another",
         [](const std::string& t) { fs::rename(t + "/c/x/f4.txt", t + "/c/x/f0.txt"); }},
        {"a file changed through its second name",
         [](const std::string& t) { chmod((t + "/second").c_str(), 0400); }},
        {"the target of a link changed",
         [](const std::string& t) { chmod((t + "/a/x/f0.txt").c_str(), 0400); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Compare("E:\\data\\t\\*", ALL, FEF_RECURSE, [&] {
            // A round before made a directory read-only: its entries go only
            // once it may be written again (root needs no such step).
            // (nftw, not a filesystem iterator: the iterator's shared_ptr
            // code, made in this file, would carry UBSan's vptr check, which
            // fails under the descriptor limits of the test below.)
            nftw(
                top.c_str(),
                [](const char* path, const struct stat* st, int type, struct FTW*) {
                    if (type == FTW_D) chmod(path, st->st_mode | S_IRWXU);
                    return 0;
                },
                16, FTW_PHYS);
            fs::remove_all(top);
            for (const char* dir : {"a", "b", "c", "d"})
                for (const char* low : {"x", "y"}) {
                    fs::create_directories(top + "/" + dir + "/" + low);
                    for (int i = 0; i < 5; ++i)
                        hltest::WriteFile(top + "/" + dir + "/" + low + "/f" + std::to_string(i) +
                                              ".txt",
                                          std::string(static_cast<size_t>(i), 'x'));
                }
            fs::create_hard_link(top + "/d/x/f2.txt", top + "/second");
            fs::create_symlink("../../a/x/f0.txt", top + "/b/y/link");
            g_change = change.apply;
            g_visits = 0;
            recorder_.onVisit = ChangeOnce;
        });
    }
}

TEST_F(ReadAheadTest, AListingServedInPlaceOfTheHostsShowsALaterChange) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    hl_internal::find::StartReadAheadAtOnce(true);
    const std::string top = data_ + "/t";
    const unsigned long served = hl_internal::find::ReadAheadListingsServed();
    // Made, removed and renamed in directories the workers listed before.
    Compare("E:\\data\\t\\*", ALL, FEF_RECURSE, [&] {
        fs::remove_all(top);
        MakeTree(top, 40, 200);
        g_change = [](const std::string& t) {
            hltest::WriteFile(t + "/d9/late.txt", "late");
            fs::remove(t + "/d17/f17.txt");
            fs::rename(t + "/d33/f33.txt", t + "/d33/renamed.txt");
        };
        g_visits = 0;
        recorder_.onVisit = ChangeOnce;
    });
    // The other directories were served from the workers' listings.
    EXPECT_GT(hl_internal::find::ReadAheadListingsServed(), served);
    const std::vector<std::string> paths = recorder_.Paths();
    auto count = [&](const char* path) { return std::count(paths.begin(), paths.end(), path); };
    EXPECT_EQ(count("E:\\data\\t\\d9\\late.txt"), 1);
    EXPECT_EQ(count("E:\\data\\t\\d17\\f17.txt"), 0);
    EXPECT_EQ(count("E:\\data\\t\\d33\\renamed.txt"), 1);
}

// What a walk shows: its visits and its result.
struct Outcome {
    std::vector<std::string> lines;
    int result = 0;
};

TEST_F(ReadAheadTest, EveryDescriptorLimitGivesTheVisitsOfTheWalkWithoutIt) {
    // Deeper than the walk can enter, a file at every level.
    MakeChain(data_ + "/chain", 140, "a");
    hl_internal::find::StartReadAheadAtOnce(true);
    for (int limit : {16, 17, 18, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 140}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        const int failed = InChild([this, limit] {
            struct rlimit now {};
            getrlimit(RLIMIT_NOFILE, &now);
            now.rlim_cur = static_cast<rlim_t>(limit);
            if (setrlimit(RLIMIT_NOFILE, &now) != 0) return 1;
            Outcome alone, ahead;
            {
                hltest::ScopedEnv off("OS2_FIND_READAHEAD", "0");
                alone.result = Walk("E:\\data\\chain\\*", ALL, FEF_RECURSE);
                alone.lines = Lines(recorder_, true);
            }
            ahead.result = Walk("E:\\data\\chain\\*", ALL, FEF_RECURSE);
            ahead.lines = Lines(recorder_, true);
            if (ahead.result != alone.result) return 2;
            if (ahead.lines != alone.lines) return 3;
            return ReadAheadThreads() == 0 ? 0 : 4;
        });
        EXPECT_EQ(failed, 0) << "2: results differ, 3: visits differ, 4: threads left";
    }
}

TEST_F(ReadAheadTest, DeepAndWideTreesStayWithinTheBound) {
    hl_internal::find::StartReadAheadAtOnce(true);
    struct Tree {
        const char* what;
        std::function<void()> make;
        const char* spec;
        bool reachable; // the walk enters directories below the top
    };
    const std::vector<Tree> trees = {
        {"2,000 levels", [this] { MakeChain(data_ + "/deep", 2000, "a"); }, "E:\\data\\deep\\*",
         true},
        {"200 levels of 255-character names",
         [this] { MakeChain(data_ + "/long", 200, std::string(255, 'n')); }, "E:\\data\\long\\*",
         false},
        {"40,000 files", [this] { MakeTree(data_ + "/wide", 20, 40000); }, "E:\\data\\wide\\*",
         true},
    };
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.what);
        tree.make();
        hl_internal::find::ResetReadAheadPeaks();
        expectRecords_ = tree.reachable;
        Compare(tree.spec, ALL, FEF_RECURSE);
        // Never below the deepest level the walk entered.
        size_t deepest = 0;
        for (const Visit& v : recorder_.visits)
            deepest = std::max<size_t>(deepest, std::count(v.path.begin(), v.path.end(), '\\'));
        const size_t topLevels = std::count(tree.spec, tree.spec + strlen(tree.spec), '\\');
        EXPECT_LE(hl_internal::find::ReadAheadDeepest() + topLevels, deepest + 1);
        EXPECT_LE(hl_internal::find::ReadAheadPeakBytes(), hl_internal::find::READ_AHEAD_BYTES);
    }
}

} // namespace
} // namespace walktest
