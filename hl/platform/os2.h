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

#include <cstddef>
#include <cstdint>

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
constexpr APIRET ERROR_WRITE_FAULT = 29;
constexpr APIRET ERROR_READ_FAULT = 30; // the keyboard could not be read
constexpr APIRET ERROR_HANDLE_EOF = 38; // no key will come: end of input
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_INTERRUPT = 95;
constexpr APIRET ERROR_BROKEN_PIPE = 109;
constexpr APIRET ERROR_OPEN_FAILED = 110;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_INVALID_NAME = 123;
constexpr APIRET ERROR_INVALID_LEVEL = 124;
constexpr APIRET ERROR_ENVVAR_NOT_FOUND = 203;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_MR_MSG_TOO_LONG = 316;
constexpr APIRET ERROR_MR_MID_NOT_FOUND = 317;
constexpr APIRET ERROR_MR_UN_ACC_MSGF = 318;
constexpr APIRET ERROR_MR_INV_IVCOUNT = 320;

// The platform's maximum path: 259 characters and the terminator.
constexpr ULONG CCHMAXPATH = 260;
typedef ULONG HFILE; // an open file or device; the standard handles are 0, 1, 2

// ---------------------------------------------------------------------------
// Process (hl/platform/process/): exit, information blocks, environment,
// system information
// ---------------------------------------------------------------------------
constexpr ULONG EXIT_THREAD = 0;
constexpr ULONG EXIT_PROCESS = 1;

// Ends the process at once with result code `code`. The host keeps the low
// 8 bits as the exit status (-1 => 255, 255189 => 213). Exit handlers do not
// run, but first the standard output buffers and the error stream are
// flushed and the terminal is restored, so that nothing the program wrote is
// lost.
[[noreturn]] void DosExit(ULONG action, ULONG code);

// Process types (PIB::pib_ultype).
constexpr ULONG PT_FULLSCREEN = 0;
constexpr ULONG PT_WINDOWABLEVIO = 2;
constexpr ULONG PT_PM = 3;
constexpr ULONG PT_DETACHED = 4;

struct TIB2 {
    ULONG tib2_ultid = 0; // thread ID: 1, the only thread
    ULONG tib2_ulpri = 0;
    ULONG tib2_version = 0;
    USHORT tib2_usMCCount = 0;
    USHORT tib2_fMCForceFlag = 0;
};
struct TIB {
    void* tib_pexchain = nullptr; // null on this host
    void* tib_pstack = nullptr;   // null on this host
    void* tib_pstacklimit = nullptr;
    TIB2* tib_ptib2 = nullptr;
    ULONG tib_version = 0;
    ULONG tib_ordinal = 0; // 1
};
struct PIB {
    ULONG pib_ulpid = 0;
    ULONG pib_ulppid = 0;
    ULONG pib_hmte = 0;
    PCSZ pib_pchcmd = nullptr; // null on this host: use the program's arguments
    PCSZ pib_pchenv = nullptr; // null on this host: use DosScanEnv
    ULONG pib_flstatus = 0;
    ULONG pib_ultype = 0; // PT_DETACHED or PT_WINDOWABLEVIO
};

// Points `*tib` and `*pib` (either may be null: not asked for) at the
// thread's and the process's information blocks, filled anew on every call.
// The process type is PT_DETACHED (4) when the process has no controlling
// terminal (started with setsid, from a service, a job without a terminal),
// else PT_WINDOWABLEVIO (2). Always NO_ERROR.
APIRET DosGetInfoBlocks(TIB** tib, PIB** pib);

// Points `*value` at the value of environment variable `name` inside the
// process environment (not a copy). NO_ERROR when defined (also when empty),
// ERROR_ENVVAR_NOT_FOUND when not (also for a name holding "=", which no
// variable has), ERROR_INVALID_PARAMETER for a null argument (`*value` is
// left as it was on every failure).
//   PATH=/bin: DosScanEnv("PATH", &v) => 0, v = "/bin"
//   A=B=C: DosScanEnv("A", &v) => 0, v = "B=C"; DosScanEnv("A=B", &v) => 203
APIRET DosScanEnv(PCSZ name, PCSZ* value);

// OS/2 reports major 20 from 2.0 on (2.1 is 20.10, Warp 3 20.30, Warp 4
// 20.40, 4.5 20.45).
constexpr ULONG QSV_VERSION_MAJOR = 11;
constexpr ULONG QSV_VERSION_MINOR = 12;

// Fills `buffer` (`size` bytes) with one ULONG for each index from `first` to
// `last`. Only the version indexes 11 and 12 are answered, from the setting
// OS2_VERSION="MAJOR.MINOR" (two decimal numbers of up to 65535, nothing
// else: "20.45" => {20, 45}, "30.10" => {30, 10}).
// NO_ERROR; ERROR_INVALID_FUNCTION when OS2_VERSION is not set (the host has
// no version to report); ERROR_INVALID_PARAMETER for an ill-formed
// OS2_VERSION ("20", "20.", " 20.0", "20.0x", "70000.0"), an index outside
// 11-12, `first` above `last` or a null buffer; ERROR_BUFFER_OVERFLOW when
// `size` is below 4 bytes for each index.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, ULONG size);

