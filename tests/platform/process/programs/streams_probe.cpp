// streams_probe MODE: writes "1" with printf, "2" through StandardOutput(),
// "3" with printf and "4" through StandardError(), then ends: "return" from
// main, or "dosexit" through DosExit(EXIT_PROCESS, 5). With "read" it first
// reads a line through StandardInput() and writes it back as "2". Includes
// no <iostream>: the streams are the ones the process family builds.
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    std::string second = "2";
    if (std::strcmp(mode, "read") == 0) std::getline(hl_internal::process::StandardInput(), second);
    std::printf("1");
    hl_internal::process::StandardOutput() << second;
    std::printf("3");
    hl_internal::process::StandardError() << "4";
    if (std::strcmp(mode, "dosexit") == 0) DosExit(EXIT_PROCESS, 5);
    return 0;
}
