// The process family of the host layer: the direct exit and its hooks, the
// assertion report, and the OS/2 codes for host error numbers. Included by
// the platform's families and by the library folders above it; not installed.
#pragma once

#include <iosfwd>

#include <hl/platform/os2.h>

namespace hl_internal::process {

// Registers `fn` to run inside DosExit before the process ends. At most
// MAX_EXIT_HOOKS routines; registering the same routine twice keeps one.
// Returns false when the table is full.
constexpr int MAX_EXIT_HOOKS = 8;
bool OnDirectExit(void (*fn)());

// Reports a failed assertion and ends the process, as the host's standard
// assertion does, but with exit status 3. Standard output is flushed first;
// then standard error receives
//   "<program>: <file>:<line>: <func>: Assertion `<cond>' failed.\n"
// (<program> is the short name the process was started with) and the process
// ends through DosExit(EXIT_PROCESS, 3), so the routines registered with
// OnDirectExit run.
//   AssertFail("p != NULL", "CSTRING", 88, "f") writes
//   "hl: CSTRING:88: f: Assertion `p != NULL' failed.\n" and ends with 3.
constexpr ULONG ASSERT_EXIT_CODE = 3;
[[noreturn]] void AssertFail(const char* cond, const char* file, unsigned line, const char* func);

// The OS/2 code for the host error `error` where one code fits whatever the
// call (EACCES => ERROR_ACCESS_DENIED, ENOENT => ERROR_PATH_NOT_FOUND,
// EMFILE => ERROR_TOO_MANY_OPEN_FILES, ...); `fallback` for the others.
APIRET HostErrorCode(int error, APIRET fallback);

// Sets the process up for a short, single-threaded life: one open of the
// store and one short query or change, then the end. SQLite's process-wide
// settings, made before its first use: no memory statistics (no lock around
// each allocation) and no page-cache area taken in bulk at each open. Only
// the commands' main functions call it, first thing: the library leaves the
// settings of its host process alone. A call after SQLite's first use
// changes nothing.
void SetUpShortLife();

// The standard streams std::cout, std::cerr and std::cin, built at the first
// call of any of the three and from then on the same objects <iostream>
// names. Where a file includes <iostream>, libstdc++ builds the streams and
// the locale as the process starts; the library's files leave <iostream> out
// and come to the streams through these, so a run that never writes or reads
// through them never builds them. Built streams are flushed at the process's
// end, as <iostream>'s are.
//   StandardOutput() << "x" => "x" on standard output, ordered with printf's
//   output (the streams keep in step with the C library's)
std::ostream& StandardOutput();
std::ostream& StandardError();
std::istream& StandardInput();

} // namespace hl_internal::process
