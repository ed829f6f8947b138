#include <hl/command/command.h>

#include <iostream>

#include <hl/platform/os2.h>

int HlMain(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return ShowUsageScreen();
    HOBJECT handle = WinQueryObject(argv[1]);
    std::cout << handle;
    std::cout.flush();
    return static_cast<int>(handle);
}
