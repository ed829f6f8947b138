// The well-known objects, the Workplace Shell classes and object IDs.
#include <cstring>

#include <hl/platform/store/classes.h>

namespace hl_internal::store {

// The handles run on from 0x3E4D5 to 0x3E4DD without a gap, and the desktop comes first, ahead of
// the rows that name it as their location. The bound 9 is repeated in the header's declaration, so
// a new row changes both.
const WellKnown kWellKnown[9] = {
    {"<WP_DESKTOP>", "WPDesktop", "Desktop", 255189, ""}, // 0x3E4D5
    {"<WP_OS2SYS>", "WPFolder", "OS/2 System", 0x3E4D6, "<WP_DESKTOP>"},
    {"<WP_CONFIG>", "WPFolder", "System Setup", 0x3E4D7, "<WP_DESKTOP>"},
    {"<WP_PROMPTS>", "WPFolder", "Command Prompts", 0x3E4D8, "<WP_DESKTOP>"},
    {"<WP_INFO>", "WPFolder", "Information", 0x3E4D9, "<WP_DESKTOP>"},
    {"<WP_NOWHERE>", "WPFolder", "Nowhere", 0x3E4DA, "<WP_DESKTOP>"},
    {"<WP_TEMPS>", "WPFolder", "Templates", 0x3E4DB, "<WP_DESKTOP>"},
    {"<WP_DRIVES>", "WPDrives", "Drives", 0x3E4DC, "<WP_DESKTOP>"},
    {"<WP_START>", "WPStartup", "Startup", 0x3E4DD, "<WP_DESKTOP>"},
};

// Compares exactly, case included. The ID must not be null, as strcmp reads it unchecked; the
// result points into the static table and is not to be freed.
const WellKnown* FindWellKnown(const char* objectId) {
    for (const WellKnown& w : kWellKnown)
        if (std::strcmp(w.objectId, objectId) == 0) return &w;
    return nullptr;
}

bool IsWellFormedId(const char* id) {
    if (id == nullptr) return false;
    size_t n = std::strlen(id);
    // The length test comes first, so an empty string is refused before id[n - 1] could index
    // outside it. "<>" has length 2 and fails; "<a>" is the shortest form that passes.
    if (n < 3 || n > WP_MAX_OBJECTID || id[0] != '<' || id[n - 1] != '>') return false;
    for (size_t i = 1; i + 1 < n; ++i) {
        // Without the cast, a byte such as 0xC3 would be negative where char is signed and be
        // refused as below 0x20; with it, non-ASCII text passes.
        unsigned char c = static_cast<unsigned char>(id[i]);
        if (c < 0x20 || c == 0x7F || c == ';' || c == '<' || c == '>') return false;
    }
    return true;
}

namespace {

struct ClassInfo {
    const char* name;
    bool fileSystem;
    bool folder;
};

// Each row marked as a folder is also marked as a file-system class; keep that when adding one.
const ClassInfo kClasses[] = {
    // File-system classes.
    {"WPFileSystem", true, false},
    {"WPFolder", true, true},
    {"WPDesktop", true, true},
    {"WPStartup", true, true},
    {"WPDrives", true, true},
    {"WPTemplates", true, true},
    {"WPRootFolder", true, true},
    {"WPNetwork", true, true},
    {"WPDataFile", true, false},
    {"WPProgramFile", true, false},
    {"WPCommandFile", true, false},
    {"WPIcon", true, false},
    {"WPBitmap", true, false},
    {"WPPointer", true, false},
    {"WPMet", true, false},
    {"WPPif", true, false},
    // Abstract classes.
    {"WPAbstract", false, false},
    {"WPProgram", false, false},
    {"WPShadow", false, false},
    {"WPPrinter", false, false},
    {"WPRPrinter", false, false},
    {"WPClock", false, false},
    {"WPColorPalette", false, false},
    {"WPFontPalette", false, false},
    {"WPSchemePalette", false, false},
    {"WPSystem", false, false},
    {"WPKeyboard", false, false},
    {"WPMouse", false, false},
    {"WPSound", false, false},
    {"WPCountry", false, false},
    {"WPSpool", false, false},
    {"WPPower", false, false},
    {"WPWinConfig", false, false},
    {"WPMinWinViewer", false, false},
    {"WPShredder", false, false},
    {"WPDisk", false, false},
    {"WPSpecialNeeds", false, false},
    {"WPLaunchPad", false, false},
};

// Null and unlisted names both give nullptr, which the three queries below turn into false.
const ClassInfo* FindClass(const char* name) {
    if (name == nullptr) return nullptr;
    for (const ClassInfo& c : kClasses)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

} // namespace

bool IsKnownClass(const char* className) {
    return FindClass(className) != nullptr;
}

bool IsFileSystemClass(const char* className) {
    const ClassInfo* c = FindClass(className);
    // False covers abstract classes and unknown names alike; only IsKnownClass tells them apart.
    return c && c->fileSystem;
}

bool IsFolderClass(const char* className) {
    const ClassInfo* c = FindClass(className);
    // Narrower than the file-system test: "WPDataFile" passes that one but gives false here.
    return c && c->folder;
}

} // namespace hl_internal::store
