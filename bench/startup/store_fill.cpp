// bench_store_fill STORE COUNT: makes a new store with COUNT objects besides
// the well-known ones, in one transaction (RestoreDesktopSnapshot): the IDs
// <BENCH_0> ... <BENCH_COUNT-1>, titled "Bench", on the desktop. Program
// objects take the abstract handles from 0x20001 on; past the 65,280 that
// range holds, the rest are data files with handles from 0x30001 on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <hl/desktop/desktop.h>

namespace {

// The next handle of a range after `h`: never one with a zero low byte.
HOBJECT Next(HOBJECT h) {
    ++h;
    return (h & 0xFF) == 0 ? h + 1 : h;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    setenv("OS2_DESKTOP_DB", argv[1], 1);
    const long count = std::strtol(argv[2], nullptr, 10);
    DesktopSnapshot snapshot;
    if (!QueryDesktopSnapshot(&snapshot) || snapshot.objects.size() != 9) {
        std::fprintf(stderr, "%s: not a new store\n", argv[1]);
        return 1;
    }
    HOBJECT abstract = 0x20001, fileSystem = 0x30001;
    for (long i = 0; i < count; ++i) {
        DesktopObject o;
        const bool program = abstract <= 0x2FFFF;
        o.handle = program ? abstract : fileSystem;
        o.className = program ? "WPProgram" : "WPDataFile";
        o.title = "Bench";
        o.objectId = "<BENCH_" + std::to_string(i) + ">";
        o.location = "<WP_DESKTOP>";
        (program ? abstract : fileSystem) = Next(o.handle);
        snapshot.objects.push_back(o);
    }
    snapshot.counters = {{"abstract", abstract}, {"filesystem", fileSystem}};
    if (!RestoreDesktopSnapshot(snapshot)) {
        std::fprintf(stderr, "%s: the store cannot be filled (%lx)\n", argv[1],
                     static_cast<unsigned long>(WinGetLastError(NULLHANDLE)));
        return 1;
    }
    return 0;
}