// ---------------------------------------------------------------------------
// Paths and drives (hl/platform/drives/)
//
// Paths use OS/2 notation: an optional drive letter and colon, "\" or "/"
// separating components. Drive letters map to host directories
// (OS2_DRIVE_<LETTER>, read at every call; C: is "/" unless set; an empty or
// relative value leaves the drive unmapped). The process keeps the current
// drive and one current directory per drive as OS/2 path text, as OS/2
// does, and the host's working directory follows the current one. They are
// taken from the host's logical working directory ($PWD when it names the
// same directory as the physical one, else the physical one) at the first
// call, and again when the host's working directory was changed by other
// means or the current drive was mapped elsewhere: the mapped drive whose
// root is the longest whole-component prefix of that path (symbolic links
// in the root resolved; between drives mapped to one root, the one selected
// last, else the lowest letter), and the rest of the path. Because "." and
// ".." are resolved on the text, a directory reached through a symbolic
// link inside a drive stays on that drive, and ".." from it goes to its
// parent on the drive, not to the link target's parent:
//   E:\lnk -> /elsewhere/t; DosSetCurrentDir("E:\lnk") with E: current =>
//   DosQueryCurrentDir gives "lnk"; "..\data" => root(E) + "/data"
// Drive numbers: A = 1 ... Z = 26.
// Host names are case-sensitive. A host name can stand in an OS/2 path only
// when it holds no "\" (it would split the name) and no character below
// 0x20, tab included (no OS/2 name holds one: the path rules refuse it), and
// has no ":" second (in a relative path its first letter would be taken for
// a drive). The directory search lists no other names.
//
// Path rules, for every routine below that takes a path:
//   "E:\a\b" => root(E) + "/a/b"      "\x" => root(current drive) + "/x"
//   "E:x"    => current dir of E + x  "x"  => current dir of current drive + x
//   "E:\a\..\..\b" => root(E) + "/b"  "E:" => current dir of E
// Empty components and "." are dropped; ".." is resolved textually and never
// climbs above the drive's root. The path errors: ERROR_INVALID_DRIVE for a
// drive without a mapping, a non-letter before ":", or no current drive when
// one is needed; ERROR_INVALID_NAME for a character below 0x20;
// ERROR_FILENAME_EXCED_RANGE when the path, or its fully qualified OS/2 form
// ("E:\" and the resolved components), is longer than CCHMAXPATH - 1
// characters, or a component longer than 255; ERROR_INVALID_PARAMETER for a
// null path.
// ---------------------------------------------------------------------------

// Selects the current drive (A = 1). The current drive's directory is
// remembered, and the process's host directory becomes the directory last
// current on the new drive: its root at first, and also when that directory
// is gone or the drive was mapped to another root meanwhile. Selecting the
// current drive changes nothing. ERROR_INVALID_DRIVE for a number outside
// 1-26, an unmapped drive, or a root that cannot be entered.
APIRET DosSetDefaultDisk(ULONG driveNumber);

// Makes `path` the current directory of its drive (the current drive when it
// names none); when that drive is the current one, the host's current
// directory changes too, otherwise the current drive stays as it is.
//   DosSetCurrentDir("E:\data") with C: current => C: stays current; E:'s
//   directory is "data" from now on.
// ERROR_PATH_NOT_FOUND when it is not an existing directory, and for the
// empty text; ERROR_ACCESS_DENIED when it may not be entered; the path errors
// above. Nothing changes on failure.
APIRET DosSetCurrentDir(PCSZ path);

// The current drive's number and a bit map of the mapped drives (bit 0 = A:).
// ERROR_INVALID_DRIVE (with *driveNumber 0) when the host's current directory
// lies under no drive or is gone; ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosQueryCurrentDisk(ULONG* driveNumber, ULONG* logicalDrives);

// The current directory of drive `driveNumber` (0 = current drive) without
// drive and leading backslash ("data\sub", "" at the root). `*length` is the
// area's size in; when the area is too small or `dir` is null, `*length` is
// set to the size needed (with terminator) and ERROR_BUFFER_OVERFLOW is
// returned, with nothing written. ERROR_INVALID_DRIVE for a number above 26,
// an unmapped drive or no current drive.
APIRET DosQueryCurrentDir(ULONG driveNumber, char* dir, ULONG* length);

// ---------------------------------------------------------------------------
// Clock, zone and file stamps (hl/platform/clock/)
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

