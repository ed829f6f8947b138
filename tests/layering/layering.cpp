// The include rules (layering.h) as tables, and the reading of the tree.
#include "tests/layering/layering.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace hltest::layering {
namespace {

namespace fs = std::filesystem;

// The library's folders, lowest first, each with the one header it offers.
struct Folder {
    std::string_view name;
    std::string_view publicHeader;
    // Decides whether IsInstalled holds the public header to the stricter rule, under which it may
    // include only standard headers and other installed ones. Of the eight rows only command has
    // it false, so command.h may include its folder's own headers.
    bool installed;
};
// A row's position is the folder's level, which FolderLevel returns and CheckLibraryHeader
// compares. Moving a row therefore changes which includes pass: text is 1 and console is 4, so
// console may include text but not the reverse.
constexpr std::array<Folder, 8> kFolders{{
    {"platform", "os2.h", true},
    {"text", "cstring.h", true},
    {"time", "datetime.h", true},
    {"errors", "errors.h", true},
    {"console", "console.h", true},
    {"files", "files.h", true},
    {"desktop", "desktop.h", true},
    {"command", "command.h", false},
}};

// The platform's families, lowest first.
constexpr std::array<std::string_view, 8> kFamilies{"process", "drives", "clock", "messages",
                                                    "io",      "kbd",    "find",  "store"};

// Headers a family offers besides the one named after it.
struct Offer {
    std::string_view family;
    std::string_view header;
};
// Exceptions to the rule in IsOffered that a family offers only the header named after it. A row
// opens the header to every folder and family that the level checks let through.
constexpr std::array<Offer, 2> kOffers{{
    {"find", "read_ahead.h"}, // the walk (files/) starts and ends the read-ahead
    {"store", "state.h"},     // the object API (desktop/) reads and changes objects whole
}};

constexpr std::string_view kSeams = "testing.h";
constexpr std::string_view kHooks = "hooks.h";

// Gives -1 for an unknown name, and also for the empty folder of a file that lies directly under
// hl/.
int FolderLevel(std::string_view name) {
    for (size_t i = 0; i < kFolders.size(); ++i)
        if (kFolders[i].name == name) return static_cast<int>(i);
    return -1;
}

// Gives -1 for an empty family as well, which places os2.h and other files directly in
// hl/platform/ below every family.
int FamilyLevel(std::string_view name) {
    for (size_t i = 0; i < kFamilies.size(); ++i)
        if (kFamilies[i] == name) return static_cast<int>(i);
    return -1;
}

// substr cuts the count down to what is there, so a text shorter than the prefix compares unequal
// instead of failing.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The result has at least one part, even for an empty path, and PlaceOf relies on that when it
// takes the first and the last. "hl/text/copy.cpp" gives "hl", "text" and "copy.cpp".
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(path.substr(start, slash - start));
    parts.push_back(path.substr(start));
    return parts;
}

// Where a file or a header lies: "hl/platform/clock/zone.h" is folder
// "platform", family "clock", name "zone.h"; "tests/platform/clock/x.cpp"
// mirrors the same folder and family.
struct Place {
    bool inLibrary = false; // under hl/ (else under tests/, bench/ or fuzz/)
    std::string folder;
    std::string family; // empty outside hl/platform/<family>/
    std::string name;
};

// The number of parts decides what is filled in. "hl/platform/os2.h" has three, so it gets a
// folder but no family; "hl/platform/clock/zone.h" has four and gets both. "hl/x.h" has neither.
// In deeper paths the folders after the family are ignored.
Place PlaceOf(const std::string& relative) {
    const std::vector<std::string> parts = Split(relative);
    Place place;
    place.inLibrary = parts[0] == "hl";
    place.name = parts.back();
    if (parts.size() >= 3) place.folder = parts[1];
    if (place.folder == "platform" && parts.size() >= 4) place.family = parts[2];
    return place;
}

// A test seam of hl_platform_testing: hl/platform/<family>/testing.cpp.
bool InTestLibrary(const Place& file) {
    return file.inLibrary && !file.family.empty() && StartsWith(file.name, "testing.");
}

bool IsInstalled(const std::string& relative) {
    const Place place = PlaceOf(relative);
    // A header inside a family is never installed. Without the family test, an os2.h placed in
    // some family would match the platform row below by folder and name.
    if (!place.inLibrary || !place.family.empty()) return false;
    for (const Folder& folder : kFolders)
        if (folder.installed && folder.name == place.folder && folder.publicHeader == place.name)
            return true;
    return false;
}

// Whether the folder or family of `header` offers it to the others.
bool IsOffered(const Place& header) {
    if (header.family.empty()) {
        const int level = FolderLevel(header.folder);
        // The level must be tested before the cast, since -1 would become a huge index.
        return level >= 0 && kFolders[static_cast<size_t>(level)].publicHeader == header.name;
    }
    if (header.name == header.family + ".h") return true;
    for (const Offer& offer : kOffers)
        if (offer.family == header.family && offer.header == header.name) return true;
    return false;
}

// Whether `file` belongs to, or in tests/ mirrors, the folder and family of
// `header`.
bool SameHome(const Place& file, const Place& header) {
    // The top directory is left out of the comparison, so tests/platform/clock/x.cpp has the same
    // home as hl/platform/clock/zone.h and may include it. Callers that mean library files only
    // must test inLibrary too.
    return file.folder == header.folder && file.family == header.family;
}

