// The read-ahead of a directory walk: worker threads list the directories
// the walk will search next and read the status of their entries, while the
// walk, on the calling thread, visits the ones before. Only the workers'
// own data is shared with them, under one lock; the searches take what they
// read through TakeReadAhead and make every record on the calling thread.
//
// Order: each directory read ahead has a key, the positions of its
// subdirectories from the walk's top down ({} the top, {0} its first
// subdirectory, {0, 2} that one's third, ...); the walk visits in the order
// of the keys, so a worker always takes the waiting directory of the
// smallest key, and a search that takes a directory lets go of every one of
// smaller key (the walk has gone past them).
// Bounds: the entries held (read, or reserved CHUNK at a time by the reads
// in progress) stay within half of BUDGET_ENTRIES, except that the
// directory the walk comes to first may take the rest; one directory holds
// at most NODE_MOST entries (the rest is read at the visit) and NODE_MOST
// subdirectories read ahead. When the budget runs out the workers wait
// until the entries held fall to a quarter of BUDGET_ENTRIES. Descriptors held (one for each
// read in progress, and a parent's while its subdirectories are opened from
// it, within half the bound) stay within a quarter of the soft
// RLIMIT_NOFILE and 64; they are close-on-exec and never 0, 1 or 2.
// Workers are made as directories wait and none is idle, up to the bound
// ReadAheadBegin sets; the first is made there, so that a host that
// refuses threads leaves the walk reading alone from its start.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <hl/platform/drives/drives.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/os2.h>

