// Desktop object utilities: creation of Workplace Shell objects and names
// for Workplace Shell error numbers.
//
// The creators build a setup string ("KEY=value;" entries one after another)
// and hand it to WinCreateObject; two of them then apply a setup string to the
// new object with WinSetObjectData. Each returns the new object's handle, 0
// when nothing was created.
//
// A location is the folder that receives the object: the object ID of a
// folder object ("<WP_OS2SYS>") or the path of an existing directory
// ("E:\\apps"). A null or empty location means the desktop, "<WP_DESKTOP>";
// a location that names neither gives 0 and creates nothing.
//
// Backslash collapse: CreateShadow and CreateProgramObject shrink every run
// of backslashes in the setup string they format to one backslash
// (CollapsePattern with "\\\\"), so a directory given with or without a
// trailing backslash yields the same path:
//   folder "C:\\" and name "CONFIG.SYS" => "SHADOWID=C:\\CONFIG.SYS;"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <hl/platform/os2.h>

// CreateShadow and CreateProgramObject format each setup string in a work
// area of this size, so a setup string holds at most DESKTOP_MAX_SETUP (255)
// characters. A call whose setup string, as formatted and before the
// backslash collapse, would be longer is refused: it returns 0 and creates
// nothing (a cut string would name a wrong file or program). Nothing is
// ever written past a work area.
constexpr std::size_t DESKTOP_SETUP_AREA = 256;
constexpr std::size_t DESKTOP_MAX_SETUP = DESKTOP_SETUP_AREA - 1;

// The location used for a null or empty one.
constexpr PCSZ DESKTOP_DEFAULT_LOCATION = "<WP_DESKTOP>";

// Creates a shadow of the file-system object `pszName` in directory
// `pszFolder`, titled `pszName` at first, in `pszLocation` (flags 0), then
// retitles it with "TITLE=<pszTitle>;" (no collapse applied to that one).
//   ("C:\\", "CONFIG.SYS", "Config", nullptr)
//       => WinCreateObject("WPShadow", "CONFIG.SYS", "SHADOWID=C:\\CONFIG.SYS;",
//                          "<WP_DESKTOP>", 0)
//          then WinSetObjectData(handle, "TITLE=Config;") => handle
// When the retitling fails, the console stream receives
//   "Object created but WinSetObjectData <handle> <SHADOWID setup> Failed"
// and a line end, and the handle is still returned; the shadow keeps the
// title `pszName`. When WinCreateObject fails the result is 0, nothing is
// written and no retitling is tried.
// `pszFolder`, `pszName` and `pszTitle` must be present; a null one gives 0
// and creates nothing. The SHADOWID and the TITLE setup strings are both
// bounded by DESKTOP_MAX_SETUP; either being too long refuses the call before
// anything is created.
HOBJECT CreateShadow(PCSZ pszFolder, PCSZ pszName, PCSZ pszTitle, PCSZ pszLocation);

// Creates a program object (class "WPProgram", flags 0) for the executable
// `pszProgram` in directory `pszDirectory`, which also becomes its start-up
// directory, titled `pszTitle`, in `pszLocation`. The setup string is
// "EXENAME=<dir>\\<program>;STARTUPDIR=<dir>;TITLE=<title>;", collapsed as a
// whole, the title included. No WinSetObjectData call follows.
//   ("C:\\apps\\", "ed.exe", "Editor", "")
//       => setup "EXENAME=C:\\apps\\ed.exe;STARTUPDIR=C:\\apps\\;TITLE=Editor;"
//   ("", "ed.exe", "a\\\\b", nullptr)
//       => setup "EXENAME=\\ed.exe;STARTUPDIR=;TITLE=a\\b;"
// `pszDirectory`, `pszProgram` and `pszTitle` must be present; a null one
// gives 0 and creates nothing. A setup string longer than DESKTOP_MAX_SETUP
// refuses the call.
HOBJECT CreateProgramObject(PCSZ pszDirectory, PCSZ pszProgram, PCSZ pszTitle, PCSZ pszLocation);

