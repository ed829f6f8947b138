// Test program for the text module's process-wide effects.
//
//   cstring_probe assert KAV   calls GetKeyValue; each of K, A, V is "-" for a
//                              null key, arena or value area, anything else
//                              for a valid one. Writes "before" to standard
//                              output without a line end first, and
//                              "returned" when the call comes back.
//   cstring_probe compose      writes "[" + the shared result area of
//                              ComposePath at program start + "]".
#include <hl/text/cstring.h>

#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "assert") == 0 && std::strlen(argv[2]) == 3) {
        char value[16] = "old";
        const char* key = argv[2][0] == '-' ? nullptr : "KEY";
        const char* arena = argv[2][1] == '-' ? nullptr : "KEY=1";
        char* area = argv[2][2] == '-' ? nullptr : value;
        std::cout << "before";
        GetKeyValue(key, arena, area);
        std::cout << "returned " << value;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "compose") == 0) {
        std::cout << "[" << ComposePath(nullptr, "", "ini", "\\os2", "E") << "]";
        return 0;
    }
    std::fprintf(stderr, "usage: cstring_probe assert KAV | compose\n");
    return 2;
}