// The wall clock and the file stamps are those of the user's own time zone:
// TZ as the process found it before the library put "TZ=GMT" into the
// environment (the host's default zone when TZ was unset), daylight saving
// included. The zone is remembered at the first call of any routine below;
// from then on they answer in that zone whatever the environment's TZ says.
// "The user's zone" is what the host's localtime makes of that TZ, for every
// value it accepts: installed zones, "right/" zones with their leap seconds
// (23:59:60 shows as 23:59:59), rule texts with daylight-saving time of any
// length, and the moments asked in any order.
//   TZ=XST3XDT,M3.2.0/2,M3.2.0/5, host clock 2024-03-10 06:00:00 UTC
//       => 2024-03-10 04:00:00, timezone 120
// They briefly put the remembered TZ back into the environment while they
// convert, so they are for one thread at a time, like the rest of the
// library.

// Date and time of the system clock.
struct DATETIME {
    UCHAR hours;      // 0-23
    UCHAR minutes;    // 0-59
    UCHAR seconds;    // 0-59
    UCHAR hundredths; // 0-99
    UCHAR day;        // 1-31
    UCHAR month;      // 1-12
    USHORT year;      // 1980 => 1980
    SHORT timezone;   // minutes west of GMT (New York in winter => 300)
    UCHAR weekday;    // 0 = Sunday
};

// Fills `*dateTime` with the wall clock of the user's zone.
//   host clock 2024-03-10 07:30:00 UTC, user zone America/New_York
//       => 2024-03-10 03:30:00.00, weekday 0, timezone 240
// NO_ERROR; ERROR_INVALID_PARAMETER for a null record or a clock the zone
// cannot convert (a host year past 65535).
APIRET DosGetDateTime(DATETIME* dateTime);

// ---------------------------------------------------------------------------
// File status and directory search (hl/platform/find/)
// ---------------------------------------------------------------------------
// Information level of DosQueryPathInfo: the standard record.
constexpr ULONG FIL_STANDARD = 1;

// Attributes of a file or directory (the attrFile of FILESTATUS3 and of
// FILEFINDBUF3), from the host's status of it:
//   FILE_DIRECTORY  a directory
//   FILE_HIDDEN     a name that begins with "." (not "." or "..")
//   FILE_SYSTEM     anything that is neither a regular file nor a directory,
//                   a symbolic link to a directory and a dangling link
//   FILE_READONLY   the owner may not write it
//   FILE_ARCHIVED   a regular file
// A symbolic link is reported with its target's attributes (FILE_SYSTEM
// added for a directory), stamps and sizes.
constexpr ULONG FILE_NORMAL = 0x00;
constexpr ULONG FILE_READONLY = 0x01;
constexpr ULONG FILE_HIDDEN = 0x02;
constexpr ULONG FILE_SYSTEM = 0x04;
constexpr ULONG FILE_DIRECTORY = 0x10;
constexpr ULONG FILE_ARCHIVED = 0x20;

// The standard information of a file: its stamps, sizes and attributes.
// Each stamp is the host's time as the wall clock of the user's zone, packed;
// a moment outside 1980..2107 packs as all-zero fields.
struct FILESTATUS3 {
    FDATE fdateCreation; // the host's birth time where the file system keeps
    FTIME ftimeCreation; // one, else its last status change
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;      // size in bytes; 4 GiB or more gives 4294967295; 0 for a directory
    ULONG cbFileAlloc; // bytes allocated on the volume, saturated alike; 0 for a directory
    ULONG attrFile;    // FILE_ bits
};
static_assert(sizeof(FILESTATUS3) == 24);

// Fills the FILESTATUS3 at `info` (`infoSize` bytes) for the file or
// directory `path` (an OS/2 path, see "Path rules").
//   "E:\data\a.txt" (5 bytes, mode 0444) => cbFile 5,
//       attrFile FILE_READONLY | FILE_ARCHIVED
// NO_ERROR; ERROR_INVALID_LEVEL for a level other than FIL_STANDARD;
// ERROR_BUFFER_OVERFLOW when `infoSize` is below 24; ERROR_INVALID_PARAMETER
// for a null path or record; ERROR_FILE_NOT_FOUND for a missing file (and
// the empty path); ERROR_PATH_NOT_FOUND when a directory on the way is
// missing or not a directory; ERROR_ACCESS_DENIED; and the path errors
// ("Path rules"). The record is written only on success.
APIRET DosQueryPathInfo(PCSZ path, ULONG infoLevel, void* info, ULONG infoSize);

// ---------------------------------------------------------------------------
// Directory search
//
// DosFindFirst lists the entries of one directory that match a pattern and
// an attribute mask, one entry a call; DosFindNext gives the next;
// DosFindClose ends the search. Entries come in the host's directory order,
// read as they are asked for, never the whole directory at once; "." and
// ".." come first in every directory but a drive's root, when the pattern
// and the mask admit them, with the records of the directory and of its
// parent. Each record is the one DosQueryPathInfo gives for the entry, read
// while the search runs (during a walk with read-ahead, of the directory
// walk, it may have been read a little before): an entry changed meanwhile
// may show its state from before the change, and an entry other than a plain
// file may show the record that an open search of its parent, or the search
// of its directory closed just before, read of it. An entry made, removed or
// renamed before DosFindFirst is called is listed as it is then. In a
// directory that may be read but not searched, whose entries' status cannot
// be read, the entries other than "." and ".." have the attributes that
// their type and name give (FILE_DIRECTORY, FILE_ARCHIVED, or FILE_SYSTEM
// for the rest, links included; FILE_HIDDEN) and zero stamps and sizes.
//
// While a search is open, it keeps the names of the entries other than plain
// files of the directories being searched, never those of plain files. When
// no search is open, nothing is remembered and no directory is held open.
// ---------------------------------------------------------------------------

