#include <hl/command/command.h>

int main(int argc, char** argv) {
    return HlMain(argc, argv);
}
