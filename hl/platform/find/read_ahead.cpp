// The read-ahead of a directory walk: worker threads list the directories
// the walk will search next and read the status of their entries, while the
// walk, on the calling thread, visits the ones before. Only the workers'
// own data is shared with them, under one lock; the searches take what they
// read through TakeReadAhead and make every record on the calling thread.
//
// Start: a session begins dormant, with no thread; the searches count the
// entries they list, and once two windows of READ_AHEAD_START_ENTRIES in a
// row are listed at a slow pace (read_ahead_start.cpp) the session wakes at
// the directory searched then (`resume`): the workers list
// the walk's top and the directories on the way down to `resume` for their
// subdirectories only, passing over those the walk has left behind, and
// read ahead what comes after.
// Order: each directory read ahead has a key, the positions of its
// subdirectories from the walk's top down ({} the top, {0} its first
// subdirectory, {0, 2} that one's third, ...); the walk visits in the order
// of the keys, so a worker always takes the waiting directory of the
// smallest key, and a search that takes a directory lets go of every one of
// smaller key (the walk has gone past them).
// Bounds: the bytes held (the directories known, their listings, and what
// the reads in progress reserved) stay within half of READ_AHEAD_BYTES,
// except that the directory the walk comes to first may take the rest. When
// the budget runs out the workers wait until the bytes held fall to a
// quarter of it. Descriptors held (one for each read in progress, and a
// parent's while its subdirectories are opened from it, within half the
// bound) stay within a quarter of the soft RLIMIT_NOFILE and 64; they are
// close-on-exec and never 0, 1 or 2, and all given back at once when the
// calling thread runs out.
// Exactness: a worker watches each directory (ChangeWatch) before it lists
// it; at the visit the calling thread reads the changes queued, and a
// directory that changed, or every one after a queue overflow, gives
// nothing. A whole listing so taken serves the search in place of the
// host's when the directory the search opened is the one its parent's
// status read named (DosFindFirst checks).
// The reading of one directory is read_ahead_read.cpp's; the state shared
// by both is read_ahead_session.h's.
// Workers are made as directories wait and none is idle, up to the bound
// ReadAheadBegin sets; the first is made when the session wakes, so that a
// host that refuses threads leaves the walk reading alone.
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
#include <set>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <hl/platform/find/change_watch.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/hooks.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/os2.h>

#include <hl/platform/find/read_ahead_session.h>

