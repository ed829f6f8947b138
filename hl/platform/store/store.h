// The desktop object store as the library sees it beside the Workplace Shell
// services of <hl/platform/os2.h>: setup strings, the store's path and an
// object read back whole. Included by the platform's families and by the
// library folders above it; not installed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <hl/platform/os2.h>

namespace hl_internal::store {

// Parses a setup string into its entries: "KEY=value;" one after another, a
// final ";" optional, keys of letters, digits and "_" (upper-cased), values
// free of ";". Later entries win; empty entries (";;", a leading ";") are
// skipped. False for an ill-formed string.
//   "TITLE=A;title=B;" => {TITLE: B}      "X" => false      "" => {}
bool ParseSetup(PCSZ setup, std::map<std::string, std::string>& settings);

// An object's settings other than its object ID and title, by key.
using SetupEntries = std::vector<std::pair<std::string, std::string>>;

// The one composer of an object's setup string, the inverse of ParseSetup:
// "OBJECTID=<id>;" when `objectId` is not empty, "TITLE=title;", then each
// of `settings` "KEY=value;" in the order given. `*stands` (when not null)
// tells whether ParseSetup and WinSetObjectData take the text back as it
// is: a well-formed (or empty) object ID, a title and values free of ";"
// and NUL, keys of upper-case letters, digits and "_" in strictly rising
// order, neither OBJECTID nor TITLE among them. The text is composed in any
// case, so that its length can be measured (kMaxSettingsBytes).
//   ("<WP_DESKTOP>", "Desktop", {{"A", "1"}}) => "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;A=1;"
//   ("", "a;b", {}) => "TITLE=a;b;", *stands false
std::string ComposeSetup(const std::string& objectId, const std::string& title,
                         const SetupEntries& settings, bool* stands);

// Host path of the store the object services use now (OS2_DESKTOP_DB, else
// the default of <hl/platform/os2.h>); empty when neither can be had. It is
// always a file name, never an SQLite URI: "file:/x/d.db" is the file
// "d.db" in the folder "file:/x" of the current folder.
std::string StorePath();

// Who may write the store. A change writes the file only when it belongs to
// the user (the process's effective user) and has no other name, in a folder
// of the user or root that nobody else may write (not group- or
// world-writable, sticky or not), below folders of root or the user that
// nobody else may write unless they are sticky (ssh's StrictModes); the same
// rule decides who may roll a killed writer's journal back. A file of
// another user is at most read, as a shared store. A symbolic link on the
// way to the store is followed only when it belongs to the user or to root,
// whether or not the host protects symbolic links. The files SQLite keeps
// beside the store (its journal) must be regular files of the store's
// owner. These checks are made on the descriptors SQLite then uses, never
// on names alone. The store's file carries the application id
// kApplicationId and the schema version kSchemaVersion: a database with
// another id, other tables, indexes, triggers or views, or a newer version
// is never written, filled in or answered from. A store of version 1 whose
// application id is still 0 is read once its tables are checked, and taken
// as the store's own and given the id by its next change.
constexpr int kApplicationId = 0x484C4453; // "HLDS"
constexpr int kSchemaVersion = 1;

// The longest settings an object may have, in bytes: the length of the
// text ComposeSetup makes of them (WP_MAX_SETUP of <hl/platform/os2.h>). A
// change that would give an object longer settings is refused
// (WPERR_BUFFER_OVERFLOW).
constexpr std::size_t kMaxSettingsBytes = WP_MAX_SETUP;

// What kept the last object service call that failed from the store, beside
// the error number WinGetLastError gives for it. Each call starts with
// kNone; a failure of the request itself (an ill-formed setup, a taken
// object ID, no such object in a store that was read) leaves kNone.
enum class StoreProblem {
    kNone,
    kBusy,             // another process held the store past the busy timeout
    kUnreadable,       // the file or a folder on the way may not be read
    kDamaged,          // SQLite finds the file damaged
    kNeedsRecovery,    // a killed writer's journal only a user who may write it can roll back
    kNotAStore,        // another program's database, other tables, no database
    kNewerVersion,     // a store made by a newer version
    kUntrusted,        // the ownership rule above refuses the file, a link or a side file
    kBadPath,          // a path the host cannot take (too long, a file on the way)
    kNoPlace,          // neither OS2_DESKTOP_DB nor HOME gives a path
    kHandlesExhausted, // the class's handle range is used up
    kTooLarge,         // the file-size limit or a full disk stopped the write
    kCannotWrite,      // the file or its folder cannot be written (read-only, no access)
};
struct StoreFault {
    StoreProblem problem = StoreProblem::kNone;
    std::string path;   // the file or folder the problem is about; may be empty
    std::string detail; // what is wrong with it, in a few words; may be empty
};
// The fault of the last object service call (kNone when it met none).
//   OS2_DESKTOP_DB names a file of another user: WinSetObjectData(h, "A=1;")
//       => FALSE; LastStoreFault() => {kUntrusted, path, "belongs to ..."}
const StoreFault& LastStoreFault();

// One object of the desktop object store as it stands.
struct ObjectInfo {
    HOBJECT handle = 0;
    std::string objectId; // empty when it has none
    std::string className;
    std::string title;
    std::string location; // the folder's object ID or path; "" for the desktop
    // Every other "KEY=value;" entry a setup gave it, by key (OBJECTID and
    // TITLE are the fields above).
    std::map<std::string, std::string> settings;
};

// Reads the object `handle` back from the store into `info`. False when there
// is no such object (WPERR_OBJECT_NOT_FOUND) or the store cannot be read
// (the number the fault gives: WPERR_SEMAPHORE_ERROR when the store stayed
// busy, else WPERR_OBJWORD_LOCATION), and LastStoreFault tells why. Writes
// nothing and never creates the store: until there is one, the well-known
// objects answer (with no settings).
//   255189, no store yet => {255189, "<WP_DESKTOP>", "WPDesktop", "Desktop", "", {}}
bool QueryObjectInfo(HOBJECT handle, ObjectInfo& info);

} // namespace hl_internal::store
