// store_rival MODE UID ARGS...: another user's process (or the user's own
// killed writer) doing to the store what the race tests need, as the user
// UID (group UID too), until it is killed. Exit status 99 when the host
// does not let it become UID, 2 for a usage error.
//
//   as UID PROGRAM ARGS...   runs PROGRAM as UID (the victim's commands)
//   plant UID FILE AT        puts a copy of FILE at AT and takes it away
//                            again, over and over, 300 us apart
//   empty UID AT             the same with an empty file of mode 0666
//   exchange UID A B         exchanges the names A and B over and over
//                            (renameat2 RENAME_EXCHANGE)
//   killed UID STORE         leaves a hot journal beside STORE: a writer
//                            killed after it wrote changed pages into it
//   hot UID STORE            makes a killed writer's hot journal for STORE
//                            (on a copy of it: played back, it writes what
//                            STORE holds), keeps it aside, and puts it in
//                            place the moment a process opens STORE
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Pause(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&t, nullptr);
}

bool Copy(const char* from, const std::string& to, mode_t mode) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = in >= 0 && out >= 0;
    char buf[65536];
    for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) > 0;)
        ok = write(out, buf, static_cast<size_t>(n)) == n;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return ok && chmod(to.c_str(), mode) == 0;
}

// A writer of `store` killed mid-transaction after it wrote changed pages
// into the file: its journal is hot.
bool KilledWriter(const char* store) {
    const pid_t pid = fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(store, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(1);
        sqlite3_busy_timeout(db, 5000);
        if (sqlite3_exec(
                db,
                "PRAGMA cache_size=2; BEGIN IMMEDIATE; UPDATE objects SET title = title || 'x'; "
                "UPDATE settings SET value = value || 'x'; CREATE TABLE spill(x); "
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                "INSERT INTO spill SELECT randomblob(4000) FROM n;",
                nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

int Hot(const char* store) {
    const std::string journal = std::string(store) + "-journal";
    const std::string aside = std::string(store) + ".aside";
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return 3;
    for (;;) {
        struct stat st;
        if (stat(journal.c_str(), &st) == 0) { // not yet rolled back
            Pause(1000);
            continue;
        }
        // The writer works on a copy: its journal, played back onto the store,
        // writes the pages the store holds now; the store itself is never
        // left half written.
        const std::string copy = std::string(store) + ".copy";
        if (!Copy(store, copy, 0600) || !KilledWriter(copy.c_str()) ||
            rename((copy + "-journal").c_str(), aside.c_str()) != 0) {
            Pause(1000);
            continue;
        }
        const int w = inotify_add_watch(watch, store, IN_OPEN);
        char events[4096];
        if (w >= 0 && read(watch, events, sizeof events) > 0)
            rename(aside.c_str(), journal.c_str());
        inotify_rm_watch(watch, w);
        unlink(aside.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    const auto uid = static_cast<uid_t>(std::stoul(argv[2]));
    if (setgroups(0, nullptr), setgid(uid) != 0 || setuid(uid) != 0) return 99;
    if (mode == "as") {
        execv(argv[3], argv + 3);
        return 127;
    }
    if (mode == "plant" && argc == 5) {
        const std::string at = argv[4], temp = at + "." + std::to_string(getpid());
        for (;;) {
            if (Copy(argv[3], temp, 0644)) rename(temp.c_str(), at.c_str());
            Pause(300);
            unlink(at.c_str());
            Pause(300);
        }
    }
    if (mode == "empty") {
        for (;;) {
            const int fd = open(argv[3], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fchmod(fd, 0666);
                close(fd);
            }
            Pause(300);
            unlink(argv[3]);
            Pause(300);
        }
    }
    if (mode == "exchange" && argc == 5) {
        for (;;)
            renameat2(AT_FDCWD, argv[3], AT_FDCWD, argv[4], RENAME_EXCHANGE);
    }
    if (mode == "hot") return Hot(argv[3]);
    if (mode == "killed") return KilledWriter(argv[3]) ? 0 : 1;
    return 2;
}