namespace hl_internal::find {

using namespace ahead;

namespace ahead {
Lock g_mutex;
Session* g_session = nullptr; // written on the calling thread only
} // namespace ahead

namespace {

ULONG g_nextId = 2;
bool g_forkedFromWalk = false; // made by fork while a read-ahead ran: reads alone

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

// Ends the watch of `node` (by a worker, later) and what it charged.
void Forget(Session& s, Node& node) {
    s.charged -= node.charged;
    node.charged = 0;
    if (node.watch < 0) return;
    const auto found = s.byWatch.find(node.watch);
    if (found != s.byWatch.end()) {
        std::vector<Node*>& nodes = found->second;
        nodes.erase(std::remove(nodes.begin(), nodes.end(), &node), nodes.end());
        if (nodes.empty()) {
            s.byWatch.erase(found);
            s.unwatch.push_back(node.watch);
        }
    }
    node.watch = -1;
}

// Takes waiting `node` for a read; the parent's descriptor to open it from.
int Begin(Session& s, Node& node) {
    s.waiting.erase(node.key);
    node.state = Node::READING;
    ++s.fds;
    ++s.reading;
    return node.parentCounted ? node.parent->fd : -1;
}

// Files what the read of `node` gave, and the subdirectories it found as
// waiting directories.
void Grow(Session& s);

void Finish(Session& s, const std::shared_ptr<Node>& node, Read& read) {
    ReleaseParent(s, *node);
    --s.reading;
    if (s.full && s.charged <= READ_AHEAD_BYTES / 4) s.full = false;
    node->failed = node->failed || read.fd < 0;
    node->listing = std::move(read.listing);
    node->state = Node::READY;
    if (s.awaited == node.get() || s.backedOff) s.done.notify_all();
    if (read.fd < 0) --s.fds;
    if (read.fd >= 0) {
        node->fd = read.fd;
        s.held.insert(read.fd);
    }
    if (read.fd < 0 || node->dropped || s.stop) {
        Forget(s, *node);
        CloseHeld(s, *node);
        for (std::shared_ptr<Node>& child : read.subdirectories)
            Forget(s, *child);
        return;
    }
    // Of a directory on the way down to where the walk was when the session
    // woke, the subdirectories before the one on that way have been walked.
    size_t from = 0;
    if (node->passed && node->host != s.resume) {
        for (size_t i = 0; i < read.subdirectories.size(); ++i)
            if (AtOrBelow(s.resume, read.subdirectories[i]->host)) {
                from = i;
                break;
            }
    }
    uint32_t index = 0;
    const bool keep = !s.backedOff && !read.subdirectories.empty() && s.fds <= s.fdCap / 2;
    for (size_t i = 0; i < read.subdirectories.size(); ++i) {
        std::shared_ptr<Node>& child = read.subdirectories[i];
        if (i < from || s.byHost.count(child->host) != 0) {
            Forget(s, *child);
            continue;
        }
        ++index;
        child->passed = AtOrBelow(s.resume, child->host);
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

// The read of `node` by a worker ran out of budget before it noted every
// subdirectory: what it read is let go and the directory waits again, once,
// until the budget is mostly free (a subdirectory not noted would leave
// the whole tree below it to the walk alone).
void PutBack(Session& s, Node& node, Read& read) {
    ReleaseParent(s, node);
    --s.reading;
    --s.fds;
    if (read.fd >= 0) close(read.fd);
    for (std::shared_ptr<Node>& child : read.subdirectories)
        Forget(s, *child);
    Forget(s, node);
    node.charged = NodeBytes(node);
    s.charged += node.charged;
    node.listing.reset();
    node.failed = false;
    node.retried = true;
    node.state = Node::WAITING;
    s.waiting.insert(node.key);
    s.full = s.charged > READ_AHEAD_BYTES / 4;
    if (s.awaited == &node || s.backedOff) s.done.notify_all();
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
    const bool refuse = g_hooks != nullptr && g_hooks->refuseThreads;
    const bool made = !refuse && pthread_create(&thread, nullptr, Work, &s) == 0;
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
    if (s.charged + CHUNK <= READ_AHEAD_BYTES / 2) return true;
    s.full = true;
    return false;
}

void* Work(void* argument) {
    pthread_setname_np(pthread_self(), "hl-readahead");
    Session& s = *static_cast<Session*>(argument);
    std::unique_lock<Lock> lock(g_mutex);
    for (;;) {
        while (!s.stop && s.unwatch.empty() && !CanBegin(s)) {
            ++s.idle;
            s.work.wait(lock);
            --s.idle;
        }
        if (s.stop) break;
        if (!s.unwatch.empty()) {
            std::vector<int> ended;
            ended.swap(s.unwatch);
            if (s.backedOff) continue; // the queue is closed, and its watches with it
            ++s.reading;
            lock.unlock();
            for (const int watch : ended)
                s.changes->Unwatch(watch);
            lock.lock();
            if (--s.reading == 0 && s.backedOff) s.done.notify_all();
            continue;
        }
        const std::shared_ptr<Node> node = s.byKey[*s.waiting.begin()];
        const int parentFd = Begin(s, *node);
        lock.unlock();
        Read read = ReadDirectory(s, node, parentFd, true);
        lock.lock();
        if (read.unnoted && !node->retried && !node->dropped && !s.stop)
            PutBack(s, *node, read);
        else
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
        Forget(s, node);
    } else if (node.state == Node::READY) {
        Forget(s, node);
    } else {
        node.dropped = true;
    }
    s.byHost.erase(node.host);
    return s.byKey.erase(at);
}

// Marks the directories whose watches saw a change since the last look;
// every one known after an overflow of the queue.
void NoteChanges(Session& s) {
    bool overflowed = false;
    const std::vector<int> changed = s.changes->Changed(overflowed);
    if (changed.empty() && !overflowed) return;
    std::lock_guard<Lock> lock(g_mutex);
    if (overflowed)
        for (auto& [key, node] : s.byKey)
            node->changed = true;
    for (const int watch : changed) {
        const auto found = s.byWatch.find(watch);
        if (found == s.byWatch.end()) continue;
        for (Node* node : found->second)
            node->changed = true;
    }
}

// Wakes dormant session `s` at the search of `host` (the walk's top or a
// directory below it): the first worker reads the top, for its
// subdirectories only; false when it cannot (no threads, no change watch).
bool Wake(Session& s, const std::string& host) {
    s.dormant = false;
    s.changes = std::make_unique<ChangeWatch>();
    if (!s.changes->Ready()) {
        s.refused = true;
        return false;
    }
    s.resume = host;
    std::lock_guard<Lock> lock(g_mutex);
    auto top = std::make_shared<Node>();
    top->host = s.top;
    top->passed = true;
    top->charged = NodeBytes(*top);
    s.charged += top->charged;
    s.byHost[top->host] = top.get();
    s.byKey[top->key] = std::move(top);
    s.waiting.insert(Key{});
    Grow(s);
    return !s.refused;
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
    if (g_session->changes) g_session->changes->Abandon();
    g_session = nullptr; // its memory is left as it is
}

} // namespace

std::atomic<int> g_lastWorkers{0};
std::atomic<size_t> g_aheadPeakBytes{0};
std::atomic<size_t> g_aheadDeepest{0};

std::shared_ptr<const AheadListing> TakeReadAhead(ULONG token, const std::string& host) {
    Session* session = g_session;
    if (session == nullptr || session->id != token || session->suspended > 0 || session->refused)
        return nullptr;
    Session& s = *session;
    if (s.dormant) {
        const bool atOnce = g_hooks != nullptr && g_hooks->readAheadAtOnce;
        if (!atOnce && !SlowWindow(s)) return nullptr;
        if (!s.prepared && !Prepare(s)) return nullptr;
        if (!AtOrBelow(host, s.top)) return nullptr;
        Wake(s, host);
        return nullptr; // the walk lists this one itself
    }
    std::unique_lock<Lock> lock(g_mutex);
    const auto found = s.byHost.find(host);
    if (found == s.byHost.end()) return nullptr;
    const std::shared_ptr<Node> node = s.byKey[found->second->key];
    for (;;) {
        if (node->state == Node::WAITING && !s.backedOff) {
            // No worker has begun it: read here rather than wait (no watch:
            // the search follows at once), so that its subdirectories become
            // known.
            const int parentFd = Begin(s, *node);
            lock.unlock();
            Read read = ReadDirectory(s, node, parentFd, false);
            lock.lock();
            Finish(s, node, read);
        }
        while (node->state == Node::READING) {
            s.awaited = node.get();
            s.done.wait(lock);
            s.awaited = nullptr;
        }
        // A worker's read put back to wait is made here.
        if (node->state != Node::WAITING || s.backedOff) break;
    }
    // Whatever changed before this search (the visitor's own changes
    // included) is queued by now: noted before its watch ends.
    const bool watched = node->watch >= 0;
    if (watched) {
        lock.unlock();
        NoteChanges(s);
        lock.lock();
    }
    for (auto at = s.byKey.begin(); at != s.byKey.end() && at->first < node->key;)
        at = Drop(s, at);
    const bool ready = node->state == Node::READY;
    Drop(s, s.byKey.find(node->key));
    if (s.full && s.charged <= READ_AHEAD_BYTES / 4) {
        s.full = false;
        if (s.idle > 0) s.work.notify_all();
    } else if (s.unwatch.size() >= UNWATCH_BATCH && s.idle > 0) {
        s.work.notify_one(); // the watches let go of are ended in batches, off this thread
    }
    lock.unlock();
    if (!ready || node->failed || node->passed || node->changed) return nullptr;
    if (s.blind && watched) return nullptr;
    return node->listing;
}

bool GiveBackDescriptors() {
    Session* session = g_session;
    if (session == nullptr || session->dormant) return false;
    Session& s = *session;
    std::unique_lock<Lock> lock(g_mutex);
    s.backedOff = true;
    s.fdCap = 0; // no read begins again
    while (s.reading > 0)
        s.done.wait(lock);
    bool held = !s.held.empty() || s.changes->Ready();
    for (auto& [key, node] : s.byKey)
        CloseHeld(s, *node);
    // Without its queue no watch can tell a change: nothing watched is
    // taken any more.
    s.changes->Abandon();
    s.blind = true;
    return held;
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
    static const bool registered = pthread_atfork(OnForkPrepare, OnForkParent, OnForkChild) == 0;
    if (!registered) return 0; // a child could not be told

    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.id = g_nextId++;
    if (g_nextId < 2) g_nextId = 2;
    s.spec = fileSpec;
    s.attributes = attributes;
    s.entriesBefore = g_freshEntries;
    s.windowStart = MonotonicNs();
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