// May-have attributes are the FILE_ bits above; must-have bits are those
// shifted left by 8. A must-have bit implies its may-have bit.
constexpr ULONG MUST_HAVE_READONLY = FILE_READONLY << 8;
constexpr ULONG MUST_HAVE_HIDDEN = FILE_HIDDEN << 8;
constexpr ULONG MUST_HAVE_SYSTEM = FILE_SYSTEM << 8;
constexpr ULONG MUST_HAVE_DIRECTORY = FILE_DIRECTORY << 8;
constexpr ULONG MUST_HAVE_ARCHIVED = FILE_ARCHIVED << 8;

constexpr HDIR HDIR_SYSTEM = 1;          // the one search handle kept for the process
constexpr HDIR HDIR_CREATE = 0xFFFFFFFF; // asks DosFindFirst for a new handle

// The longest name of one path component, with its terminator.
constexpr ULONG CCHMAXPATHCOMP = 256;

// One entry of a search at level FIL_STANDARD: after the link field, the
// fields of FILESTATUS3 in its order and with its meaning, then the name.
struct FILEFINDBUF3 {
    ULONG oNextEntryOffset; // 0: one entry a call
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName; // length of achName without its terminator
    CHAR achName[CCHMAXPATHCOMP];
};
static_assert(offsetof(FILEFINDBUF3, attrFile) == sizeof(ULONG) + offsetof(FILESTATUS3, attrFile));

// Offset of achName in the record.
constexpr ULONG FIND_RECORD_NAME_OFFSET = 29;

// Bytes of the record an entry fills: the fields before the name, the name
// and its terminator. At most 285, so a 286-byte area holds any entry.
//   FindRecordSize(3) => 33
constexpr ULONG FindRecordSize(ULONG nameLength) {
    return FIND_RECORD_NAME_OFFSET + nameLength + 1;
}

// Starts a search for `fileSpec`: a directory part (any OS/2 path, see
// "Path rules", up to the last "\" or "/", or a drive alone: "E:*.txt")
// and a pattern (the rest). Without a directory part the current directory
// is searched. Pattern rules: "*" matches any run of characters, dots
// included; "?" exactly one character; letters match without regard to case
// (ASCII); a name without a dot also matches as if it ended in ".", so
// "*.*" and "*" match every name and "*." matches the names without a dot. An
// empty pattern matches nothing. Only host names that an OS/2 path can hold
// ("Paths and drives") are listed, and only those under 256 characters.
//   "E:\data\*.TXT" => "a.txt", "B.Txt"     "E:\data\?.c" => "x.c", not "xy.c"
// `attributes` selects: an entry is returned when its hidden, system and
// directory bits are all among the may-have bits (read-only and archived
// never exclude) and it has every must-have bit.
//   FILE_NORMAL => plain files      MUST_HAVE_DIRECTORY | FILE_DIRECTORY =>
//   directories without the hidden or system attribute, "." and ".." too
// `*phdir` is HDIR_CREATE (a new handle is set there), HDIR_SYSTEM, or an
// open handle, whose search starts over. `*count` is the number of entries
// asked for (at least 1); one entry is placed at `buffer`, which has `size`
// bytes (FindRecordSize of the name is needed), and `*count` is set to 1.
// Returns NO_ERROR; ERROR_NO_MORE_FILES when nothing matches;
// ERROR_PATH_NOT_FOUND for a missing directory (or one that is not a
// directory); ERROR_ACCESS_DENIED when it cannot be read; ERROR_INVALID_DRIVE,
// ERROR_INVALID_NAME and ERROR_FILENAME_EXCED_RANGE as "Path rules" says
// (the pattern too: a character below 0x20 in it, or more than 255 of
// them); ERROR_TOO_MANY_OPEN_FILES when the host has no descriptor left;
// ERROR_BUFFER_OVERFLOW when the first entry does not fit;
// ERROR_INVALID_HANDLE for `*phdir` of no open search;
// ERROR_INVALID_LEVEL for a level other than FIL_STANDARD;
// ERROR_INVALID_PARAMETER for a null argument or a count of 0. On failure
// `*count` is 0 and no handle is left open (an open handle passed in is
// closed).
APIRET DosFindFirst(PCSZ fileSpec, HDIR* phdir, ULONG attributes, void* buffer, ULONG size,
                    ULONG* count, ULONG infoLevel);

