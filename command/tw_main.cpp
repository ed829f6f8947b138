#include <hl/command/command.h>

int main(int argc, char** argv) {
    return TwMain(argc, argv);
}