// Creates an object of class `pszClassName` with defaults: a null or empty
// title becomes "Object", a null setup the empty text, a null or empty
// location the desktop. `pszClassName` and `flags` are passed to
// WinCreateObject unchanged. When a handle comes back, WinSetObjectData
// receives it with the same setup string once more; its result is ignored
// and a failure is silent. The setup string has no length bound here.
//   ("WPFolder", nullptr, nullptr, nullptr, 0)
//       => WinCreateObject("WPFolder", "Object", "", "<WP_DESKTOP>", 0)
//          then WinSetObjectData(handle, "") => handle
//   (nullptr, ...) => 0 (WinCreateObject knows no such class)
HOBJECT CreateDesktopObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetup, PCSZ pszLocation,
                            ULONG flags);

// The name of Workplace Shell error number `code`, compared as a whole
// 32-bit integer: 5888 to 5913 and 5920 have names, every other number gives
// "UNKNOWN ERROR". The texts are constants that live as long as the program.
//   5888 => "PROTECTED_CLASS"     5913 => "INVALID_FLAGS"
//   5920 => "INVALID_OBJECTID"    5914 => "UNKNOWN ERROR"
//   0x11700 => "UNKNOWN ERROR" (only the plain number is looked up)
//   0, -1 => "UNKNOWN ERROR"
const char* ObjectErrorName(std::int32_t code);

// ---------------------------------------------------------------------------
// Objects read back, visited, changed and the store saved and put back
//
// The Workplace Shell calls that move, copy, shadow and destroy objects are
// those of <hl/platform/os2.h> (WinMoveObject, WinCopyObject,
// WinCreateShadow, WinDestroyObject). The routines below add, in the
// library's own words, what OS/2 has no call for. Each reads in one read
// transaction or changes in one transaction, so that it sees or leaves the
// store as one commit has it while other processes change it. A failure sets
// WinGetLastError's error number and the store's fault (LastDesktopStoreFault)
// as the Workplace Shell calls do.
// ---------------------------------------------------------------------------

// One object as the store holds it.
struct DesktopObject {
    HOBJECT handle = 0;
    std::string className; // "WPFolder"
    std::string title;
    std::string objectId; // "<WP_DESKTOP>"; "" when it has none
    std::string location; // the folder's object ID or the directory's path, as
                          // WinCreateObject took it; "" for <WP_DESKTOP>
    // Every other KEY=value, keys upper-case, by key (byte order); no
    // OBJECTID or TITLE among them.
    std::vector<std::pair<std::string, std::string>> settings;
};

// The object's state as one setup string WinSetObjectData takes back
// unchanged: "OBJECTID=<X>;" (when it has an ID), "TITLE=<title>;", then each
// setting "KEY=value;" in the order given. FALSE (and *setup empty) when a
// field cannot stand in a setup string: a title or value holding ";" or NUL,
// an ill-formed object ID, a key that is not upper-case letters, digits and
// "_", OBJECTID or TITLE among the settings, keys out of order or twice; a
// null `setup` gives FALSE. The
// one composer of the library: the store's length limit (WP_MAX_SETUP)
// measures what it writes.
//   {objectId "<WP_DESKTOP>", title "Desktop", settings {{"BACKGROUND", "C:\P.BMP"}}}
//       => TRUE, "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;BACKGROUND=C:\P.BMP;"
//   {title "Notes"} => TRUE, "TITLE=Notes;"
//   {title "a;b"} => FALSE, ""
//   {title "x", settings {{"b", "1"}}} => FALSE, "" (keys are upper-case)
BOOL ComposeObjectSetup(const DesktopObject& object, std::string* setup);

