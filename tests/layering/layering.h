// The include rules of the source tree, checked on the files themselves:
// which folder of hl/ may include which header.
//
// The library's folders, lowest first:
//   platform < text < time < errors < console < files < desktop < command
// and inside hl/platform/ its service families, lowest first, above os2.h:
//   process < drives < clock < messages < io < kbd < find < store
//
//  1. A file of hl/ includes headers of its own folder and of the folders
//     below it; a family of hl/platform/ includes os2.h, its own headers and
//     those of the families below it, and never a folder above hl/platform/.
//  2. Only hl/platform/ includes host headers: any header but the C++
//     standard library's (<sqlite3.h>, <unistd.h>, <sys/stat.h>, <fcntl.h>,
//     <termios.h>, <pthread.h>, the C library's <stdio.h> ...).
//  3. A folder offers one header to the others, its public one
//     (<hl/text/cstring.h> ... <hl/command/command.h>, <hl/platform/os2.h>);
//     a family offers <hl/platform/<family>/<family>.h> (the find family the
//     walk's read_ahead.h too, the store family the object API's state.h).
//     Every other header is the folder's or the family's own: included only
//     by the files of that folder or family, the family's test seams among
//     them, and by the tests that mirror it (tests/platform/<family>/,
//     tests/<folder>/).
//  4. A family's test seams, <family>/testing.h, are included by its own
//     testing.cpp (the test-only library hl_platform_testing) and by tests,
//     benchmarks and fuzz targets, never by the product. Its hook object,
//     <family>/hooks.h, is included by the family's own files only.
//  5. <iostream> stays out of everything the commands link: the library
//     folders and the commands' own files.
//  6. The installed headers (<hl/platform/os2.h> and the public headers of
//     the library folders) include only the C++ standard library's headers
//     and one another.
//  7. Every <hl/...> names a file at that path from the root; files of hl/
//     include with angle brackets.
// tests/, bench/ and fuzz/ may include host headers and any header offered
// or public; rule 3 and 4 hold for them as said.
#pragma once

#include <string>
#include <vector>

namespace hltest::layering {

// One include that breaks a rule.
struct Breach {
    std::string file; // relative to the root: "hl/text/copy.cpp"
    int line = 0;
    std::string header; // as written between the brackets or quotes
    std::string rule;   // what it breaks, in words
};

// Reads every C and C++ file under `root`'s hl/, tests/, bench/ and fuzz/
// and returns the includes that break the rules above, ordered by file and
// line; none for a tree that keeps them.
//   hl/text/x.cpp with "#include <hl/console/console.h>" => one breach,
//   "includes a folder above its own"
std::vector<Breach> CheckIncludes(const std::string& root);

// "hl/text/x.cpp:3: <hl/console/console.h>: includes a folder above its own"
std::string Describe(const Breach& breach);

} // namespace hltest::layering
