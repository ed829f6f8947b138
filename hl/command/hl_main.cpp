/*
 * Configures SQLite before HlMain runs, since sqlite3_config fails once SQLite is initialized.
 */
#include <hl/command/command.h>
#include <hl/command/short_life.h>

int main(int argc, char** argv) {
    ConfigureForShortLife();
    return HlMain(argc, argv);
}
