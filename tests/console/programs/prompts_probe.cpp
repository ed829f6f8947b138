// Asks prompts one after another on the real standard input, as its
// arguments say: "value" asks AskValue (default "d"), "choice" asks
// AskChoice with yes and no (default 9). Writes "=" and each answer on a
// line of its own.
#include <cstring>
#include <iostream>

#include <hl/console/console.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "value") == 0) {
            char value[VALUE_LINE_MAX + 1] = "d";
            AskValue("V", value);
            std::cout << "=" << value << std::endl;
        } else if (std::strcmp(argv[i], "choice") == 0) {
            const int answer = AskChoice("C", ASK_YES | ASK_NO, 9);
            std::cout << "=" << answer << std::endl;
        } else {
            return 2;
        }
    }
    return 0;
}
