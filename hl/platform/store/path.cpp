// The store's path as the host resolves it, and the ownership rule.
//
// The path is walked one name at a time with lstat, iteratively: symbolic
// links are read and their targets walked in their place (at most 40 of
// them), each one only when it belongs to the user or to root. The result
// names the file without a link on the way, so that SQLite, which is given
// it, follows none, and puts its journal beside the file that was checked.
// A relative result starts with "./": SQLite never reads it as a URI.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/store/connection.h>

namespace hl_internal::store {
namespace {

constexpr int kMaxLinks = 40;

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

std::string Uid(uid_t uid) {
    return std::to_string(static_cast<unsigned long>(uid));
}

bool BadPath(const std::string& path, const char* what) {
    SetFault(StoreProblem::kBadPath, path, what);
    return false;
}

} // namespace

bool Locate(const std::string& path, Place& out) {
    out = Place{};
    if (path.size() >= PATH_MAX) return BadPath(path, "the path is longer than the host takes");
    std::vector<std::string> pending;
    PushNames(path, pending);
    std::string done;
    if (path[0] != '/') done.assign(1, '.');
    out.folder.assign(1, path[0] == '/' ? '/' : '.');
    int links = 0;
    bool missing = false;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (missing) return BadPath(path, "\"..\" follows a folder that does not exist");
            const size_t slash = done.rfind('/');
            if (done.empty() || done == "/")
                done.clear();
            else if (done == "." || done.compare(slash + 1, std::string::npos, "..") == 0)
                done.append("/..");
            else
                done.erase(slash);
            if (done.empty() && path[0] != '/') done.assign(1, '.');
            if (done.empty())
                out.folder.assign(1, '/');
            else
                out.folder = done;
            continue;
        }
        if (name.size() > NAME_MAX)
            return BadPath(path, "a name on the way is longer than 255 bytes");
        std::string next;
        next.reserve(done.size() + 1 + name.size());
        next.append(done).append(1, '/').append(name);
        if (next.size() >= PATH_MAX) return BadPath(path, "the path is longer than the host takes");
        const bool last = pending.empty();
        if (missing) {
            if (!last) out.missingFolders.push_back(next);
            done = next;
            continue;
        }
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                missing = true;
                if (!last) out.missingFolders.push_back(next);
                done = next;
                continue;
            }
            if (error == EACCES) {
                SetFault(StoreProblem::kUnreadable, done.empty() ? "/" : done,
                         "the folder may not be searched");
                return false;
            }
            return BadPath(next, std::strerror(error));
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != geteuid() && st.st_uid != 0) {
                SetFault(StoreProblem::kUntrusted, next,
                         "a symbolic link of another user (uid " + Uid(st.st_uid) + ")");
                return false;
            }
            if (++links > kMaxLinks) return BadPath(next, "too many symbolic links on the way");
            char target[PATH_MAX];
            const ssize_t n = readlink(next.c_str(), target, sizeof target);
            if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
                return BadPath(next, "the symbolic link cannot be read");
            const std::string to(target, static_cast<size_t>(n));
            if (to[0] == '/') done.clear();
            PushNames(to, pending);
            continue;
        }
        if (!last && !S_ISDIR(st.st_mode)) return BadPath(next, "not a folder");
        done = next;
        if (last) {
            out.exists = true;
            out.st = st;
        } else {
            out.folder = next;
        }
    }
    if (done.empty() || done == "." ||
        done.compare(done.rfind('/') + 1, std::string::npos, "..") == 0)
        return BadPath(path, "the path names a folder");
    out.file = done;
    return true;
}

bool SideFilesTrusted(const std::string& file, uid_t owner) {
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        const std::string name = file + side;
        struct stat st;
        if (lstat(name.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) {
            SetFault(StoreProblem::kUntrusted, name,
                     "SQLite's file beside the store is not a regular file");
            return false;
        }
        if (st.st_uid != owner) {
            SetFault(StoreProblem::kUntrusted, name,
                     "SQLite's file beside the store belongs to another user (uid " +
                         Uid(st.st_uid) + ")");
            return false;
        }
    }
    return true;
}

bool MayWriteFile(const Place& place) {
    if (!S_ISREG(place.st.st_mode)) {
        SetFault(StoreProblem::kBadPath, place.file, "not a regular file");
        return false;
    }
    if (place.st.st_uid != geteuid()) {
        SetFault(StoreProblem::kUntrusted, place.file,
                 "the file belongs to another user (uid " + Uid(place.st.st_uid) +
                     "): it is read, never written");
        return false;
    }
    return SideFilesTrusted(place.file, geteuid());
}

bool MayCreateIn(const Place& place) {
    if (place.missingFolders.empty() && !SideFilesTrusted(place.file, geteuid())) return false;
    struct stat st;
    if (stat(place.folder.c_str(), &st) != 0) {
        SetFault(StoreProblem::kBadPath, place.folder, std::strerror(errno));
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        SetFault(
            StoreProblem::kUntrusted, place.folder,
            "other users may change this folder and it is not sticky: no store is created in it");
        return false;
    }
    return true;
}

bool MayRecover(const Place& place) {
    return place.st.st_uid == geteuid() && access(place.file.c_str(), W_OK) == 0 &&
           access(place.folder.c_str(), W_OK) == 0;
}

bool MakeFolders(const Place& place, std::vector<std::string>& made) {
    for (const std::string& folder : place.missingFolders) {
        bool ok = mkdir(folder.c_str(), 0700) == 0;
        if (ok) made.push_back(folder);
        struct stat st;
        if (!ok && errno == EEXIST && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            continue; // made meanwhile by another process of the user
        if (ok) ok = chmod(folder.c_str(), 0700) == 0;
        if (!ok) {
            const int error = errno;
            RemoveFolders(made);
            SetFault(error == ENAMETOOLONG ? StoreProblem::kBadPath : StoreProblem::kCannotWrite,
                     folder, std::string("the folder cannot be made: ") + std::strerror(error));
            return false;
        }
    }
    return true;
}

void RemoveFolders(std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        rmdir(it->c_str());
    made.clear();
}

bool SameFile(const struct stat& a, dev_t dev, ino_t ino) {
    return a.st_dev == dev && a.st_ino == ino;
}

} // namespace hl_internal::store
