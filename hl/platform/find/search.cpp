// DosFindFirst, DosFindNext, DosFindClose: the search handles and what they
// remember for nested searches.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

#include <hl/platform/drives/drives.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/hooks.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

static_assert(offsetof(FILEFINDBUF3, achName) == FIND_RECORD_NAME_OFFSET);
static_assert(FindRecordSize(CCHMAXPATHCOMP - 1) <= sizeof(FILEFINDBUF3));

namespace hl_internal::find {

int g_openCount = 0;
const Hooks* g_hooks = nullptr;

namespace {

constexpr ULONG ATTRIBUTE_BITS =
    FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
constexpr size_t KEPT_SEARCHES = 4; // closed search areas kept for the next searches

// Index = handle; 0 is never used, 1 is HDIR_SYSTEM.
std::vector<std::unique_ptr<Search>> g_searches(2);
uint64_t g_checks = 0; // status reads made to see whether a directory changed
std::vector<std::unique_ptr<Search>> g_spare; // closed, ready to be used again

// The search closed last while others stayed open: its directory, still
// open for the next search of the same directory, and what it read.
struct Closed {
    std::string host;
    int fd = -1;
    Listing listing;
    bool hasBefore = false;
    DirState before;
};
Closed g_lastClosed;

void ForgetClosed() {
    if (g_lastClosed.fd >= 0) close(g_lastClosed.fd);
    g_lastClosed.fd = -1;
    g_lastClosed.host.clear();
    g_lastClosed.listing.Clear();
    g_lastClosed.hasBefore = false;
}

Search* Find(HDIR hdir) {
    if (hdir == 0 || hdir >= g_searches.size()) return nullptr;
    return g_searches[hdir].get();
}

std::unique_ptr<Search> NewSearch() {
    if (g_spare.empty()) return std::unique_ptr<Search>(new Search); // the area needs no clearing
    std::unique_ptr<Search> search = std::move(g_spare.back());
    g_spare.pop_back();
    return search;
}

void Close(HDIR hdir) {
    std::unique_ptr<Search> search = std::move(g_searches[hdir]);
    --g_openCount;
    ForgetClosed();
    if (g_openCount > 0) {
        std::swap(g_lastClosed.host, search->host);
        std::swap(g_lastClosed.listing, search->listing);
        g_lastClosed.fd = search->fd;
        g_lastClosed.hasBefore = search->hasBefore;
        g_lastClosed.before = search->before;
    } else {
        close(search->fd);
    }
    search->fd = -1;
    search->listing.Clear();
    search->prior.Clear();
    search->ahead.reset();
    if (g_spare.size() < KEPT_SEARCHES) g_spare.push_back(std::move(search));
}

HDIR FreeHandle() {
    for (HDIR h = 2; h < g_searches.size(); ++h)
        if (!g_searches[h]) return h;
    g_searches.emplace_back();
    return static_cast<HDIR>(g_searches.size() - 1);
}

APIRET OpenFailure(int error) {
    return hl_internal::process::HostErrorCode(error,
                                               ERROR_PATH_NOT_FOUND); // ENOENT, ENOTDIR, ELOOP ...
}

// Where the pattern of `fileSpec` begins: behind the last "\" or "/", or
// behind a drive alone ("E:*.txt").
size_t PatternStart(const char* fileSpec, size_t length) {
    for (size_t i = length; i > 0; --i)
        if (fileSpec[i - 1] == '\\' || fileSpec[i - 1] == '/') return i;
    return length >= 2 && fileSpec[1] == ':' ? 2 : 0;
}

// Opens directory `host`, relative to its parent when a search has that open
// (saving the walk of the whole path).
int OpenDirectory(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < host.size()) {
        const std::string_view parent(host.data(), slash);
        for (const std::unique_ptr<Search>& search : g_searches)
            if (search && search->fd >= 0 && search->host == parent)
                return openat(search->fd, host.c_str() + slash + 1,
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether the search closed just before, of the same directory, can serve
// a search with must-have attributes `must` from what it read.
bool CanReplay(const Closed& closed, ULONG must) {
    if ((must & (FILE_DIRECTORY | FILE_SYSTEM)) == 0) return false; // plain files were not kept
    if (!closed.listing.complete || closed.listing.read < REPLAY_MIN_ENTRIES) return false;
    if (!closed.hasBefore || !closed.before.settled) return false;
    if (!TrustsDirectoryTimes(closed.fd, closed.before)) return false;
    if ((g_checks + 1) * CHECK_EVERY > g_freshEntries) return false; // no status read to spare
    ++g_checks;
    DirState now;
    return ReadDirState(closed.fd, now) && now.Same(closed.before);
}

// Whether a search may use what earlier searches read: the listing of the
// search closed just before and the record of a directory from its
// parent's search. OS2_FIND_REUSE=0 turns both off, so that every search
// reads the host afresh.
bool ReuseAllowed() {
    const char* setting = getenv("OS2_FIND_REUSE");
    return setting == nullptr || strcmp(setting, "0") != 0;
}

// Places the record in the caller's area when it fits.
bool Deliver(const FILEFINDBUF3& record, void* buffer, ULONG size) {
    const ULONG needed = FindRecordSize(record.cchName);
    if (size < needed) return false;
    memcpy(buffer, &record, needed);
    return true;
}

} // namespace

const EntryInfo* RememberedDirectory(std::string_view dirHost) {
    const size_t slash = dirHost.rfind('/');
    if (slash == std::string_view::npos || dirHost.size() <= 1) return nullptr;
    const std::string_view parent = slash == 0 ? dirHost.substr(0, 1) : dirHost.substr(0, slash);
    const std::string_view name = dirHost.substr(slash + 1);
    for (const std::unique_ptr<Search>& search : g_searches) {
        if (!search || search->last < 0 || search->host != parent) continue;
        const Known& known = search->listing.entries[static_cast<size_t>(search->last)];
        if (known.hasInfo && known.type == DT_DIR && known.nameLength == name.size() &&
            memcmp(search->listing.Name(known), name.data(), name.size()) == 0 &&
            (known.info.attributes & (FILE_DIRECTORY | FILE_SYSTEM)) == FILE_DIRECTORY)
            return &known.info;
    }
    return nullptr;
}

} // namespace hl_internal::find

using namespace hl_internal::find;

namespace {

// DosFindFirst, taking what read-ahead `readAhead` (0: none) read of the
// directory when it opens it afresh.
APIRET FindFirst(PCSZ fileSpec, HDIR* phdir, ULONG attributes, void* buffer, ULONG size,
                 ULONG* count, ULONG infoLevel, ULONG readAhead) {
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

    const size_t specLength = strlen(fileSpec);
    if (specLength > CCHMAXPATH - 1) return ERROR_FILENAME_EXCED_RANGE;
    const size_t cut = PatternStart(fileSpec, specLength);
    const char* pattern = fileSpec + cut;
    const size_t patternLength = specLength - cut;
    if (patternLength > CCHMAXPATHCOMP - 1) return ERROR_FILENAME_EXCED_RANGE;
    for (size_t i = 0; i < patternLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c < 0x20) return ERROR_INVALID_NAME;
    }
    char directory[CCHMAXPATH];
    memcpy(directory, fileSpec, cut);
    directory[cut] = '\0';
    hl_internal::drives::ResolvedPath resolved;
    const APIRET rc = hl_internal::drives::ResolveOs2Path(directory, resolved);
    if (rc != NO_ERROR) return rc;
    const ULONG must = (attributes >> 8) & ATTRIBUTE_BITS;

