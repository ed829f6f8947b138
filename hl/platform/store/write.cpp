// Changes to the store: the writing connection, the store's creation and
// the transaction every change runs in.
//
// A store that does not exist is made under a name of its own beside the
// path (".hl-store.XXXXXX", mode 0600), filled in and changed in one
// transaction, and only then given the store's name, by a rename that
// never replaces a file (RENAME_NOREPLACE, or link where the file system
// has no such rename). Readers see no store or the whole first change,
// never a store half made; a change that fails leaves nothing; of two
// processes that create the store at once, the second finds the first's
// store at the name and makes its change there.
//
// The writing connection is kept between calls as long as the file at the
// store's path is the one it has open (device and inode, one stat a call).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/store/connection.h>
#include <hl/platform/store/store.h>

namespace hl_internal::store {
namespace {

KeptConnection g_writer;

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
// back when anything fails; a failure `body` did not record itself is
// recorded from SQLite's result.
bool Transaction(sqlite3* db, const std::string& file, const std::function<bool(sqlite3*)>& body) {
    if (!Exec(db, "BEGIN IMMEDIATE")) return FailOnStore(db, file, true);
    const unsigned failures = FailureCount();
    int rc = SQLITE_OK;
    bool done = false;
    switch (Examine(db, file, &rc)) {
    case Verdict::kFault:
        FailOnFault(true);
        break;
    case Verdict::kEmpty:
        done = FillIn(db) && body(db);
        break;
    case Verdict::kAdopt: {
        const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId);
        done = Exec(db, mark.c_str()) && body(db);
        break;
    }
    case Verdict::kStore:
        done = body(db);
        break;
    }
    if (done) {
        if (Exec(db, "COMMIT")) return true;
        FailOnStore(db, file, true);
    } else if (FailureCount() == failures) {
        FailOnStore(db, file, true);
    }
    Exec(db, "ROLLBACK");
    return false;
}

std::string Parent(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Gives the new store at `from` the name `to` unless a file has it. 0, or
// the errno (EEXIST: another process made the store first).
int NameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

enum class Made { kCommitted, kRefused, kTaken };

// Makes the store at place.file with `body`'s change in it (see above).
// kTaken when another process made it first: nothing of this call is left.
Made Create(const Place& place, const std::function<bool(sqlite3*)>& body) {
    if (!MayCreateIn(place)) {
        FailOnFault(true);
        return Made::kRefused;
    }
    std::vector<std::string> made;
    if (!MakeFolders(place, made)) {
        FailOnFault(true);
        return Made::kRefused;
    }
    const std::string folder = Parent(place.file);
    std::string name = folder + "/.hl-store.XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        RemoveFolders(made);
        SetFault(StoreProblem::kCannotWrite, folder,
                 std::string("no file can be made in the folder: ") + std::strerror(error));
        FailOnFault(true);
        return Made::kRefused;
    }
    name = buffer.data();
    fchmod(fd, 0600);
    close(fd);
    auto discard = [&] {
        unlink(name.c_str());
        unlink((name + "-journal").c_str());
        RemoveFolders(made);
    };
    sqlite3* db = Open(name, SQLITE_OPEN_READWRITE);
    if (db == nullptr) {
        discard();
        SetFault(StoreProblem::kCannotWrite, place.file, "SQLite cannot open a new store");
        FailOnFault(true);
        return Made::kRefused;
    }
    Configure(db);
    Exec(db, "PRAGMA foreign_keys=ON");
    const bool committed = Transaction(db, place.file, body);
    sqlite3_close_v2(db);
    if (!committed) {
        discard();
        return Made::kRefused;
    }
    const int error = NameWithoutReplacing(name, place.file);
    if (error == 0) {
        SyncFolder(folder);
        return Made::kCommitted;
    }
    unlink(name.c_str());
    if (error == EEXIST) return Made::kTaken;
    RemoveFolders(made);
    SetFault(StoreProblem::kCannotWrite, place.file,
             std::string("the new store cannot be given its name: ") + std::strerror(error));
    FailOnFault(true);
    return Made::kRefused;
}

// The writing connection to the store that is at place.file, opened when
// the ownership rule lets the user write it; null with the failure recorded.
sqlite3* OpenExisting(const std::string& path, const Place& place) {
    if (!MayWriteFile(place)) {
        FailOnFault(true);
        return nullptr;
    }
    if (Verdict verdict; HeaderVerdict(place.file, &verdict) && verdict == Verdict::kFault) {
        FailOnFault(true);
        return nullptr;
    }
    sqlite3* db = Open(place.file, SQLITE_OPEN_READWRITE);
    if (db == nullptr) {
        SetFault(StoreProblem::kCannotWrite, place.file, WhyNotOpened(place.file, true));
        FailOnFault(true);
        return nullptr;
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        SetFault(StoreProblem::kCannotWrite, place.file, "the user may not write the file");
        FailOnFault(true);
        return nullptr;
    }
    Configure(db);
    Exec(db, "PRAGMA foreign_keys=ON"); // a replaced object's settings go with it
    g_writer = KeptConnection{path, place.file, place.st.st_dev, place.st.st_ino, db};
    return db;
}

} // namespace

namespace {

bool ChangeAt(const std::string& path, const std::function<bool(sqlite3*)>& body) {
    if (g_writer.db != nullptr) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && g_writer.Holds(path, st) && st.st_uid == geteuid()) {
            if (!SideFilesTrusted(g_writer.file, geteuid())) return FailOnFault(true);
            return Transaction(g_writer.db, g_writer.file, body);
        }
        g_writer.Close();
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Place place;
        if (!Locate(path, place)) return FailOnFault(true);
        if (place.exists) {
            sqlite3* db = OpenExisting(path, place);
            return db != nullptr && Transaction(db, place.file, body);
        }
        switch (Create(place, body)) {
        case Made::kCommitted:
            return true;
        case Made::kRefused:
            return false;
        case Made::kTaken:
            break; // made meanwhile by another process: changed there
        }
    }
    SetFault(StoreProblem::kCannotWrite, path, "the store came and went while it was changed");
    return FailOnFault(true);
}

} // namespace

bool Change(const std::function<bool(sqlite3*)>& body) {
    BeginCall();
    const std::string path = StorePath();
    if (path.empty()) {
        SetFault(StoreProblem::kNoPlace, std::string(), "set OS2_DESKTOP_DB or HOME");
        return FailOnFault(true);
    }
    NoFileSizeSignal noSignal;
    if (ChangeAt(path, body)) return true;
    if (noSignal.Raised()) {
        SetFault(StoreProblem::kTooLarge, path, "a write passed the file-size limit");
        FailOnFault(true);
    }
    return false;
}

} // namespace hl_internal::store
