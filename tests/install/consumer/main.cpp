// A program built against the installed library: it includes every public
// header and runs the README's examples one after another.
#include <hl/console/console.h>
#include <hl/desktop/desktop.h>
#include <hl/errors/errors.h>
#include <hl/files/files.h>
#include <hl/platform/os2.h>
#include <hl/text/cstring.h>
#include <hl/time/datetime.h>

// Names a program may well use for its own: the library keeps its internals
// out of their way (a clash would fail the link with "multiple definition").
namespace store {
bool IsKnownClass(const char* className) {
    return className != nullptr;
}
} // namespace store
namespace walk {
struct Entry {
    int depth = 0;
    bool ChangeDriveDirChecked(const char* pszPath) const;
};
bool Entry::ChangeDriveDirChecked(const char* pszPath) const {
    return pszPath != nullptr && depth >= 0;
}
} // namespace walk
APIRET HostErrorCode(int error, APIRET fallback) {
    return error == 0 ? NO_ERROR : fallback;
}

void TextExample();
void TimeExample();
void WalkExample();
void ErrorsExample();
void DesktopExample();

int main() {
    if (!store::IsKnownClass("MyClass") || !walk::Entry{}.ChangeDriveDirChecked("x") ||
        HostErrorCode(1, 5) != 5)
        return 1;
    TextExample();
    TimeExample();
    WalkExample();
    ErrorsExample();
    DesktopExample();
    return 0;
}