namespace hl_internal::find {
namespace {

constexpr size_t BUDGET_ENTRIES = 65536; // the most held at once
constexpr size_t NODE_MOST = 32768;      // the most kept of one directory
constexpr size_t CHUNK = 256;            // entries reserved at a time by a read in progress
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
    std::shared_ptr<Node> parent;
    bool parentCounted = false; // among parent->users
    State state = WAITING;
    bool dropped = false; // let go of while it was read
    bool failed = false;  // could not be opened
    int fd = -1;          // kept open for the subdirectories to be opened from it
    int users = 0;        // subdirectories still to be opened from `fd`
    size_t charged = 0;   // entries counted against the budget
    std::shared_ptr<AheadListing> listing;
};

struct Session {
    ULONG id = 0;
    std::string pattern;
    bool matchAll = false;
    ULONG may = 0, must = 0;
    int fdCap = 0;
    std::map<Key, std::shared_ptr<Node>> byKey;
    std::unordered_map<std::string, Node*> byHost;
    std::set<Key> waiting;
    std::unordered_set<int> held; // descriptors kept for subdirectories
    size_t charged = 0;
    int fds = 0; // descriptors held or being read
    bool stop = false;
    bool full = false;    // the budget ran out: no worker begins until a quarter is held
    bool refused = false; // the host refused the first thread: no read-ahead
    int mostWorkers = 0;
    int idle = 0;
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
Lock g_mutex;
Session* g_session = nullptr; // written on the calling thread only
ULONG g_nextId = 2;
bool g_forkedFromWalk = false; // made by fork while a read-ahead ran: reads alone

// What one read of a directory gave, made without the lock.
struct Read {
    int fd = -1;
    std::shared_ptr<AheadListing> listing;
    std::vector<std::shared_ptr<Node>> subdirectories; // not yet filed
};

// A subdirectory `name` of `parent`, the `index`th.
std::shared_ptr<Node> Subdirectory(const std::shared_ptr<Node>& parent, const char* name,
                                   size_t length, uint32_t index) {
    auto child = std::make_shared<Node>();
    child->key.reserve(parent->key.size() + 1);
    child->key = parent->key;
    child->key.push_back(index);
    child->name.assign(name, length);
    child->host.reserve(parent->host.size() + 1 + length);
    child->host = parent->host == "/" ? "" : parent->host;
    child->host += '/';
    child->host += child->name;
    child->parent = parent;
    return child;
}

int Lift(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return lifted;
}

bool Wanted(const Session& s, const char* name, size_t length, unsigned char type) {
    const ULONG hidden = IsHiddenName(name) ? FILE_HIDDEN : 0;
    if (TypeMayPass(type, hidden, FILE_DIRECTORY, FILE_DIRECTORY))
        return true; // the subdirectories
    return (s.matchAll || MatchName(s.pattern.data(), s.pattern.size(), name, length)) &&
           TypeMayPass(type, hidden, s.may, s.must);
}

// Opens and lists directory `node` (relative to `parentFd` when that is
// open) and reads the status of the entries the walk asks for.
// Reserves CHUNK more entries of the budget for the read of `node`; false
// when the budget has no more. The directory the walk comes to first may go
// beyond it (by NODE_MOST at most): the walk frees the budget only in its
// order, so that directory would otherwise be cut short for later ones.
bool Reserve(Session& s, Node& node) {
    std::lock_guard<Lock> lock(g_mutex);
    const bool first = !s.byKey.empty() && s.byKey.begin()->second.get() == &node;
    if (s.charged + CHUNK > (first ? BUDGET_ENTRIES : BUDGET_ENTRIES / 2)) return false;
    s.charged += CHUNK;
    node.charged += CHUNK;
    return true;
}

Read ReadDirectory(Session& s, const std::shared_ptr<Node>& self, int parentFd) {
    Node& node = *self;
    bool bounded = false; // entries beyond the bound are not kept
    Read out;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    out.fd = Lift(parentFd >= 0 ? openat(parentFd, node.name.c_str(), flags)
                                : open(node.host.c_str(), flags));
    if (out.fd < 0) return out;
    out.listing = std::make_shared<AheadListing>();
    AheadListing& listing = *out.listing;
    thread_local std::unique_ptr<char[]> area(new char[READ_AREA]);
    for (;;) {
        const ssize_t got = getdents64(out.fd, area.get(), READ_AREA);
        if (got <= 0) break;
        for (size_t pos = 0; pos < static_cast<size_t>(got);) {
            const auto* entry = reinterpret_cast<const dirent64*>(area.get() + pos);
            pos += entry->d_reclen;
            const char* name = entry->d_name;
            const size_t length = strlen(name);
            if (IsDotName(name) || !IsNameable(name, length)) continue;
            if (!bounded && listing.entries.size() >= node.charged)
                bounded = listing.entries.size() >= NODE_MOST || !Reserve(s, node);
            if (bounded) {
                // Beyond the bound only the subdirectories are noted.
                if (entry->d_type == DT_DIR && name[0] != '.' &&
                    out.subdirectories.size() < NODE_MOST)
                    out.subdirectories.push_back(Subdirectory(
                        self, name, length, static_cast<uint32_t>(out.subdirectories.size())));
                continue;
            }
            AheadEntry kept;
            kept.nameAt = static_cast<uint32_t>(listing.names.size());
            kept.nameLength = static_cast<uint32_t>(length);
            kept.ino = entry->d_ino;
            kept.type = entry->d_type;
            listing.names.append(name, length + 1);
            if (Wanted(s, name, length, kept.type)) {
                ReadOutcome(out.fd, name, kept.type, kept.outcome);
                kept.read = true;
                const StatusOutcome& o = kept.outcome;
                if (o.kind == StatusOutcome::READ && S_ISDIR(o.mode) && !o.throughLink &&
                    name[0] != '.' && out.subdirectories.size() < NODE_MOST)
                    out.subdirectories.push_back(Subdirectory(
                        self, name, length, static_cast<uint32_t>(out.subdirectories.size())));
            }
            listing.entries.push_back(kept);
        }
    }
    return out;
}

void CloseHeld(Session& s, Node& node) {
    if (node.fd < 0) return;
    s.held.erase(node.fd);
    close(node.fd);
    node.fd = -1;
    --s.fds;
}

// The subdirectory `node` no longer needs its parent's descriptor.
void ReleaseParent(Session& s, Node& node) {
    if (!node.parentCounted) return;
    node.parentCounted = false;
    Node& parent = *node.parent;
    if (--parent.users == 0) CloseHeld(s, parent);
}

// Takes waiting `node` for a read; the parent's descriptor to open it from.
int Begin(Session& s, Node& node) {
    s.waiting.erase(node.key);
    node.state = Node::READING;
    node.charged = CHUNK;
    s.charged += CHUNK;
    ++s.fds;
    return node.parentCounted ? node.parent->fd : -1;
}

// Files what the read of `node` gave, and the subdirectories it found as
// waiting directories.
void Grow(Session& s);

void Finish(Session& s, const std::shared_ptr<Node>& node, Read& read) {
    ReleaseParent(s, *node);
    if (s.full && s.charged <= BUDGET_ENTRIES / 4) s.full = false;
    const size_t entries = read.listing ? read.listing->entries.size() : 0;
    s.charged = s.charged - node->charged + entries;
    node->charged = entries;
    node->failed = read.fd < 0;
    node->listing = std::move(read.listing);
    node->state = Node::READY;
    if (s.awaited == node.get()) s.done.notify_one();
    if (read.fd < 0) {
        --s.fds;
        return;
    }
    node->fd = read.fd;
    s.held.insert(read.fd);
    if (node->dropped || s.stop) {
        s.charged -= node->charged;
        node->charged = 0;
        CloseHeld(s, *node);
        return;
    }
    uint32_t index = 0;
    const bool keep = !read.subdirectories.empty() && s.fds <= s.fdCap / 2;
    for (std::shared_ptr<Node>& child : read.subdirectories) {
        if (s.byHost.count(child->host) != 0) continue;
        ++index;
        child->parentCounted = keep;
        if (keep) ++node->users;
        s.byHost[child->host] = child.get();
        s.waiting.insert(child->key);
        s.byKey[child->key] = std::move(child);
    }
    if (node->users == 0) CloseHeld(s, *node);
    // More directories wait than workers are busy: one more worker, woken
    // or made.
    const size_t busy = s.threads.size() - static_cast<size_t>(s.idle);
    if (index == 0 || s.full || s.waiting.size() <= busy) return;
    if (s.idle > 0)
        s.work.notify_one();
    else
        Grow(s);
}

void* Work(void* argument);

// One more worker when none is idle and the bound allows; the new thread
// blocks every signal.
void Grow(Session& s) {
    if (s.stop || s.refused || s.idle > 0 || static_cast<int>(s.threads.size()) >= s.mostWorkers)
        return;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_t thread;
    const bool made = !g_refuseThreads && pthread_create(&thread, nullptr, Work, &s) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (made) {
        s.threads.push_back(thread);
        g_lastWorkers = static_cast<int>(s.threads.size());
    } else if (s.threads.empty()) {
        s.refused = true;
    }
}

// Whether a worker may begin a waiting directory; marks the budget full
// when it has run out, so that the workers wait until most of it is free
// again and then read in one burst rather than one directory a take (each
// wake-up costs the walk more than the read it allows).
bool CanBegin(Session& s) {
    if (s.waiting.empty() || s.full || s.fds >= s.fdCap) return false;
    if (s.charged + CHUNK <= BUDGET_ENTRIES / 2) return true;
    s.full = true;
    return false;
}

void* Work(void* argument) {
    pthread_setname_np(pthread_self(), "hl-readahead");
    Session& s = *static_cast<Session*>(argument);
    std::unique_lock<Lock> lock(g_mutex);
    for (;;) {
        while (!s.stop && !CanBegin(s)) {
            ++s.idle;
            s.work.wait(lock);
            --s.idle;
        }
        if (s.stop) break;
        const std::shared_ptr<Node> node = s.byKey[*s.waiting.begin()];
        const int parentFd = Begin(s, *node);
        lock.unlock();
        Read read = ReadDirectory(s, node, parentFd);
        lock.lock();
        Finish(s, node, read);
    }
    return nullptr;
}

// Lets go of the directory at `at` of byKey.
std::map<Key, std::shared_ptr<Node>>::iterator
Drop(Session& s, std::map<Key, std::shared_ptr<Node>>::iterator at) {
    Node& node = *at->second;
    if (node.state == Node::WAITING) {
        s.waiting.erase(node.key);
        ReleaseParent(s, node);
    } else if (node.state == Node::READY) {
        s.charged -= node.charged;
        node.charged = 0;
    } else {
        node.dropped = true;
    }
    s.byHost.erase(node.host);
    return s.byKey.erase(at);
}

void OnForkPrepare() {
    g_mutex.lock();
}

void OnForkParent() {
    g_mutex.unlock();
}

// The child has none of the workers: the read-ahead it inherited is left
// (its descriptors closed), and its walks go on without one: a child of a
// process with threads makes none of its own (POSIX lets it call only
// async-signal-safe functions, which thread creation is not).
void OnForkChild() {
    g_mutex.unlock();
    if (g_session == nullptr) return;
    g_forkedFromWalk = true;
    for (const int fd : g_session->held)
        close(fd);
    g_session->held.clear();
    g_session = nullptr; // its memory is left as it is
}

int UsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

int DescriptorCap() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur / 4 >= MOST_DESCRIPTORS)
        return MOST_DESCRIPTORS;
    return static_cast<int>(limit.rlim_cur / 4);
}

