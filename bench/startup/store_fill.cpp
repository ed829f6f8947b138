// bench_store_fill STORE COUNT: creates a store with COUNT program objects.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <hl/platform/os2.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    setenv("OS2_DESKTOP_DB", argv[1], 1);
    long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        std::string setup = "OBJECTID=<BENCH_" + std::to_string(i) + ">;";
        if (WinCreateObject("WPProgram", "Bench", setup.c_str(), "<WP_DESKTOP>", 0) == 0) {
            std::fprintf(stderr, "create %ld failed\n", i);
            return 1;
        }
    }
    return 0;
}
