// ForEachFile with its read-ahead against the same walk without it: the same
// visits while visitors change the tree below them, on hostile trees, and
// nothing left behind (threads, descriptors) after early stops, a fork in a
// visitor, a descriptor limit of 20 and a host that refuses threads.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/files/read_ahead_support.h"
#include "tests/files/walk_support.h"
#include "tests/platform/find/find_support.h"
#include "tests/support/privilege.h"
#include <hl/platform/drives/drives.h>
#include <hl/platform/find/testing.h>

namespace fs = std::filesystem;

namespace walktest {
namespace {

int g_changeVisits = 0;

// Changes the tree below E:\data at the first visit, once the workers have
// had time to read all of it ahead.
bool ChangeFurtherDown(const FILEFINDBUF3&, const std::string&) {
    if (++g_changeVisits != 1) return false;
    usleep(200000);
    std::string data;
    hl_internal::drives::HostPath("E:\\data", data);
    fs::remove(data + "/b/x/p/f1.txt");                              // removed
    hltest::WriteFile(data + "/b/x/q/new.txt", "new");               // added
    fs::rename(data + "/c/y/p/f2.txt", data + "/c/y/p/renamed.txt"); // renamed
    fs::rename(data + "/c/x", data + "/c/moved");                    // a directory renamed
    fs::remove_all(data + "/d/y");                                   // one removed
    fs::create_directories(data + "/d/late/deeper");                 // one made
    hltest::WriteFile(data + "/d/late/deeper/l.txt", "l");
    fs::rename(data + "/a/x/q/f3.txt", data + "/a/y/q/from-elsewhere.txt"); // moved across
    return false;
}

// A tree of 28 directories in three levels below E:\data, a few files in
// each, and the read-ahead turned on (also in the run that turns it off for
// the other walk tests).
class WalkReadAheadTest : public ReadAheadTest {
  protected:
    void SetUp() override {
        ReadAheadTest::SetUp();
        Build();
        // The tree is small: the read-ahead would not start by itself.
        hl_internal::find::StartReadAheadAtOnce(true);
    }

    void Build() {
        for (const char* top : {"a", "b", "c", "d"}) {
            fs::remove_all(data_ + "/" + top);
            for (const char* mid : {"x", "y"})
                for (const char* low : {"p", "q"}) {
                    const std::string dir = data_ + "/" + top + "/" + mid + "/" + low;
                    fs::create_directories(dir);
                    for (int i = 0; i < 5; ++i)
                        hltest::WriteFile(dir + "/f" + std::to_string(i) + ".txt",
                                          std::string(static_cast<size_t>(i), 'x'));
                }
        }
        fs::remove_all(data_ + "/d/late");
    }
};

TEST_F(WalkReadAheadTest, VisitorChangingTheTreeFurtherDownSeesWhatTheSequentialWalkShows) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    for (ULONG flags : {ULONG(FEF_RECURSE), ULONG(FEF_RECURSE | FEF_CHANGEDIR)}) {
        SCOPED_TRACE(flags);
        Compare("E:\\data\\*", ALL, flags, [this] {
            Build();
            g_changeVisits = 0;
            recorder_.onVisit = ChangeFurtherDown;
        });
        const std::vector<std::string> paths = recorder_.Paths();
        auto has = [&](const char* path) {
            return std::count(paths.begin(), paths.end(), path) == 1;
        };
        if (flags == FEF_RECURSE) {
            EXPECT_TRUE(has("E:\\data\\b\\x\\q\\new.txt"));
            EXPECT_FALSE(has("E:\\data\\b\\x\\p\\f1.txt"));
            EXPECT_TRUE(has("E:\\data\\c\\moved\\p\\f0.txt"));
            EXPECT_TRUE(has("E:\\data\\d\\late\\deeper\\l.txt"));
            EXPECT_FALSE(has("E:\\data\\d\\y\\p\\f0.txt"));
            EXPECT_TRUE(has("E:\\data\\a\\y\\q\\from-elsewhere.txt"));
        }
    }
}

// The same with every directory state counted as settled at once: a
// listing taken for the same directory earlier in the second of its change
// would pass a check of whole seconds, so only the full times may let a
// search serve it again.
TEST_F(WalkReadAheadTest, VisitorChangingTheTreeWithinTheSecondIsSeenWhenStatesCountAsSettled) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    const findtest::ScopedSettleSeconds settled(0);
    Compare("E:\\data\\*", ALL, FEF_RECURSE, [this] {
        Build();
        g_changeVisits = 0;
        recorder_.onVisit = ChangeFurtherDown;
    });
    const std::vector<std::string> paths = recorder_.Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\b\\x\\q\\new.txt"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\b\\x\\p\\f1.txt"), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "E:\\data\\d\\late\\deeper\\l.txt"), 1);
}

