#include <hl/command/short_life.h>
#include <hl/command/tw.h>

int main(int argc, char** argv) {
    ConfigureForShortLife();
    return TwMain(argc, argv);
}
