/*
 * Sets up the process, then exits with the status TwMain returns.
 */
#include <hl/command/tw.h>
#include <hl/platform/process/process.h>

int main(int argc, char** argv) {
    hl_internal::process::SetUpShortLife();
    return TwMain(argc, argv);
}
