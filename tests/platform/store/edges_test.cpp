// The desktop object store at the host's edges: paths that are no file,
// another process's locks, stores left mid-transaction, and queries that
// must leave the store's folder as they found it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

using hltest::RunResult;
using hltest::ScopedEnv;
using hltest::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

// Every call gives up within the busy timeout (5 s); the margin is loose.
constexpr auto kAnswerBound = std::chrono::seconds(9);

using hltest::Listing;

// Starts store_holder on `db` and waits until it holds the store; its pid,
// or -1.
pid_t StartHolder(const std::string& db, const char* how, const std::string& ready) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(STORE_HOLDER, STORE_HOLDER, db.c_str(), how, ready.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; pid > 0 && i < 30000 && !hltest::FileExists(ready); ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        usleep(1000);
    }
    return hltest::FileExists(ready) ? pid : -1;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The elapsed time of `call`.
template <typename Call> Clock::duration Timed(Call call) {
    const auto start = Clock::now();
    call();
    return Clock::now() - start;
}

class StoreEdges : public hltest::StoreFixture {
  protected:
    using StoreFixture::Hl;
    RunResult Hl(const std::string& id, const std::string& store) {
        return hltest::RunHl({id}, {.env = {{"OS2_DESKTOP_DB", store}}, .timeoutSeconds = 30});
    }
};

