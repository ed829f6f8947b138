// Changes to the store (connection.h's Change): the writing connection,
// the store's creation and the transaction every change runs in.
//
// A store that does not exist is made under a name of its own beside the
// path (".hl-store.XXXXXX", mode 0600, held by an flock for as long as its
// maker lives), filled in and changed in one transaction, and only then
// given the store's name, by a rename that never replaces a file
// (RENAME_NOREPLACE, or link where the file system has no such rename), and
// the folder synced. Readers see no store or the whole first change, never
// a store half made; a change that fails leaves nothing; of two processes
// that create the store at once, the second finds the first's store at the
// name and makes its change there. A maker killed midway leaves its file:
// the next change removes every such file no live process holds.
//
// The writing connection is kept between calls as long as the file at the
// store's path is the one it has open (device and inode, one stat a call)
// and its folder is still one that no other user may change.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/schema.h>
#include <hl/platform/store/statement.h>

namespace hl_internal::store {
namespace {

using Body = std::function<Failure(sqlite3*)>;

// The writing connection kept between calls, made at its first use.
Connection& Writer() {
    static Connection writer;
    return writer;
}

constexpr char kTempPrefix[] = ".hl-store.";
constexpr size_t kTempPrefixLength = sizeof kTempPrefix - 1;
constexpr size_t kTempSuffixLength = 6;
constexpr int kTempTries = 100;

// Holds SIGXFSZ off while it lives, on this thread: a write past the
// file-size limit then fails with EFBIG instead of ending the process. A
// SIGXFSZ raised meanwhile is taken away before the mask is put back.
class NoFileSizeSignal {
  public:
    NoFileSizeSignal() {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &signal_, &old_);
    }
    ~NoFileSizeSignal() {
        if (!sigismember(&old_, SIGXFSZ)) {
            sigset_t pending;
            const timespec now{0, 0};
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ))
                sigtimedwait(&signal_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // True when SIGXFSZ was raised while it lived: a write passed the limit.
    bool Raised() const {
        sigset_t pending;
        return !sigismember(&old_, SIGXFSZ) && sigpending(&pending) == 0 &&
               sigismember(&pending, SIGXFSZ);
    }
    NoFileSizeSignal(const NoFileSizeSignal&) = delete;
    NoFileSizeSignal& operator=(const NoFileSizeSignal&) = delete;

  private:
    sigset_t signal_;
    sigset_t old_;
};

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT after Examine has said the
// file is the store (filling it in or marking it first when it must). Rolls
// back when anything fails.
Failure Transaction(Connection& c, const Body& body) {
    sqlite3* db = c.db();
    if (!Exec(db, "BEGIN IMMEDIATE")) return c.Resolve(OfSqlite());
    Failure f;
    switch (Examine(db, c.file(), true, &f)) {
    case Verdict::kFault:
        break;
    case Verdict::kEmpty:
        f = FillIn(db) ? body(db) : OfSqlite();
        break;
    case Verdict::kAdopt: {
        const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId);
        f = Exec(db, mark.c_str()) ? body(db) : OfSqlite();
        break;
    }
    case Verdict::kStore:
        f = body(db);
        break;
    }
    f = c.Resolve(f);
    if (f.ok()) {
        if (Exec(db, "COMMIT")) return Failure{};
        f = c.Resolve(OfSqlite());
    }
    Exec(db, "ROLLBACK");
    return f;
}

bool IsTempName(const char* name, bool* journal) {
    if (std::strncmp(name, kTempPrefix, kTempPrefixLength) != 0) return false;
    const char* rest = name + kTempPrefixLength;
    if (std::strlen(rest) < kTempSuffixLength) return false;
    *journal = std::strcmp(rest + kTempSuffixLength, "-journal") == 0;
    return *journal || rest[kTempSuffixLength] == '\0';
}

// True when `name` in `folder` is a regular file of the user's with one
// link and still the file `fd` has open.
bool IsUsersOwn(int folder, const char* name, int fd) {
    struct stat open, now;
    return fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && open.st_uid == geteuid() &&
           open.st_nlink == 1 && fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == open.st_dev && now.st_ino == open.st_ino;
}

// Removes the temporary stores in `folder` that killed first changes left:
// a file no live process holds by its flock, and its journal; a journal
// whose file is gone. Only the user's own regular files are removed.
void RemoveLeftTemps(int folder) {
    Fd listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.valid() ? fdopendir(listing.get()) : nullptr;
    if (dir == nullptr) return;
    listing.release();
    std::vector<std::string> files, journals;
    while (const dirent* e = readdir(dir)) {
        bool journal = false;
        if (IsTempName(e->d_name, &journal)) (journal ? journals : files).push_back(e->d_name);
    }
    closedir(dir);
    constexpr int kOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (const std::string& name : files) {
        Fd fd(openat(folder, name.c_str(), kOpen));
        struct stat st;
        if (!fd.valid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            !IsUsersOwn(folder, name.c_str(), fd.get()) || fstat(fd.get(), &st) != 0 ||
            (st.st_mode & 0777) == 0)
            continue; // its maker lives (or is about to lock it), or it is not the user's
        const std::string journal = name + "-journal";
        Fd j(openat(folder, journal.c_str(), kOpen));
        if (j.valid() && IsUsersOwn(folder, journal.c_str(), j.get()))
            unlinkat(folder, journal.c_str(), 0);
        unlinkat(folder, name.c_str(), 0);
    }
    for (const std::string& journal : journals) {
        const std::string file = journal.substr(0, journal.size() - 8);
        struct stat st;
        if (fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        Fd j(openat(folder, journal.c_str(), kOpen));
        if (j.valid() && IsUsersOwn(folder, journal.c_str(), j.get()))
            unlinkat(folder, journal.c_str(), 0);
    }
}

// Gives the new store `from` the name `to` in `folder` unless a file has
// it. 0, or the errno (EEXIST: another process made the store first).
int NameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
    unlinkat(folder, from.c_str(), 0);
    return 0;
}

// A new file of a name of its own (".hl-store." and six random letters and
// digits) in `folder`, mode 0600, held by an flock from before it has its
// name: made unnamed (O_TMPFILE) and locked, then linked in. Where the file
// system makes no unnamed files, it is made under its name with no mode
// bits and given them once locked, so that RemoveLeftTemps never takes a
// file its maker has not locked yet. The descriptor, or -1.
int MakeTemp(int folder, std::string* name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    Fd unnamed(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid()) flock(unnamed.get(), LOCK_EX);
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        unsigned char random[kTempSuffixLength];
        sqlite3_randomness(sizeof random, random);
        std::string n = kTempPrefix;
        for (unsigned char r : random)
            n += kLetters[r % (sizeof kLetters - 1)];
        if (unnamed.valid()) {
            if (linkat(AT_FDCWD, self.c_str(), folder, n.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                *name = n;
                fchmod(unnamed.get(), 0600);
                return unnamed.release();
            }
            if (errno == EEXIST) continue;
            unnamed.reset(); // no link from /proc here: made under its name
        }
        const int fd =
            openat(folder, n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        flock(fd, LOCK_EX);
        fchmod(fd, 0600);
        *name = n;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class Made { kCommitted, kRefused, kTaken };

// Makes the store at place with `body`'s change in it (see above). kTaken
// when another process made it first: nothing of this call is left.
Made Create(Place& place, const Body& body, Failure* failure) {
    std::vector<MadeFolder> made;
    if (*failure = MakeFolders(place, made); !failure->ok()) return Made::kRefused;
    RemoveLeftTemps(place.folder.get());
    std::string temp;
    Fd held(MakeTemp(place.folder.get(), &temp));
    if (!held.valid()) {
        const int error = errno;
        RemoveFolders(made);
        *failure = Refusal(
            StoreProblem::kCannotWrite, place.folderPath,
            std::string("no file can be made in the folder: ") + std::strerror(error), true);
        return Made::kRefused;
    }
    const int folder = place.folder.get();
    auto discard = [&] {
        unlinkat(folder, (temp + "-journal").c_str(), 0);
        unlinkat(folder, temp.c_str(), 0);
        RemoveFolders(made);
    };
    Place at;
    at.folder = Fd(dup(folder));
    at.folderPath = place.folderPath;
    at.name = temp;
    at.file = place.folderPath + "/" + temp;
    {
        Connection c;
        if (*failure = c.Open(at, true); !failure->ok()) {
            discard();
            *failure = Refusal(StoreProblem::kCannotWrite, place.file,
                               "SQLite cannot open a new store", true);
            return Made::kRefused;
        }
        *failure = Transaction(c, body);
        if (failure->fault.path == at.file) failure->fault.path = place.file;
    }
    if (!failure->ok()) {
        discard();
        return Made::kRefused;
    }
    const int error = NameWithoutReplacing(folder, temp, place.name);
    if (error == 0) {
        SyncFolder(folder);
        return Made::kCommitted;
    }
    unlinkat(folder, temp.c_str(), 0);
    if (error == EEXIST) return Made::kTaken;
    RemoveFolders(made);
    *failure = Refusal(
        StoreProblem::kCannotWrite, place.file,
        std::string("the new store cannot be given its name: ") + std::strerror(error), true);
    return Made::kRefused;
}

// True when the kept writer's folder is still the user's (or root's) and
// writable by nobody else.
bool FolderStillHolds(const Connection& c) {
    struct stat st;
    return fstat(c.folder(), &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Failure ChangeAt(const std::string& path, const Body& body) {
    if (Writer().Holds(path) && FolderStillHolds(Writer())) return Transaction(Writer(), body);
    Writer().Close();
    for (int attempt = 0; attempt < 2; ++attempt) {
        Place place;
        if (Failure f = Locate(path, true, place); !f.ok()) return f;
        if (place.exists) {
            if (Failure f =
                    CheckFile(place.st, place.file, static_cast<long>(geteuid()), true, false);
                !f.ok())
                return f;
        }
        if (const StoreFault& rule = place.folderRule; rule.problem != StoreProblem::kNone)
            return Refusal(rule.problem, rule.path, rule.detail, true);
        if (place.exists) {
            RemoveLeftTemps(place.folder.get());
            if (Failure f = Writer().Open(place, true); !f.ok()) return f;
            Writer().SetStorePath(path);
            return Transaction(Writer(), body);
        }
        Failure f;
        switch (Create(place, body, &f)) {
        case Made::kCommitted:
            return Failure{};
        case Made::kRefused:
            return f;
        case Made::kTaken:
            break; // made meanwhile by another process: changed there
        }
    }
    return Refusal(StoreProblem::kCannotWrite, path, "the store came and went while it was changed",
                   true);
}

} // namespace

Failure Change(const Body& body) {
    const std::string path = StorePath();
    if (path.empty())
        return Refusal(StoreProblem::kNoPlace, std::string(), "set OS2_DESKTOP_DB or HOME", true);
    NoFileSizeSignal noSignal;
    Failure f = ChangeAt(path, body);
    if (!f.ok() && noSignal.Raised())
        f = Refusal(StoreProblem::kTooLarge, path, "a write passed the file-size limit", true);
    return f;
}

} // namespace hl_internal::store
