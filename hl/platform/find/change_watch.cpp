// Change watches through inotify (change_watch.h).
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <hl/platform/find/change_watch.h>

namespace hl_internal::find {
namespace {

// What counts as a change of a directory's entries or of the directory.
constexpr uint32_t WATCHED = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// Room for the events of one read: each is a header and a name of at most
// NAME_MAX bytes.
constexpr size_t EVENTS_AREA = 64 * (sizeof(inotify_event) + 256);
// "/proc/self/fd/" and the digits of a descriptor.
constexpr size_t PROC_PATH_AREA = 40;

} // namespace

ChangeWatch::ChangeWatch() {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && fd <= 2) {
        const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = lifted;
    }
    fd_ = fd;
}

ChangeWatch::~ChangeWatch() {
    if (fd_ >= 0) close(fd_);
}

bool ChangeWatch::SeesEveryChange(int dirFd) {
    struct statfs info;
    if (fstatfs(dirFd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
        return true;
    default:
        return false;
    }
}

void ChangeWatch::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int ChangeWatch::Watch(int dirFd) {
    if (fd_ < 0 || dirFd < 0) return -1;
    // inotify watches a path; the descriptor's own entry in /proc names the
    // directory opened, whatever happened to its path since.
    char path[PROC_PATH_AREA];
    snprintf(path, sizeof path, "/proc/self/fd/%d", dirFd);
    const int watch = inotify_add_watch(fd_, path, WATCHED | IN_ONLYDIR);
    return watch >= 0 ? watch : -1;
}

void ChangeWatch::Unwatch(int watch) {
    if (fd_ >= 0 && watch >= 0) inotify_rm_watch(fd_, watch);
}

std::vector<int> ChangeWatch::Changed(bool& overflowed) {
    overflowed = false;
    std::vector<int> changed;
    if (fd_ < 0) return changed;
    alignas(inotify_event) char area[EVENTS_AREA];
    for (;;) {
        const ssize_t got = read(fd_, area, sizeof area);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            break; // EAGAIN: nothing more queued
        }
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(area + at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) overflowed = true;
            if (event->wd < 0 || (event->mask & (WATCHED | IN_IGNORED | IN_UNMOUNT)) == 0) continue;
            if (changed.empty() || changed.back() != event->wd) changed.push_back(event->wd);
        }
    }
    return changed;
}

} // namespace hl_internal::find
