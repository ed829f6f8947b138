// Library-internal services of the host layer: routines that the other
// folders of the library build on but that are not part of the OS/2 surface
// of <hl/platform/os2.h>. Not installed; programs that use the library never
// see these names, which live in namespace hl_internal.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <hl/platform/os2.h>

namespace hl_internal {

// Registers `fn` to run inside DosExit before the process ends. At most
// PLATFORM_MAX_EXIT_HOOKS routines; registering the same routine twice keeps
// one. Returns false when the table is full.
constexpr int PLATFORM_MAX_EXIT_HOOKS = 8;
bool PlatformOnDirectExit(void (*fn)());

// Host directory of drive `letter` (either case), or empty when unmapped.
// The result has no trailing "/" and no doubled "/", except for "/" itself.
//   OS2_DRIVE_E=/srv//data/ => PlatformDriveRoot('e') == "/srv/data"
std::string PlatformDriveRoot(char letter);

// Translates an OS/2 path to a host path by the path rules of
// <hl/platform/os2.h>. Returns NO_ERROR or one of the path errors there. The
// host path is not checked for existence.
APIRET PlatformHostPath(PCSZ os2Path, std::string& hostPath);

// Parses a setup string into its entries: "KEY=value;" one after another, a
// final ";" optional, keys of letters, digits and "_" (upper-cased), values
// free of ";". Later entries win; empty entries (";;", a leading ";") are
// skipped. False for an ill-formed string.
//   "TITLE=A;title=B;" => {TITLE: B}      "X" => false      "" => {}
bool PlatformParseSetup(PCSZ setup, std::map<std::string, std::string>& settings);

// Host path of the store the object services use now (OS2_DESKTOP_DB, else
// the default of <hl/platform/os2.h>); empty when neither can be had.
std::string PlatformStorePath();

// One object of the desktop object store as it stands.
struct PlatformObjectInfo {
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
bool PlatformQueryObjectInfo(HOBJECT handle, PlatformObjectInfo& info);

// Packs a host time (seconds since 1970-01-01 00:00:00 UTC) as the wall
// clock of the user's zone. A moment whose wall-clock year lies outside
// 1980..2107 packs as all-zero fields.
//   2024-07-04 14:30:15 UTC, America/New_York => 2024-07-04, 10:30:14
//   1979-12-31 23:59:59 in the user's zone    => all zero
void PlatformPackHostTime(int64_t hostSeconds, FDATE& date, FTIME& time);

// Calendar arithmetic on a clock without zone (proleptic Gregorian), shared
// by the stamps and the time routines.
// Days from 1970-01-01 to `year`-`month`-`day` (month 1..12; a day out of
// the month's range counts on linearly).
//   (1970, 1, 1) => 0     (1995, 12, 25) => 9489     (1969, 12, 31) => -1
int64_t PlatformDaysFromCivil(int64_t year, int64_t month, int64_t day);

// The fields of `seconds` since 1970-01-01 00:00:00.
//   819901800 => 1995-12-25 14:30:00, weekday 1 (Monday), yearday 358
struct PlatformCivilTime {
    int64_t year;
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-59
    int weekday; // 0-6, 0 = Sunday
    int yearday; // 0-365, 0 = 1 January
};
PlatformCivilTime PlatformCivilFromSeconds(int64_t seconds);

// The quotient of `a` and `b` rounded toward minus infinity (b != 0).
//   (7, 2) => 3     (-7, 2) => -4     (-8, 2) => -4
constexpr int64_t PlatformFloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Fills the broken-down fields of `seconds` since 1970-01-01 00:00:00 on a
// clock without zone into a record with the struct tm field names (std::tm,
// CalendarRecord): seconds to year (tm_year counts from 1900, tm_mon from 0),
// weekday and yearday. tm_isdst is 0; other fields are left as they are.
template <class Fields> void PlatformFillCalendarFields(int64_t seconds, Fields& fields) {
    const PlatformCivilTime t = PlatformCivilFromSeconds(seconds);
    fields.tm_sec = t.second;
    fields.tm_min = t.minute;
    fields.tm_hour = t.hour;
    fields.tm_mday = t.day;
    fields.tm_mon = t.month - 1;
    fields.tm_year = static_cast<decltype(fields.tm_year)>(t.year - 1900);
    fields.tm_wday = t.weekday;
    fields.tm_yday = t.yearday;
    fields.tm_isdst = 0;
}

// Puts "TZ=GMT" into the process environment (replacing any TZ entry) and
// makes the runtime re-read its zone, after remembering the user's zone for
// the routines above. Calling it again puts "TZ=GMT" there again.
void PlatformSetZoneGmt();

// ---------------------------------------------------------------------------
// Assertions
// ---------------------------------------------------------------------------
// Reports a failed assertion and ends the process, as the host's standard
// assertion does, but with exit status 3. Standard output is flushed first;
// then standard error receives
//   "<program>: <file>:<line>: <func>: Assertion `<cond>' failed.\n"
// (<program> is the short name the process was started with) and the process
// ends through DosExit(EXIT_PROCESS, 3), so the routines registered with
// PlatformOnDirectExit run.
//   PlatformAssertFail("p != NULL", "CSTRING", 88, "f") writes
//   "hl: CSTRING:88: f: Assertion `p != NULL' failed.\n" and ends with 3.
constexpr ULONG PLATFORM_ASSERT_EXIT_CODE = 3;
[[noreturn]] void PlatformAssertFail(const char* cond, const char* file, unsigned line,
                                     const char* func);

// Opens a target of the error stream for writing and sets `*file`:
//   "CON" (any case)  the controlling terminal, or standard error without one;
//   "NUL" (any case)  the null device;
//   anything else     an OS/2 path (see PlatformHostPath), created new:
//                     mode 0666 less the umask, write-only, no sharing
//                     restriction. An existing file or a symbolic link in its
//                     place makes the open fail: nothing existing is ever
//                     truncated, appended to or followed.
// NO_ERROR; ERROR_OPEN_FAILED (110) when the name exists; ERROR_INVALID_NAME
// for the empty name and for a name ending in a separator ("logs\\",
// "logs/": nothing is created); ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_INVALID_DRIVE and the other path and open failures as they come.
// The handle is never 0, 1 or 2 (also when the process started with those
// closed) and is closed in the programs the process starts (close-on-exec).
// It stays open until the process ends.
APIRET PlatformOpenErrorTarget(PCSZ target, HFILE* file);

// The pattern rule of DosFindFirst for one name.
//   ("*.*", "README") => true    ("*.txt", "A.TXT") => true
//   ("a?c", "ac") => false       ("*.", "a.b") => false
bool PlatformMatchName(PCSZ pattern, PCSZ name);

// The table text of system message `number` with its insertion fields, as
// DosGetMessage fills it in ("The file %1 cannot be found."); null when the
// table has none. Every number from 1 to 120 has one.
PCSZ PlatformMessageText(ULONG number);

} // namespace hl_internal
