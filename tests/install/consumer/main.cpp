// A program built against the installed library: it includes every public
// header and runs the README's examples one after another.
#include "console/console.h"
#include "desktop/desktop.h"
#include "errors/errors.h"
#include "files/files.h"
#include "platform/os2.h"
#include "text/cstring.h"
#include "time/datetime.h"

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
