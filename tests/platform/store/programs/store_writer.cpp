// store_writer PREFIX COUNT [GATE]: creates COUNT program objects with the
// IDs <PREFIX_0> ... in the store OS2_DESKTOP_DB names, writing each handle on
// a line of its own once it is committed (a negative COUNT goes on until the
// process is killed). Exit status 1 when a call failed.
//
// With GATE, the writer first creates the file GATE.PREFIX to say it is
// ready, then waits until the file GATE exists, so that several writers can
// be let go at the same moment.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    long count = std::strtol(argv[2], nullptr, 10);
    if (argc > 3) {
        const std::string gate = argv[3];
        int ready = open((gate + "." + argv[1]).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (ready < 0) return 3;
        close(ready);
        while (access(gate.c_str(), F_OK) != 0)
            usleep(200);
    }
    for (long i = 0; count < 0 || i < count; ++i) {
        std::string setup = "OBJECTID=<" + std::string(argv[1]) + "_" + std::to_string(i) +
                            ">;EXENAME=C:\\BIN\\X.EXE;";
        HOBJECT h = WinCreateObject("WPProgram", "Writer", setup.c_str(), "<WP_DESKTOP>", 0);
        if (h == 0) {
            const hl_internal::store::StoreFault& f = hl_internal::store::LastStoreFault();
            std::fprintf(stderr, "create %ld failed: %d %s: %s\n", i, static_cast<int>(f.problem),
                         f.path.c_str(), f.detail.c_str());
            return 1;
        }
        std::printf("%lu\n", static_cast<unsigned long>(h));
        std::fflush(stdout);
    }
    return 0;
}
