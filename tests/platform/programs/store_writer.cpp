// store_writer PREFIX COUNT: creates COUNT program objects with the IDs
// <PREFIX_0> ... in the store OS2_DESKTOP_DB names, writing each handle on a
// line of its own once it is committed. Exit status 1 when a call failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os2.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; count < 0 || i < count; ++i) {
        std::string setup = "OBJECTID=<" + std::string(argv[1]) + "_" + std::to_string(i) +
                            ">;EXENAME=C:\\BIN\\X.EXE;";
        HOBJECT h = WinCreateObject("WPProgram", "Writer", setup.c_str(), "<WP_DESKTOP>", 0);
        if (h == 0) {
            std::fprintf(stderr, "create %ld failed\n", i);
            return 1;
        }
        std::printf("%lu\n", static_cast<unsigned long>(h));
        std::fflush(stdout);
    }
    return 0;
}