TEST_F(WalkReadAheadTest, HostileTreesGiveTheSameVisits) {
    // Links (a loop, one to a directory, a dangling one), a FIFO, a
    // directory of mode 0, one that may be read but not searched, and
    // entries removed between the read-ahead and the visit (the visitor
    // removes them once the workers have read them).
    fs::create_directory_symlink("..", data_ + "/a/x/up");
    fs::create_directory_symlink(data_ + "/b", data_ + "/a/tob");
    fs::create_symlink("missing", data_ + "/a/dangling");
    ASSERT_EQ(mkfifo((data_ + "/b/x/pipe").c_str(), 0600), 0);
    ASSERT_EQ(chmod((data_ + "/c/x").c_str(), 0), 0);
    ASSERT_EQ(chmod((data_ + "/c/y").c_str(), 0555 & ~0111), 0);
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
    const int failed = hltest::RunWithoutRoot([this] {
        int result = 0;
        for (ULONG flags : {ULONG(FEF_RECURSE), ULONG(FEF_RECURSE | FEF_CHANGEDIR)}) {
            for (const char* spec : {"E:\\data\\*", "E:\\data\\*.txt", "E:\\data\\"}) {
                for (ULONG mask : {ULONG(0), ALL}) {
                    Compare(spec, mask, flags);
                    if (::testing::Test::HasFailure()) result |= 1;
                }
            }
        }
        return result;
    });
    chmod((data_ + "/c/x").c_str(), 0755);
    chmod((data_ + "/c/y").c_str(), 0755);
    EXPECT_EQ(failed, 0);

    // Removed after the read-ahead, before their visit.
    Compare("E:\\data\\*", ALL, FEF_RECURSE, [this] {
        Build();
        g_changeVisits = 0;
        recorder_.onVisit = [](const FILEFINDBUF3&, const std::string&) {
            if (++g_changeVisits != 1) return false;
            usleep(200000);
            std::string data;
            hl_internal::drives::HostPath("E:\\data", data);
            for (const char* f : {"/d/x/p/f0.txt", "/d/x/p/f4.txt", "/d/y/q/f2.txt"})
                fs::remove(data + f);
            return false;
        };
    });
}

TEST_F(WalkReadAheadTest, NothingIsLeftBehind) {
    const int descriptors = Descriptors();
    // A visitor that stops every list at its first entry: most of what was
    // read ahead is never asked for. It sees the workers while they run.
    static int seen = 0;
    seen = 0;
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string&) {
        seen = std::max(seen, ReadAheadThreads());
        return false;
    };
    recorder_.stopValue = 9;
    EXPECT_EQ(Walk("E:\\data\\*", ALL, FEF_RECURSE), 18);
    if (!OneCpu()) {
        EXPECT_GT(seen, 0);
    }
    EXPECT_EQ(ReadAheadThreads(), 0);
    EXPECT_EQ(Descriptors(), descriptors);
    // A walk from a visitor is a walk of its own.
    recorder_.stopValue = 0;
    recorder_.onVisit = nullptr;
    static int nested = 0;
    nested = 0;
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string& path) {
        if (path == "E:\\data\\a\\x\\p\\f1.txt") {
            Recorder inner;
            Recorder* outer = g_recorder;
            g_recorder = &inner;
            ForEachFile(RecordingVisitor, "E:\\data\\b\\*.txt", 0, FEF_RECURSE, 0);
            g_recorder = outer;
            nested = static_cast<int>(inner.visits.size());
        }
        return false;
    };
    Compare("E:\\data\\*.txt", 0, FEF_RECURSE);
    EXPECT_EQ(nested, 20);
    EXPECT_EQ(Descriptors(), descriptors);
}

