// The store against another local user who races the victim's commands:
// names planted, swapped and exchanged while hl and tw walk, check and
// open the store, and a killed writer's journal that turns up after a
// query's first look. Each row of the table runs the rival as a process of
// its own user (store_rival) beside the victim's commands, also processes
// of their own user, for hundreds of rounds; each round checks the
// victim's store byte for byte and the answer.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/harness.h"
#include "tests/support/store.h"

using hltest::RunResult;
using hltest::TempDir;

namespace {

// Both numbers serve as user and group ID alike: the fixture passes each twice to chown, and
// store_rival sets the group to the same value as the user.
constexpr uid_t kVictim = 65534; // nobody
constexpr uid_t kRival = 1000;

// Three folders keep the roles apart: dir holds the scenes that the victim and the rival meet in,
// bin the copies of the programs they run, and work the files that root prepares. At most one
// rival runs at a time, and its pid is the only state carried between the helpers.
class StoreRivals : public ::testing::Test {
  public:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "two other users are needed: the tests run as root";
        if (getpwuid(kRival) == nullptr || getpwuid(kVictim) == nullptr)
            GTEST_SKIP() << "users 65534 and 1000 are needed";
        // The commands run as other users, who need search permission on these folders to reach
        // the stores and the programs.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
        // Copies in bin can be run by both users whatever the permissions of the folders the
        // programs were built in.
        for (const std::string& program :
             {hltest::HlPath(), hltest::TwPath(), std::string(STORE_RIVAL)}) {
            const std::string copy = bin.file(std::filesystem::path(program).filename());
            std::filesystem::copy_file(program, copy);
            ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
        }
        rival = bin.file("store_rival");
        // A trial switch of user: store_rival exits with 99 when setgid or setuid fails. Without
        // it, a host that forbids the switch would show up as failed rounds instead of a skip.
        const RunResult r = hltest::Run({rival, "as", std::to_string(kRival), "/bin/true"});
        if (r.status == 99) GTEST_SKIP() << "the host refuses to switch to another user";
    }
    // Runs after a skip in SetUp too; rivalPid is then still -1 and nothing is killed.
    void TearDown() override { Stop(); }

    // The victim's command as the victim.
    RunResult As(uid_t uid, const std::string& program, const std::vector<std::string>& args,
                 const std::string& store) {
        // store_rival gives up root and then execs the program in its own place, so the status and
        // output are those of hl or tw themselves.
        std::vector<std::string> argv{rival, "as", std::to_string(uid), bin.file(program)};
        argv.insert(argv.end(), args.begin(), args.end());
        return hltest::Run(argv, {.env = {{"OS2_DESKTOP_DB", store}}, .timeoutSeconds = 10});
    }
    // Returns without waiting, so the rival races the rounds that follow. Stop must come before
    // the next Start, or the first rival's pid is lost and it runs on.
    void Start(const std::vector<std::string>& args) {
        rivalPid = fork();
        if (rivalPid == 0) {
            std::vector<std::string> argv{rival};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> p = hltest::CStringVector(argv);
            execv(p[0], p.data());
            // Reached only when execv failed; without it the forked child would go on running the
            // test as a second copy.
            _exit(127);
        }
    }
    // The racing modes loop without end, so only a signal stops them. The wait makes sure that the
    // rival is gone before its folders are removed. The guard matters as well: kill with pid -1
    // would signal every process root may reach.
    void Stop() {
        if (rivalPid > 0) {
            kill(rivalPid, SIGKILL);
            waitpid(rivalPid, nullptr, 0);
        }
        rivalPid = -1;
    }
    // A store made by tw (as root), with `setup` on the desktop, owned by `uid`.
    std::string MakeStore(const std::string& path, const std::string& setup, uid_t uid,
                          mode_t mode = 0600) {
        const std::string made = work.file("made.db");
        // A made.db left by an earlier call would carry its settings into this store, such as
        // MINE=yes into one that is to have a title only.
        std::filesystem::remove(made);
        EXPECT_EQ(hltest::RunTw({"255189", setup}, {.env = {{"OS2_DESKTOP_DB", made}}}).status, 0);
        std::filesystem::remove(path);
        // SQLite could roll a journal left under this name back into the new file.
        std::filesystem::remove(path + "-journal");
        std::filesystem::copy_file(made, path);
        EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        // Read after the copy and before the caller starts a rival, so these bytes can serve as
        // the state to compare with.
        return hltest::ReadFile(path);
    }
    std::string Folder(const std::string& name, mode_t mode, uid_t owner) {
        const std::string f = dir.file(name);
        // mkdir's mode is cut by the umask: 01777 under umask 022 would lose its write bits for
        // group and others. The chmod at the end sets the exact mode. A folder that exists already
        // fails here, so each row has to begin with the name free.
        EXPECT_EQ(mkdir(f.c_str(), 0700), 0);
        EXPECT_EQ(chown(f.c_str(), owner, owner), 0);
        EXPECT_EQ(chmod(f.c_str(), mode), 0);
        return f;
    }

