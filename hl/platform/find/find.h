// The directory search family of the host layer: one open search, what it
// remembers of the entries it read, the reading of their status and the name
// pattern. Private to platform/find/ and its tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Both times lay the settling time (DEFAULT_SETTLE_SECONDS) or more in the past when the state
    // was read, so any later change gives a time different from them.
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

// Records made from the read-ahead's status reads; listings of the
// read-ahead served in place of the host's.
extern unsigned long g_aheadRecords;
extern unsigned long g_aheadListings;

// Status system calls made by the search and its read-ahead workers.
extern std::atomic<unsigned long> g_statusCalls;

// Searches open now.
extern int g_openCount;

// The workers of the read-ahead running now or of the last one begun; the
// most bytes a read-ahead has held so far; the most levels below its walk's
// top it has opened a directory at so far.
extern std::atomic<int> g_lastWorkers;
extern std::atomic<size_t> g_aheadPeakBytes;
extern std::atomic<size_t> g_aheadDeepest;

// What the status reads of one entry told, its times not yet packed (the
// packing uses the user's zone, which only the calling thread may touch).
struct StatusOutcome {
    enum Kind : uint8_t {
        GONE,        // the entry has gone
        OF_TYPE,     // its status may not be read: its type tells the record
        READ,        // `status` holds it (through a link when throughLink)
        LINK_ITSELF, // a link not read through: a system entry of its own status
    };
    uint8_t kind = GONE;
    bool throughLink = false;
    uint16_t mode = 0;
    uint32_t mask = 0, nlink = 0, devMajor = 0, devMinor = 0;
    uint64_t ino = 0, size = 0, blocks = 0;
    struct statx_timestamp atime {
    }, mtime{}, ctime{}, btime{};
};

// Makes the status reads of entry `name` (listing type `type`) of the open
// directory `dirFd`; safe on any thread (it touches nothing but the counter).
void ReadOutcome(int dirFd, const char* name, unsigned char type, StatusOutcome& out);

// The record that `outcome` gives; false when the entry has gone. On the
// calling thread only.
bool InfoFromOutcome(const StatusOutcome& outcome, unsigned char type, EntryInfo& info);

// One entry of a directory read ahead, in the host's order.
struct AheadEntry {
    uint32_t nameAt = 0, nameLength = 0; // in AheadListing::names, terminator-ended
    uint64_t ino = 0;                    // the listing's d_ino
    unsigned char type = 0;              // the listing's d_type
    bool read = false;                   // `outcome` holds its status reads
    StatusOutcome outcome;
};

// The entries of one directory as a read-ahead worker listed them, with the
// status reads it made of those the walk asks for.
struct AheadListing {
    std::string names;
    std::vector<AheadEntry> entries;
    // Read to its end with every entry kept: then the listing itself may
    // serve the search in place of the host's (see DosFindFirst); the
    // directory listed (its device and inode) and the host entries read,
    // "." and ".." and names no OS/2 path can hold included.
    bool complete = false;
    uint64_t device = 0, inode = 0;
    size_t hostEntries = 0;
    const char* Name(const AheadEntry& entry) const { return names.data() + entry.nameAt; }
};

// Read-ahead `token`'s listing of directory `host`: ready, waited for while
// a worker reads it, or read here when no worker has begun it; null when
// that read-ahead is not running (ended, of another process, or suspended
// by a nested walk), has not woken, does not know the directory, could not
// open it or saw it change. Listings of directories that come before
// this one in the walk's order and were not taken are let go.
std::shared_ptr<const AheadListing> TakeReadAhead(ULONG token, const std::string& host);

// Whether `name` (of `length` characters) can stand in an OS/2 path.
bool IsNameable(const char* name, size_t length);

// Whether "." or "..".
bool IsDotName(const char* name);

// Whether an entry of listing type `type` (`hidden`: FILE_HIDDEN or 0) can
// pass the may-have and must-have attributes at all, before its status is
// read.
bool TypeMayPass(unsigned char type, ULONG hidden, ULONG may, ULONG must);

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
    bool reuse = true;   // records read by earlier searches may serve (OS2_FIND_REUSE)
    bool hasBefore = false;
    DirState before; // the directory's state from before this search read it
    long last = -1;  // listing.entries index of the entry returned last, or -1
    std::shared_ptr<const AheadListing> ahead; // what the read-ahead read of it, or null
    size_t aheadAt = 0;                        // next entry of `ahead` expected
    bool fromAhead = false;                    // `ahead` is served in place of the host's listing
    size_t fromAheadAt = 0;                    // next entry of `ahead` to serve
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

// The record of the open directory `fd` itself (as "."), read through the
// descriptor, so also where the directory may not be searched.
bool ReadOwnInfo(int fd, EntryInfo& info);

// The record of the directory `path` (relative to `dirFd`, a link followed)
// as a directory of the listing, from one status read. False, with errno
// set, when its status cannot be read or it is no directory.
bool ReadDirectoryInfo(int dirFd, const char* path, EntryInfo& info);

// Which fields the status reads ask for.
unsigned StatusFields();

// The device and inode of the open file `fd` (one status read); false when
// they cannot be read.
bool ReadIdentity(int fd, uint64_t& device, uint64_t& inode);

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
