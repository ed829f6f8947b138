// The store's SQLite VFS (vfs.h): a thin layer over the host's own ("unix")
// that decides which file each of the store's names opens. SQLite's own
// code does all reading, writing, locking and syncing of the files; this
// layer only hands it the checked files, as /proc/self/fd/N of a
// descriptor opened here. Locks stay SQLite's own, shared with every other
// connection to the same file in the process: the descriptors kept here
// are O_PATH ones or closed at once, and closing them drops no POSIX lock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <hl/platform/store/place.h>
#include <hl/platform/store/vfs.h>

namespace hl_internal::store {
namespace {

constexpr char kPrefix[] = "hl-store-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr int kNameRoom = 64; // "/proc/self/fd/N" and "hl-store-N-journal", NUL NUL

struct Slot {
    bool used = false;
    VfsFiles files;
    StoreFault refused;
    // /proc/self/fd/N of the file and of the journal, kept while SQLite has
    // them (it keeps the pointers, for its messages).
    char dbName[kNameRoom] = {};
    char journalName[kNameRoom] = {};
};
// Never destroyed: connections kept in other files' statics may close after
// this file's statics are gone at exit.
// Made at their first use, so that start-up pays nothing for them.
Slot* Slots() {
    static Slot* const slots = new Slot[kMaxBoundConnections];
    return slots;
}

sqlite3_vfs* g_host = nullptr;

// The host VFS opens every file with O_NOFOLLOW, which a /proc/self/fd/N
// name, a link to the descriptor's file, cannot pass: such a name (only
// this VFS hands the host VFS one) is opened without it, everything else
// as the host VFS asks.
using OpenCall = int (*)(const char*, int, int);
OpenCall g_hostOpen = nullptr;
constexpr char kProcFd[] = "/proc/self/fd/";

int HostOpen(const char* name, int flags, int mode) {
    if (std::strncmp(name, kProcFd, sizeof kProcFd - 1) == 0) flags &= ~O_NOFOLLOW;
    return g_hostOpen(name, flags, mode);
}

enum class Kind { kNone, kMain, kJournal, kOther };

// The slot and the kind of file `name` stands for.
Kind Parse(const char* name, Slot** slot) {
    if (name == nullptr || std::strncmp(name, kPrefix, kPrefixLength) != 0) return Kind::kNone;
    const char digit = name[kPrefixLength];
    if (digit < '0' || digit >= '0' + kMaxBoundConnections) return Kind::kNone;
    *slot = &Slots()[digit - '0'];
    if (!(*slot)->used) return Kind::kNone;
    const char* rest = name + kPrefixLength + 1;
    if (*rest == '\0') return Kind::kMain;
    if (std::strcmp(rest, "-journal") == 0) return Kind::kJournal;
    return Kind::kOther;
}

int Refuse(Slot* slot, const Failure& why) {
    slot->refused = why.fault;
    return SQLITE_IOERR;
}

void ProcName(char (&out)[kNameRoom], int fd) {
    std::memset(out, 0, sizeof out); // SQLite looks past the name's NUL for parameters
    std::snprintf(out, sizeof out - 2, "%s%d", kProcFd, fd);
}

int OpenJournal(sqlite3_vfs* vfs, Slot* slot, sqlite3_file* file, int flags, int* outFlags) {
    const VfsFiles& f = slot->files;
    const std::string name = f.name + "-journal";
    const std::string path = f.path + "-journal";
    const bool write = (flags & SQLITE_OPEN_READWRITE) != 0;
    constexpr int kSafe = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool made = false;
    Fd fd;
    if (write && (flags & SQLITE_OPEN_CREATE) != 0) {
        fd.reset(openat(f.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kSafe, 0600));
        made = fd.valid();
        // 0600 whatever the umask: SQLite reopens it for writing by its
        // /proc name, which a umask of 0277 would leave read-only.
        if (made && fchmod(fd.get(), 0600) != 0) {
            unlinkat(f.folder, name.c_str(), 0);
            fd.reset(-1);
            made = false;
        }
    }
    if (!fd.valid()) fd.reset(openat(f.folder, name.c_str(), (write ? O_RDWR : O_RDONLY) | kSafe));
    if (!fd.valid()) {
        if (errno == ENOENT) return SQLITE_CANTOPEN;
        if (errno == ELOOP)
            return Refuse(slot,
                          Refusal(StoreProblem::kUntrusted, path,
                                  "SQLite's file beside the store is a symbolic link", f.writing));
        slot->refused =
            StoreFault{f.writing ? StoreProblem::kCannotWrite : StoreProblem::kUnreadable, path,
                       std::strerror(errno)};
        return SQLITE_IOERR;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return SQLITE_IOERR;
    if (Failure bad = CheckFile(st, path, static_cast<long>(f.owner), f.writing, true); !bad.ok()) {
        if (made) unlinkat(f.folder, name.c_str(), 0);
        return Refuse(slot, bad);
    }
    if (made) SyncFolder(f.folder); // the journal's name survives a power cut before any write
    ProcName(slot->journalName, fd.get());
    (void)vfs;
    return g_host->xOpen(g_host, slot->journalName, file,
                         flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE), outFlags);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Slot* slot = nullptr;
    switch (Parse(name, &slot)) {
    case Kind::kNone:
        return g_host->xOpen(g_host, name, file, flags, outFlags); // SQLite's temporary files
    case Kind::kMain:
        ProcName(slot->dbName, slot->files.file);
        return g_host->xOpen(g_host, slot->dbName, file, flags & ~SQLITE_OPEN_CREATE, outFlags);
    case Kind::kJournal:
        return OpenJournal(vfs, slot, file, flags, outFlags);
    case Kind::kOther:
        break;
    }
    return Refuse(slot, Refusal(StoreProblem::kNotAStore, slot->files.path,
                                "a database kept in WAL mode, which the desktop store never is",
                                slot->files.writing));
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    Slot* slot = nullptr;
    switch (Parse(name, &slot)) {
    case Kind::kNone:
        return g_host->xDelete(g_host, name, syncFolder);
    case Kind::kJournal: {
        const std::string journal = slot->files.name + "-journal";
        if (unlinkat(slot->files.folder, journal.c_str(), 0) != 0)
            return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
        if (syncFolder & 1) {
            Fd folder(openat(slot->files.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.valid() && fsync(folder.get()) != 0) return SQLITE_IOERR_DIR_FSYNC;
        }
        return SQLITE_OK;
    }
    default:
        return SQLITE_IOERR_DELETE; // the store's own file, a WAL: never removed by SQLite
    }
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
    Slot* slot = nullptr;
    const Kind kind = Parse(name, &slot);
    if (kind == Kind::kNone) return g_host->xAccess(g_host, name, flags, result);
    std::string file = slot->files.name;
    if (kind != Kind::kMain) file += name + kPrefixLength + 1;
    struct stat st;
    const bool there = fstatat(slot->files.folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (flags == SQLITE_ACCESS_EXISTS)
        *result = there && (!S_ISREG(st.st_mode) || st.st_size > 0); // as the host's VFS counts
    else
        *result = there && faccessat(slot->files.folder, file.c_str(), R_OK | W_OK, 0) == 0;
    return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    Slot* slot = nullptr;
    if (Parse(name, &slot) == Kind::kNone) return g_host->xFullPathname(g_host, name, size, out);
    const size_t n = std::strlen(name);
    if (n + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, n + 1);
    return SQLITE_OK;
}

void* DlOpen(sqlite3_vfs*, const char* name) {
    return g_host->xDlOpen(g_host, name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
    g_host->xDlError(g_host, n, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_host->xDlSym(g_host, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    g_host->xDlClose(g_host, handle);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return g_host->xRandomness(g_host, n, out);
}
int Sleep(sqlite3_vfs*, int us) {
    return g_host->xSleep(g_host, us);
}
int CurrentTime(sqlite3_vfs*, double* now) {
    return g_host->xCurrentTime(g_host, now);
}
int LastError(sqlite3_vfs*, int n, char* out) {
    return g_host->xGetLastError(g_host, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return g_host->xCurrentTimeInt64(g_host, now);
}

sqlite3_vfs g_vfs = {2,       0,           0,         nullptr,          "hl-store",
                     nullptr, Open,        Delete,    Access,           FullPathname,
                     DlOpen,  DlError,     DlSym,     DlClose,          Randomness,
                     Sleep,   CurrentTime, LastError, CurrentTimeInt64, nullptr,
                     nullptr, nullptr};

} // namespace

const char* VfsName() {
    if (g_host == nullptr) {
        sqlite3_vfs* host = sqlite3_vfs_find("unix");
        if (host == nullptr) host = sqlite3_vfs_find(nullptr);
        g_vfs.szOsFile = host->szOsFile;
        g_vfs.mxPathname = host->mxPathname;
        g_host = host;
        if (host->iVersion >= 3 && host->xGetSystemCall != nullptr) {
            g_hostOpen = reinterpret_cast<OpenCall>(host->xGetSystemCall(host, "open"));
            if (g_hostOpen != nullptr)
                host->xSetSystemCall(host, "open", reinterpret_cast<sqlite3_syscall_ptr>(HostOpen));
        }
        sqlite3_vfs_register(&g_vfs, 0);
    }
    return g_vfs.zName;
}

std::string Bind(const VfsFiles& files) {
    for (int i = 0; i < kMaxBoundConnections; ++i) {
        if (Slots()[i].used) continue;
        Slots()[i].used = true;
        Slots()[i].files = files;
        Slots()[i].refused = StoreFault{};
        return kPrefix + std::to_string(i);
    }
    return std::string();
}

void Unbind(const std::string& name) {
    Slot* slot = nullptr;
    if (Parse(name.c_str(), &slot) == Kind::kMain) *slot = Slot{};
}

StoreFault Refused(const std::string& name) {
    Slot* slot = nullptr;
    return Parse(name.c_str(), &slot) == Kind::kMain ? slot->refused : StoreFault{};
}

void ClearRefusal(const std::string& name) {
    Slot* slot = nullptr;
    if (Parse(name.c_str(), &slot) == Kind::kMain) slot->refused = StoreFault{};
}

} // namespace hl_internal::store
