// Desktop objects: create a program object, give it an object ID, find it.
#include <cstdio>

#include <hl/desktop/desktop.h>

void DesktopExample() {
    HOBJECT desktop = WinQueryObject("<WP_DESKTOP>"); // 255189, before any store exists

    // A program object on the desktop (a null location means "<WP_DESKTOP>"):
    // setup "EXENAME=C:\usr\bin\vi;STARTUPDIR=C:\usr\bin\;TITLE=Editor;".
    HOBJECT editor = CreateProgramObject("C:\\usr\\bin\\", "vi", "Editor", nullptr);
    bool named = editor != 0 && WinSetObjectData(editor, "OBJECTID=<MY_EDITOR>;");
    bool found = named && WinQueryObject("<MY_EDITOR>") == editor;

    std::printf("desktop %lu | editor %s | 5920 is %s\n", static_cast<unsigned long>(desktop),
                found ? "found" : "missing", ObjectErrorName(5920)); // "INVALID_OBJECTID"
}
