// object_churn READY: changes the store OS2_DESKTOP_DB names until it is
// killed, for the tests of readers that must see one consistent state. Each
// round creates a program object titled "Churn" with the settings N=i;M=i;
// (one transaction) and destroys the one of the round before (another), so
// that a reader sees one or two of them, each with both settings. Creates
// the file READY after its first round. Exit status 1 when a call failed.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <hl/platform/os2.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HOBJECT previous = 0;
    for (long i = 0;; ++i) {
        const std::string setup = "N=" + std::to_string(i) + ";M=" + std::to_string(i) + ";";
        const HOBJECT h = WinCreateObject("WPProgram", "Churn", setup.c_str(), "<WP_DESKTOP>", 0);
        if (h == 0 || (previous != 0 && !WinDestroyObject(previous))) {
            std::fprintf(stderr, "round %ld failed: %lx\n", i,
                         static_cast<unsigned long>(WinGetLastError(NULLHANDLE)));
            return 1;
        }
        previous = h;
        if (i == 0) {
            const int ready = open(argv[1], O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (ready < 0) return 3;
            close(ready);
        }
    }
}
