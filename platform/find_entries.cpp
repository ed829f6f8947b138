// The entries of one directory search: matching, attributes and the status
// read of each entry returned.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/find_internal.h"
#include "platform/os2.h"

namespace findsearch {
namespace {

constexpr ULONG SELECTING = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

ULONG Saturate(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(value);
}

bool Admits(ULONG attributes, const Search& search) {
    return ((attributes & SELECTING) & ~search.may) == 0 &&
           (attributes & search.must) == search.must;
}

// Whether an entry whose attributes are known but for FILE_READONLY may be
// admitted: read-only never excludes, so only a must-have can reject it.
bool MayAdmit(ULONG known, const Search& search) {
    return Admits(known | FILE_READONLY, search);
}

bool IsHiddenName(const char* name) {
    return name[0] == '.' && name[1] != '\0' && strcmp(name, "..") != 0;
}

// A host name that OS/2 notation cannot name without changing what a path
// means: a "\" would split it, a ":" second would make its first letter a
// drive in a relative path.
bool IsNameable(const char* name, size_t length) {
    if (length >= CCHMAXPATHCOMP) return false;
    if (memchr(name, '\\', length) != nullptr) return false;
    return !(length >= 2 && name[1] == ':');
}

bool ReadStatus(int dirFd, const char* name, int flags, struct statx& out) {
    return statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &out) == 0;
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
    }
    const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    PlatformPackHostTime(hasBirth ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec, info.created,
                         info.createdTime);
    PlatformPackHostTime(status.stx_atime.tv_sec, info.accessed, info.accessedTime);
    PlatformPackHostTime(status.stx_mtime.tv_sec, info.written, info.writtenTime);
    return info;
}

// Reads the status of entry `name` of the open directory. `type` is the
// entry's type from the listing (DT_UNKNOWN when it did not say). False when
// the entry has gone meanwhile. An entry whose status cannot be read (a
// directory without search right) keeps the attributes its type gives.
bool ReadInfo(int dirFd, const char* name, unsigned char type, EntryInfo& info) {
    struct statx status;
    if (type != DT_LNK) {
        if (ReadStatus(dirFd, name, AT_SYMLINK_NOFOLLOW, status)) {
            if (!S_ISLNK(status.stx_mode)) {
                info = InfoOf(status, false);
                return true;
            }
        } else {
            if (errno == ENOENT) return false;
            info = EntryInfo{};
            info.attributes = type == DT_DIR   ? FILE_DIRECTORY
                              : type == DT_REG ? FILE_ARCHIVED
                                               : FILE_SYSTEM;
            return true;
        }
    }
    if (ReadStatus(dirFd, name, 0, status)) {
        info = InfoOf(status, true);
        return true;
    }
    // A dangling link, a loop of links, or one whose target may not be read.
    if (!ReadStatus(dirFd, name, AT_SYMLINK_NOFOLLOW, status)) return false;
    info = InfoOf(status, false);
    info.attributes = (info.attributes & FILE_READONLY) | FILE_SYSTEM;
    return true;
}

std::string Parent(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos || host == "/") return "";
    return slash == 0 ? "/" : host.substr(0, slash);
}

std::string BaseName(const std::string& host) {
    return host.substr(host.find_last_of('/') + 1);
}

// The record of directory `dirHost` itself as the listing of its parent had
// it (a real directory only: a link to it carries FILE_SYSTEM).
const EntryInfo* RememberedDirectory(const std::string& dirHost) {
    const std::string parent = Parent(dirHost);
    if (parent.empty()) return nullptr;
    const EntryInfo* info = RememberedInfo(parent, BaseName(dirHost));
    return info != nullptr && !(info->attributes & FILE_SYSTEM) ? info : nullptr;
}

void Fill(FILEFINDBUF3& record, const EntryInfo& info, const char* name, size_t length) {
    record.oNextEntryOffset = 0;
    record.fdateCreation = info.created;
    record.ftimeCreation = info.createdTime;
    record.fdateLastAccess = info.accessed;
    record.ftimeLastAccess = info.accessedTime;
    record.fdateLastWrite = info.written;
    record.ftimeLastWrite = info.writtenTime;
    record.cbFile = info.size;
    record.cbFileAlloc = info.allocated;
    record.attrFile = info.attributes | (IsHiddenName(name) ? FILE_HIDDEN : 0);
    record.cchName = static_cast<UCHAR>(length);
    memcpy(record.achName, name, length + 1);
}

// "." (step 0) or ".." (step 1) of the directory searched.
bool DotEntry(Search& search, const char* name, FILEFINDBUF3& record) {
    if (search.atRoot || !MayAdmit(FILE_DIRECTORY, search)) return false;
    if (!PlatformMatchName(search.pattern.c_str(), name)) return false;
    const EntryInfo* known = RememberedInfo(search.host, name);
    if (known == nullptr)
        known = RememberedDirectory(name[1] == '\0' ? search.host : Parent(search.host));
    EntryInfo info;
    if (known != nullptr) {
        info = *known;
    } else {
        if (!ReadInfo(search.fd, name, DT_DIR, info)) return false;
        search.listed[name] = info;
    }
    if (!Admits(info.attributes, search)) return false;
    Fill(record, info, name, strlen(name));
    return true;
}

bool HostEntry(Search& search, const dirent64& entry, FILEFINDBUF3& record) {
    const char* name = entry.d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    const size_t length = strlen(name);
    if (!IsNameable(name, length)) return false;
    if (!PlatformMatchName(search.pattern.c_str(), name)) return false;
    const ULONG hidden = IsHiddenName(name) ? FILE_HIDDEN : 0;
    const unsigned char type = entry.d_type;
    if (type == DT_REG && !MayAdmit(FILE_ARCHIVED | hidden, search)) return false;
    if (type == DT_DIR && !MayAdmit(FILE_DIRECTORY | hidden, search)) return false;
    if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN &&
        !MayAdmit(FILE_SYSTEM | hidden, search))
        return false;

    EntryInfo info;
    const EntryInfo* known = type == DT_REG ? nullptr : RememberedInfo(search.host, name);
    if (known != nullptr) {
        info = *known;
    } else {
        if (!ReadInfo(search.fd, name, type, info)) return false;
        if (type != DT_REG) search.listed[name] = info;
    }
    if (!Admits(info.attributes | hidden, search)) return false;
    Fill(record, info, name, length);
    return true;
}

} // namespace

bool NextEntry(Search& search, FILEFINDBUF3& record) {
    while (!search.ended) {
        if (search.step < 2) {
            const char* name = search.step == 0 ? "." : "..";
            ++search.step;
            if (DotEntry(search, name, record)) return true;
            continue;
        }
        if (search.readPos >= search.readEnd) {
            const ssize_t got = getdents64(search.fd, search.area, sizeof search.area);
            if (got <= 0) { // the end, or a directory that has gone
                search.ended = true;
                return false;
            }
            search.readPos = 0;
            search.readEnd = static_cast<size_t>(got);
        }
        const auto* entry = reinterpret_cast<const dirent64*>(search.area + search.readPos);
        search.readPos += entry->d_reclen;
        if (HostEntry(search, *entry, record)) return true;
    }
    return false;
}

} // namespace findsearch
