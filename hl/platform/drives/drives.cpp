// The drive map: OS/2 drive letters over host directories, the current drive
// and one current directory per drive.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <hl/platform/drives/drives.h>
#include <hl/platform/drives/hooks.h>
#include <hl/platform/drives/memory.h>
#include <hl/platform/os2.h>

constinit const hl_internal::drives::Hooks* hl_internal::drives::g_hooks = nullptr;

namespace {

constexpr size_t MAX_COMPONENT = 255;

using hl_internal::drives::CurrentPlace;
using hl_internal::drives::DriveDir;
using hl_internal::drives::DRIVES;

// The map's own memory (memory.h), made at its first use so that start-up
// pays nothing for it.
hl_internal::drives::DriveMemory& OwnMemory() {
    static hl_internal::drives::DriveMemory memory;
    return memory;
}
// What the process remembers: the map's own memory, or the one the test
// hooks give it.
hl_internal::drives::DriveMemory& Memory() {
    using hl_internal::drives::g_hooks;
    hl_internal::drives::DriveMemory* given = g_hooks != nullptr ? g_hooks->memory : nullptr;
    return given != nullptr ? *given : OwnMemory();
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// "/a//b/" => "/a/b"; "/" stays; a value that is not absolute => "".
std::string NormalizeRoot(const char* value) {
    if (value == nullptr || value[0] != '/') return "";
    const size_t length = strlen(value);
    if (strstr(value, "//") == nullptr && (length == 1 || value[length - 1] != '/'))
        return std::string(value, length); // already in shape
    std::string out;
    for (const char* p = value; *p; ++p) {
        if (*p == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(*p);
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The root with its symbolic links resolved, as getcwd reports it.
const std::string& RealRoot(const std::string& root) {
    static std::map<std::string, std::string> cache;
    auto it = cache.find(root);
    if (it != cache.end()) return it->second;
    char* real = realpath(root.c_str(), nullptr);
    if (real == nullptr) return root;
    std::string value = real;
    free(real);
    return cache.emplace(root, value).first->second;
}

bool HostCwd(std::string& out) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            out = buffer.data();
            return out[0] == '/';
        }
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 2);
    }
}

// Length of `prefix` when it is a whole-component prefix of `path`, else -1.
long PrefixLength(const std::string& path, const std::string& prefix) {
    if (prefix == "/") return 1;
    if (path.compare(0, prefix.size(), prefix) != 0) return -1;
    if (path.size() != prefix.size() && path[prefix.size()] != '/') return -1;
    return static_cast<long>(prefix.size());
}

std::string RootOf(int drive) {
    return hl_internal::drives::DriveRoot(static_cast<char>('A' + drive - 1));
}

bool SameDirectory(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An absolute host path with no "." or ".." component and no empty one
// (a trailing "/" aside).
bool IsPlainAbsolute(const char* path) {
    if (path == nullptr || path[0] != '/') return false;
    for (const char* p = path; *p;) {
        while (*p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        const size_t size = static_cast<size_t>(p - start);
        if ((size == 1 && start[0] == '.') || (size == 2 && start[0] == '.' && start[1] == '.'))
            return false;
    }
    return true;
}

// The drive whose root is the longest prefix of `path` (as written, or with
// its links resolved as getcwd reports it), and the rest of the path.
void PlaceFromHostPath(const std::string& path, CurrentPlace& place) {
    place.drive = 0;
    long bestLength = -1;
    size_t bestCut = 0;
    for (int d = 1; d <= DRIVES; ++d) {
        std::string root = RootOf(d);
        if (root.empty()) continue;
        const std::string* candidates[] = {&root, &RealRoot(root)};
        for (const std::string* candidate : candidates) {
            long length = PrefixLength(path, *candidate);
            if (length < 0) continue;
            if (length > bestLength || (length == bestLength && d == Memory().lastSelected)) {
                place.drive = d;
                place.root = root;
                bestLength = length;
                bestCut = *candidate == "/" ? 1 : candidate->size();
            }
        }
    }
    if (place.drive == 0) {
        place.root.clear();
        place.rel.clear();
        return;
    }
    place.rel = path.size() > bestCut ? path.substr(bestCut) : "";
    if (!place.rel.empty() && place.rel[0] == '/') place.rel.erase(0, 1);
    while (!place.rel.empty() && place.rel.back() == '/')
        place.rel.pop_back();
}

// Brings the current place up to date: taken again from the host's logical working
// directory ($PWD when it names the same directory as the physical one,
// else the physical one) when it is not known yet, when the host's working
// directory changed behind its back, when its drive was mapped elsewhere,
// and while it lies under no drive. False when the host's working directory
// cannot be had at all.
bool SyncCurrent() {
    struct stat here;
    if (stat(".", &here) != 0) return Memory().current.known;
    if (Memory().current.known && Memory().current.drive != 0 &&
        SameDirectory(here, Memory().current.here) &&
        RootOf(Memory().current.drive) == Memory().current.root)
        return true;
    std::string path;
    const char* pwd = getenv("PWD");
    struct stat logical;
    if (IsPlainAbsolute(pwd) && stat(pwd, &logical) == 0 && SameDirectory(logical, here))
        path = pwd;
    else if (!HostCwd(path))
        return false;
    CurrentPlace place;
    PlaceFromHostPath(path, place);
    place.here = here;
    place.known = true;
    Memory().current = std::move(place);
    return true;
}

// The current drive (0 when the host's directory lies under no drive, or
// cannot be had).
int CurrentDrive() {
    return SyncCurrent() ? Memory().current.drive : 0;
}

// Makes drive `drive` (root `root`) with directory `rel` the current place:
// the host's working directory goes there. False (nothing changed) when it
// cannot be entered.
bool EnterPlace(int drive, const std::string& root, const std::string& rel) {
    const std::string host = hl_internal::drives::JoinHost(root, rel);
    if (chdir(host.c_str()) != 0) return false;
    CurrentPlace place;
    place.known = stat(".", &place.here) == 0;
    place.drive = drive;
    place.root = root;
    place.rel = rel;
    Memory().current = std::move(place);
    return true;
}

// The directory last current on a drive that is not the current one.
std::string RememberedDir(int drive, const std::string& root) {
    return Memory().driveDir[drive].root == root ? Memory().driveDir[drive].rel : std::string();
}

std::string DirOfDrive(int drive, const std::string& root) {
    if (CurrentDrive() == drive) return Memory().current.rel;
    return RememberedDir(drive, root);
}

// Appends the components of `text` ("a/b", without "." or "..") to `rel`.
void AppendComponents(const std::string& text, std::string& rel) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            if (!rel.empty()) rel.push_back('/');
            rel.append(text, start, end - start);
        }
        start = end + 1;
    }
}

} // namespace