// Places the next entry of search `hdir` at `buffer` (`size` bytes) and sets
// `*count` to 1. ERROR_NO_MORE_FILES at the end (and on every later call);
// ERROR_BUFFER_OVERFLOW when the entry does not fit (it stays the next one);
// ERROR_INVALID_HANDLE for no open search; ERROR_INVALID_PARAMETER for a
// null argument or a count of 0. A directory removed while it is searched
// ends its list. `*count` is 0 on failure.
APIRET DosFindNext(HDIR hdir, void* buffer, ULONG size, ULONG* count);

// Ends search `hdir` and frees its handle. ERROR_INVALID_HANDLE for no open
// search.
APIRET DosFindClose(HDIR hdir);

// ---------------------------------------------------------------------------
// Output to files and devices (hl/platform/io/)
// ---------------------------------------------------------------------------
// Writes `length` bytes to `file`, all of them unless a failure stops it;
// `*written` (may be null) is set to the bytes written. NO_ERROR;
// ERROR_INVALID_HANDLE, ERROR_DISK_FULL, ERROR_BROKEN_PIPE or
// ERROR_WRITE_FAULT; ERROR_INVALID_PARAMETER for a null buffer with a
// non-zero length.
// A pipe or socket without a reader gives ERROR_BROKEN_PIPE: the process is
// not ended by the host's SIGPIPE. On a terminal that puts a carriage return
// before each line feed itself, a carriage return followed by a line feed
// within one call is written as the line feed alone, so that the screen gets
// exactly "\r\n" ("a\r\n" => the screen shows "a\r\n", not "a\r\r\n").
APIRET DosWrite(HFILE file, const void* buffer, ULONG length, ULONG* written);

// What DosQueryHType reports: the kind of handle in *type, and for a
// device its attributes in *attr.
constexpr ULONG HANDTYPE_FILE = 0x0000;   // a file (a regular file, a directory)
constexpr ULONG HANDTYPE_DEVICE = 0x0001; // a character or block device
constexpr ULONG HANDTYPE_PIPE = 0x0002;   // a pipe, FIFO or socket
constexpr ULONG DEVATTR_STDIN = 0x0001;   // the console's keyboard
constexpr ULONG DEVATTR_STDOUT = 0x0002;  // the console's screen
constexpr ULONG DEVATTR_NUL = 0x0004;     // the null device

// Tells what the open handle `file` is, from the host's status of it, so
// that a program can write differently to a screen than to a file or pipe.
// A terminal is a device with DEVATTR_STDIN | DEVATTR_STDOUT, the null device
// one with DEVATTR_NUL, any other device one with no attribute; *attr is 0
// for a file or pipe.
//   handle 1 on a terminal   => HANDTYPE_DEVICE, DEVATTR_STDIN | DEVATTR_STDOUT
//   handle 1 into "| grep"   => HANDTYPE_PIPE, 0
//   handle 1 into /dev/null  => HANDTYPE_DEVICE, DEVATTR_NUL
// NO_ERROR; ERROR_INVALID_HANDLE for a handle that is not open (nothing is
// set); ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosQueryHType(HFILE file, ULONG* type, ULONG* attr);

// ---------------------------------------------------------------------------
// System messages (hl/platform/messages/)
// ---------------------------------------------------------------------------
// The system message file: the host's own table of texts, answered under
// this name in any case, with or without a drive and directory in front.
constexpr PCSZ PLATFORM_SYSTEM_MESSAGE_FILE = "OSO001.MSG";
// The most insertion texts one message takes (%1 to %9).
constexpr ULONG PLATFORM_MAX_INSERTIONS = 9;

// Places system message `number` in `buffer` (`size` bytes): "SYSnnnn: "
// (the number with at least four digits), the text with its insertion fields
// filled and a line end ("\n"), then a terminator. A field "%n" (n = 1..9)
// takes table[n - 1] when n <= count (a null entry is the empty text); a
// field beyond `count` stays as written. The text is cut to size - 1
// characters when longer, so the terminator always fits; nothing is written
// for size 0. `*length` (may be null) is set to the characters placed.
//   (table {"a.txt"}, 1, buf, 180, 2, "OSO001.MSG")
//       => 0, "SYS0002: The file a.txt cannot be found.\n"
//   (nullptr, 0, buf, 180, 2, ...) => 0, "SYS0002: The file %1 cannot be found.\n"
// Failures place the text of their own code instead and return it:
//   ERROR_MR_MID_NOT_FOUND (317) for a number the table has no text for
//       ("SYS0317: The system has no message number 65535 in the message
//       file OSO001.MSG.\n"); ERROR_MR_UN_ACC_MSGF (318) for another file;
//   ERROR_MR_INV_IVCOUNT (320) for count > 9; ERROR_INVALID_PARAMETER for a
//       null table with count > 0 (nothing at all for a null buffer).
// A found message that had to be cut gives ERROR_MR_MSG_TOO_LONG (316).
APIRET DosGetMessage(PCSZ const* table, ULONG count, char* buffer, ULONG size, ULONG number,
                     PCSZ file, ULONG* length);

