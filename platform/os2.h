// The host layer: the OS/2 control-program services, the keyboard and screen
// entries, the system messages and the Workplace Shell object services that
// the rest of the library calls, built on POSIX and SQLite.
//
// This is the only code of the project that calls POSIX, the terminal or
// SQLite. Every other folder reaches the host through the routines below,
// which answer as their OS/2 callers expect.
//
// Settings (environment variables, read by the routines below):
//   OS2_DRIVE_<LETTER>  host directory of a drive ("OS2_DRIVE_E=/srv/data");
//                       C: is "/" unless set; a drive without a mapping does
//                       not exist.
//   OS2_DESKTOP_DB      the desktop object store; unset, it is
//                       $XDG_DATA_HOME/os2-desktop/desktop.db, or
//                       $HOME/.local/share/os2-desktop/desktop.db.
//   OS2_VERSION         "MAJOR.MINOR" reported by DosQuerySysInfo.
//   ERROR_OUTPUT        read by the error stream through DosScanEnv.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// ---------------------------------------------------------------------------
// Types and return codes
// ---------------------------------------------------------------------------
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
typedef ULONG BOOL;
typedef ULONG APIRET;
typedef char* PSZ;
typedef const char* PCSZ;
typedef ULONG HOBJECT; // desktop object handle; 0 means no object
typedef ULONG HDIR;    // directory search handle

constexpr BOOL FALSE_ = 0;
constexpr BOOL TRUE_ = 1;

constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_FUNCTION = 1;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_DRIVE = 15;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_INTERRUPT = 95;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_INVALID_NAME = 123;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_ENVVAR_NOT_FOUND = 203;

// The platform's maximum path: 259 characters and the terminator.
constexpr ULONG CCHMAXPATH = 260;

// ---------------------------------------------------------------------------
// Process
// ---------------------------------------------------------------------------
constexpr ULONG EXIT_THREAD = 0;
constexpr ULONG EXIT_PROCESS = 1;

// Ends the process at once with result code `code`. The host keeps the low
// 8 bits as the exit status (-1 => 255, 255189 => 213). Exit handlers do not
// run, but first the standard output buffers are flushed and every routine
// registered with PlatformOnDirectExit runs (last registered first), so that
// nothing the program wrote is lost and the terminal is restored.
[[noreturn]] void DosExit(ULONG action, ULONG code);

// Registers `fn` to run inside DosExit before the process ends. At most
// PLATFORM_MAX_EXIT_HOOKS routines; registering the same routine twice keeps
// one. Returns false when the table is full.
constexpr int PLATFORM_MAX_EXIT_HOOKS = 8;
bool PlatformOnDirectExit(void (*fn)());

// ---------------------------------------------------------------------------
// Paths and drives
//
// Paths use OS/2 notation: an optional drive letter and colon, "\" or "/"
// separating components. Drive letters map to host directories
// (OS2_DRIVE_<LETTER>; C: is "/" unless set). The current drive is the mapped
// drive whose root is the longest prefix of the host's current directory.
// The process keeps one current directory per drive, as OS/2 does.
// Drive numbers: A = 1 ... Z = 26.
// ---------------------------------------------------------------------------

// Host directory of drive `letter` (either case), or empty when unmapped.
// The result has no trailing "/" except for "/" itself.
std::string PlatformDriveRoot(char letter);

// Translates an OS/2 path to a host path.
//   "E:\a\b" => root(E) + "/a/b"      "\x" => root(current drive) + "/x"
//   "E:x"    => current dir of E + x  "x"  => current dir of current drive + x
// "." and ".." components are resolved textually and never climb above the
// drive's root. Returns NO_ERROR, ERROR_INVALID_DRIVE for a drive without a
// mapping (or no current drive at all), ERROR_INVALID_NAME for an embedded
// control character other than tab, or ERROR_FILENAME_EXCED_RANGE for a path
// longer than CCHMAXPATH - 1 characters.
APIRET PlatformHostPath(PCSZ os2Path, std::string& hostPath);

// Selects the current drive (A = 1). The process's host directory becomes
// the directory last current on that drive (its root at first).
// ERROR_INVALID_DRIVE for an unmapped drive.
APIRET DosSetDefaultDisk(ULONG driveNumber);

// Makes `path` the current directory of its drive (the current drive when it
// names none); when that drive is the current one, the host's current
// directory changes too. ERROR_PATH_NOT_FOUND when it is not a directory.
APIRET DosSetCurrentDir(PCSZ path);

