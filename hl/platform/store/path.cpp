// The store's path as the host resolves it, and the folder rule (place.h).
//
// The path is walked one name at a time, iteratively, each folder opened
// relative to the one before it with O_PATH | O_NOFOLLOW and checked by
// fstat of what was opened: what a later rename of a name on the way does
// cannot change the folder the walk ends in, because every open after the
// walk is relative to its descriptor. Symbolic links are read through a
// descriptor of the link and their targets walked in their place (at most
// 40 of them), each one only when it belongs to the user or to root. The
// folders walked are kept with their status for the folder rule, as ssh's
// StrictModes checks the folders above a key; a relative path's chain
// begins with the folders above the working folder.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/store/place.h>

namespace hl_internal::store {
namespace {

constexpr int kMaxLinks = 40;
constexpr int kWalkFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Pushes the names of `path` on `pending` so that the first comes off last.
void PushNames(const std::string& path, std::vector<std::string>& pending) {
    size_t end = path.size();
    while (end > 0) {
        size_t start = path.rfind('/', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (end > start) pending.push_back(path.substr(start, end - start));
        if (start == 0) break;
        end = start - 1;
    }
}

struct Link {
    std::string path;
    struct stat st;
};

// The folders above the working folder, outermost first, each by its
// status (their paths are not known: "."); false when one cannot be opened.
bool FoldersAbove(int cwd, std::vector<Link>& chain) {
    std::vector<Link> up;
    Fd at(dup(cwd));
    struct stat here;
    if (!at.valid() || fstat(at.get(), &here) != 0) return false;
    for (int depth = 0; depth < PATH_MAX / 2; ++depth) {
        Fd parent(openat(at.get(), "..", kWalkFlags | O_DIRECTORY));
        struct stat st;
        if (!parent.valid() || fstat(parent.get(), &st) != 0) return false;
        if (st.st_dev == here.st_dev && st.st_ino == here.st_ino) break; // the root
        up.push_back(Link{"..", st});
        here = st;
        at = std::move(parent);
    }
    chain.insert(chain.begin(), up.rbegin(), up.rend());
    return true;
}

// The folder rule for `chain`, the last entry the store's folder when
// `storeFolder`, else a folder above it.
StoreFault FolderRule(const std::vector<Link>& chain, bool storeFolder) {
    const uid_t user = geteuid();
    for (size_t i = 0; i < chain.size(); ++i) {
        const struct stat& st = chain[i].st;
        const bool store = storeFolder && i + 1 == chain.size();
        const char* tail = store ? ": no store in it is written or recovered"
                                 : ": no store below it is written or recovered";
        if (st.st_uid != user && st.st_uid != 0)
            return StoreFault{StoreProblem::kUntrusted, chain[i].path,
                              "the folder belongs to another user (uid " + Uid(st.st_uid) + ")" +
                                  tail};
        const bool others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (others && store)
            return StoreFault{StoreProblem::kUntrusted, chain[i].path,
                              std::string("other users may change this folder") + tail};
        if (others && (st.st_mode & S_ISVTX) == 0)
            return StoreFault{StoreProblem::kUntrusted, chain[i].path,
                              std::string("other users may change this folder and it is not "
                                          "sticky") +
                                  tail};
    }
    return StoreFault{};
}

} // namespace

std::string Uid(uid_t uid) {
    return std::to_string(static_cast<unsigned long>(uid));
}

Failure Locate(const std::string& path, bool writing, Place& out) {
    out = Place{};
    auto bad = [&](const std::string& at, const char* what) {
        return Refusal(StoreProblem::kBadPath, at, what, writing);
    };
    if (path.empty() || path.size() >= PATH_MAX)
        return bad(path, "the path is longer than the host takes");
    const bool absolute = path[0] == '/';
    Fd cur(open(absolute ? "/" : ".", kWalkFlags | O_DIRECTORY));
    if (!cur.valid()) return bad(path, std::strerror(errno));
    std::vector<Link> chain;
    {
        struct stat st;
        if (fstat(cur.get(), &st) != 0) return bad(path, std::strerror(errno));
        chain.push_back(Link{absolute ? "/" : ".", st});
        if (!absolute && !FoldersAbove(cur.get(), chain))
            return bad(".", "the folders above the working folder cannot be opened");
    }
    std::vector<std::string> pending;
    PushNames(path, pending);
    std::string done = absolute ? "" : ".";
    int links = 0;
    bool missing = false;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (missing) return bad(path, "\"..\" follows a folder that does not exist");
            Fd parent(openat(cur.get(), "..", kWalkFlags | O_DIRECTORY));
            if (!parent.valid()) return bad(path, std::strerror(errno));
            cur = std::move(parent);
            const size_t slash = done.rfind('/');
            if (done.empty())
                ; // ".." of the root is the root
            else if (done == "." || done.compare(slash + 1, std::string::npos, "..") == 0)
                done.append("/..");
            else
                done.erase(slash);
            if (chain.size() > 1)
                chain.pop_back();
            else if (struct stat st; fstat(cur.get(), &st) == 0)
                chain[0] = Link{done.empty() ? "/" : done, st};
            continue;
        }
        if (name.size() > NAME_MAX) return bad(path, "a name on the way is longer than 255 bytes");
        std::string next;
        next.reserve(done.size() + 1 + name.size());
        next.append(done).append(1, '/').append(name);
        if (next.size() >= PATH_MAX) return bad(path, "the path is longer than the host takes");
        const bool last = pending.empty();
        if (missing) {
            if (!last) out.missingFolders.push_back(next);
            done = next;
            if (last) out.name = name;
            continue;
        }
        // The last name is looked at without an open (a query's one system
        // call); the folders are opened, and what was opened is checked.
        struct stat st;
        Fd opened;
        int rc = last ? fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                      : (opened.reset(openat(cur.get(), name.c_str(), kWalkFlags)),
                         opened.valid() ? fstat(opened.get(), &st) : -1);
        if (rc != 0) {
            const int error = errno;
            if (error == ENOENT) {
                missing = true;
                out.folder = Fd(dup(cur.get()));
                out.folderPath = done.empty() ? "/" : done;
                if (!last) out.missingFolders.push_back(next);
                done = next;
                if (last) out.name = name;
                continue;
            }
            if (error == EACCES)
                return Refusal(StoreProblem::kUnreadable, done.empty() ? "/" : done,
                               "the folder may not be searched", writing);
            return bad(next, std::strerror(error));
        }
        if (S_ISLNK(st.st_mode)) {
            if (last) { // read what was checked: through a descriptor of the link
                opened.reset(openat(cur.get(), name.c_str(), kWalkFlags));
                if (!opened.valid() || fstat(opened.get(), &st) != 0 || !S_ISLNK(st.st_mode))
                    return bad(next, "the name changed while the path was walked");
            }
            if (st.st_uid != geteuid() && st.st_uid != 0)
                return Refusal(StoreProblem::kUntrusted, next,
                               "a symbolic link of another user (uid " + Uid(st.st_uid) + ")",
                               writing);
            if (++links > kMaxLinks) return bad(next, "too many symbolic links on the way");
            char target[PATH_MAX];
            const ssize_t n = readlinkat(opened.get(), "", target, sizeof target);
            if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
                return bad(next, "the symbolic link cannot be read");
            const std::string to(target, static_cast<size_t>(n));
            if (to[0] == '/') {
                done.clear();
                cur.reset(open("/", kWalkFlags | O_DIRECTORY));
                struct stat root;
                if (!cur.valid() || fstat(cur.get(), &root) != 0)
                    return bad(next, std::strerror(errno));
                chain.assign(1, Link{"/", root});
            }
            PushNames(to, pending);
            continue;
        }
        done = next;
        if (last) {
            out.exists = true;
            out.st = st;
            out.name = name;
            out.folder = std::move(cur);
            out.folderPath = chain.back().path;
            break;
        }
        if (!S_ISDIR(st.st_mode)) return bad(next, "not a folder");
        cur = std::move(opened);
        chain.push_back(Link{next, st});
    }
    if (out.name.empty()) return bad(path, "the path names a folder");
    out.file = done;
    if (!out.folder.valid()) { // the walk ended on a name that is not there
        out.folder = std::move(cur);
        out.folderPath = chain.back().path;
    }
    out.folderRule = FolderRule(chain, !missing || out.missingFolders.empty());
    return Failure{};
}