// ---------------------------------------------------------------------------
// Keyboard and screen (hl/platform/kbd/)
//
// The keyboard is the controlling terminal ("/dev/tty"). KbdCharIn puts it in
// non-canonical mode without echo for the one key it reads (signals are still
// delivered, output is processed as usual) and restores the terminal's own
// settings as soon as the key is in. While a key is awaited, every signal
// whose default action ends the process (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM,
// SIGPROF, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP, SIGIO, SIGPWR,
// SIGSTKFLT and SIGRTMIN..SIGRTMAX) first restores the terminal and then ends
// the process with its default action; a stop (SIGTSTP from Ctrl-Z, SIGTTIN,
// SIGTTOU) restores the terminal before the process stops. When the process
// goes on in the foreground (SIGCONT), the settings the terminal has then
// become the ones to restore, and the mode is entered again; in the
// background ("bg") the terminal is left alone, and the read stops the
// process again until it is in the foreground. Only signals left at their
// default action are taken over, and only while a key is awaited; DosExit
// restores the terminal too.
//
// Without a controlling terminal, a key is one byte of standard input, read
// through the runtime's standard input stream (std::cin), the stream the
// value prompt reads its lines from: a line and the keys after it are each
// taken in the order they stand in the input ("abc\nn": a line "abc", then
// the key "n").
// ---------------------------------------------------------------------------

typedef USHORT HKBD; // keyboard handle; 0 is the default keyboard
typedef USHORT HVIO; // screen handle; 0 is the default screen

constexpr USHORT IO_WAIT = 0; // KbdCharIn waits for a key

// KBDKEYINFO::fbStatus bits.
constexpr UCHAR KBDTRF_EXTENDED_CODE = 0x02; // chChar 0 or 0xE0 stands for chScan
constexpr UCHAR KBDTRF_FINAL_CHAR_IN = 0x40; // the record holds a complete key

// One key as the keyboard reports it.
struct KBDKEYINFO {
    UCHAR chChar = 0;    // the character; 0 or 0xE0 for a function or cursor key
    UCHAR chScan = 0;    // the OS/2 scan code of a function or cursor key, else 0
    UCHAR fbStatus = 0;  // KBDTRF_ bits
    UCHAR bNlsShift = 0; // always 0
    USHORT fsState = 0;  // shift state; always 0 on this host
    ULONG time = 0;      // milliseconds of a monotonic clock when the key came
};

// Reads one key into `*key`, waiting for it (`wait` must be IO_WAIT, `kbd`
// 0). From the terminal, one key press gives one record:
//   "a" => {'a', 0}        Enter (CR) => {13, 0}      Escape alone => {27, 0}
//   Up "\e[A" or "\eOA" => {0xE0, 0x48}  (Down 0x50, Left 0x4B, Right 0x4D,
//   Home 0x47, End 0x4F, PgUp 0x49, PgDn 0x51, Ins 0x52, Del 0x53)
//   F1 "\eOP" or "\e[11~" => {0, 0x3B} ... F10 => {0, 0x44}
//   F11 => {0xE0, 0x85}     F12 => {0xE0, 0x86}     Shift-Tab => {0, 0x0F}
// with KBDTRF_EXTENDED_CODE set for the function and cursor keys. Modifier
// parameters of a key's sequence ("\e[1;5A", Ctrl-Up) are ignored. Any other
// complete escape sequence is one key {0, 0} with KBDTRF_EXTENDED_CODE. An
// escape followed by nothing within 100 ms is the Escape key; followed by a
// byte that starts no sequence, it is the Escape key and that byte is the
// next key. A UTF-8 encoded character is one key: its code when below 256
// ("\xc3\xa9" => {0xE9, 0}), else {0, 0} with KBDTRF_EXTENDED_CODE; any other
// byte is a key of its own code. The whole sequence of a key is taken from
// the terminal, so nothing of it is left for the next program.
// Without a terminal: one byte of standard input, {byte, 0}.
// NO_ERROR; ERROR_HANDLE_EOF at the end of input; ERROR_READ_FAULT when the
// read fails; ERROR_INVALID_PARAMETER for a null record or another `wait`;
// ERROR_INVALID_HANDLE for another keyboard. An interrupted read is retried.
APIRET KbdCharIn(KBDKEYINFO* key, USHORT wait, HKBD kbd);

// Writes `length` characters of `text` to the terminal directly, not through
// standard output, so that they stay on the screen when standard output is
// redirected (`vio` must be 0). Printable characters (0x20-0x7E) and the
// controls the console acts on (BEL 7, backspace 8, tab 9, line feed 10,
// carriage return 13) are written; every other code is left out, so the
// terminal never receives an escape sequence or a stray byte:
//   "y" => "y"    "\r" => "\r"    "\x1b[2J" => "[2J"    "\xe0" => ""
// Without a terminal nothing is written and the call succeeds. NO_ERROR;
// ERROR_WRITE_FAULT when the terminal cannot be written;
// ERROR_INVALID_PARAMETER for a null text with a length;
// ERROR_INVALID_HANDLE for another screen.
APIRET VioWrtTTY(PCSZ text, USHORT length, HVIO vio);

