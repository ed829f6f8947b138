// Asks value prompts on the real standard input: value_probe DEFAULT COUNT.
// Asks COUNT times, the value of one answer the default of the next, and
// writes "=" and the value on a line of its own after each.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <hl/console/console.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    char value[VALUE_LINE_MAX + 1];
    std::strncpy(value, argv[1], VALUE_LINE_MAX);
    value[VALUE_LINE_MAX] = '\0';
    for (int i = std::atoi(argv[2]); i > 0; --i) {
        AskValue("V", value);
        std::cout << "=" << value << std::endl;
    }
    return 0;
}