// The rule an include of the library's header `header` from `file` breaks,
// or empty.
std::string CheckLibraryHeader(const std::string& relative, const Place& file,
                               const std::string& header) {
    // The checks run from here in order and the first broken rule is returned, so an include
    // yields one breach at most even when it breaks several rules.
    const Place target = PlaceOf(header);
    // Unknown folders and families must be refused before levels are compared: their -1 would
    // count as lower than everything and pass.
    if (FolderLevel(target.folder) < 0) return "names no folder of the library";
    if (!target.family.empty() && FamilyLevel(target.family) < 0)
        return "names no family of hl/platform/";
    // Comes before the level checks, so os2.h including process/process.h is reported as not
    // installed, although the family would also be above its own.
    if (IsInstalled(relative) && !IsInstalled(header))
        return "an installed header includes a header that is not installed";
    if (file.inLibrary) {
        // Equal levels pass, which lets a folder include its own headers.
        if (FolderLevel(target.folder) > FolderLevel(file.folder))
            return "includes a folder above its own";
        if (file.folder == "platform" && !target.family.empty() &&
            FamilyLevel(target.family) > FamilyLevel(file.family))
            return "includes a family above its own";
    }
    if (target.name == kSeams && !target.family.empty()) {
        if (file.inLibrary && !(InTestLibrary(file) && file.family == target.family))
            return "test seams outside the tests and the family's own testing.cpp";
        // Returns early because testing.h is not an offered header: a fuzz target that mirrors no
        // family would otherwise fail the last check.
        return "";
    }
    if (target.name == kHooks && !target.family.empty()) {
        if (!(file.inLibrary && SameHome(file, target)))
            return "a family's hooks outside the family's own files";
        return "";
    }
    if (!IsOffered(target) && !SameHome(file, target))
        return target.family.empty() ? "another folder's own header"
                                     : "another family's internal header";
    return "";
}

// The rule `#include <header>` (`quoted`: "header") in `relative` breaks, or
// empty.
std::string Check(const std::string& root, const std::string& relative, const std::string& header,
                  bool quoted) {
    const Place file = PlaceOf(relative);
    const bool library = StartsWith(header, "hl/");
    // Tested first, so the later checks judge only headers that exist under the root.
    if (library && !fs::is_regular_file(fs::path(root) / header))
        return "names no file at that path from the root";
    if (file.inLibrary && quoted) return "included with quotes, not as <hl/...>";
    if (library) return CheckLibraryHeader(relative, file, header);
    // Quoted includes from tests/, bench/ and fuzz/ are not judged, unless they begin with hl/ and
    // were handled above.
    if (quoted) return "";
    // Standard C++ headers are told apart by spelling alone: "cstdio" has neither dot nor slash,
    // while "stdio.h" and "sys/stat.h" count as host headers.
    const bool standard = header.find_first_of("./") == std::string::npos;
    // Needed before the folder test below, which would let os2.h include a host header because it
    // lies in platform.
    if (IsInstalled(relative) && !standard)
        return "an installed header includes a header that is not installed";
    if (!file.inLibrary) return "";
    if (!standard && file.folder != "platform") return "a host header outside hl/platform/";
    if (header == "iostream" && !InTestLibrary(file))
        return "<iostream> (the stream start-up) in what hl links";
    return "";
}

bool IsSource(const fs::path& path) {
    static const std::array<std::string_view, 7> kExtensions{".h", ".hpp", ".cpp", ".cc",
                                                             ".c", ".inc", ".ipp"};
    const std::string extension = path.extension().string();
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// The header of an include line, and whether it is quoted; false for any
// other line.
bool ParseInclude(const std::string& line, std::string& header, bool& quoted) {
    // Works on the text of one line without preprocessing, so an include in an inactive #if branch
    // counts too. A line that starts with // or with a string literal does not, which keeps the
    // includes planted by the tests out of the result.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return false;
    quoted = line[i] == '"';
    const size_t end = line.find(quoted ? '"' : '>', i + 1);
    if (end == std::string::npos) return false;
    header = line.substr(i + 1, end - i - 1);
    return true;
}

} // namespace

std::vector<Breach> CheckIncludes(const std::string& root) {
    std::vector<Breach> breaches;
    for (const char* top : {"hl", "tests", "bench", "fuzz"}) {
        const fs::path base = fs::path(root) / top;
        // A root may lack some of the four directories; the planted copies in the tests start with
        // hl/ alone.
        if (!fs::is_directory(base)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            // The generic form has forward slashes on every host, as Split expects.
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line, header;
            bool quoted = false;
            for (int number = 1; std::getline(in, line); ++number) {
                if (!ParseInclude(line, header, quoted)) continue;
                std::string rule = Check(root, relative, header, quoted);
                if (!rule.empty()) breaches.push_back({relative, number, header, std::move(rule)});
            }
        }
    }
    // Directory iteration has no fixed order, so sorting makes the result repeatable. File and
    // line suffice as key because a line gives one breach at most.
    std::sort(breaches.begin(), breaches.end(), [](const Breach& a, const Breach& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return breaches;
}

std::string Describe(const Breach& breach) {
    return breach.file + ":" + std::to_string(breach.line) + ": <" + breach.header +
           ">: " + breach.rule;
}

} // namespace hltest::layering
