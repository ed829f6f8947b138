// bench_query[_static] OBJECTID: hl's query as a program of the library's
// users writes it: prints the handle of the object with that ID and ends
// with it. bench_query links the shared library (libhl.so.1), as a program
// built with libhl-dev does by default; bench_query_static links the archive
// (libhl.a), the rest of both dynamically.
#include <cstdio>

#include <hl/platform/os2.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const HOBJECT handle = WinQueryObject(argv[1]);
    std::printf("%lu", static_cast<unsigned long>(handle));
    return static_cast<int>(handle);
}
