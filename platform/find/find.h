// The directory search family of the host layer: one open search, what it
// remembers of the entries it read, the reading of their status and the name
// pattern. Private to platform/find/ and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <hl/platform/os2.h>

namespace hl_internal::find {

// What tells whether the entries of a directory changed: adding, removing or
// renaming an entry moves the directory's change and modification times.
struct DirState {
    uint64_t ino = 0, size = 0;
    uint32_t devMajor = 0, devMinor = 0, nlink = 0;
    int64_t ctimeSec = 0, mtimeSec = 0;
    uint32_t ctimeNsec = 0, mtimeNsec = 0;
    // Both times lay g_settleSeconds or more in the past when the state was read, so any later
    // change gives a time different from them.
    bool settled = false;

    bool Same(const DirState& other) const {
        return ino == other.ino && size == other.size && devMajor == other.devMajor &&
               devMinor == other.devMinor && nlink == other.nlink && ctimeSec == other.ctimeSec &&
               ctimeNsec == other.ctimeNsec && mtimeSec == other.mtimeSec &&
               mtimeNsec == other.mtimeNsec;
    }
};
constexpr int DEFAULT_SETTLE_SECONDS = 2;

// What a status read tells of an entry: everything of its record but the
// name and the hidden attribute, which come from the name.
struct EntryInfo {
    ULONG attributes = 0;
    ULONG size = 0;
    ULONG allocated = 0;
    FDATE created{}, accessed{}, written{};
    FTIME createdTime{}, accessedTime{}, writtenTime{};
    DirState dir; // of a directory (or what a link leads to): its state then
};

// One entry other than a plain file, as the host listed it.
struct Known {
    uint32_t nameAt = 0; // in Listing::names, terminator-ended
    uint32_t nameLength = 0;
    unsigned char type = 0; // the listing's d_type
    bool hasInfo = false;
    EntryInfo info; // when hasInfo: the record read of it
};

// The entries other than plain files of one directory in the host's order,
// with the records read of them; "." and ".." apart.
struct Listing {
    std::string names;
    std::vector<Known> entries;
    EntryInfo dots[2];
    bool hasDot[2] = {false, false};
    bool complete = false;   // read to the end with every such entry recorded
    bool unrecorded = false; // an entry of unknown type was passed over
    size_t read = 0;         // host entries read

