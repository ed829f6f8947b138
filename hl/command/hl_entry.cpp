#include <hl/command/command.h>

#include <cstdio>

#include <hl/platform/os2.h>

int HlMain(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return ShowUsageScreen();
    HOBJECT handle = WinQueryObject(argv[1]);
    std::printf("%lu", static_cast<unsigned long>(handle));
    std::fflush(stdout);
    return static_cast<int>(handle);
}