// The current drive's number and a bit map of the mapped drives (bit 0 = A:).
// ERROR_INVALID_DRIVE when the host's current directory lies under no drive.
APIRET DosQueryCurrentDisk(ULONG* driveNumber, ULONG* logicalDrives);

// The current directory of drive `driveNumber` (0 = current drive) without
// drive and leading backslash ("data\sub", "" at the root). `*length` is the
// area's size in; it is set to the size needed (with terminator) when the
// area is too small (ERROR_BUFFER_OVERFLOW).
APIRET DosQueryCurrentDir(ULONG driveNumber, char* dir, ULONG* length);

// ---------------------------------------------------------------------------
// Desktop object store (Workplace Shell object services)
// ---------------------------------------------------------------------------
constexpr ULONG CO_FAILIFEXISTS = 0;
constexpr ULONG CO_REPLACEIFEXISTS = 1;
constexpr ULONG CO_UPDATEIFEXISTS = 2;

// The longest object ID accepted, angle brackets included.
constexpr size_t WP_MAX_OBJECTID = 255;

// Handle of the object whose OBJECTID is `objectId`; 0 when there is none,
// the ID is ill-formed (not "<" text ">", longer than WP_MAX_OBJECTID, or
// holding a control character or ";") or the store cannot be read. Never
// creates the store; without one the well-known objects answer.
//   WinQueryObject("<WP_DESKTOP>") => 255189
HOBJECT WinQueryObject(PCSZ objectId);

// Creates an object of a known Workplace Shell class in `location` (the ID
// of an existing folder object, or the path of an existing directory).
// "OBJECTID=<X>;" in `setup` gives it that ID; when the ID exists, `flags`
// decide: CO_FAILIFEXISTS creates nothing (0), CO_REPLACEIFEXISTS replaces
// it (new handle; a well-known object is never replaced), CO_UPDATEIFEXISTS
// applies `setup` to it and returns its handle; other flags give 0.
// Every "KEY=value;" entry of `setup` is stored (keys upper-cased; a later
// entry for a key wins; TITLE also renames). Returns the handle, 0 when
// nothing was created. One transaction.
HOBJECT WinCreateObject(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags);

// Applies `setup` to the object `handle` (TITLE renames it, OBJECTID gives it
// a new ID when that ID is free). False for an unknown handle, an ill-formed
// setup or a taken ID; nothing is half applied. One transaction.
BOOL WinSetObjectData(HOBJECT handle, PCSZ setup);

// Parses a setup string into its entries: "KEY=value;" one after another, a
// final ";" optional, keys of letters, digits and "_" (upper-cased), values
// free of ";". Later entries win. False for an ill-formed string.
//   "TITLE=A;title=B;" => {TITLE: B}      "X" => false      "" => {}
bool PlatformParseSetup(PCSZ setup, std::map<std::string, std::string>& settings);

// --- Test seams of the store -------------------------------------------------
struct PlatformObjectInfo {
    HOBJECT handle = 0;
    std::string objectId; // empty when it has none
    std::string className;
    std::string title;
    std::string location;
    std::map<std::string, std::string> settings;
};

// Host path of the store the object services use now.
std::string PlatformStorePath();

// Reads one object back from the store (false when there is none).
bool PlatformQueryObjectInfo(HOBJECT handle, PlatformObjectInfo& info);

// Number of objects in the store, the well-known ones included; -1 when the
// store cannot be read (0 objects stored yet counts the well-known ones).
long PlatformObjectCount();

// Makes the next `count` calls of WinSetObjectData fail without touching the
// store (0 turns it off).
void PlatformFailSetObjectData(int count);

// ---------------------------------------------------------------------------
// Clock, zone and file stamps
// ---------------------------------------------------------------------------
// Packed file date and time: one 16-bit little-endian word each, fields from
// the lowest bit up.
struct FDATE {
    USHORT day : 5;   // 1-31
    USHORT month : 4; // 1-12
    USHORT year : 7;  // years since 1980
};
struct FTIME {
    USHORT twosecs : 5; // seconds / 2, 0-29
    USHORT minutes : 6; // 0-59
    USHORT hours : 5;   // 0-23
};
static_assert(sizeof(FDATE) == 2 && sizeof(FTIME) == 2);
