// Asks one choice prompt: ask_probe FLAGS DEFAULT. Writes "=" and the answer
// on a line of its own and ends with status 3, unless the prompt ended the
// process itself.
#include <cstdlib>
#include <iostream>

#include <hl/console/console.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    auto flags = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
    int answer = AskChoice("Q", flags, std::atoi(argv[2]));
    std::cout << "=" << answer << std::endl;
    return 3;
}