// A path that names no regular file answers as no store at once: it is never
// opened for reading, so a FIFO with no writer does not hold the query.
TEST_F(StoreEdges, PathsThatAreNoFileAnswerAsNoStoreAtOnce) {
    const std::string fifo = dir.file("fifo.db");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("sock.db");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string folder = dir.file("folder.db");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    struct Case {
        std::string path;
        bool changes; // also try creating and changing through it
    } cases[] = {{fifo, true}, {socketPath, true}, {folder, true}, {"/dev/null", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedEnv store("OS2_DESKTOP_DB", c.path);
        struct stat before;
        ASSERT_EQ(stat(c.path.c_str(), &before), 0);
        for (const auto& [id, out] : {std::pair{"<WP_DESKTOP>", "255189"}, {"<NO_SUCH>", "0"}}) {
            RunResult r;
            EXPECT_LT(Timed([&] { r = Hl(id, c.path); }), kAnswerBound) << id;
            EXPECT_FALSE(r.timedOut) << id;
            EXPECT_EQ(r.out, out) << id;
        }
        HOBJECT h = 1;
        EXPECT_LT(Timed([&] { h = WinQueryObject("<WP_DRIVES>"); }), kAnswerBound);
        EXPECT_EQ(h, 0x3E4DCu);
        if (c.changes) {
            EXPECT_LT(Timed([&] { h = Create("OBJECTID=<X>;"); }), kAnswerBound);
            EXPECT_EQ(h, 0u);
            EXPECT_FALSE(WinSetObjectData(0x3E4D5, "TITLE=X;"));
        }
        struct stat after;
        ASSERT_EQ(stat(c.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    close(sock);
    EXPECT_FALSE(hltest::FileExists(dir.file("fifo.db-journal")));
}

// A FIFO where SQLite keeps a file beside the store (its journal, WAL or WAL
// index) holds no call up: queries answer 0, the well-known objects
// included (the store there may say otherwise), changes give 0.
TEST_F(StoreEdges, FifosBesideTheStoreHoldNoCallUp) {
    const HOBJECT a = Create("OBJECTID=<A>;");
    ASSERT_NE(a, 0u);
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(side);
        ASSERT_EQ(mkfifo((db + side).c_str(), 0600), 0);
        RunResult r;
        EXPECT_LT(Timed([&] { r = Hl("<WP_DESKTOP>", db); }), kAnswerBound);
        EXPECT_EQ(r.out, "0");
        EXPECT_EQ(Hl("<A>", db).out, "0");
        HOBJECT h = 1;
        EXPECT_LT(Timed([&] { h = WinCreateObject("WPProgram", "T", "", "<WP_DESKTOP>", 0); }),
                  kAnswerBound);
        EXPECT_EQ(h, 0u);
        ASSERT_EQ(unlink((db + side).c_str()), 0);
        EXPECT_EQ(Hl("<A>", db).out, std::to_string(a));
    }
}

// Another process holds the store's exclusive lock longer than the busy
// timeout: every call gives up within it, answers 0 or false and changes
// nothing; once the lock is gone everything answers as before.
TEST_F(StoreEdges, ForeignLockHolderMakesEveryCallGiveUpInTime) {
    for (const char* how : {"exclusive-mode", "begin-exclusive"}) {
        SCOPED_TRACE(how);
        const std::string store = dir.file(std::string(how) + ".db");
        ScopedEnv storeHere("OS2_DESKTOP_DB", store);
        const HOBJECT a = Create("OBJECTID=<A>;");
        ASSERT_NE(a, 0u);
        const long count = hl_internal::store::ObjectCount();
        const pid_t holder = StartHolder(store, how, store + ".held");
        ASSERT_GT(holder, 0);

        RunResult query;
        Clock::duration queryTime{};
        std::thread process([&] { queryTime = Timed([&] { query = Hl("<A>", store); }); });
        HOBJECT found = 1, created = 1;
        BOOL set = TRUE_;
        EXPECT_LT(Timed([&] { found = WinQueryObject("<A>"); }), kAnswerBound);
        EXPECT_LT(Timed([&] { created = Create("OBJECTID=<B>;"); }), kAnswerBound);
        EXPECT_LT(Timed([&] { set = WinSetObjectData(a, "TITLE=Changed;"); }), kAnswerBound);
        process.join();
        EXPECT_EQ(found, 0u);
        EXPECT_EQ(created, 0u);
        EXPECT_FALSE(set);
        EXPECT_LT(queryTime, kAnswerBound);
        EXPECT_EQ(query.out, "0");
        Kill(holder);

        EXPECT_EQ(WinQueryObject("<A>"), a);
        EXPECT_EQ(WinQueryObject("<B>"), 0u);
        EXPECT_EQ(hl_internal::store::ObjectCount(), count);
        hl_internal::store::ObjectInfo info;
        ASSERT_TRUE(hl_internal::store::QueryObjectInfo(a, info));
        EXPECT_EQ(info.title, "Title");
        EXPECT_TRUE(WinSetObjectData(a, "TITLE=Changed;"));
    }
}

// A writer killed mid-change leaves a hot journal. The first process that
// may write the store and its folder recovers it, query or change alike, and
// answers from the committed state: the committed title and a moved ID
// stand, and tw H "$(tw H)" loses nothing. A process that may only read the
// store answers 0 for every ID, the well-known ones included, says that the
// store needs recovery, and writes nothing. A store whose creator was killed
// in its first transaction is no store once recovered.
TEST_F(StoreEdges, HotJournalIsRecoveredByAWriterAndRefusedToAReader) {
    int made = 0;
    // A store in a folder of its own, left with a hot journal after its
    // desktop was renamed and <WP_OS2SYS> moved to a new folder object.
    auto hot = [&](std::string* store, HOBJECT* moved) {
        const std::string folder = dir.file("hot" + std::to_string(made++));
        EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
        *store = folder + "/desktop.db";
        ScopedEnv storeHere("OS2_DESKTOP_DB", *store);
        EXPECT_TRUE(WinSetObjectData(255189, "TITLE=My Desk;"));
        *moved = Create("OBJECTID=<NEW_SYS>;", "WPFolder");
        EXPECT_TRUE(WinSetObjectData(0x3E4D6, "OBJECTID=<OLD_SYS>;"));
        EXPECT_TRUE(WinSetObjectData(*moved, "OBJECTID=<WP_OS2SYS>;"));
        EXPECT_EQ(chmod(store->c_str(), 0644), 0);
        const pid_t holder = StartHolder(*store, "spill", *store + ".held");
        EXPECT_GT(holder, 0);
        Kill(holder);
        unlink((*store + ".held").c_str());
        EXPECT_TRUE(hltest::FileExists(*store + "-journal"));
    };
    const std::string desk = "OBJECTID=<WP_DESKTOP>;TITLE=My Desk;\n";
    struct Case {
        const char* name;
        std::vector<std::string> shell; // run by /bin/sh -c with $0 = tw, $1 = hl
        bool showsDesk;                 // prints the desktop's settings
    } cases[] = {
        {"tw H", {"\"$0\" 255189"}, true},
        {"tw H \"$(tw H)\"", {"\"$0\" 255189 \"$(\"$0\" 255189)\" && \"$0\" 255189"}, true},
        {"hl of the moved ID", {"\"$1\" \"<WP_OS2SYS>\""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string store;
        HOBJECT moved = 0;
        hot(&store, &moved);
        RunResult r = hltest::Run({"/bin/sh", "-c", c.shell[0], hltest::TwPath(), hltest::HlPath()},
                                  {.env = {{"OS2_DESKTOP_DB", store}}});
        EXPECT_EQ(r.err, "");
        if (c.showsDesk) {
            EXPECT_EQ(r.out, desk);
            EXPECT_EQ(r.status, 0);
        } else {
            EXPECT_EQ(r.out, std::to_string(moved));
        }
        EXPECT_FALSE(hltest::FileExists(store + "-journal"));
        EXPECT_EQ(hltest::SqlValue(store, "SELECT title FROM objects WHERE handle = 255189"),
                  "My Desk");
    }

    // A store killed in its first transaction: recovered, it is no store.
    {
        const std::string store = dir.file("first.db");
        hltest::WriteFile(store, "");
        const pid_t holder = StartHolder(store, "spill", store + ".held");
        ASSERT_GT(holder, 0);
        Kill(holder);
        ASSERT_TRUE(hltest::FileExists(store + "-journal"));
        EXPECT_EQ(Hl("<WP_DESKTOP>", store).out, "255189");
        EXPECT_FALSE(hltest::FileExists(store + "-journal"));
    }

    // A running program that read the store before a writer was killed
    // recovers it at its next query.
    {
        ASSERT_TRUE(WinSetObjectData(255189, "TITLE=Mine;"));
        ASSERT_EQ(WinQueryObject("<WP_DESKTOP>"), 255189u);
        const pid_t holder = StartHolder(db, "spill", db + ".held");
        ASSERT_GT(holder, 0);
        Kill(holder);
        ASSERT_TRUE(hltest::FileExists(db + "-journal"));
        EXPECT_EQ(Info(255189).title, "Mine");
        EXPECT_FALSE(hltest::FileExists(db + "-journal"));
    }

    if (geteuid() != 0) GTEST_SKIP() << "a user who may only read the store needs root to be had";
    std::string store;
    HOBJECT moved = 0;
    hot(&store, &moved);
    const std::string folder = store.substr(0, store.rfind('/'));
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string before = Listing(folder);
    const int rc = hltest::RunWithoutRoot([&] {
        const std::string tw = hltest::ReachableProgram(hltest::TwPath());
        const std::string hl = hltest::ReachableProgram(hltest::HlPath());
        const hltest::RunOptions options{.env = {{"OS2_DESKTOP_DB", store}}};
        const std::string why = "the store needs recovery by a user who may write it "
                                "(OBJWORD_LOCATION): " +
                                store +
                                ": a killed writer's journal waits to be rolled back by a user "
                                "who may write the store and its folder\n";
        for (const char* id : {"<WP_OS2SYS>", "<WP_DESKTOP>", "<NEW_SYS>"}) {
            RunResult q = hltest::Run({hl, id}, options);
            if (q.out != "0" || q.status != 0) return 10;
            if (q.err != "hl: " + std::string(id) + ": " + why) {
                std::fprintf(stderr, "%s", q.err.c_str());
                return 13;
            }
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{tw, "255189"}, {tw, "<WP_DESKTOP>"}}) {
            RunResult q = hltest::Run(args, options);
            if (q.out != "" || q.status != 1 || q.err != "tw: " + args[1] + ": " + why) {
                std::fprintf(stderr, "%s", q.err.c_str());
                return 11;
            }
        }
        RunResult w = hltest::Run({tw, "255189", "A=1;"}, options);
        if (w.status != 1 || w.err.find("ownership rule") == std::string::npos) return 12;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Listing(folder), before);
}

// A query writes no file: on a store whose writers have closed, and on a
// store the user may read in a folder the user may not write, the folder's
// listing stays as it was and the answers are right.
TEST_F(StoreEdges, QueryLeavesTheFolderAsItFoundIt) {
    const std::string folder = dir.file("store");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string store = folder + "/desktop.db";
    RunResult made = hltest::Run({STORE_WRITER, "Q", "20"}, {.env = {{"OS2_DESKTOP_DB", store}}});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string q0 = made.out.substr(0, made.out.find('\n'));
    const std::string before = Listing(folder);
    ASSERT_EQ(before.find("desktop.db-"), std::string::npos) << before;

    {
        ScopedEnv storeHere("OS2_DESKTOP_DB", store);
        EXPECT_EQ(Hl("<WP_DESKTOP>", store).out, "255189");
        EXPECT_EQ(Hl("<Q_0>", store).out, q0);
        EXPECT_EQ(Hl("<NO_SUCH>", store).out, "0");
        EXPECT_EQ(std::to_string(WinQueryObject("<Q_0>")), q0);
        EXPECT_EQ(hl_internal::store::ObjectCount(), 29);
        EXPECT_EQ(Listing(folder), before);
    }

    // Read-only for the user: the folder and the file. The child has what it
    // runs in the test's own folder.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string hl = dir.file("hl");
    hltest::WriteFile(hl, hltest::ReadFile(hltest::HlPath()));
    ASSERT_EQ(chmod(hl.c_str(), 0755), 0);
    ASSERT_EQ(chmod(store.c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const std::string readOnly = Listing(folder);
    const int rc = hltest::RunWithoutRoot([&] {
        if (access(folder.c_str(), W_OK) == 0) return 1;
        for (const auto& [id, out] : {std::pair{"<Q_0>", q0},
                                      {"<WP_DESKTOP>", "255189"},
                                      {"<NO_SUCH>", std::string("0")}}) {
            RunResult r = hltest::Run({hl, id}, {.env = {{"OS2_DESKTOP_DB", store}}});
            if (r.out != out || r.timedOut || !r.err.empty()) return 2;
        }
        return Listing(folder) == readOnly ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Listing(folder), readOnly);
    chmod(folder.c_str(), 0755);
}

// Blanks and tabs around a key are not part of it; a value is kept as
// written.
TEST_F(StoreEdges, SetupWithBlanksAroundKeysIsApplied) {
    const HOBJECT h = Create("OBJECTID=<SPACED>; TITLE=a b ;\tICONFILE =x.ico;");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WinQueryObject("<SPACED>"), h);
    hl_internal::store::ObjectInfo info;
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, info));
    EXPECT_EQ(info.title, "a b ");
    EXPECT_EQ(info.settings.at("ICONFILE"), "x.ico");
    EXPECT_TRUE(WinSetObjectData(h, "  TITLE = c;"));
    ASSERT_TRUE(hl_internal::store::QueryObjectInfo(h, info));
    EXPECT_EQ(info.title, " c");
}

} // namespace