namespace hl_internal::drives {

std::string JoinHost(const std::string& root, const std::string& rel) {
    if (rel.empty()) return root;
    return root == "/" ? "/" + rel : root + "/" + rel;
}

APIRET ResolveOs2Path(PCSZ os2Path, ResolvedPath& out) {
    if (os2Path == nullptr) return ERROR_INVALID_PARAMETER;
    size_t length = strlen(os2Path);
    if (length > CCHMAXPATH - 1) return ERROR_FILENAME_EXCED_RANGE;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(os2Path[i]);
        if (c < 0x20) return ERROR_INVALID_NAME;
    }
    const char* rest = os2Path;
    int drive = 0;
    if (length >= 2 && os2Path[1] == ':') {
        if (!IsLetter(os2Path[0])) return ERROR_INVALID_DRIVE;
        drive = Upper(os2Path[0]) - 'A' + 1;
        rest += 2;
    } else {
        drive = CurrentDrive();
        if (drive == 0) return ERROR_INVALID_DRIVE;
    }
    std::string root = hl_internal::drives::DriveRoot(static_cast<char>('A' + drive - 1));
    if (root.empty()) return ERROR_INVALID_DRIVE;

    // The components joined by "/": "." and empty ones dropped, ".." taking
    // the last one away (never climbing above the root).
    std::string rel;
    rel.reserve(CCHMAXPATH);
    if (*rest != '\\' && *rest != '/') AppendComponents(DirOfDrive(drive, root), rel);
    for (const char* p = rest;;) {
        while (*p == '\\' || *p == '/')
            ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != '\\' && *p != '/')
            ++p;
        const size_t size = static_cast<size_t>(p - start);
        if (size == 1 && start[0] == '.') continue;
        if (size == 2 && start[0] == '.' && start[1] == '.') {
            const size_t cut = rel.rfind('/');
            rel.resize(cut == std::string::npos ? 0 : cut);
            continue;
        }
        if (size > MAX_COMPONENT) return ERROR_FILENAME_EXCED_RANGE;
        if (!rel.empty()) rel.push_back('/');
        rel.append(start, size);
    }
    // The fully qualified OS/2 name ("E:\" and the components) must fit a path area.
    if (3 + rel.size() > CCHMAXPATH - 1) return ERROR_FILENAME_EXCED_RANGE;

    out.host.clear();
    out.host.reserve(root.size() + 1 + rel.size());
    out.host += root;
    if (!rel.empty()) {
        if (root != "/") out.host += '/';
        out.host += rel;
    }
    out.drive = drive;
    out.root = std::move(root);
    out.rel = std::move(rel);
    return NO_ERROR;
}

} // namespace hl_internal::drives

