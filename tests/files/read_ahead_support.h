// Support of the read-ahead tests: the walk with and without it compared
// visit by visit, the read-ahead's threads and the process's descriptors
// counted, and bodies run in a child process.
#pragma once

#include <cstdio>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/files/walk_support.h"
#include <hl/platform/find/testing.h>

namespace walktest {

inline int CountEntries(const char* folder) {
    int count = 0;
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

// Threads of the process that are the read-ahead's.
inline int ReadAheadThreads() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        FILE* comm =
            fopen(("/proc/self/task/" + std::string(entry->d_name) + "/comm").c_str(), "r");
        if (comm == nullptr) continue;
        char name[32] = "";
        if (fgets(name, sizeof name, comm) != nullptr && std::string(name) == "hl-readahead\n")
            ++count;
        fclose(comm);
    }
    closedir(dir);
    return count;
}

inline int Descriptors() {
    return CountEntries("/proc/self/fd");
}

// Every field a visitor sees, one line a visit, in the order of the visits;
// without the last-write stamps when `stamps` is false (trees made anew
// differ in them).
inline std::vector<std::string> Lines(const Recorder& recorder, bool stamps) {
    std::vector<std::string> out;
    for (const Visit& v : recorder.visits)
        out.push_back(v.path + " | " + v.cwd + " | " + std::to_string(v.size) + " | " +
                      std::to_string(v.attributes) +
                      (stamps ? " | " + std::to_string(v.written) : ""));
    return out;
}

// Runs `body` in a child process; its result, or 90 + the signal that ended
// it (the child is ended after 60 seconds).
inline int InChild(const std::function<int()>& body) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 99;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 90 + WTERMSIG(status);
}

// The walk tests' tree with the read-ahead turned on (also in the run that
// turns it off for the other walk tests), and every seam as shipped again
// at the end.
class ReadAheadTest : public WalkTest {
  protected:
    void SetUp() override {
        WalkTest::SetUp();
        on_ = std::make_unique<hltest::ScopedEnv>("OS2_FIND_READAHEAD", "1");
    }
    void TearDown() override {
        hl_internal::find::StartReadAheadAtOnce(false);
        hl_internal::find::RefuseReadAheadThreads(false);
        hl_internal::find::SetReadAheadSlowPace(-1);
        hl_internal::find::OnDirectoryRead({});
        on_.reset();
        WalkTest::TearDown();
    }

    // The visits of a walk without and with the read-ahead, each on the tree
    // as `make` leaves it (the stamps compared only when there is no `make`);
    // the latter's are kept in recorder_.
    void Compare(const std::string& fileSpec, ULONG mask, ULONG flags,
                 const std::function<void()>& make = nullptr) {
        const bool stamps = make == nullptr;
        if (make) make();
        std::vector<std::string> without;
        {
            hltest::ScopedEnv off("OS2_FIND_READAHEAD", "0");
            Walk(fileSpec, mask, flags);
            without = Lines(recorder_, stamps);
        }
        if (make) make();
        const unsigned long records = hl_internal::find::ReadAheadRecords();
        Walk(fileSpec, mask, flags);
        EXPECT_EQ(Lines(recorder_, stamps), without);
        if (expectRecords_ && hl_internal::find::ReadAheadWorkers() > 0) {
            EXPECT_GT(hl_internal::find::ReadAheadRecords(), records);
        }
        EXPECT_EQ(ReadAheadThreads(), 0);
    }

    static bool OneCpu() {
        cpu_set_t set;
        return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2;
    }

    std::unique_ptr<hltest::ScopedEnv> on_;
    bool expectRecords_ = true; // Compare: a walk with workers takes some of their records
};

} // namespace walktest
