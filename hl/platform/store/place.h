// The store's path as the host resolves it: the walk that opens its folders
// one by one, and the folder rule. Private to hl/platform/store/.
#pragma once

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <hl/platform/store/fault.h>

namespace hl_internal::store {

// A descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Where the store's path leads.
struct Place {
    std::string file; // the file's path, no symbolic link on the way; "./" before a relative one
    std::string folderPath; // the path of `folder`
    // The deepest folder on the way that exists, opened by the walk (O_PATH,
    // no link followed at the open): the store's folder when the store's
    // folders exist. Every later open of the store's files is made
    // relative to it, never by the name.
    Fd folder;
    std::string name; // the file's name in its folder
    // Folders to make, outermost first, the first one in `folder`: their paths.
    std::vector<std::string> missingFolders;
    bool exists = false; // something of that name is in `folder`
    struct stat st {};   // and its status (not followed), when it exists
    // The folder rule for the folders walked (empty when it holds): the
    // store's folder owned by the user or root and writable by nobody else
    // (not even sticky), every folder above it owned by root or the user and
    // writable by nobody else unless it is sticky. Folders still to be made
    // are the user's own, so that the deepest existing one is then a folder
    // above the store's.
    StoreFault folderRule;
};

// Walks `path` into `out`, opening each folder relative to the one before it
// (O_PATH, O_NOFOLLOW) and reading each symbolic link through a descriptor:
// a link is followed only when it belongs to the user or root (at most 40
// of them). Fails for a link of another user, a folder that may not be
// searched, a path the host cannot take (kBadPath: too long, a file on the
// way, a folder at the end).
//   "/home/a/.local/share/os2-desktop/desktop.db", no store yet =>
//       {file = that path, folderPath = "/home/a/.local/share",
//        missingFolders = {".../os2-desktop"}, exists = false}
Failure Locate(const std::string& path, bool writing, Place& out);

// Makes place.missingFolders one in another (mode 0700 whatever the umask),
// each synced in its parent, and makes place.folder the store's folder.
// `made` keeps what was made for RemoveFolders; on failure they are
// removed again.
struct MadeFolder {
    Fd parent;
    std::string name;
};
Failure MakeFolders(Place& place, std::vector<MadeFolder>& made);
void RemoveFolders(std::vector<MadeFolder>& made);

// Syncs the folder `folder` (any descriptor of it, O_PATH included):
// a name made, renamed or removed in it then survives a power cut.
void SyncFolder(int folder);

// True when `st` is the status of a regular file with no other link, of the user
// `owner` (any owner when `owner` is -1); else a refusal saying why.
Failure CheckFile(const struct stat& st, const std::string& path, long owner, bool writing,
                  bool sideFile);

std::string Uid(uid_t uid);

} // namespace hl_internal::store