std::string hl_internal::drives::DriveRoot(char letter) {
    if (!IsLetter(letter)) return "";
    char name[] = "OS2_DRIVE_X";
    name[sizeof(name) - 2] = Upper(letter);
    const char* value = getenv(name);
    if (value == nullptr) return Upper(letter) == 'C' ? "/" : "";
    return NormalizeRoot(value);
}

APIRET hl_internal::drives::HostPath(PCSZ os2Path, std::string& hostPath) {
    hl_internal::drives::ResolvedPath resolved;
    APIRET rc = hl_internal::drives::ResolveOs2Path(os2Path, resolved);
    if (rc == NO_ERROR) hostPath = resolved.host;
    return rc;
}

APIRET DosSetDefaultDisk(ULONG driveNumber) {
    if (driveNumber < 1 || driveNumber > DRIVES) return ERROR_INVALID_DRIVE;
    int drive = static_cast<int>(driveNumber);
    std::string root = RootOf(drive);
    if (root.empty()) return ERROR_INVALID_DRIVE;
    const int current = CurrentDrive();
    if (current == drive) {
        Memory().lastSelected = drive;
        return NO_ERROR;
    }
    DriveDir left{Memory().current.root, Memory().current.rel};
    if (!EnterPlace(drive, root, RememberedDir(drive, root))) {
        if (!EnterPlace(drive, root, "")) return ERROR_INVALID_DRIVE;
        Memory().driveDir[drive] = DriveDir{root, ""};
    }
    if (current != 0) Memory().driveDir[current] = std::move(left);
    Memory().lastSelected = drive;
    return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ path) {
    if (path == nullptr) return ERROR_INVALID_PARAMETER;
    if (path[0] == '\0') return ERROR_PATH_NOT_FOUND;
    hl_internal::drives::ResolvedPath resolved;
    APIRET rc = hl_internal::drives::ResolveOs2Path(path, resolved);
    if (rc != NO_ERROR) return rc;
    struct stat info;
    if (stat(resolved.host.c_str(), &info) != 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    if (!S_ISDIR(info.st_mode)) return ERROR_PATH_NOT_FOUND;
    if (CurrentDrive() == resolved.drive) {
        if (!EnterPlace(resolved.drive, resolved.root, resolved.rel))
            return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
        return NO_ERROR;
    }
    if (access(resolved.host.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
    Memory().driveDir[resolved.drive] = DriveDir{resolved.root, resolved.rel};
    return NO_ERROR;
}

APIRET DosQueryCurrentDisk(ULONG* driveNumber, ULONG* logicalDrives) {
    if (driveNumber == nullptr || logicalDrives == nullptr) return ERROR_INVALID_PARAMETER;
    ULONG map = 0;
    for (int d = 1; d <= DRIVES; ++d)
        if (!hl_internal::drives::DriveRoot(static_cast<char>('A' + d - 1)).empty())
            map |= 1u << (d - 1);
    *logicalDrives = map;
    int current = CurrentDrive();
    *driveNumber = static_cast<ULONG>(current);
    return current == 0 ? ERROR_INVALID_DRIVE : NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG driveNumber, char* dir, ULONG* length) {
    if (length == nullptr) return ERROR_INVALID_PARAMETER;
    if (driveNumber > DRIVES) return ERROR_INVALID_DRIVE;
    int current = CurrentDrive();
    int drive = driveNumber == 0 ? current : static_cast<int>(driveNumber);
    if (drive == 0) return ERROR_INVALID_DRIVE;
    std::string root = RootOf(drive);
    if (root.empty()) return ERROR_INVALID_DRIVE;
    std::string rel = drive == current ? Memory().current.rel : RememberedDir(drive, root);
    for (char& c : rel)
        if (c == '/') c = '\\';
    ULONG needed = static_cast<ULONG>(rel.size() + 1);
    if (*length < needed || dir == nullptr) {
        *length = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    memcpy(dir, rel.c_str(), needed);
    return NO_ERROR;
}
