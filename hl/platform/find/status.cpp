// The status reads of the directory search: an entry's record from the
// host's status of it, and a directory's state to tell whether it changed.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/clock/clock.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/hooks.h>
#include <hl/platform/os2.h>

namespace hl_internal::find {

namespace {

constexpr unsigned STATUS_FIELDS = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                                   STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_CTIME |
                                   STATX_BTIME;

ULONG Saturate(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(value);
}

bool ReadStatus(int dirFd, const char* name, int flags, struct statx& out) {
    g_statusCalls.fetch_add(1, std::memory_order_relaxed);
    return statx(dirFd, name, flags, STATUS_FIELDS, &out) == 0;
}

// clock::PackHostTime, remembering the last results: the entries of a
// directory mostly share a few stamps, and the packing depends on nothing but
// the seconds once the user's zone is remembered (at the first packing).
void Pack(int64_t seconds, FDATE& date, FTIME& time) {
    struct Slot {
        int64_t seconds;
        FDATE date;
        FTIME time;
        bool used;
    };
    static Slot slots[256];
    Slot& slot = slots[static_cast<uint64_t>(seconds) % 256];
    if (!slot.used || slot.seconds != seconds) {
        hl_internal::clock::PackHostTime(seconds, slot.date, slot.time);
        slot.seconds = seconds;
        slot.used = true;
    }
    date = slot.date;
    time = slot.time;
}

DirState StateOf(const StatusOutcome& status) {
    DirState state;
    state.ino = status.ino;
    state.size = status.size;
    state.devMajor = status.devMajor;
    state.devMinor = status.devMinor;
    state.nlink = status.nlink;
    state.ctimeSec = status.ctime.tv_sec;
    state.ctimeNsec = status.ctime.tv_nsec;
    state.mtimeSec = status.mtime.tv_sec;
    state.mtimeNsec = status.mtime.tv_nsec;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t latest = state.ctimeSec > state.mtimeSec ? state.ctimeSec : state.mtimeSec;
    const int settle = g_hooks != nullptr ? g_hooks->settleSeconds : DEFAULT_SETTLE_SECONDS;
    state.settled = now.tv_sec - latest >= settle;
    return state;
}

// Keeps what the records need of a host status.
void Keep(const struct statx& from, StatusOutcome& to) {
    to.mask = from.stx_mask;
    to.mode = from.stx_mode;
    to.nlink = from.stx_nlink;
    to.devMajor = from.stx_dev_major;
    to.devMinor = from.stx_dev_minor;
    to.ino = from.stx_ino;
    to.size = from.stx_size;
    to.blocks = from.stx_blocks;
    to.atime = from.stx_atime;
    to.mtime = from.stx_mtime;
    to.ctime = from.stx_ctime;
    to.btime = from.stx_btime;
}

EntryInfo InfoOf(const StatusOutcome& status, bool throughLink) {
    EntryInfo info;
    const bool isDir = S_ISDIR(status.mode);
    const bool isFile = S_ISREG(status.mode);
    if (isDir) info.attributes |= FILE_DIRECTORY;
    if ((!isDir && !isFile) || (isDir && throughLink)) info.attributes |= FILE_SYSTEM;
    if (isFile) info.attributes |= FILE_ARCHIVED;
    if (!(status.mode & S_IWUSR)) info.attributes |= FILE_READONLY;
    if (!isDir) {
        info.size = Saturate(status.size);
        info.allocated = Saturate(status.blocks * 512u);
    } else {
        info.dir = StateOf(status);
    }
    const bool hasBirth = (status.mask & STATX_BTIME) != 0;
    const int64_t created = hasBirth ? status.btime.tv_sec : status.ctime.tv_sec;
    Pack(status.mtime.tv_sec, info.written, info.writtenTime);
    if (status.atime.tv_sec == status.mtime.tv_sec) {
        info.accessed = info.written;
        info.accessedTime = info.writtenTime;
    } else {
        Pack(status.atime.tv_sec, info.accessed, info.accessedTime);
    }
    if (created == status.mtime.tv_sec) {
        info.created = info.written;
        info.createdTime = info.writtenTime;
    } else {
        Pack(created, info.created, info.createdTime);
    }
    return info;
}

// The record of an entry whose status may not be read (it lies in a directory
// that may be read but not searched): what its type tells.
EntryInfo InfoOfType(unsigned char type) {
    EntryInfo info;
    info.attributes = type == DT_DIR   ? FILE_DIRECTORY
                      : type == DT_REG ? FILE_ARCHIVED
                                       : FILE_SYSTEM;
    return info;
}

bool Read(int dirFd, const char* name, int flags, StatusOutcome& out) {
    struct statx status;
    if (!ReadStatus(dirFd, name, flags, status)) return false;
    Keep(status, out);
    return true;
}

// A link not read through: dangling, a loop of links, or one whose target
// may not be read. A system entry with the link's own status.
void LinkNotFollowed(int dirFd, const char* name, StatusOutcome& out) {
    if (Read(dirFd, name, AT_SYMLINK_NOFOLLOW, out))
        out.kind = StatusOutcome::LINK_ITSELF;
    else
        out.kind = errno == ENOENT ? StatusOutcome::GONE : StatusOutcome::OF_TYPE;
}

} // namespace

std::atomic<unsigned long> g_statusCalls{0};

void ReadOutcome(int dirFd, const char* name, unsigned char type, StatusOutcome& out) {
    out.throughLink = false;
    if (type == DT_LNK) {
        if (Read(dirFd, name, 0, out)) {
            out.kind = StatusOutcome::READ;
            out.throughLink = true;
        } else {
            LinkNotFollowed(dirFd, name, out);
        }
        return;
    }
    if (!Read(dirFd, name, AT_SYMLINK_NOFOLLOW, out)) {
        out.kind = errno == ENOENT ? StatusOutcome::GONE : StatusOutcome::OF_TYPE;
        return;
    }
    out.kind = StatusOutcome::READ;
    if (!S_ISLNK(out.mode)) return;
    // A link the listing did not tell: its target's status, else its own.
    StatusOutcome target;
    if (Read(dirFd, name, 0, target)) {
        out = target;
        out.kind = StatusOutcome::READ;
        out.throughLink = true;
    } else {
        out.kind = StatusOutcome::LINK_ITSELF;
    }
}

bool InfoFromOutcome(const StatusOutcome& outcome, unsigned char type, EntryInfo& info) {
    switch (outcome.kind) {
    case StatusOutcome::GONE:
        return false;
    case StatusOutcome::OF_TYPE:
        info = InfoOfType(type);
        return true;
    case StatusOutcome::LINK_ITSELF:
        info = InfoOf(outcome, false);
        info.attributes = (info.attributes & FILE_READONLY) | FILE_SYSTEM;
        return true;
    default:
        info = InfoOf(outcome, outcome.throughLink);
        return true;
    }
}

bool ReadInfo(int dirFd, const char* name, unsigned char type, EntryInfo& info) {
    StatusOutcome outcome;
    ReadOutcome(dirFd, name, type, outcome);
    return InfoFromOutcome(outcome, type, info);
}

unsigned StatusFields() {
    return STATUS_FIELDS;
}

bool ReadOwnInfo(int fd, EntryInfo& info) {
    StatusOutcome status;
    if (!Read(fd, "", AT_EMPTY_PATH, status)) return false;
    info = InfoOf(status, false);
    return true;
}

bool ReadDirectoryInfo(int dirFd, const char* path, EntryInfo& info) {
    StatusOutcome status;
    if (!Read(dirFd, path, 0, status)) return false;
    if (!S_ISDIR(status.mode)) {
        errno = ENOTDIR;
        return false;
    }
    info = InfoOf(status, false);
    return true;
}

bool ReadIdentity(int fd, uint64_t& device, uint64_t& inode) {
    struct statx status;
    g_statusCalls.fetch_add(1, std::memory_order_relaxed);
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO, &status) != 0) return false;
    device = (uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
    inode = status.stx_ino;
    return true;
}

bool ReadDirState(int fd, DirState& state) {
    StatusOutcome status;
    if (!Read(fd, "", AT_EMPTY_PATH, status)) return false;
    if (!S_ISDIR(status.mode)) return false;
    state = StateOf(status);
    return true;
}

bool TrustsDirectoryTimes(int fd, const DirState& state) {
    struct Device {
        uint32_t major, minor;
        bool trusted;
    };
    static std::vector<Device> known;
    for (const Device& device : known)
        if (device.major == state.devMajor && device.minor == state.devMinor) return device.trusted;
    struct statfs info;
    if (fstatfs(fd, &info) != 0) return false;
    // Not overlayfs: a change made in a lower layer leaves the merged
    // directory's times as they were.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
        known.push_back({state.devMajor, state.devMinor, true});
        return true;
    default:
        known.push_back({state.devMajor, state.devMinor, false});
        return false;
    }
}

} // namespace hl_internal::find
