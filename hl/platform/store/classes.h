// The Workplace Shell's well-known objects and classes as the store knows
// them. Private to hl/platform/store/.
#pragma once

#include <hl/platform/os2.h>

namespace hl_internal::store {

// Well-known objects: they exist before any store does and are seeded into
// a store when it is created.
struct WellKnown {
    const char* objectId;
    const char* className;
    const char* title;
    HOBJECT handle;
    const char* location; // "" for the desktop, "<WP_DESKTOP>" for the others
};
extern const WellKnown kWellKnown[9];
//   FindWellKnown("<WP_DESKTOP>") => {.handle = 255189, ...}    "<X>" => nullptr
const WellKnown* FindWellKnown(const char* objectId);

// True for "<" text ">" of at most WP_MAX_OBJECTID characters with no control
// character, no ";" and no further "<" or ">".
//   "<WP_DESKTOP>" => true    "<a;b>" => false    "WP" => false
bool IsWellFormedId(const char* id);

// Workplace Shell classes the store knows, and whether their objects are
// file-system objects (handles 0x3xxxx) and folders (may hold objects).
//   IsKnownClass("WPProgram") => true    IsFolderClass("WPDesktop") => true
bool IsKnownClass(const char* className);
bool IsFileSystemClass(const char* className);
bool IsFolderClass(const char* className);

} // namespace hl_internal::store