// ---------------------------------------------------------------------------
// Desktop object store (hl/platform/store/: Workplace Shell object services)
//
// The objects live in one SQLite file per user (OS2_DESKTOP_DB, which may be
// a symbolic link), created by the first change with mode 0600 and folders
// of mode 0700 whatever the umask, with a rollback journal and the
// well-known objects:
// "<WP_DESKTOP>" (WPDesktop, "Desktop", 255189) and on it the folders
// "<WP_OS2SYS>", "<WP_CONFIG>", "<WP_PROMPTS>", "<WP_INFO>", "<WP_NOWHERE>",
// "<WP_TEMPS>" (WPFolder), "<WP_DRIVES>" (WPDrives), "<WP_START>"
// (WPStartup). Handles: 0x3xxxx for file-system objects, 0x2xxxx for the
// others; never 0, never with a zero low byte, never handed out twice.
// Several processes may change the store at once: every change waits up to
// a few seconds for another one's lock, also while several writers create
// the store together. Every call waits about 5 s in all for locks other
// processes hold, whatever the lock, then gives 0 or false and changes
// nothing. A query writes no file and needs read access to the store's file
// only.
// ---------------------------------------------------------------------------
constexpr ULONG CO_FAILIFEXISTS = 0;
constexpr ULONG CO_REPLACEIFEXISTS = 1;
constexpr ULONG CO_UPDATEIFEXISTS = 2;

// The longest object ID accepted, angle brackets included.
constexpr size_t WP_MAX_OBJECTID = 255;

// Handle of the object whose OBJECTID is `objectId`; 0 when there is none,
// the ID is ill-formed (not "<" text ">", longer than WP_MAX_OBJECTID, or
// holding a control character, ";" or a further "<" or ">") or the store
// cannot be read. Never creates the store; it waits for another process's
// lock up to the busy timeout and no longer, and never blocks on a path that
// is no regular file. Without a store the well-known objects answer: no
// file, a path that is no regular file (FIFO, socket, device, directory), or
// a file whose creator stopped before it made the tables. A store left with
// a killed writer's journal is recovered by the first call of a process
// that may write it, query or change alike; a process that may not answers
// 0 (WinGetLastError: WPERR_OBJWORD_LOCATION) until one does.
//   WinQueryObject("<WP_DESKTOP>") => 255189
HOBJECT WinQueryObject(PCSZ objectId);

// Creates an object of a known Workplace Shell class in `location` (the ID
// of an existing folder object, or the path of an existing directory).
// "OBJECTID=<X>;" in `setup` gives it that ID; when the ID exists, `flags`
// decide: CO_FAILIFEXISTS creates nothing (0), CO_REPLACEIFEXISTS replaces
// it (new handle; a well-known object is never replaced), CO_UPDATEIFEXISTS
// applies `setup` to it and returns its handle; other flags give 0.
// Every "KEY=value;" entry of `setup` is stored (keys upper-cased, blanks
// and tabs around them ignored, values kept as written; a later entry for a
// key wins; TITLE also renames; a null `setup` is the empty
// text). Returns the handle, 0 when nothing was created. One transaction.
HOBJECT WinCreateObject(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags);

// Applies `setup` to the object `handle` (TITLE renames it, OBJECTID gives it
// a new ID when that ID is free; a null `setup` applies nothing). False for
// an unknown handle, an ill-formed setup or a taken ID; nothing is half
// applied. One transaction.
BOOL WinSetObjectData(HOBJECT handle, PCSZ setup);

// Destroys the object `hObject` and, when it is a folder, every object in
// it (those whose location is the folder's object ID, and theirs in turn),
// as the Workplace Shell deletes a folder with its contents; shadows of a
// destroyed object (SHADOWID naming its object ID or its handle) go with
// it. All or nothing, in one transaction: a well-known object, or one
// marked NODELETE=YES (any case), among them refuses the whole call with
// WPERR_PROTECTED_CLASS. Only the store changes: no host file or directory
// is touched, whatever the object's location or settings name.
//   WinDestroyObject(h of a new program object) => TRUE
//   WinDestroyObject(255189) => FALSE (WPERR_PROTECTED_CLASS)
//   WinDestroyObject(0x2FFFE), no such object => FALSE (WPERR_OBJECT_NOT_FOUND)
BOOL WinDestroyObject(HOBJECT hObject);

// Moves the object `hObjectofObject` into the folder `hObjectofDest`: its
// location becomes the folder's object ID. The folder must be a folder
// object with an object ID (locations name folders by ID), and not the
// object itself or a folder inside it; objects inside a moved folder go with
// it. A well-known object or one marked NOMOVE=YES is refused
// (WPERR_PROTECTED_CLASS); a destination that is no such folder gives
// WPERR_INVALID_FOLDER. `ulReserved` is not looked at. Returns the object's
// handle, which a move keeps; NULLHANDLE on failure. Only the store changes.
//   WinMoveObject(h, 0x3E4D6 <WP_OS2SYS>, 0) => h, location "<WP_OS2SYS>"
//   WinMoveObject(255189, 0x3E4D6, 0) => 0 (WPERR_PROTECTED_CLASS)
HOBJECT WinMoveObject(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG ulReserved);