// The host directory and the pattern of the walk's search path.
bool SplitSpec(PCSZ fileSpec, std::string& host, std::string& pattern) {
    const size_t length = strlen(fileSpec);
    if (length > CCHMAXPATH - 1) return false;
    size_t cut = length;
    while (cut > 0 && fileSpec[cut - 1] != '\\' && fileSpec[cut - 1] != '/')
        --cut;
    if (cut == 0 && length >= 2 && fileSpec[1] == ':') cut = 2;
    pattern.assign(fileSpec + cut);
    if (pattern.empty()) pattern = "*.*";
    const std::string directory(fileSpec, cut);
    hl_internal::drives::ResolvedPath resolved;
    if (hl_internal::drives::ResolveOs2Path(directory.c_str(), resolved) != NO_ERROR) return false;
    host = resolved.host;
    return true;
}

} // namespace

bool g_refuseThreads = false;
std::atomic<int> g_lastWorkers{0};

std::shared_ptr<const AheadListing> TakeReadAhead(const std::string& host) {
    Session* session = g_session;
    if (session == nullptr || session->suspended > 0 || session->refused) return nullptr;
    Session& s = *session;
    std::unique_lock<Lock> lock(g_mutex);
    const auto found = s.byHost.find(host);
    if (found == s.byHost.end()) return nullptr;
    const std::shared_ptr<Node> node = s.byKey[found->second->key];
    if (node->state == Node::WAITING) {
        // No worker has begun it: read here rather than wait.
        const int parentFd = Begin(s, *node);
        lock.unlock();
        Read read = ReadDirectory(s, node, parentFd);
        lock.lock();
        Finish(s, node, read);
    }
    while (node->state == Node::READING) {
        s.awaited = node.get();
        s.done.wait(lock);
        s.awaited = nullptr;
    }
    for (auto at = s.byKey.begin(); at != s.byKey.end() && at->first < node->key;)
        at = Drop(s, at);
    Drop(s, s.byKey.find(node->key));
    if (s.full && s.charged <= BUDGET_ENTRIES / 4) {
        s.full = false;
        if (s.idle > 0) s.work.notify_all();
    }
    if (node->failed) return nullptr;
    return node->listing;
}

} // namespace hl_internal::find