// Reads object `handle` whole into `*object`. FALSE when there is no such
// object (WPERR_OBJECT_NOT_FOUND, no store fault) or the store cannot be read
// (WPERR_SEMAPHORE_ERROR or WPERR_OBJWORD_LOCATION, and the fault). Never
// creates the store: until there is one, the well-known objects answer with
// no settings. A null `object` gives FALSE (WPERR_INVALID_BUFFER).
//   255189, no store yet => TRUE, {255189, "WPDesktop", "Desktop", "<WP_DESKTOP>", "", {}}
//   0x2FFFE => FALSE (WPERR_OBJECT_NOT_FOUND)
BOOL QueryDesktopObject(HOBJECT handle, DesktopObject* object);

// Visits every object (folder null) or those whose location is `folder` (a
// location text as WinCreateObject takes it: a folder's object ID or a
// directory path, compared as it is written), by handle, all read in one
// read transaction before the first visit (a slow visitor keeps no writer
// waiting); stops early when the visitor returns FALSE. Returns the number
// of objects visited, the one that stopped it included; -1 when the store
// cannot be read (nothing visited). A null `visit` counts the objects.
//   no store yet: ForEachDesktopObject(nullptr, v, c) => 9, the well-known
//       objects 255189 ... 0x3E4DD in turn
//   ForEachDesktopObject("<WP_NOWHERE>", v, c), nothing in it => 0
typedef BOOL (*DesktopObjectVisitor)(const DesktopObject& object, void* context);
LONG ForEachDesktopObject(PCSZ folder, DesktopObjectVisitor visit, void* context);

// ForEachDesktopObject without the settings, for a list of objects that does
// not show them: the same objects (folder null, or those whose location is
// `folder` as written), by handle, all read in one read transaction before
// the first visit, each with `settings` empty; stops early when the visitor
// returns FALSE. Much cheaper than ForEachDesktopObject on a large store:
// the settings are never read. The object handed to the visitor is one
// record reused for every visit: copy what must outlive the visit. Returns
// the number of objects visited, the one that stopped it included; -1 when
// the store cannot be read (nothing visited). A null `visit` counts the
// objects.
//   no store yet: ListDesktopObjects(nullptr, v, c) => 9, the well-known
//       objects 255189 ... 0x3E4DD in turn, settings {}
//   ListDesktopObjects("<BOX>", v, c), "<BOX>" holding 0x20001 with
//       EXENAME=E:\t.exe => 1, {0x20001, "WPProgram", "Tool", "", "<BOX>", {}}
//   ListDesktopObjects("<WP_NOWHERE>", v, c), nothing in it => 0
//   a store that cannot be read => -1, the fault in LastDesktopStoreFault
LONG ListDesktopObjects(PCSZ folder, DesktopObjectVisitor visit, void* context);

// Removes setting `key` (any case; not OBJECTID or TITLE) of object `handle`,
// in one transaction. FALSE when the object does not exist
// (WPERR_OBJECT_NOT_FOUND), when it has no such setting (WPERR_INVALID_COUNT),
// for OBJECTID, TITLE, an empty key or one of other characters than letters,
// digits and "_" (WPERR_INVALID_BUFFER), or when the store refuses.
//   RemoveObjectSetting(255189, "background") => TRUE, BACKGROUND is gone
//   RemoveObjectSetting(255189, "TITLE") => FALSE (WPERR_INVALID_BUFFER)
BOOL RemoveObjectSetting(HOBJECT handle, PCSZ key);

// The whole store at one moment, for back-up and restore: the store's handle
// counters (name => the next handle it gives: "abstract" and "filesystem")
// and every object, by handle.
struct DesktopSnapshot {
    std::vector<std::pair<std::string, HOBJECT>> counters;
    std::vector<DesktopObject> objects;
};
// Reads the whole store in one read transaction. Without a store: the
// well-known objects and the counters {"abstract", 0x20001}, {"filesystem",
// 0x30001}. FALSE when the store cannot be read, and for a null `snapshot`
// (WPERR_INVALID_BUFFER).
BOOL QueryDesktopSnapshot(DesktopSnapshot* snapshot);

