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

// Names, types, sizes and change times of a folder's entries, sorted.
std::string Listing(const std::string& folder) {
    std::vector<std::string> lines;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return "(unreadable)";
    while (const dirent* e = readdir(d)) {
        struct stat st;
        std::string name = e->d_name;
        if (name == "." || name == ".." || lstat((folder + "/" + name).c_str(), &st) != 0) continue;
        lines.push_back(name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                        " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec));
    }
    closedir(d);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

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
// index) holds no call up: queries answer as no store, changes give 0.
TEST_F(StoreEdges, FifosBesideTheStoreHoldNoCallUp) {
    const HOBJECT a = Create("OBJECTID=<A>;");
    ASSERT_NE(a, 0u);
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(side);
        ASSERT_EQ(mkfifo((db + side).c_str(), 0600), 0);
        RunResult r;
        EXPECT_LT(Timed([&] { r = Hl("<WP_DESKTOP>", db); }), kAnswerBound);
        EXPECT_EQ(r.out, "255189");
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

// A writer killed mid-transaction leaves a hot journal, which only a writer
// may roll back. Until one comes, a query reads nothing and writes nothing,
// and the well-known objects answer; with no committed store (a store killed
// in its first transaction) it is no store at all. The next change recovers
// the store with every committed object in it.
TEST_F(StoreEdges, StoreLeftWithAHotJournalAnswersTheWellKnownObjects) {
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed store" : "first transaction");
        const std::string folder = dir.file(committed ? "committed" : "first");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string store = folder + "/desktop.db";
        ScopedEnv storeHere("OS2_DESKTOP_DB", store);
        HOBJECT a = 0;
        if (committed) {
            a = Create("OBJECTID=<A>;");
            ASSERT_NE(a, 0u);
        } else {
            hltest::WriteFile(store, ""); // as the creator leaves it before its first transaction
        }
        const pid_t holder = StartHolder(store, "spill", dir.file("held"));
        ASSERT_GT(holder, 0);
        Kill(holder);
        unlink(dir.file("held").c_str());
        ASSERT_TRUE(hltest::FileExists(store + "-journal"));
        const std::string before = Listing(folder);

        EXPECT_EQ(Hl("<WP_DESKTOP>", store).out, "255189");
        EXPECT_EQ(Hl("<NO_SUCH>", store).out, "0");
        EXPECT_EQ(WinQueryObject("<WP_START>"), 0x3E4DDu);
        hl_internal::store::ObjectInfo info;
        ASSERT_TRUE(hl_internal::store::QueryObjectInfo(0x3E4DC, info));
        EXPECT_EQ(info.className, "WPDrives");
        EXPECT_EQ(Listing(folder), before);

        const HOBJECT b = Create("OBJECTID=<B>;");
        ASSERT_NE(b, 0u);
        EXPECT_FALSE(hltest::FileExists(store + "-journal"));
        EXPECT_EQ(Hl("<B>", store).out, std::to_string(b));
        EXPECT_EQ(WinQueryObject("<A>"), a);
        EXPECT_EQ(hl_internal::store::ObjectCount(), committed ? 11 : 10);
    }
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

// A store an earlier version left in WAL mode is read as it is, and the next
// change switches it to the rollback journal with every object kept.
TEST_F(StoreEdges, StoreLeftInWalModeIsSwitchedByTheNextChange) {
    auto write = [&](const char* prefix, const char* count) {
        RunResult r = hltest::Run({STORE_WRITER, prefix, count}, {.env = {{"OS2_DESKTOP_DB", db}}});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(0, r.out.find('\n'));
    };
    const std::string old = write("OLD", "3");
    ASSERT_TRUE(hltest::SqlExec(db, "PRAGMA journal_mode=WAL"));
    EXPECT_EQ(Hl("<OLD_0>", db).out, old);

    const std::string added = write("NEW", "1");
    EXPECT_EQ(Hl("<OLD_0>", db).out, old);
    EXPECT_EQ(Hl("<NEW_0>", db).out, added);
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(hltest::FileExists(db + side)) << side;
    EXPECT_EQ(hltest::SqlValue(db, "PRAGMA journal_mode"), "delete");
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