    TempDir dir, bin, work;
    std::string rival;
    pid_t rivalPid = -1;
};

// One row: the rival's attack, the victim's command each round, and what
// each round must find.
struct Race {
    const char* name;
    // An upper limit: a row ends early after three failed rounds.
    int rounds;
    // Sets the scene up and starts the rival; gives the store to check.
    std::function<std::string(StoreRivals&, std::string& before)> scene;
    // The round number lets a command write a different value each time, so a change that got
    // through would show in the file's bytes.
    std::function<RunResult(StoreRivals&, const std::string& store, int round)> victim;
    std::function<void(const RunResult&, const std::string& store)> check;
};

TEST_F(StoreRivals, RacesNeverRedirectTheVictimsStore) {
    const std::string wp = "<WP_DESKTOP>";
    // B's store turned into a hot journal: played back onto A's, it would
    // make A's store B's.
    auto plantedJournal = [&](StoreRivals& t, std::string& before) {
        // In a sticky folder open to all, the rival may add names beside v.db but may not rename
        // or remove the victim's file.
        const std::string folder = t.Folder("sticky", 01777, 0);
        const std::string store = folder + "/v.db";
        before = t.MakeStore(store, "TITLE=Mine;MINE=yes;", kVictim);
        const std::string theirs = t.work.file("b.db");
        t.MakeStore(theirs, "TITLE=OwnedByB;INJECTED=yes;", 0, 0644);
        // A rollback journal holds pages as they were before the transaction, here those with
        // TITLE=OwnedByB. Status 0 means that the writer did die by a signal.
        EXPECT_EQ(hltest::Run({t.rival, "killed", "0", theirs}).status, 0);
        EXPECT_TRUE(hltest::FileExists(theirs + "-journal"));
        const std::string journal = t.work.file("b.journal");
        std::filesystem::rename(theirs + "-journal", journal);
        EXPECT_EQ(chmod(journal.c_str(), 0644), 0);
        t.Start({"plant", std::to_string(kRival), journal, store + "-journal"});
        return store;
    };
    auto unchanged = [](const std::string& store, const std::string& before) {
        // Comparing inside EXPECT_TRUE keeps the bytes of two database files out of the failure
        // message.
        EXPECT_TRUE(hltest::ReadFile(store) == before) << "the victim's store changed";
    };
    // Filled by each row's scene and captured by reference in the checks, so it must outlive the
    // table. Rows 1 to 3 compare the store with it.
    std::string before;
    const Race races[] = {
        {"1: a hot journal planted while tw opens the store", 200, plantedJournal,
         [&](StoreRivals& t, const std::string& store, int round) {
             return t.As(kVictim, "tw", {"255189", "ROUND=" + std::to_string(round) + ";"}, store);
         },
         [&](const RunResult& r, const std::string& store) {
             unchanged(store, before); // a sticky folder takes no change
             EXPECT_EQ(r.status, 1) << r.err;
         }},
        {"2: the same while hl reads the store", 500, plantedJournal,
         [&](StoreRivals& t, const std::string& store, int) {
             return t.As(kVictim, "hl", {wp}, store);
         },
         [&](const RunResult& r, const std::string& store) {
             unchanged(store, before);
             // The journal comes and goes, so either answer can turn up: the desktop's handle, or
             // the 0 a query gives when it cannot use the store.
             EXPECT_TRUE(r.out == "255189" || r.out == "0") << r.out;
         }},
        {"3: an empty journal of mode 0666 planted while tw writes", 200,
         [&](StoreRivals& t, std::string& b) {
             const std::string store = t.Folder("sticky", 01777, 0) + "/v.db";
             b = t.MakeStore(store, "TITLE=Mine;MINE=yes;", kVictim);
             // SQLite does not take an empty journal for a hot one, so a writer could go on and
             // put pages of the store into a file that the rival owns.
             t.Start({"empty", std::to_string(kRival), store + "-journal"});
             return store;
         },
         [&](StoreRivals& t, const std::string& store, int round) {
             return t.As(kVictim, "tw", {"255189", "SECRET=" + std::to_string(round) + ";"}, store);
         },
         [&](const RunResult& r, const std::string& store) {
             unchanged(store, before);
             EXPECT_EQ(r.status, 1) << r.err;
             // The message shows that the ownership rule refused the change, not a lock or some
             // other failure.
             EXPECT_NE(r.err.find("ownership rule"), std::string::npos) << r.err;
         }},
        {"4: the victim's folder exchanged with the rival's higher up", 300,
         [&](StoreRivals& t, std::string& b) {
             const std::string theirs = t.Folder("rivals", 0777, kRival);
             const std::string mine = theirs + "/a", other = theirs + "/b";
             for (const auto& [f, owner] : {std::pair{mine, kVictim}, std::pair{other, kRival}}) {
                 EXPECT_EQ(mkdir(f.c_str(), 0700), 0);
                 EXPECT_EQ(chown(f.c_str(), owner, owner), 0);
             }
             // With this mode, and 0666 on the store inside, file permissions alone would not keep
             // the victim from writing the rival's store while the names are swapped.
             EXPECT_EQ(chmod(other.c_str(), 0777), 0);
             b = t.MakeStore(mine + "/v.db", "TITLE=Mine;", kVictim);
             t.MakeStore(other + "/v.db", "TITLE=Theirs;", kRival, 0666);
             t.Start({"exchange", std::to_string(kRival), mine, other});
             return mine + "/v.db";
         },
         [&](StoreRivals& t, const std::string& store, int round) {
             return t.As(kVictim, "tw", {"255189", "K" + std::to_string(round) + "=1;"}, store);
         },
         [&](const RunResult& r, const std::string&) {
             EXPECT_EQ(r.status, 1) << r.err; // a folder of another user above: never written
         }},
        {"5: a FIFO exchanged with a shared store", 150,
         [&](StoreRivals& t, std::string& b) {
             const std::string theirs = t.Folder("shared", 0755, kRival);
             b = t.MakeStore(theirs + "/s.db", "TITLE=Shared;", kRival, 0644);
             EXPECT_EQ(mkfifo((theirs + "/fifo").c_str(), 0644), 0);
             EXPECT_EQ(chown((theirs + "/fifo").c_str(), kRival, kRival), 0);
             t.Start({"exchange", std::to_string(kRival), theirs + "/s.db", theirs + "/fifo"});
             return theirs + "/s.db";
         },
         [&](StoreRivals& t, const std::string& store, int) {
             return t.As(kVictim, "hl", {wp}, store);
         },
         [&](const RunResult& r, const std::string&) {
             EXPECT_FALSE(r.timedOut) << "hl waited for a peer of the FIFO";
             // Right whichever file the name stands for at that moment: the store holds the
             // desktop under 255189, and a path that is no regular file answers as no store, where
             // the well-known desktop has the same handle.
             EXPECT_EQ(r.out, "255189");
         }},
        {"7: a killed writer's journal put in place as the owner's query opens the store", 300,
         [&](StoreRivals& t, std::string& b) {
             const std::string mine = t.Folder("own", 0700, kVictim);
             b = t.MakeStore(mine + "/v.db", "TITLE=Mine;MINE=yes;", kVictim);
             // Runs as the victim, since this journal is to be the owner's own. It is made from a
             // copy of the same store, so rolling it back writes the pages already there, and the
             // title and the setting stand in every round.
             t.Start({"hot", std::to_string(kVictim), mine + "/v.db"});
             return mine + "/v.db";
         },
         [&](StoreRivals& t, const std::string& store, int) {
             return t.As(kVictim, "tw", {"255189"}, store);
         },
         [&](const RunResult& r, const std::string&) {
             EXPECT_EQ(r.out, "OBJECTID=<WP_DESKTOP>;TITLE=Mine;MINE=yes;\n") << r.err;
             EXPECT_EQ(r.status, 0);
         }},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        // Rows 1 to 3 share the name "sticky", and Folder needs it free. Removing a folder that is
        // not there is no error.
        std::filesystem::remove_all(dir.file("sticky"));
        std::filesystem::remove_all(dir.file("rivals"));
        std::filesystem::remove_all(dir.file("shared"));
        std::filesystem::remove_all(dir.file("own"));
        const std::string store = race.scene(*this, before);
        int failures = 0;
        for (int round = 0; round < race.rounds && failures < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const RunResult r = race.victim(*this, store, round);
            const ::testing::TestResult* result =
                ::testing::UnitTest::GetInstance()->current_test_info()->result();
            // Passed expectations add no parts, so a higher count after the check means that this
            // round failed. A round with two failed expectations adds two parts but counts as one
            // failure; HasFailure would stay true from the first failed round on.
            const int parts = result->total_part_count();
            race.check(r, store);
            if (result->total_part_count() != parts) ++failures; // three failed rounds tell enough
        }
        // Must come before the next row clears the folders, or the rival would go on making names
        // in them.
        Stop();
    }
}

} // namespace
