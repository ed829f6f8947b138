// The commands hl and tw: query a desktop object for its handle, and change
// (or show) a desktop object's settings by handle or object ID.
//
//   hl OBJECTID         writes the handle of the object in unsigned decimal,
//                       with no line end, and ends with the handle as its
//                       result code ("hl <WP_DESKTOP>" => "255189", result
//                       255189).
//   tw ...              see <hl/command/tw.h>.
//   hl, tw              show the banner and the paged usage text, result 0.
#pragma once

#include <cstddef>
#include <string>

#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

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

namespace hl_internal::command {

// The usage screen both commands share: PrintBanner with `program`, `title`
// and the build date as version text ("Jun 16 1995"), then `text` through
// PageText with PAGE_PAUSE | ASK_ERASE_PROMPT, the banner's lines counted
// into the first page of 18. Returns 0; the version gate may end the process.
int ShowScreen(const char* program, const char* title, const char* text);

// The commands' version, "1.0.0", and the build date, "Jun 16 1995".
const char* Version();
const char* BuildDate();

// A text a message quotes (an argument, a path, a few words about one), as
// EscapeMessageText shows it: whole, or cut after `longest` shown bytes (at
// a whole character) with "..." after it.
//   "<WP_DESKTOP>" => "<WP_DESKTOP>"      "a\nb" => "a\x0Ab"
//   ("abcdef", 3) => "abc..."
std::string DescribePath(const std::string& path, std::size_t longest = std::string::npos);
std::string DescribeArgument(const char* text);

// Why the store gave no answer, in the commands' words: the problem's text,
// the error's name, the whole path and the host's reason, each quoted as
// DescribePath quotes; "" when the call met no store fault.
//   (0x1708, {DESKTOP_STORE_UNREADABLE, "/s/d.db", "Permission denied"})
//       => "the store cannot be read (OBJWORD_LOCATION): /s/d.db: Permission denied"
std::string DescribeStoreFault(ULONG error, const DesktopStoreFault& fault);

} // namespace hl_internal::command