    // The directory of the search closed just before is served again from
    // what that search read when it is unchanged, else read again from the start.
    std::unique_ptr<Search> search = NewSearch();
    Search& opened = *search;
    opened.fd = -1;
    opened.listing.Clear();
    opened.prior.Clear();
    opened.hasBefore = false;
    opened.replay = false;
    opened.fresh = false;
    opened.ahead.reset();
    opened.fromAhead = false;
    const bool reuse = ReuseAllowed();
    if (g_lastClosed.fd >= 0 && g_lastClosed.host == resolved.host && reuse) {
        bool reused = true;
        if (CanReplay(g_lastClosed, must)) {
            opened.replay = true;
            std::swap(opened.listing, g_lastClosed.listing);
        } else if (lseek(g_lastClosed.fd, 0, SEEK_SET) == 0) {
            // The read-ahead's status reads are not taken again: they are
            // older than the visits of the search before.
            std::swap(opened.prior, g_lastClosed.listing);
        } else {
            reused = false;
        }
        if (reused) {
            opened.fd = g_lastClosed.fd;
            g_lastClosed.fd = -1;
            opened.hasBefore = g_lastClosed.hasBefore;
            opened.before = g_lastClosed.before;
        }
    }
    ForgetClosed();
    if (opened.fd < 0) {
        opened.prior.Clear();
        opened.fresh = true;
        if (const EntryInfo* known = reuse ? RememberedDirectory(resolved.host) : nullptr) {
            opened.hasBefore = true;
            opened.before = known->dir;
        }
        if (readAhead != 0) opened.ahead = TakeReadAhead(readAhead, resolved.host);
        opened.fd = OpenDirectory(resolved.host);
        if (opened.fd < 0 && (errno == EMFILE || errno == ENFILE) && GiveBackDescriptors())
            opened.fd = OpenDirectory(resolved.host); // what the read-ahead held is free again
        if (opened.fd < 0) {
            const APIRET failure = OpenFailure(errno);
            opened.ahead.reset();
            if (g_spare.size() < KEPT_SEARCHES) g_spare.push_back(std::move(search));
            return failure;
        }
        // The read-ahead's listing serves in place of the host's when it is
        // whole and of the directory opened now (unchanged since the worker
        // began to list it: TakeReadAhead gives none else).
        uint64_t device = 0, inode = 0;
        opened.fromAhead = opened.ahead && opened.ahead->complete &&
                           ReadIdentity(opened.fd, device, inode) &&
                           device == opened.ahead->device && inode == opened.ahead->inode;
    }
    opened.reuse = reuse;
    opened.ended = false;
    opened.readPos = opened.readEnd = 0;
    opened.aheadAt = 0;
    opened.fromAheadAt = 0;
    opened.host = resolved.host;
    opened.pattern.assign(pattern, patternLength);
    opened.matchAll = MatchesEveryName(pattern, patternLength);
    opened.must = must;
    opened.may = (attributes & ATTRIBUTE_BITS) | must;
    opened.step = 0;
    opened.atRoot = resolved.rel.empty();
    opened.pending = false;
    opened.priorAt = 0;
    opened.replayAt = 0;
    opened.last = -1;
    const HDIR hdir = requested == HDIR_CREATE ? FreeHandle() : requested;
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

} // namespace

APIRET DosFindFirst(PCSZ fileSpec, HDIR* phdir, ULONG attributes, void* buffer, ULONG size,
                    ULONG* count, ULONG infoLevel) {
    return FindFirst(fileSpec, phdir, attributes, buffer, size, count, infoLevel, 0);
}

APIRET hl_internal::find::FindFirstReadAhead(ULONG readAhead, PCSZ fileSpec, HDIR* phdir,
                                             ULONG attributes, void* buffer, ULONG size,
                                             ULONG* count) {
    return FindFirst(fileSpec, phdir, attributes, buffer, size, count, FIL_STANDARD, readAhead);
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
