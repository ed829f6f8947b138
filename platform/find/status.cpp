// The status reads of the directory search: an entry's record from the
// host's status of it, and a directory's state to tell whether it changed.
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
#include <hl/platform/os2.h>

namespace hl_internal::find {

int g_settleSeconds = DEFAULT_SETTLE_SECONDS;

namespace {

constexpr unsigned STATUS_FIELDS = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                                   STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_CTIME |
                                   STATX_BTIME;

ULONG Saturate(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(value);
}

bool ReadStatus(int dirFd, const char* name, int flags, struct statx& out) {
    ++g_statusCalls;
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

DirState StateOf(const struct statx& status) {
    DirState state;
    state.ino = status.stx_ino;
    state.size = status.stx_size;
    state.devMajor = status.stx_dev_major;
    state.devMinor = status.stx_dev_minor;
    state.nlink = status.stx_nlink;
    state.ctimeSec = status.stx_ctime.tv_sec;
    state.ctimeNsec = status.stx_ctime.tv_nsec;
    state.mtimeSec = status.stx_mtime.tv_sec;
    state.mtimeNsec = status.stx_mtime.tv_nsec;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t latest = state.ctimeSec > state.mtimeSec ? state.ctimeSec : state.mtimeSec;
    state.settled = now.tv_sec - latest >= g_settleSeconds;
    return state;
}

EntryInfo InfoOf(const struct statx& status, bool throughLink) {
    EntryInfo info;
    const bool isDir = S_ISDIR(status.stx_mode);
    const bool isFile = S_ISREG(status.stx_mode);
    if (isDir) info.attributes |= FILE_DIRECTORY;
    if ((!isDir && !isFile) || (isDir && throughLink)) info.attributes |= FILE_SYSTEM;
    if (isFile) info.attributes |= FILE_ARCHIVED;
    if (!(status.stx_mode & S_IWUSR)) info.attributes |= FILE_READONLY;
    if (!isDir) {
        info.size = Saturate(status.stx_size);
        info.allocated = Saturate(uint64_t(status.stx_blocks) * 512u);
    } else {
        info.dir = StateOf(status);
    }
    const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    const int64_t created = hasBirth ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec;
    Pack(status.stx_mtime.tv_sec, info.written, info.writtenTime);
    if (status.stx_atime.tv_sec == status.stx_mtime.tv_sec) {
        info.accessed = info.written;
        info.accessedTime = info.writtenTime;
    } else {
        Pack(status.stx_atime.tv_sec, info.accessed, info.accessedTime);
    }
    if (created == status.stx_mtime.tv_sec) {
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

// A link not read through: dangling, a loop of links, or one whose target
// may not be read. A system entry with the link's own record.
bool LinkNotFollowed(int dirFd, const char* name, EntryInfo& info) {
    struct statx status;
    if (!ReadStatus(dirFd, name, AT_SYMLINK_NOFOLLOW, status)) {
        if (errno == ENOENT) return false;
        info = InfoOfType(DT_LNK);
        return true;
    }
    info = InfoOf(status, false);
    info.attributes = (info.attributes & FILE_READONLY) | FILE_SYSTEM;
    return true;
}

} // namespace

unsigned long g_statusCalls = 0;

int FirstReadFlags(unsigned char type) {
    return type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
}

bool CompleteInfo(int dirFd, const char* name, unsigned char type, int error,
                  const struct statx& first, EntryInfo& info) {
    if (type == DT_LNK) {
        if (error != 0) return LinkNotFollowed(dirFd, name, info);
        info = InfoOf(first, true);
        return true;
    }
    if (error != 0) {
        if (error == ENOENT) return false;
        info = InfoOfType(type);
        return true;
    }
    if (!S_ISLNK(first.stx_mode)) {
        info = InfoOf(first, false);
        return true;
    }
    struct statx target; // a link the listing did not tell
    if (ReadStatus(dirFd, name, 0, target)) {
        info = InfoOf(target, true);
        return true;
    }
    info = InfoOf(first, false);
    info.attributes = (info.attributes & FILE_READONLY) | FILE_SYSTEM;
    return true;
}

bool ReadInfo(int dirFd, const char* name, unsigned char type, EntryInfo& info) {
    struct statx status;
    const int error = ReadStatus(dirFd, name, FirstReadFlags(type), status) ? 0 : errno;
    return CompleteInfo(dirFd, name, type, error, status, info);
}

unsigned StatusFields() {
    return STATUS_FIELDS;
}

bool ReadOwnInfo(int fd, EntryInfo& info) {
    struct statx status;
    if (!ReadStatus(fd, "", AT_EMPTY_PATH, status)) return false;
    info = InfoOf(status, false);
    return true;
}

bool ReadDirectoryInfo(int dirFd, const char* path, EntryInfo& info) {
    struct statx status;
    if (!ReadStatus(dirFd, path, 0, status)) return false;
    if (!S_ISDIR(status.stx_mode)) {
        errno = ENOTDIR;
        return false;
    }
    info = InfoOf(status, false);
    return true;
}

bool ReadDirState(int fd, DirState& state) {
    struct statx status;
    if (!ReadStatus(fd, "", AT_EMPTY_PATH, status)) return false;
    if (!S_ISDIR(status.stx_mode)) return false;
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
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0x794C7630: // overlay
        known.push_back({state.devMajor, state.devMinor, true});
        return true;
    default:
        known.push_back({state.devMajor, state.devMinor, false});
        return false;
    }
}

} // namespace hl_internal::find
