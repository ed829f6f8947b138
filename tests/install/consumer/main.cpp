// A program built against the installed library: it includes every public
// header and runs the README's examples one after another.
#include <hl/console/console.h>
#include <hl/desktop/desktop.h>
#include <hl/errors/errors.h>
#include <hl/files/files.h>
#include <hl/platform/os2.h>
#include <hl/text/cstring.h>
#include <hl/time/datetime.h>

void TextExample();
void TimeExample();
void WalkExample();
void ErrorsExample();
void DesktopExample();

int main() {
    TextExample();
    TimeExample();
    WalkExample();
    ErrorsExample();
    DesktopExample();
    return 0;
}