// Puts `snapshot` into a store that holds only the well-known objects,
// unchanged (or into no store yet, which is then made): one transaction, all
// or nothing; the well-known objects take the snapshot's state. FALSE
// (nothing changed) for a store that holds anything else
// (WPERR_ALREADY_EXISTS), and for a snapshot that is not whole
// (WPERR_INVALID_BUFFER): a counter other than the two or one twice; a handle
// twice, out of its class's range or with a zero low byte; an unknown class;
// an object ID twice or ill-formed; a well-known object missing or with
// another handle or class; an object whose setup string does not stand or is
// longer than WP_MAX_SETUP; a location naming no folder object of the
// snapshot nor an existing directory ("" being the desktop's alone), or a
// folder inside itself. No counter goes back: each ends at least one past the
// highest handle of its range (the well-known objects' aside), so that the
// store never gives out a handle twice. A snapshot taken from a store restores into a new one as it
// was.
//   RestoreDesktopSnapshot(snapshot of store A), new store B
//       => TRUE; QueryDesktopSnapshot on B gives the snapshot of A
BOOL RestoreDesktopSnapshot(const DesktopSnapshot& snapshot);

// Why the last object call could not use the store (DESKTOP_STORE_OK when it
// met no store fault: a missing object, an ill-formed setup).
enum DesktopStoreProblem : ULONG {
    DESKTOP_STORE_OK = 0,
    DESKTOP_STORE_BUSY,              // held by another process past the busy timeout
    DESKTOP_STORE_UNREADABLE,        // the file or a folder on the way may not be read
    DESKTOP_STORE_DAMAGED,           // SQLite finds the file damaged
    DESKTOP_STORE_NEEDS_RECOVERY,    // a killed writer's journal waits for a user who may write it
    DESKTOP_STORE_NOT_A_STORE,       // another program's database, other tables, no database
    DESKTOP_STORE_NEWER_VERSION,     // made by a newer version
    DESKTOP_STORE_UNTRUSTED,         // refused by the ownership rule
    DESKTOP_STORE_BAD_PATH,          // a path the host cannot take
    DESKTOP_STORE_NO_PLACE,          // neither OS2_DESKTOP_DB nor HOME gives a path
    DESKTOP_STORE_HANDLES_EXHAUSTED, // the class's handle range is used up
    DESKTOP_STORE_TOO_LARGE,         // the file-size limit or a full disk stopped the write
    DESKTOP_STORE_CANNOT_WRITE,      // the file or its folder cannot be written
};
struct DesktopStoreFault {
    DesktopStoreProblem problem = DESKTOP_STORE_OK;
    std::string path;   // the whole path of the file or folder it is about; may be empty
    std::string detail; // the host's reason in a few words ("Permission denied"); may be empty
};
// The fault of the last object service call (those of <hl/platform/os2.h>
// included).
//   OS2_DESKTOP_DB names another user's store of mode 0600:
//   WinQueryObject("<WP_DESKTOP>") => 0;
//   LastDesktopStoreFault() => {DESKTOP_STORE_UNREADABLE, "/…/desktop.db", "Permission denied"}
DesktopStoreFault LastDesktopStoreFault();

// A few words for `problem`, as a message shows it; "" for DESKTOP_STORE_OK.
// Texts that live as long as the program.
//   DESKTOP_STORE_UNREADABLE => "the store cannot be read"
//   DESKTOP_STORE_NOT_A_STORE => "not a desktop store"
const char* DesktopStoreProblemText(DesktopStoreProblem problem);

// The store the object calls use now: OS2_DESKTOP_DB, else
// $XDG_DATA_HOME/os2-desktop/desktop.db, else
// $HOME/.local/share/os2-desktop/desktop.db; "" when none can be had.
// The file need not exist.
//   OS2_DESKTOP_DB=/tmp/d.db => "/tmp/d.db"
std::string DesktopStorePath();