Failure CheckFile(const struct stat& st, const std::string& path, long owner, bool writing,
                  bool sideFile) {
    const char* what = sideFile ? "SQLite's file beside the store" : "the file";
    if (!S_ISREG(st.st_mode))
        return Refusal(sideFile ? StoreProblem::kUntrusted : StoreProblem::kBadPath, path,
                       sideFile ? "SQLite's file beside the store is not a regular file"
                                : "not a regular file",
                       writing);
    if (owner >= 0 && st.st_uid != static_cast<uid_t>(owner))
        return Refusal(StoreProblem::kUntrusted, path,
                       sideFile ? "SQLite's file beside the store belongs to another user (uid " +
                                      Uid(st.st_uid) + ")"
                                : "the file belongs to another user (uid " + Uid(st.st_uid) +
                                      "): it is read, never written",
                       writing);
    if (st.st_nlink > 1) // 0: removed since it was opened, by its own writer
        return Refusal(StoreProblem::kUntrusted, path,
                       std::string(what) + " has " + std::to_string(st.st_nlink) +
                           " names (hard links), not one",
                       writing);
    return Failure{};
}

Failure MakeFolders(Place& place, std::vector<MadeFolder>& made) {
    for (const std::string& folder : place.missingFolders) {
        const std::string name = folder.substr(folder.rfind('/') + 1);
        const int parent = place.folder.get();
        bool ok = mkdirat(parent, name.c_str(), 0700) == 0;
        int error = errno;
        const bool ours = ok;
        Fd opened(ok || error == EEXIST ? openat(parent, name.c_str(), kWalkFlags | O_DIRECTORY)
                                        : -1);
        struct stat st;
        if (!opened.valid() || fstat(opened.get(), &st) != 0) {
            ok = false;
            if (error == EEXIST || ours) error = errno;
        } else if (st.st_uid != geteuid()) {
            ok = false; // made meanwhile by another user: not the user's folder
            error = EEXIST;
        } else if (ours || (st.st_mode & 077) != 0) {
            // mode 0700 whatever the umask; one of the user's processes may
            // have made it meanwhile
            const std::string self = "/proc/self/fd/" + std::to_string(opened.get());
            ok = chmod(self.c_str(), 0700) == 0;
            error = errno;
        } else {
            ok = true;
        }
        if (ours) made.push_back(MadeFolder{Fd(dup(parent)), name});
        if (!ok) {
            RemoveFolders(made);
            return Refusal(
                error == ENAMETOOLONG ? StoreProblem::kBadPath : StoreProblem::kCannotWrite, folder,
                std::string("the folder cannot be made: ") + std::strerror(error), true);
        }
        if (ours) SyncFolder(parent);
        place.folder = std::move(opened);
        place.folderPath = folder;
    }
    place.missingFolders.clear();
    return Failure{};
}

void RemoveFolders(std::vector<MadeFolder>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        unlinkat(it->parent.get(), it->name.c_str(), AT_REMOVEDIR);
    made.clear();
}

void SyncFolder(int folder) {
    Fd fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) fsync(fd.get());
}

} // namespace hl_internal::store
