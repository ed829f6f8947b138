// The entries of one directory search: the host's listing read or served
// again, matching, the attribute mask and the record of each entry returned.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include <hl/platform/find/find.h>
#include <hl/platform/find/hooks.h>
#include <hl/platform/os2.h>

namespace hl_internal::find {
namespace {

constexpr ULONG SELECTING = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

bool Admits(ULONG attributes, ULONG may, ULONG must) {
    return ((attributes & SELECTING) & ~may) == 0 && (attributes & must) == must;
}

bool Admits(ULONG attributes, const Search& search) {
    return Admits(attributes, search.may, search.must);
}

// Whether an entry whose attributes are known but for FILE_READONLY may be
// admitted: read-only never excludes, so only a must-have can reject it.
bool MayAdmit(ULONG known, const Search& search) {
    return Admits(known | FILE_READONLY, search);
}

constexpr uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;

// Whether one of the eight characters in `word` is below 0x20 or a "\":
// subtracting 0x20 (or 1 from the word xor "\") from every byte sets the
// high bit of a byte that was below it and did not have it set; a borrow
// runs on only from such a byte, so the test is exact for the word.
constexpr bool HasUnnameable(uint64_t word) {
    const uint64_t slash = word ^ (ONES * '\\');
    return ((((word - ONES * 0x20) & ~word) | ((slash - ONES) & ~slash)) & HIGH) != 0;
}

std::string_view Parent(std::string_view host) {
    const size_t slash = host.rfind('/');
    if (slash == std::string_view::npos || host == "/") return {};
    return slash == 0 ? host.substr(0, 1) : host.substr(0, slash);
}

void Fill(FILEFINDBUF3& record, const EntryInfo& info, const char* name, size_t length) {
    record.oNextEntryOffset = 0;
    record.fdateCreation = info.created;
    record.ftimeCreation = info.createdTime;
    record.fdateLastAccess = info.accessed;
    record.ftimeLastAccess = info.accessedTime;
    record.fdateLastWrite = info.written;
    record.ftimeLastWrite = info.writtenTime;
    record.cbFile = info.size;
    record.cbFileAlloc = info.allocated;
    record.attrFile = info.attributes | (IsHiddenName(name) ? FILE_HIDDEN : 0);
    record.cchName = static_cast<UCHAR>(length);
    memcpy(record.achName, name, length + 1);
}

bool MatchesPattern(const Search& search, const char* name, size_t length) {
    return search.matchAll || MatchName(search.pattern.data(), search.pattern.size(), name, length);
}

// The record of ".." of the directory searched: read through the open
// directory, else, where that directory may be read but not searched,
// through the parent's own path, whose status stays readable. False when the
// directory is gone.
bool ReadParentInfo(const Search& search, EntryInfo& info) {
    if (ReadDirectoryInfo(search.fd, "..", info)) return true;
    if (errno == EACCES) {
        const std::string parent(Parent(search.host));
        if (!parent.empty() && ReadDirectoryInfo(AT_FDCWD, parent.c_str(), info)) return true;
    }
    return ReadInfo(search.fd, "..", DT_DIR, info);
}

// "." (step 0) or ".." (step 1) of the directory searched.
bool DotEntry(Search& search, int which, FILEFINDBUF3& record) {
    const char* name = which == 0 ? "." : "..";
    if (search.atRoot || !MayAdmit(FILE_DIRECTORY, search)) return false;
    if (!MatchesPattern(search, name, static_cast<size_t>(which + 1))) return false;
    EntryInfo info;
    if (search.listing.hasDot[which]) {
        info = search.listing.dots[which];
    } else {
        const EntryInfo* known = search.prior.hasDot[which] ? &search.prior.dots[which] : nullptr;
        if (known == nullptr && search.reuse)
            known = RememberedDirectory(which == 0 ? std::string_view(search.host)
                                                   : Parent(search.host));
        if (known != nullptr) {
            info = *known;
        } else if (!(which == 0 ? ReadOwnInfo(search.fd, info) : ReadParentInfo(search, info))) {
            return false;
        }
        search.listing.dots[which] = info;
        search.listing.hasDot[which] = true;
    }
    if (!Admits(info.attributes, search)) return false;
    search.last = -1;
    Fill(record, info, name, static_cast<size_t>(which + 1));
    return true;
}

// Keeps an entry other than a plain file in the listing; its index.
long Record(Listing& listing, const char* name, size_t length, unsigned char type) {
    Known known;
    known.nameAt = static_cast<uint32_t>(listing.names.size());
    known.nameLength = static_cast<uint32_t>(length);
    known.type = type;
    listing.names.append(name, length + 1);
    listing.entries.push_back(known);
    return static_cast<long>(listing.entries.size() - 1);
}

// The record that the search of this directory closed before read for the
// entry now at `index` of the listing, when it had the same entry.
const EntryInfo* PriorInfo(Search& search, const Known& now) {
    const std::vector<Known>& entries = search.prior.entries;
    const char* name = search.listing.Name(now);
    // Same directory, same order: mostly the next one; look a few further
    // for entries added or removed meanwhile.
    for (size_t i = search.priorAt; i < entries.size() && i < search.priorAt + 8; ++i) {
        const Known& was = entries[i];
        if (was.nameLength == now.nameLength && was.type == now.type &&
            memcmp(search.prior.Name(was), name, now.nameLength) == 0) {
            search.priorAt = i + 1;
            return was.hasInfo ? &was.info : nullptr;
        }
    }
    return nullptr;
}

bool TypeMayPass(unsigned char type, ULONG hidden, const Search& search) {
    return hl_internal::find::TypeMayPass(type, hidden, search.may, search.must);
}

// The status reads that the read-ahead made of host entry `entry`, when
// it listed the same entry (same name, inode and type) and read it, of its
// own status (not through a link) and, for a file, of its only name; the
// listings of one directory mostly agree, so the expected entry is mostly
// the next one, and a few further are looked at for entries added or
// removed meanwhile.
const StatusOutcome* AheadOutcome(Search& search, const dirent64& entry, size_t length) {
    const AheadListing& ahead = *search.ahead;
    const size_t end = std::min(ahead.entries.size(), search.aheadAt + 8);
    for (size_t i = search.aheadAt; i < end; ++i) {
        const AheadEntry& was = ahead.entries[i];
        if (was.nameLength == length && was.ino == entry.d_ino && was.type == entry.d_type &&
            memcmp(ahead.Name(was), entry.d_name, length) == 0) {
            search.aheadAt = i + 1;
            const StatusOutcome& o = was.outcome;
            // A change through another name of a file (a link to it, or a
            // second hard link) is not seen by the watch of this directory.
            const bool oneName = !o.throughLink && (S_ISDIR(o.mode) || o.nlink == 1);
            return was.read && o.kind == StatusOutcome::READ && oneName ? &was.outcome : nullptr;
        }
    }
    return nullptr;
}

// One entry of the host's listing; true with `record` filled when it is
// returned. Its status comes from the listing read before (entries other
// than plain files), else from the read-ahead, else from a read now.
bool HostEntry(Search& search, const dirent64& entry, FILEFINDBUF3& record) {
    const char* name = entry.d_name;
    if (IsDotName(name)) return false;
    const size_t length = strlen(name);
    if (!IsNameable(name, length)) return false;
    const StatusOutcome* ahead = search.ahead ? AheadOutcome(search, entry, length) : nullptr;
    const unsigned char type = entry.d_type;
    Listing& listing = search.listing;
    long index = -1;
    const EntryInfo* known = nullptr;
    if (type == DT_UNKNOWN) {
        listing.unrecorded = true;
    } else if (type != DT_REG) {
        index = Record(listing, name, length, type);
        if (!search.prior.entries.empty()) known = PriorInfo(search, listing.entries[index]);
    }
    if (!MatchesPattern(search, name, length)) return false;
    const ULONG hidden = IsHiddenName(name) ? FILE_HIDDEN : 0;
    if (!TypeMayPass(type, hidden, search)) return false;

    EntryInfo info;
    if (known != nullptr) {
        info = *known;
    } else if (ahead != nullptr) {
        InfoFromOutcome(*ahead, type, info);
        ++g_aheadRecords;
    } else if (!ReadInfo(search.fd, name, type, info)) {
        return false;
    }
    if (index >= 0) {
        Known& kept = listing.entries[static_cast<size_t>(index)];
        kept.info = info;
        kept.hasInfo = true;
    }
    if (!Admits(info.attributes | hidden, search)) return false;
    search.last = index;
    Fill(record, info, name, length);
    return true;
}

// One entry of a listing served again (the listing does not grow meanwhile,
// so its names stay where they are).
bool ReplayedEntry(Search& search, size_t index, FILEFINDBUF3& record) {
    Known& known = search.listing.entries[index];
    const char* name = search.listing.Name(known);
    if (!MatchesPattern(search, name, known.nameLength)) return false;
    const ULONG hidden = IsHiddenName(name) ? FILE_HIDDEN : 0;
    if (!TypeMayPass(known.type, hidden, search)) return false;
    if (!known.hasInfo) {
        if (!ReadInfo(search.fd, name, known.type, known.info)) return false;
        known.hasInfo = true;
    }
    if (!Admits(known.info.attributes | hidden, search)) return false;
    search.last = static_cast<long>(index);
    Fill(record, known.info, name, known.nameLength);
    return true;
}

} // namespace

uint64_t g_freshEntries = 0;
unsigned long g_aheadListings = 0;

namespace {

// The next entry of the read-ahead's listing served in place of the host's
// (each as the host listed it, through HostEntry); at its end the search
// ends as at the end of the host's listing.
bool AheadEntryServed(Search& search, FILEFINDBUF3& record) {
    const AheadListing& ahead = *search.ahead;
    if (search.fromAheadAt >= ahead.entries.size()) {
        search.ended = true;
        search.listing.read = ahead.hostEntries;
        search.listing.complete = !search.listing.unrecorded;
        return false;
    }
    if (search.fromAheadAt == 0) ++g_aheadListings;
    const AheadEntry& kept = ahead.entries[search.fromAheadAt++];
    union {
        dirent64 entry;
        char room[sizeof(dirent64)];
    } host;
    static_assert(sizeof host.entry.d_name >= CCHMAXPATHCOMP);
    host.entry.d_ino = kept.ino;
    host.entry.d_type = kept.type;
    memcpy(host.entry.d_name, ahead.Name(kept), kept.nameLength + 1);
    ++search.listing.read;
    if (search.fresh) ++g_freshEntries;
    return HostEntry(search, host.entry, record);
}

} // namespace
unsigned long g_aheadRecords = 0;

bool NextEntry(Search& search, FILEFINDBUF3& record) {
    while (!search.ended) {
        if (search.step < 2) {
            const int which = search.step++;
            if (DotEntry(search, which, record)) return true;
            continue;
        }
        if (search.replay) {
            if (search.replayAt >= search.listing.entries.size()) {
                search.ended = true;
                return false;
            }
            if (ReplayedEntry(search, search.replayAt++, record)) return true;
            continue;
        }
        if (search.fromAhead) {
            if (AheadEntryServed(search, record)) return true;
            continue;
        }
        if (search.readPos >= search.readEnd) {
            const ssize_t got = getdents64(search.fd, search.area, sizeof search.area);
            if (got <= 0) { // the end, or a directory that has gone
                search.ended = true;
                search.listing.complete = got == 0 && !search.listing.unrecorded;
                return false;
            }
            search.readPos = 0;
            search.readEnd = static_cast<size_t>(got);
            if (g_hooks != nullptr && g_hooks->onDirectoryRead) g_hooks->onDirectoryRead();
        }
        const auto* entry = reinterpret_cast<const dirent64*>(search.area + search.readPos);
        search.readPos += entry->d_reclen;
        ++search.listing.read;
        if (search.fresh && !IsDotName(entry->d_name)) ++g_freshEntries;
        if (HostEntry(search, *entry, record)) return true;
    }
    return false;
}

bool IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether an entry of listing type `type` (and hidden or not) can pass the
// search's mask at all, before its status is read.
bool TypeMayPass(unsigned char type, ULONG hidden, ULONG may, ULONG must) {
    switch (type) {
    case DT_REG:
        return Admits(FILE_ARCHIVED | hidden | FILE_READONLY, may, must);
    case DT_DIR:
        return Admits(FILE_DIRECTORY | hidden | FILE_READONLY, may, must);
    case DT_LNK:
    case DT_UNKNOWN:
        return true;
    default:
        return Admits(FILE_SYSTEM | hidden | FILE_READONLY, may, must);
    }
}

// A host name that OS/2 notation cannot name without changing what a path
// means: a "\" would split it, a ":" second would make its first letter a
// drive in a relative path, and a control character (below 0x20) has no
// place in an OS/2 name: a directory so named could not be searched.
// The characters are looked at eight at a time.
bool IsNameable(const char* name, size_t length) {
    if (length >= CCHMAXPATHCOMP) return false;
    if (length >= 2 && name[1] == ':') return false;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, name + i, sizeof word);
        if (HasUnnameable(word)) return false;
    }
    for (; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == '\\') return false;
    return true;
}

} // namespace hl_internal::find

bool hl_internal::find::IsHiddenName(const char* name) {
    return name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0');
}
