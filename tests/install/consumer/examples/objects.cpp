// Objects: list a folder, read an object whole, move, copy and destroy.
#include <cstdio>
#include <string>

#include <hl/desktop/desktop.h>

static BOOL PrintObject(const DesktopObject& object, void* /*context*/) {
    std::string setup;
    ComposeObjectSetup(object, &setup); // "TITLE=List;EXENAME=C:\bin\ls;"
    std::printf("  %lu %s %s\n", static_cast<unsigned long>(object.handle),
                object.className.c_str(), setup.c_str());
    return TRUE_; // go on
}

void ObjectsExample() {
    HOBJECT notes = WinCreateObject("WPFolder", "Notes", "OBJECTID=<MY_NOTES>;", "<WP_DESKTOP>", 0);
    HOBJECT list = WinCreateObject("WPProgram", "List", "EXENAME=C:\\bin\\ls;", "<MY_NOTES>", 0);

    // What the folder holds, all read at one moment.
    LONG count = ForEachDesktopObject("<MY_NOTES>", PrintObject, nullptr);

    // Moving keeps the handle; a copy gets its own.
    HOBJECT system = WinQueryObject("<WP_OS2SYS>");
    bool moved = WinMoveObject(list, system, 0) == list;
    HOBJECT copy = WinCopyObject(list, notes, 0);

    DesktopObject object;
    QueryDesktopObject(copy, &object); // class "WPProgram", title "List", location "<MY_NOTES>"
    std::string where = object.location;

    // The desktop cannot be destroyed; a folder goes with what it holds.
    bool kept = !WinDestroyObject(WinQueryObject("<WP_DESKTOP>"));
    ULONG why = WinGetLastError(NULLHANDLE) & 0xFFFF; // WPERR_PROTECTED_CLASS
    bool gone = WinDestroyObject(notes) && !QueryDesktopObject(copy, &object);

    std::printf("%ld in the folder | moved %s | copy in %s | desktop %s (%s) | folder %s\n",
                static_cast<long>(count), moved ? "yes" : "no", where.c_str(),
                kept ? "kept" : "destroyed", ObjectErrorName(static_cast<int>(why)),
                gone ? "gone" : "left");
}