TEST_F(WalkReadAheadTest, ForkInAVisitor) {
    // The child walks on its own and ends; the parent's walk goes on.
    static int childResult = -1;
    childResult = -1;
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string& path) {
        if (path != "E:\\data\\a\\x\\p\\f0.txt") return false;
        childResult = InChild([] {
            Recorder inner;
            g_recorder = &inner;
            // The parent's read-ahead goes on in the parent only: a walk of
            // the child's own reads alone and sees the whole tree.
            const int rc = ForEachFile(RecordingVisitor, "E:\\data\\*.txt", 0, FEF_RECURSE, 0);
            if (rc != 18) return 1;
            if (inner.visits.size() != 85u) return 2;
            return hl_internal::find::ReadAheadWorkers() == 0 && ReadAheadThreads() == 0 ? 0 : 3;
        });
        return false;
    };
    const int descriptors = Descriptors();
    Compare("E:\\data\\*.txt", 0, FEF_RECURSE);
    EXPECT_EQ(childResult, 0) << "1: result, 2: visits, 3: threads, 90+: ended by a signal";
    EXPECT_EQ(Descriptors(), descriptors);
}

TEST_F(WalkReadAheadTest, DescriptorLimitOfTwenty) {
    // Wider than 20 descriptors could hold at once: 40 directories below
    // E:\data\wide.
    for (int i = 0; i < 40; ++i) {
        fs::create_directories(data_ + "/wide/w" + std::to_string(i));
        hltest::WriteFile(data_ + "/wide/w" + std::to_string(i) + "/f.txt", "x");
    }
    const int result = InChild([this] {
        struct rlimit limit = {20, 20};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        const int descriptors = Descriptors();
        Compare("E:\\data\\*.txt", 0, FEF_RECURSE);
        if (::testing::Test::HasFailure()) return 2;
        if (recorder_.visits.size() != 85u + 40u) return 3;
        return Descriptors() == descriptors && ReadAheadThreads() == 0 ? 0 : 4;
    });
    EXPECT_EQ(result, 0) << "2: visits differ, 3: visits missing, 4: left behind";
}

TEST_F(WalkReadAheadTest, HostThatRefusesThreads) {
    // The walk reads alone: no record comes from a read-ahead.
    hl_internal::find::RefuseReadAheadThreads(true);
    const unsigned long records = hl_internal::find::ReadAheadRecords();
    Compare("E:\\data\\*", ALL, FEF_RECURSE);
    EXPECT_EQ(hl_internal::find::ReadAheadWorkers(), 0);
    EXPECT_EQ(hl_internal::find::ReadAheadRecords(), records);
}

std::atomic<long> g_signalThread{0};

void NoteThread(int) {
    g_signalThread = static_cast<long>(syscall(SYS_gettid));
}

TEST_F(WalkReadAheadTest, SignalsGoToTheCallingThread) {
    if (OneCpu()) GTEST_SKIP() << "one CPU: the walk reads alone";
    struct sigaction action {
    }, before{};
    action.sa_handler = NoteThread;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    static int raised = 0;
    raised = 0;
    // The calling thread holds the signal off for a moment: a thread that
    // does not block it would take it meanwhile.
    recorder_.onVisit = [](const FILEFINDBUF3&, const std::string&) {
        if (++raised % 20 != 0) return false;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &one, nullptr);
        kill(getpid(), SIGUSR1); // to the process, not a thread
        usleep(10000);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        return false;
    };
    g_signalThread = 0;
    Walk("E:\\data\\*", ALL, FEF_RECURSE);
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_GT(hl_internal::find::ReadAheadWorkers(), 0);
    EXPECT_EQ(g_signalThread.load(), static_cast<long>(syscall(SYS_gettid)));
}

} // namespace
} // namespace walktest
