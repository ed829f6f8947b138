// Change watches of the directory search family: whether the entries of an
// open directory were made, removed, renamed, or changed in status or
// content since a moment, through the host's inotify. A mechanism: it knows
// which watches saw a change, not what the caller does with that.
// Private to platform/find/.
#pragma once

#include <cstdint>
#include <vector>

namespace hl_internal::find {

class ChangeWatch {
  public:
    // Opens the watch queue (close-on-exec, never descriptor 0, 1 or 2,
    // reads that do not block); Ready() is false when the host has none.
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    bool Ready() const { return fd_ >= 0; }

    // Watches the open directory `dirFd` from now on: a change of an entry
    // (made, removed, renamed in or out, its status or its content) or of the
    // directory itself (removed, renamed, its status) made after the call
    // through this host is reported by the next Changed() that follows it.
    // Returns the watch, or -1 when none could be placed (no queue, the
    // host's limit of watches, no /proc). Safe on any thread.
    //   Watch(fd of an empty folder) => 1; after "touch folder/a", Changed()
    //   => {1}
    int Watch(int dirFd);

    // Ends watch `watch` (what it saw and has not been read may still be
    // reported once). Safe on any thread; -1 does nothing.
    void Unwatch(int watch);

    // Whether the file system of the open directory `dirFd` is one whose
    // changes are all made through this host (local ones: ext2/3/4, xfs,
    // btrfs, tmpfs, ramfs), so that a watch sees every change. Never on
    // FUSE, network file systems or overlayfs (a change in a lower layer
    // leaves the merged directory unwatched).
    static bool SeesEveryChange(int dirFd);

    // Closes the queue without ending its watches one by one (in a child
    // made by fork, which must not touch what the parent's threads use).
    void Abandon();

    // The watches that saw a change since the last call (one may come more
    // than once), read
    // without waiting; `overflowed` is set when the host's queue overflowed
    // meanwhile (then any watch may have missed a change). One thread at a
    // time.
    //   nothing changed => {} and overflowed false
    std::vector<int> Changed(bool& overflowed);

  private:
    int fd_ = -1;
};

} // namespace hl_internal::find
