// The desktop object store as the library sees it beside the Workplace Shell
// services of <hl/platform/os2.h>: setup strings, the store's path and an
// object read back whole. Included by the platform's families and by the
// library folders above it; not installed.
#pragma once

#include <map>
#include <string>

#include <hl/platform/os2.h>

namespace hl_internal::store {

// Parses a setup string into its entries: "KEY=value;" one after another, a
// final ";" optional, keys of letters, digits and "_" (upper-cased), values
// free of ";". Later entries win; empty entries (";;", a leading ";") are
// skipped. False for an ill-formed string.
//   "TITLE=A;title=B;" => {TITLE: B}      "X" => false      "" => {}
bool ParseSetup(PCSZ setup, std::map<std::string, std::string>& settings);

// Host path of the store the object services use now (OS2_DESKTOP_DB, else
// the default of <hl/platform/os2.h>); empty when neither can be had.
std::string StorePath();

// One object of the desktop object store as it stands.
struct ObjectInfo {
    HOBJECT handle = 0;
    std::string objectId; // empty when it has none
    std::string className;
    std::string title;
    std::string location; // the folder's object ID or path; "" for the desktop
    // Every "KEY=value;" entry a setup gave it, by key (OBJECTID and TITLE
    // among them when a setup gave them; the fields above are what counts).
    std::map<std::string, std::string> settings;
};

// Reads the object `handle` back from the store into `info`. False when there
// is no such object or the store cannot be read; WinGetLastError then gives
// WPERR_OBJECT_NOT_FOUND. Writes nothing and never creates the store: until
// there is one, the well-known objects answer (with no settings).
//   255189, no store yet => {255189, "<WP_DESKTOP>", "WPDesktop", "Desktop", "", {}}
bool QueryObjectInfo(HOBJECT handle, ObjectInfo& info);

} // namespace hl_internal::store