using namespace hl_internal::find;

ULONG hl_internal::find::ReadAheadBegin(PCSZ fileSpec, ULONG attributes) {
    if (g_session != nullptr) {
        ++g_session->suspended;
        return TOKEN_SUSPENDED;
    }
    g_lastWorkers = 0;
    if (fileSpec == nullptr || g_forkedFromWalk) return 0;
    const char* setting = getenv("OS2_FIND_READAHEAD");
    if (setting != nullptr && strcmp(setting, "0") == 0) return 0;
    const int cpus = UsableCpus();
    const int workers = cpus <= 1 ? 0 : std::min(cpus, MOST_WORKERS);
    const int fdCap = DescriptorCap();
    if (workers == 0 || fdCap < 2) return 0;
    std::string host, pattern;
    if (!SplitSpec(fileSpec, host, pattern)) return 0;

    static const bool registered = pthread_atfork(OnForkPrepare, OnForkParent, OnForkChild) == 0;
    if (!registered) return 0; // a child could not be told

    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.id = g_nextId++;
    if (g_nextId < 2) g_nextId = 2;
    s.pattern = pattern;
    s.matchAll = MatchesEveryName(pattern.data(), pattern.size());
    s.must = (attributes >> 8) & ATTRIBUTE_BITS;
    s.may = (attributes & ATTRIBUTE_BITS) | s.must;
    s.fdCap = fdCap;
    auto top = std::make_shared<Node>();
    top->host = host;
    s.byHost[host] = top.get();
    s.byKey[top->key] = std::move(top);
    s.waiting.insert(Key{});

    s.mostWorkers = workers;
    {
        std::lock_guard<Lock> lock(g_mutex);
        Grow(s); // the first worker: a host that refuses threads is known here
    }
    if (s.refused) return 0;
    g_session = session.release();
    return s.id;
}

void hl_internal::find::ReadAheadEnd(ULONG token) {
    Session* session = g_session;
    if (token == 0 || session == nullptr) return; // none, or left behind by fork
    if (token == TOKEN_SUSPENDED) {
        if (session->suspended > 0) --session->suspended;
        return;
    }
    if (token != session->id) return;
    std::vector<pthread_t> threads;
    {
        std::lock_guard<Lock> lock(g_mutex);
        session->stop = true;
        session->work.notify_all();
        threads.swap(session->threads);
    }
    for (const pthread_t thread : threads)
        pthread_join(thread, nullptr);
    for (const int fd : session->held)
        close(fd);
    g_session = nullptr;
    delete session;
}