// Copies the object `hObjectofObject` into the folder `hObjectofDest` (as
// for WinMoveObject): a new object of the same class, title and settings,
// without the object ID, which stays the original's. A folder is copied
// alone: its copy has no object ID for objects to be located in, so the
// copy starts empty and the originals stay where they are. The desktop
// (<WP_DESKTOP>) and an object marked NOCOPY=YES are refused
// (WPERR_PROTECTED_CLASS). Returns the copy's handle, NULLHANDLE on failure.
//   WinCopyObject(h, 255189, 0) => a new handle, same title and settings
HOBJECT WinCopyObject(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG ulReserved);

// Creates a shadow (class WPShadow) of the object `hObjectofObject` in the
// folder `hObjectofDest` (as for WinMoveObject), titled as the object, with
// SHADOWID naming the object: its object ID, or its handle in decimal when
// it has none. Any object may be shadowed, the well-known ones too. Returns
// the shadow's handle, NULLHANDLE on failure.
//   WinCreateShadow(0x3E4D7 <WP_CONFIG>, 255189, 0)
//       => a new handle: WPShadow "System Setup", SHADOWID=<WP_CONFIG>
HOBJECT WinCreateShadow(HOBJECT hObjectofObject, HOBJECT hObjectofDest, ULONG ulReserved);

// The longest settings an object may have, in bytes: its setup string as
// ComposeObjectSetup (<hl/desktop/desktop.h>) writes it, "OBJECTID=<X>;"
// and "TITLE=t;" included. A change that would make it longer is refused
// (WPERR_BUFFER_OVERFLOW), so that any object's setup string fits in one
// argument of a command (the host takes 131,072 bytes with the terminating
// NUL).
constexpr size_t WP_MAX_SETUP = 131071;

// Why the last object service call failed. Each failing object service
// call records an error ID: the severity in
// the high 16 bits (SEVERITY_ERROR), the Workplace Shell error number in the
// low 16 bits. WinGetLastError returns the ID recorded last and clears it;
// 0 when no call failed since. The anchor block is not looked at: a process
// has one (NULLHANDLE will do).
//   WinSetObjectData(7, "A=1;") fails => WinGetLastError(NULLHANDLE)
//       == 0x00081714 (SEVERITY_ERROR, WPERR_OBJECT_NOT_FOUND), then 0
typedef ULONG HAB;     // anchor block handle
typedef ULONG ERRORID; // severity << 16 | error number
constexpr HAB NULLHANDLE = 0;
constexpr ULONG SEVERITY_ERROR = 0x0008;
ERRORID WinGetLastError(HAB hab);

// The error numbers the object services record (the low 16 bits). The
// number of a store fault follows the fault, never the call or the form in
// which a caller named the object: a query and a change that meet the same
// store fail with the same number, and a store that cannot be used is
// never WPERR_OBJECT_NOT_FOUND.
constexpr ULONG WPERR_PROTECTED_CLASS = 0x1700;  // the object refuses it: a
                                                 // well-known object, or
                                                 // NODELETE/NOMOVE/NOCOPY=YES
constexpr ULONG WPERR_INVALID_CLASS = 0x1701;    // not a known class
constexpr ULONG WPERR_SEMAPHORE_ERROR = 0x1704;  // another process held the
                                                 // store's lock past the
                                                 // busy timeout
constexpr ULONG WPERR_OBJWORD_LOCATION = 0x1708; // the store cannot be used
                                                 // as it is: unreadable,
                                                 // damaged, needing recovery,
                                                 // not a desktop store, a
                                                 // newer version's, refused
                                                 // by the ownership rule
constexpr ULONG WPERR_INI_FILE_WRITE = 0x1711;   // the store cannot be
                                                 // written (or created): no
                                                 // write access, no room, no
                                                 // handle left, no path
constexpr ULONG WPERR_INVALID_FOLDER = 0x1712;   // no such location, or a
                                                 // destination that is no
                                                 // folder with an object ID
constexpr ULONG WPERR_BUFFER_OVERFLOW = 0x1713;  // the object's settings
                                                 // would grow too long
constexpr ULONG WPERR_OBJECT_NOT_FOUND = 0x1714; // no such object
constexpr ULONG WPERR_INVALID_COUNT = 0x1716;    // the object has no such
                                                 // setting
constexpr ULONG WPERR_INVALID_BUFFER = 0x1717;   // an ill-formed setup string
constexpr ULONG WPERR_ALREADY_EXISTS = 0x1718;   // the object ID is taken
constexpr ULONG WPERR_INVALID_FLAGS = 0x1719;    // creation flags above 2
constexpr ULONG WPERR_INVALID_OBJECTID = 0x1720; // an ill-formed object ID
