// Inside the platform folder: one open directory search and the reading of
// its entries.
#pragma once

#include <dirent.h>
#include <string>
#include <unordered_map>

#include "platform/os2.h"

namespace findsearch {

// What a status read tells of an entry: everything of its record but the
// name and the hidden attribute, which come from the name.
struct EntryInfo {
    ULONG attributes = 0;
    ULONG size = 0;
    ULONG allocated = 0;
    FDATE created{}, accessed{}, written{};
    FTIME createdTime{}, accessedTime{}, writtenTime{};
};
using InfoMap = std::unordered_map<std::string, EntryInfo>;

// Bytes of directory entries read from the host at a time.
constexpr size_t READ_AREA = 16384;

struct Search {
    int fd = -1;        // the open directory
    bool ended = false; // the list has ended
    size_t readPos = 0; // next entry in `area`
    size_t readEnd = 0; // bytes read into `area`
    alignas(8) char area[READ_AREA];
    std::string host;     // the directory searched
    std::string pattern;  // matched against each name
    ULONG may = 0;        // attributes an entry may have
    ULONG must = 0;       // attributes an entry must have
    int step = 0;         // 0: ".", 1: "..", 2: the host's entries
    bool atRoot = false;  // a drive's root lists no "." and ".."
    bool pending = false; // `held` did not fit the caller's area
    FILEFINDBUF3 held{};
    InfoMap listed;  // records of the entries other than plain files read by this search
    InfoMap adopted; // records taken over from the search of this directory closed before
};

// Finds a record read by an open search (or taken over by one): the entry
// `name` of directory `dirHost`. Null when none is known.
const EntryInfo* RememberedInfo(const std::string& dirHost, const std::string& name);

// Fills `record` with the next entry of `search` that matches; false at the
// end of the list.
bool NextEntry(Search& search, FILEFINDBUF3& record);

} // namespace findsearch
