// Whether a folder lies on a file system whose directory times the directory
// search trusts to tell that a directory's entries changed.
#pragma once

#include <string>
#include <sys/vfs.h>

namespace hltest {

inline bool DirectoryTimesTrusted(const std::string& path) {
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0x794C7630: // overlay
        return true;
    default:
        return false;
    }
}

} // namespace hltest
