// The commands hl and tw: query a desktop object for its handle, and change
// (or show) a desktop object's settings by handle or object ID.
//
//   hl OBJECTID         writes the handle of the object in unsigned decimal,
//                       with no line end, and ends with the handle as its
//                       result code ("hl <WP_DESKTOP>" => "255189", result
//                       255189).
//   tw OBJECT SETUP     applies the setup string SETUP to the object; prints
//                       nothing, result 0.
//   tw OBJECT           writes the object's settings as one setup string and
//                       a newline, result 0.
//   hl, tw              show the banner and the paged usage text, result 0.
#pragma once

#include <cstddef>
#include <string>

#include <hl/platform/store/store.h>

// The hl command's entry: `argc` and `argv` as the start-up code splits the
// command line. Only argv[1] is used; further arguments are ignored. The
// object ID is handed to the object service exactly as it arrived. Returns
// the handle (0 when there is no such object) or, without an argument, the
// usage screen's result. When the store could not answer (locked past the
// busy timeout, unreadable, needing recovery, not a desktop store, a newer
// version's, refused by the ownership rule), one line on standard error
// says why: "hl: OBJECTID: reason (ERROR_NAME): the whole path: the host's
// reason", paths escaped as DescribePath escapes; the output stays "0" and
// the result 0. A missing object and an ill-formed ID stay silent.
//   hl "<WP_DESKTOP>", store another user's 0600 file => "0", result 0,
//       standard error "hl: <WP_DESKTOP>: the store cannot be read
//       (OBJWORD_LOCATION): /home/u/desktop.db: Permission denied"
int HlMain(int argc, char** argv);

// hl's usage screen: banner, version gate and the usage text paged a screen
// at a time. Returns 0; the version gate may end the process itself.
int ShowUsageScreen();

// The tw command's entry. OBJECT (argv[1]) is a handle in unsigned decimal
// as hl prints it (1 to 4294967295: digits only, no sign, blank or leading
// zero) or an object ID such as "<WP_DESKTOP>". With SETUP (argv[2]) the
// setup string is applied through WinSetObjectData; without it the object's
// settings are written to standard output (see TwComposeSettings). Failures
// write one line "tw: OBJECT: reason" to standard error (OBJECT as
// DescribeArgument shows it), a usage error with TW_USAGE_HINT at its end.
// "tw --help" and "tw -h" show the usage screen as "tw" alone does; "tw
// --version" writes "tw 1.0.0 (Jun 16 1995)", the version and the build
// date, and a line end. Returns
//   TW_OK        done (also: no argument, --help or -h, the usage screen was
//                shown, its version gate may end the process with -1
//                instead; --version, the version was written);
//   TW_REFUSED   no such object, or the store refused the change (an
//                ill-formed setup, a taken OBJECTID, settings grown too
//                long), or the store could not be used (locked by another
//                process past the busy timeout, unreadable, needing
//                recovery, not a desktop store, made by a newer version,
//                refused by the ownership rule, no handle left, not
//                writable), or the settings cannot be written out; the
//                message names the cause, and the path when it is the store's;
//   TW_USAGE     OBJECT is neither a handle in range nor a well-formed object
//                ID, a handle of 0, a third argument, a setup longer than
//                TW_MAX_SETUP bytes.
// Nothing is asked of the store before the arguments have passed.
//   tw 255189 "BACKGROUND=C:\OS2\BITMAP\PINES.BMP;" => TW_OK, no output
//   tw 007                                          => TW_USAGE
//   tw --version                                    => TW_OK, "tw 1.0.0 (Jun 16 1995)"
int TwMain(int argc, char** argv);
constexpr int TW_OK = 0;
constexpr int TW_REFUSED = 1;
constexpr int TW_USAGE = 2;
// The end of every usage error's line.
constexpr const char* TW_USAGE_HINT = " (run tw alone for its usage)";

// tw's usage screen, as hl's with tw's name, title and text. Returns 0.
int ShowTwUsageScreen();

namespace hl_internal::command {

// The usage screen both commands share: PrintBanner with `program`, `title`
// and the build date as version text ("Jun 16 1995"), then `text` through
// PageText with PAGE_PAUSE | ASK_ERASE_PROMPT, the banner's lines counted
// into the first page of 18. Returns 0; the version gate may end the process.
int ShowScreen(const char* program, const char* title, const char* text);

// The commands' version, "1.0.0", and the build date, "Jun 16 1995".
const char* Version();
const char* BuildDate();

// The longest setup string tw takes, in bytes: the longest settings an
// object may have (kMaxSettingsBytes), so that whatever tw shows it takes
// back. Setup strings are bytes of a code page: any byte but NUL.
constexpr std::size_t TW_MAX_SETUP = hl_internal::store::kMaxSettingsBytes;

// Reads OBJECT as a handle: digits only, 1 to 4294967295. Returns null and
// sets `*handle`, or says what is wrong with it. An argument that begins
// with "<" is not a handle: the caller takes it as an object ID.
//   "255189" => null, 255189      "0" => "a handle of 0 names no object"
//   "+5", " 5", "007", "4294967296", "x" => a reason
const char* ParseHandle(const char* text, HOBJECT* handle);

// The argument `text` as a message shows it: valid UTF-8 as it is, control
// characters (C0, DEL, C1) and bytes that are no valid UTF-8 as \xHH each,
// and at most 40 characters of it, "..." after a longer one.
//   "<WP_DESKTOP>" => "<WP_DESKTOP>"      "a\nb" => "a\x0Ab"
//   "<Caf\xC3\xA9>" => "<Café>"            "caf\xE9" => "caf\xE9"
std::string DescribeArgument(const char* text);

// A path (or a few words about one) as a message shows it: escaped as
// DescribeArgument escapes, and at most `longest` characters (at least 8),
// the middle of a longer one left out as "...".
//   "/home/u/.local/share/os2-desktop/desktop.db" => the same
//   "/a" repeated 40000 times => "/a/a/.../a/a" (80 characters)
std::string DescribePath(const std::string& path, std::size_t longest = 80);

// The settings of `info` as one setup string: "OBJECTID=<id>;" when the
// object has an ID, "TITLE=title;", then every other setting "KEY=value;"
// by key. Applied to the object, the string changes nothing. False when the
// title holds ";", which a setup string cannot carry.
//   {"<WP_DESKTOP>", "Desktop", {BACKGROUND: "C:\P.BMP"}}
//       => "OBJECTID=<WP_DESKTOP>;TITLE=Desktop;BACKGROUND=C:\P.BMP;"
bool TwComposeSettings(const hl_internal::store::ObjectInfo& info, std::string& setup);

// Words for a Workplace Shell error number that WinGetLastError gave after a
// failed object service call, ending with the error's name in parentheses.
//   WPERR_OBJECT_NOT_FOUND => "no such object (OBJECT_NOT_FOUND)"
//   WPERR_SEMAPHORE_ERROR  => "the store stayed locked by another program past
//                              the busy timeout (SEMAPHORE_ERROR)"
//   5913                   => "the store refused the change (INVALID_FLAGS)"
std::string TwReason(unsigned error);
// The same with what kept the call from the store, when `fault` names it:
// the problem's words, the error's name, the path and what is wrong with
// it ("not a desktop store (INI_FILE_WRITE): /tmp/d.db: another program's
// database (application id 7)").
std::string TwReason(unsigned error, const hl_internal::store::StoreFault& fault);

} // namespace hl_internal::command
