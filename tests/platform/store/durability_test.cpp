// The store's commits across a power cut, as the system calls show them:
// the folder synced after the journal's deletion (the commit in
// journal_mode=DELETE), each folder a first change makes synced in its
// parent, the new store's name synced in its folder; and the temporary
// stores of killed first changes removed by a later change unless a live
// process holds them.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/harness.h"
#include "tests/support/store.h"

using hltest::RunResult;

namespace {

constexpr const char* kStrace = "/usr/bin/strace";

// One system call as strace -f writes it: its name, its text, its result.
struct Call {
    std::string name;
    std::string text;
    long result = -1;
};

std::vector<Call> Trace(const std::string& log) {
    std::vector<Call> calls;
    std::istringstream in(hltest::ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        const size_t name = line.find_first_not_of("0123456789 ");
        const size_t paren = line.find('(', name);
        const size_t equals = line.rfind(" = ");
        if (name == std::string::npos || paren == std::string::npos || equals == std::string::npos)
            continue;
        calls.push_back(Call{line.substr(name, paren - name), line.substr(paren),
                             std::strtol(line.c_str() + equals + 3, nullptr, 10)});
    }
    return calls;
}

// What the traced calls did to folders: each event in order, "mkdir NAME",
// "rename", "unlink-journal" and "sync-folder" (an fsync of a descriptor
// that was opened as a folder).
std::vector<std::string> FolderEvents(const std::vector<Call>& calls) {
    std::map<long, bool> folder; // descriptor => opened as a folder
    std::vector<std::string> events;
    for (const Call& c : calls) {
        if ((c.name == "openat" || c.name == "open") && c.result >= 0)
            folder[c.result] = c.text.find("O_DIRECTORY") != std::string::npos &&
                               c.text.find("O_PATH") == std::string::npos;
        else if ((c.name == "mkdir" || c.name == "mkdirat") && c.result == 0)
            events.push_back("mkdir");
        else if ((c.name == "rename" || c.name == "renameat2" || c.name == "link" ||
                  c.name == "linkat") &&
                 c.result == 0 && c.text.find("desktop.db\"") != std::string::npos)
            events.push_back("rename");
        else if ((c.name == "unlink" || c.name == "unlinkat") && c.result == 0 &&
                 c.text.find("desktop.db-journal\"") != std::string::npos)
            events.push_back("unlink-journal");
        else if ((c.name == "fsync" || c.name == "fdatasync") && c.result == 0 &&
                 folder[std::strtol(c.text.c_str() + 1, nullptr, 10)])
            events.push_back("sync-folder");
    }
    return events;
}

class StoreDurability : public hltest::StoreFixture {
  protected:
    StoreDurability() : hltest::StoreFixture("a/b/c/desktop.db") {}
    void SetUp() override {
        if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is needed (tools/install-deps)";
    }
    std::vector<std::string> Traced(const std::vector<std::string>& twArgs) {
        const std::string log = dir.file("trace");
        std::vector<std::string> argv{kStrace,
                                      "-f",
                                      "-qq",
                                      "-o",
                                      log,
                                      "-e",
                                      "trace=open,openat,mkdir,mkdirat,rename,renameat2,"
                                      "link,linkat,unlink,unlinkat,fsync,fdatasync",
                                      hltest::TwPath()};
        argv.insert(argv.end(), twArgs.begin(), twArgs.end());
        const RunResult r = hltest::Run(
            argv, {.env = {{"OS2_DESKTOP_DB", db}, {"ASAN_OPTIONS", "detect_leaks=0"}}});
        EXPECT_EQ(r.status, 0) << r.err;
        return FolderEvents(Trace(log));
    }
};

TEST_F(StoreDurability, FirstChangeSyncsEachFolderItMakesAndTheNewName) {
    const std::vector<std::string> events = Traced({"255189", "A=1;"});
    // a, b and c made, each synced in its parent before the next is made;
    // the store's name synced in c after the rename.
    std::vector<std::string> folders;
    for (const std::string& e : events)
        if (e != "unlink-journal") folders.push_back(e);
    const std::vector<std::string> expected{"mkdir",       "sync-folder", "mkdir",
                                            "sync-folder", "mkdir",       "sync-folder"};
    ASSERT_GE(folders.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.begin() + 6), expected);
    auto rename = std::find(folders.begin(), folders.end(), "rename");
    ASSERT_NE(rename, folders.end());
    ASSERT_NE(rename + 1, folders.end());
    EXPECT_EQ(*(rename + 1), "sync-folder");
}

TEST_F(StoreDurability, ChangeSyncsTheFolderAfterTheJournalsDeletion) {
    ASSERT_EQ(Tw({"255189", "A=1;"}).status, 0);
    for (const char* setup : {"B=2;", "A=3;B=4;C=5;"}) {
        SCOPED_TRACE(setup);
        const std::vector<std::string> events = Traced({"255189", setup});
        auto unlinked = std::find(events.begin(), events.end(), "unlink-journal");
        ASSERT_NE(unlinked, events.end()) << "no journal was deleted";
        ASSERT_NE(unlinked + 1, events.end()) << "nothing synced after the journal's deletion";
        EXPECT_EQ(*(unlinked + 1), "sync-folder");
    }
}

// First changes killed midway, over and over: what they leave is gone after
// the next change, but a temporary store a live process holds stays.
TEST_F(StoreDurability, TemporaryStoresOfKilledFirstChangesAreRemoved) {
    const std::string folder = dir.file("a/b/c");
    ASSERT_EQ(Tw({"255189", "A=1;"}).status, 0);
    auto temps = [&] {
        int n = 0;
        std::istringstream in(hltest::Listing(folder));
        for (std::string line; std::getline(in, line);)
            n += line.find(".hl-store.") != std::string::npos;
        return n;
    };
    // A temporary store whose maker lives: held by its flock.
    const std::string held = folder + "/.hl-store.HELDxx";
    const int fd = open(held.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // A first change killed after 1 to 41 ms, at a spread of moments.
    auto killedFirstChange = [&](int round) {
        unlink(db.c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string tw = hltest::TwPath();
            execl(tw.c_str(), tw.c_str(), "255189", "A=1;", static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(static_cast<useconds_t>(1000 + (round * 7919) % 40000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return temps() - 1 > 0;
    };
    int leaving = 0; // rounds that left a temporary store
    bool last = false;
    for (int round = 0; round < 400 && (round < 30 || !last); ++round)
        leaving += (last = killedFirstChange(round));
    ASSERT_GT(leaving, 0) << "no first change was killed midway";
    ASSERT_TRUE(last);
    ASSERT_EQ(Tw({"255189", "B=2;"}).status, 0);
    EXPECT_EQ(temps(), 1) << hltest::Listing(folder);
    EXPECT_TRUE(hltest::FileExists(held));
    close(fd);
    ASSERT_EQ(Tw({"255189", "C=3;"}).status, 0);
    EXPECT_EQ(temps(), 0) << hltest::Listing(folder);
}

} // namespace
