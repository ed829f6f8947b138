// The read-ahead's reading of one directory (read_ahead_session.h): open,
// watch, list, and the status reads of the entries the walk asks for, within
// the bytes the budget allows.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include <hl/platform/find/change_watch.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/find/read_ahead_session.h>

namespace hl_internal::find::ahead {
namespace {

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
    child->below = parent->below + length + 1;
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

} // namespace

// Counts `bytes` more against the budget for `node`; false when the budget
// has no room. The directory the walk comes to first may go beyond half of
// it: the walk frees the budget only in its order, so that directory would
// otherwise be cut short for later ones.
bool Afford(Session& s, Node& node, size_t bytes) {
    std::lock_guard<Lock> lock(g_mutex);
    const bool first = !s.byKey.empty() && s.byKey.begin()->second.get() == &node;
    if (s.charged + bytes > (first ? READ_AHEAD_BYTES : READ_AHEAD_BYTES / 2)) return false;
    s.charged += bytes;
    node.charged += bytes;
    if (s.charged > g_aheadPeakBytes.load(std::memory_order_relaxed))
        g_aheadPeakBytes.store(s.charged, std::memory_order_relaxed);
    return true;
}

namespace {

// Takes `bytes` of the budget for the read of `node` from what the read
// reserved, reserving more a CHUNK at a time (one take of the lock for
// many entries); false when the budget has no more.
bool FromPool(Session& s, Node& node, Read& read, size_t bytes) {
    if (bytes > read.pool) {
        const size_t more = (bytes - read.pool + CHUNK - 1) / CHUNK * CHUNK;
        if (!Afford(s, node, more)) return false;
        read.pool += more;
    }
    read.pool -= bytes;
    return true;
}

// Makes room in `listing` for one more entry of a name of `length`
// characters, within the bytes `read` reserved for it (reserving more in
// CHUNKs); false when the budget has no more.
bool Room(Session& s, Node& node, Read& read, AheadListing& listing, size_t length) {
    std::vector<AheadEntry>& entries = listing.entries;
    std::string& names = listing.names;
    size_t entryRoom = entries.capacity(), nameRoom = names.capacity();
    if (entries.size() == entryRoom) entryRoom = std::max(FIRST_ENTRIES, 2 * entryRoom);
    if (names.size() + length + 1 > nameRoom)
        nameRoom = std::max({FIRST_NAMES, 2 * nameRoom, names.size() + length + 1});
    const size_t bytes = entryRoom * sizeof(AheadEntry) + nameRoom;
    if (bytes > read.listingCharged) {
        const size_t more = bytes - read.listingCharged;
        if (!FromPool(s, node, read, more)) return false;
        read.listingCharged += more;
    }
    entries.reserve(entryRoom);
    names.reserve(nameRoom);
    return true;
}

// Notes subdirectory `name` of `self` for the read, charged; false when the
// budget or the bound of subdirectories leaves no room, or the walk could
// not search it (its search path would not fit).
// `status`, when known, is what the status read of it gave: the directory
// its listing is expected to be of.
bool NoteSubdirectory(Session& s, const std::shared_ptr<Node>& self, Read& read, const char* name,
                      size_t length, const StatusOutcome* status = nullptr) {
    // A dot name is never searched by the walk, and one below its reach
    // cannot be: passed over, the later subdirectories still noted.
    if (name[0] == '.' || self->below + length + 1 > s.most) return true;
    if (read.subdirectories.size() >= NODE_MOST) return false;
    std::shared_ptr<Node> child =
        Subdirectory(self, name, length, static_cast<uint32_t>(read.subdirectories.size()));
    const size_t bytes = NodeBytes(*child);
    if (!FromPool(s, *self, read, bytes)) return false;
    // The child's bytes move from the node read to the child, the budget's
    // count unchanged (no other thread looks at either meanwhile).
    self->charged -= bytes;
    child->charged = bytes;
    if (status != nullptr) {
        child->identified = true;
        child->device = (uint64_t{status->devMajor} << 32) | status->devMinor;
        child->inode = status->ino;
    }
    read.subdirectories.push_back(std::move(child));
    return true;
}

} // namespace

// Opens and lists directory `node` (relative to `parentFd` when that is
// open) and reads the status of the entries the walk asks for; a directory
// the walk has passed, or on a file system whose changes a watch may miss,
// for its subdirectories only. `watched`: a watch is placed first.
Read ReadDirectory(Session& s, const std::shared_ptr<Node>& self, int parentFd, bool watched) {
    Node& node = *self;
    bool bounded = false; // entries beyond the bound are not kept
    bool noted = true;    // subdirectories are still noted
    Read out;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    out.fd = Lift(parentFd >= 0 ? openat(parentFd, node.name.c_str(), flags)
                                : open(node.host.c_str(), flags));
    if (out.fd < 0) return out;
    size_t deepest = g_aheadDeepest.load(std::memory_order_relaxed);
    while (node.key.size() > deepest && !g_aheadDeepest.compare_exchange_weak(
                                            deepest, node.key.size(), std::memory_order_relaxed)) {
    }
    bool subdirectoriesOnly = node.passed;
    if (!subdirectoriesOnly && !ChangeWatch::SeesEveryChange(out.fd)) {
        subdirectoriesOnly = true;
        node.failed = true;
    }
    if (!subdirectoriesOnly && watched) {
        const int watch = s.changes->Watch(out.fd);
        std::lock_guard<Lock> lock(g_mutex);
        node.watch = watch;
        if (watch < 0) {
            subdirectoriesOnly = true;
            node.failed = true;
        } else {
            s.byWatch[watch].push_back(&node);
        }
    }
    out.listing = std::make_shared<AheadListing>();
    AheadListing& listing = *out.listing;
    // The directory the listing is of, as the parent's status read of it
    // told (a directory made in its place since is not taken for it: see
    // DosFindFirst).
    const bool known = !subdirectoriesOnly && node.identified;
    listing.device = node.device;
    listing.inode = node.inode;
    thread_local std::unique_ptr<char[]> area(new char[READ_AREA]);
    for (;;) {
        const ssize_t got = getdents64(out.fd, area.get(), READ_AREA);
        if (got <= 0) {
            listing.complete = got == 0 && known && !subdirectoriesOnly && !bounded && noted;
            break;
        }
        for (size_t pos = 0; pos < static_cast<size_t>(got);) {
            const auto* entry = reinterpret_cast<const dirent64*>(area.get() + pos);
            pos += entry->d_reclen;
            ++listing.hostEntries;
            const char* name = entry->d_name;
            const size_t length = strlen(name);
            if (IsDotName(name) || !IsNameable(name, length)) continue;
            if (subdirectoriesOnly || bounded) {
                // Only the subdirectories are noted: of the listing's type,
                // or of their status where it does not tell.
                unsigned char type = entry->d_type;
                if (noted && type == DT_UNKNOWN) {
                    StatusOutcome o;
                    ReadOutcome(out.fd, name, type, o);
                    if (o.kind == StatusOutcome::READ && S_ISDIR(o.mode) && !o.throughLink)
                        type = DT_DIR;
                }
                if (noted && type == DT_DIR) noted = NoteSubdirectory(s, self, out, name, length);
                if (!noted) break;
                continue;
            }
            if (!Room(s, node, out, listing, length)) {
                bounded = true;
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
                if (noted && o.kind == StatusOutcome::READ && S_ISDIR(o.mode) && !o.throughLink)
                    noted = NoteSubdirectory(s, self, out, name, length, &o);
            }
            listing.entries.push_back(kept);
        }
        if (!noted && (subdirectoriesOnly || bounded)) break;
    }
    out.unnoted = !noted;
    return out;
}

} // namespace hl_internal::find::ahead