    const char* Name(const Known& known) const { return names.data() + known.nameAt; }
    void Clear() {
        names.clear();
        entries.clear();
        hasDot[0] = hasDot[1] = false;
        complete = unrecorded = false;
        read = 0;
    }
};

// Bytes of directory entries read from the host at a time.
constexpr size_t READ_AREA = 32768;

// A search of a directory read once before, unchanged since, that asks for
// directories or system entries only (never a plain file) is served from
// that listing without reading the host's directory again. Checking that the
// directory is unchanged costs one status read: it is made only for a
// listing of at least REPLAY_MIN_ENTRIES host entries, and only while the
// checks made so far stay within one for every CHECK_EVERY entries that
// searches have listed from directories opened afresh ("." and ".." not
// counted), so that they add at most 4% to the entries' own status reads.
constexpr size_t REPLAY_MIN_ENTRIES = 4;
constexpr uint64_t CHECK_EVERY = 25;

// Entries listed by searches from directories they opened afresh.
extern uint64_t g_freshEntries;

// Status system calls made by the search, and status reads and calls
// handing them to the kernel through io_uring.
extern unsigned long g_statusCalls;

// Called after each read of directory entries from the host, before any of
// their status is read: a call that does nothing. The test library
// (testing.h) is the only code that puts another here.
extern std::function<void()> g_onDirectoryRead;

// How many seconds old a directory's times must be, when read, for its
// state to count as settled: DEFAULT_SETTLE_SECONDS; the test library is the
// only code that sets another.
extern int g_settleSeconds;

// Searches open now, and searches so far served from the listing of the
// search before them.
extern int g_openCount;
extern long g_replayed;

// Status reads of the entries of one directory read made together
// (overlapped) rather than one at a time, at most this many in one batch.
constexpr size_t OVERLAP_BATCH = 128;
// Fewer status reads than this are always made one at a time: handing so few
// to the kernel's workers costs more than it saves on a warm cache.
constexpr size_t OVERLAP_LEAST = 32;

// One status read of a batch: statx(dirFd, name, flags) into `status`.
struct StatusRead {
    int dirFd = -1;
    const char* name = nullptr;
    int flags = 0;
    uint32_t at = 0; // where the entry lies in the search's read area
    int error = 0;   // after ReadTogether: 0, the read's errno, or EINPROGRESS when not made
    struct statx status;
};

// Whether status reads are overlapped on this host: asked of the host once,
// at the first call (a child made by fork makes a ring of its own); false when the
// environment's OS2_FIND_OVERLAP is "0", the build has no io_uring, or the
// host refuses it.
bool CanOverlap();

// Makes the `count` status reads together and waits until all are done
// (only after CanOverlap). A read it could not make is left EINPROGRESS.
void ReadTogether(StatusRead* reads, size_t count);

// How the next batch of status reads is made: through ReadTogether (Always:
// however few they are), or one at a time, timed through ReadInfoTimed now
// and then (only after CanOverlap; see find_overlap_ring.cpp).
enum class Way { Overlapped, Always, Direct, DirectTimed };
Way ChooseWay();

// ReadInfo, its time noted for ChooseWay.
bool ReadInfoTimed(int dirFd, const char* name, unsigned char type, EntryInfo& info);

struct Search {
    int fd = -1;        // the open directory
    bool ended = false; // the list has ended
    size_t readPos = 0; // next entry in `area`
    size_t readEnd = 0; // bytes read into `area`
    alignas(8) char area[READ_AREA];
    std::string host;    // the directory searched
    std::string pattern; // matched against each name
    bool matchAll = false;
    ULONG may = 0;        // attributes an entry may have
    ULONG must = 0;       // attributes an entry must have
    int step = 0;         // 0: ".", 1: "..", 2: the host's entries
    bool atRoot = false;  // a drive's root lists no "." and ".."
    bool pending = false; // `held` did not fit the caller's area
    FILEFINDBUF3 held{};
    Listing listing;     // what this search read (or replays)
    Listing prior;       // what the search of this directory closed just before read
    size_t priorAt = 0;  // where the next entry is expected in prior.entries
    bool replay = false; // `listing` is served as it stands; the host is not read
    size_t replayAt = 0; // next entry of `listing` to serve
    bool fresh = false;  // the directory was opened for this search, not read before
    bool hasBefore = false;
    DirState before; // the directory's state from before this search read it
    long last = -1;  // listing.entries index of the entry returned last, or -1
    // The status reads made ahead, for entries of `area` from readPos on, in
    // their order; aheadNext is the next to be used.
    size_t aheadCount = 0, aheadNext = 0;
    size_t directLeft = 0;   // status reads still to make one at a time
    bool timeDirect = false; // and timed for ChooseWay
    StatusRead ahead[OVERLAP_BATCH];
};

// The record of directory `dirHost` itself as the search of its parent
// returned it last (a real directory only). Null when no open search has it.
const EntryInfo* RememberedDirectory(std::string_view dirHost);

// Whether `name` is hidden: it begins with "." and is not "." or "..".
bool IsHiddenName(const char* name);

// Reads the status of entry `name` of the open directory `dirFd` into
// `info`. `type` is the entry's type from the listing (DT_UNKNOWN when it did
// not say). False when the entry has gone meanwhile. An entry whose status
// cannot be read (one in a directory that may be read but not searched)
// keeps the attributes its type gives: a link there is a system entry. A
// link is read through: its target's record, with FILE_SYSTEM for a
// directory; a dangling link is a system entry of its own.
bool ReadInfo(int dirFd, const char* name, unsigned char type, EntryInfo& info);

// ReadInfo in two steps, so that the first status read may be made
// elsewhere (overlapped with others): the flags of that read (for statx with
// the directory and name), then the rest from its outcome, `error` 0 with
// `first` read, or the errno it failed with. Further reads, for links, are
// made here.
int FirstReadFlags(unsigned char type);
bool CompleteInfo(int dirFd, const char* name, unsigned char type, int error,
                  const struct statx& first, EntryInfo& info);

// The record of the open directory `fd` itself (as "."), read through the
// descriptor, so also where the directory may not be searched.
bool ReadOwnInfo(int fd, EntryInfo& info);

// The record of the directory `path` (relative to `dirFd`, a link followed)
// as a directory of the listing, from one status read. False, with errno
// set, when its status cannot be read or it is no directory.
bool ReadDirectoryInfo(int dirFd, const char* path, EntryInfo& info);

// Which fields the status reads ask for.
unsigned StatusFields();

// Reads the state of the open directory `fd`; false when it cannot be read.
bool ReadDirState(int fd, DirState& state);

// Whether the file system of the open directory `fd` (on the device that
// `state` names) moves a directory's times on every change of its entries
// (local file systems do). Asked of the host once for each device.
bool TrustsDirectoryTimes(int fd, const DirState& state);

// Fills `record` with the next entry of `search` that matches; false at the
// end of the list.
bool NextEntry(Search& search, FILEFINDBUF3& record);

// The pattern rule of DosFindFirst for one name; false when either is null.
//   ("*.*", "README") => true    ("*.txt", "A.TXT") => true
//   ("a?c", "ac") => false       ("*.", "a.b") => false
bool MatchName(PCSZ pattern, PCSZ name);
// The same on counted texts.
bool MatchName(const char* pattern, size_t patternLength, const char* name, size_t nameLength);

// Whether `pattern` matches every name ("*", "**", "*.*").
bool MatchesEveryName(const char* pattern, size_t patternLength);

} // namespace hl_internal::find
