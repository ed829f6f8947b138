// DosFindFirst, DosFindNext, DosFindClose: the search handles and what they
// remember for nested searches.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/drives_internal.h"
#include "platform/find_internal.h"
#include "platform/host_error.h"
#include "platform/os2.h"

static_assert(offsetof(FILEFINDBUF3, achName) == FIND_RECORD_NAME_OFFSET);
static_assert(FindRecordSize(CCHMAXPATHCOMP - 1) <= sizeof(FILEFINDBUF3));

namespace findsearch {
namespace {

constexpr ULONG ATTRIBUTE_BITS =
    FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// Index = handle; 0 is never used, 1 is HDIR_SYSTEM.
std::vector<std::unique_ptr<Search>> g_searches(2);
int g_openCount = 0;

// The search closed last while others stayed open: its directory, still
// open for the next search of the same directory, and its records.
struct Closed {
    std::string host;
    int fd = -1;
    InfoMap listed;
};
Closed g_lastClosed;

void ForgetClosed() {
    if (g_lastClosed.fd >= 0) close(g_lastClosed.fd);
    g_lastClosed = Closed{};
}

Search* Find(HDIR hdir) {
    if (hdir == 0 || hdir >= g_searches.size()) return nullptr;
    return g_searches[hdir].get();
}

void Close(HDIR hdir) {
    std::unique_ptr<Search> search = std::move(g_searches[hdir]);
    --g_openCount;
    ForgetClosed();
    if (g_openCount > 0) {
        g_lastClosed.host = std::move(search->host);
        g_lastClosed.fd = search->fd;
        g_lastClosed.listed = std::move(search->listed);
    } else {
        close(search->fd);
    }
}

HDIR FreeHandle() {
    for (HDIR h = 2; h < g_searches.size(); ++h)
        if (!g_searches[h]) return h;
    g_searches.emplace_back();
    return static_cast<HDIR>(g_searches.size() - 1);
}

APIRET OpenFailure(int error) {
    return HostErrorCode(error, ERROR_PATH_NOT_FOUND); // ENOENT, ENOTDIR, ELOOP ...
}

// Splits `fileSpec` into its directory part and its pattern.
void SplitSpec(const char* fileSpec, std::string& directory, std::string& pattern) {
    const char* last = nullptr;
    for (const char* p = fileSpec; *p; ++p)
        if (*p == '\\' || *p == '/') last = p;
    const char* cut = last != nullptr ? last + 1 : fileSpec;
    if (last == nullptr && fileSpec[0] != '\0' && fileSpec[1] == ':') cut = fileSpec + 2;
    directory.assign(fileSpec, cut);
    pattern.assign(cut);
}

// Opens directory `host`, relative to its parent when a search has that open
// (saving the walk of the whole path).
int OpenDirectory(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < host.size()) {
        const std::string parent = host.substr(0, slash);
        for (const std::unique_ptr<Search>& search : g_searches)
            if (search && search->fd >= 0 && search->host == parent)
                return openat(search->fd, host.c_str() + slash + 1,
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Places the record in the caller's area when it fits.
bool Deliver(const FILEFINDBUF3& record, void* buffer, ULONG size) {
    const ULONG needed = FindRecordSize(record.cchName);
    if (size < needed) return false;
    memcpy(buffer, &record, needed);
    return true;
}

} // namespace

const EntryInfo* RememberedInfo(const std::string& dirHost, const std::string& name) {
    for (const std::unique_ptr<Search>& search : g_searches) {
        if (!search || search->host != dirHost) continue;
        auto it = search->adopted.find(name);
        if (it != search->adopted.end()) return &it->second;
        it = search->listed.find(name);
        if (it != search->listed.end()) return &it->second;
    }
    return nullptr;
}

} // namespace findsearch

using namespace findsearch;

APIRET DosFindFirst(PCSZ fileSpec, HDIR* phdir, ULONG attributes, void* buffer, ULONG size,
                    ULONG* count, ULONG infoLevel) {
    if (phdir == nullptr) return ERROR_INVALID_PARAMETER;
    const HDIR requested = *phdir;
    if (requested != HDIR_CREATE && requested != HDIR_SYSTEM && Find(requested) == nullptr)
        return ERROR_INVALID_HANDLE;
    if (requested != HDIR_CREATE && Find(requested) != nullptr) Close(requested);
    if (count != nullptr) {
        const ULONG asked = *count;
        *count = 0;
        if (asked == 0) return ERROR_INVALID_PARAMETER;
    }
    if (fileSpec == nullptr || buffer == nullptr || count == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (infoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;

    if (strlen(fileSpec) > CCHMAXPATH - 1) return ERROR_FILENAME_EXCED_RANGE;
    std::string directory, pattern;
    SplitSpec(fileSpec, directory, pattern);
    if (pattern.size() > CCHMAXPATHCOMP - 1) return ERROR_FILENAME_EXCED_RANGE;
    for (char c : pattern)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return ERROR_INVALID_NAME;
    platform::ResolvedPath resolved;
    const APIRET rc = platform::ResolveOs2Path(directory.c_str(), resolved);
    if (rc != NO_ERROR) return rc;

    // The directory of the search closed just before is read again from the start.
    int fd = -1;
    InfoMap adopted;
    if (g_lastClosed.host == resolved.host && g_lastClosed.fd >= 0 &&
        lseek(g_lastClosed.fd, 0, SEEK_SET) == 0) {
        fd = g_lastClosed.fd;
        g_lastClosed.fd = -1;
        adopted = std::move(g_lastClosed.listed);
    }
    ForgetClosed();
    if (fd < 0) fd = OpenDirectory(resolved.host);
    if (fd < 0) return OpenFailure(errno);
    std::unique_ptr<Search> search(new Search); // the read area needs no clearing
    search->fd = fd;
    search->adopted = std::move(adopted);
    search->host = resolved.host;
    search->pattern = pattern;
    search->must = (attributes >> 8) & ATTRIBUTE_BITS;
    search->may = (attributes & ATTRIBUTE_BITS) | search->must;
    search->atRoot = resolved.rel.empty();
    const HDIR hdir = requested == HDIR_CREATE ? FreeHandle() : requested;
    Search& opened = *search;
    g_searches[hdir] = std::move(search);
    ++g_openCount;

    FILEFINDBUF3 record;
    if (!NextEntry(opened, record)) {
        Close(hdir);
        return ERROR_NO_MORE_FILES;
    }
    if (!Deliver(record, buffer, size)) {
        Close(hdir);
        return ERROR_BUFFER_OVERFLOW;
    }
    *phdir = hdir;
    *count = 1;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR hdir, void* buffer, ULONG size, ULONG* count) {
    Search* search = Find(hdir);
    if (search == nullptr) return ERROR_INVALID_HANDLE;
    if (buffer == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    const ULONG asked = *count;
    *count = 0;
    if (asked == 0) return ERROR_INVALID_PARAMETER;
    if (!search->pending) {
        if (!NextEntry(*search, search->held)) return ERROR_NO_MORE_FILES;
        search->pending = true;
    }
    if (!Deliver(search->held, buffer, size)) return ERROR_BUFFER_OVERFLOW;
    search->pending = false;
    *count = 1;
    return NO_ERROR;
}

APIRET DosFindClose(HDIR hdir) {
    if (Find(hdir) == nullptr) return ERROR_INVALID_HANDLE;
    Close(hdir);
    return NO_ERROR;
}

int PlatformOpenSearchCount() {
    return g_openCount;
}
