// The read-ahead's own state: the directories it knows, the session of one
// walk, and the reading of one directory by a worker (read_ahead_read.cpp).
// Shared by read_ahead.cpp, read_ahead_read.cpp and read_ahead_start.cpp
// only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <pthread.h>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <hl/platform/find/change_watch.h>
#include <hl/platform/find/find.h>
#include <hl/platform/os2.h>

namespace hl_internal::find::ahead {

constexpr size_t NODE_MOST = 32768;   // the most subdirectories kept of one directory
constexpr size_t CHUNK = 16384;       // bytes reserved at a time by a read in progress
constexpr size_t FIRST_ENTRIES = 64;  // entries room is first made for
constexpr size_t FIRST_NAMES = 2048;  // name bytes room is first made for
constexpr size_t KEYED_COPIES = 3;    // a key is kept by the node, byKey and waiting
constexpr size_t LINK_BYTES = 64;     // a map link or pointer kept of a node, about
constexpr size_t UNWATCH_BATCH = 256; // watches let go of that wake a worker to end them
constexpr int MOST_WORKERS = 8;
constexpr int MOST_DESCRIPTORS = 64;
constexpr ULONG ATTRIBUTE_BITS =
    FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
constexpr ULONG TOKEN_SUSPENDED = 1;

using Key = std::vector<uint32_t>;

struct Node {
    enum State { WAITING, READING, READY };
    Key key;
    std::string host, name; // its host path; its name in the parent
    size_t below = 0;       // characters of its OS/2 path below the walk's top
    std::shared_ptr<Node> parent;
    bool parentCounted = false; // among parent->users
    State state = WAITING;
    bool dropped = false;    // let go of while it was read
    bool failed = false;     // could not be opened, or nothing of it may be taken
    bool passed = false;     // the walk has listed it: its subdirectories only are read
    bool changed = false;    // its watch saw a change
    int fd = -1;             // kept open for the subdirectories to be opened from it
    int users = 0;           // subdirectories still to be opened from `fd`
    int watch = -1;          // its change watch
    bool retried = false;    // put back to wait once, its subdirectories not all noted
    bool identified = false; // its device and inode are known, from its parent's read of it
    uint64_t device = 0, inode = 0;
    size_t charged = 0; // bytes counted against the budget
    std::shared_ptr<AheadListing> listing;
};

inline size_t NodeBytes(const Node& node) {
    return sizeof(Node) + node.host.capacity() + node.name.capacity() +
           KEYED_COPIES * (node.key.capacity() * sizeof(uint32_t) + LINK_BYTES) + LINK_BYTES;
}

struct Session {
    ULONG id = 0;
    std::string spec; // the walk's search path
    ULONG attributes = 0;
    bool prepared = false; // Prepare has run
    std::string pattern;
    bool matchAll = false;
    ULONG may = 0, must = 0;
    size_t most = 0; // characters of the path below the top that a search can take
    int fdCap = 0;
    std::map<Key, std::shared_ptr<Node>> byKey;
    std::unordered_map<std::string, Node*> byHost;
    std::unordered_map<int, std::vector<Node*>> byWatch;
    std::vector<int> unwatch; // watches to end, by a worker
    std::set<Key> waiting;
    std::unordered_set<int> held; // descriptors kept for subdirectories
    size_t charged = 0;
    int fds = 0; // descriptors held or being read
    bool stop = false;
    bool full = false;    // the budget ran out: no worker begins until a quarter is held
    bool refused = false; // no threads or no change watch: no read-ahead
    bool dormant = true;  // no thread yet: the walk has not proven large
    bool backedOff = false;
    bool blind = false;              // the change watch was given back: no watched listing is taken
    unsigned long entriesBefore = 0; // g_freshEntries when it began
    unsigned long windowFrom = 0;    // entries listed when the pace window began
    long long windowStart = 0;       // CLOCK_MONOTONIC nanoseconds then
    int slowWindows = 0;             // slow windows in a row just before
    std::string top, resume;         // the walk's top; where it was when the session woke
    std::unique_ptr<ChangeWatch> changes;
    int mostWorkers = 0;
    int idle = 0;
    int reading = 0;               // reads in progress, and workers ending watches
    const Node* awaited = nullptr; // the directory the calling thread waits for
    int suspended = 0;
    std::condition_variable_any work, done;
    std::vector<pthread_t> threads;
};

// A lock that spins a little before it sleeps: it is held for short steps
// only, and sleeping on it would cost the walk more than the step.
class Lock {
  public:
    Lock() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

  private:
    pthread_mutex_t mutex_;
};

// The one lock of the read-ahead, and the session running (written on the
// calling thread only).
extern Lock g_mutex;
extern Session* g_session;

// Whether host path `path` is `dir` or lies below it.
inline bool AtOrBelow(const std::string& path, const std::string& dir) {
    if (path.compare(0, dir.size(), dir) != 0) return false;
    return path.size() == dir.size() || dir == "/" || path[dir.size()] == '/';
}

// What one read of a directory gave, made without the lock.
struct Read {
    int fd = -1;
    std::shared_ptr<AheadListing> listing;
    std::vector<std::shared_ptr<Node>> subdirectories; // not yet filed, each charged
    size_t listingCharged = 0;                         // of node.charged, for the listing
    size_t pool = 0;      // of node.charged, reserved and not yet given to the listing or a child
    bool unnoted = false; // listed to its end, some of its subdirectories not noted
};

// Counts `bytes` more against the budget for `node`; false when the budget
// has no room. The directory the walk comes to first may go beyond half of
// it: the walk frees the budget only in its order, so that directory would
// otherwise be cut short for later ones.
bool Afford(Session& s, Node& node, size_t bytes);

// Opens and lists directory `self` (relative to `parentFd` when that is
// open) and reads the status of the entries the walk asks for; a directory
// the walk has passed, or on a file system whose changes a watch may miss,
// for its subdirectories only. `watched`: a watch is placed first. Takes the
// lock only to count bytes and file its watch.
Read ReadDirectory(Session& s, const std::shared_ptr<Node>& self, int parentFd, bool watched);

// What session `s` needs to wake, found once the walk has proven large and
// slow: the CPUs and descriptors it may use, the walk's top and pattern.
// False, the session refused, when it may not (one CPU, no descriptors to
// spare, no OS/2 path) (read_ahead_start.cpp).
bool Prepare(Session& s);

// Whether dormant session `s` has just seen the second window in a row of
// READ_AHEAD_START_ENTRIES entries listed at a slow pace (see
// READ_AHEAD_SLOW_NS_PER_ENTRY) (read_ahead_start.cpp).
bool SlowWindow(Session& s);

// CLOCK_MONOTONIC in nanoseconds.
long long MonotonicNs();

} // namespace hl_internal::find::ahead
