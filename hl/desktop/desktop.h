// Desktop object utilities: creation of Workplace Shell objects and names
// for Workplace Shell error numbers.
//
// The creators build a setup string ("KEY=value;" entries one after another)
// and hand it to WinCreateObject; two of them then apply a setup string to the
// new object with WinSetObjectData. Each returns the new object's handle, 0
// when nothing was created.
//
// A location is the folder that receives the object: the object ID of a
// folder object ("<WP_OS2SYS>") or the path of an existing directory
// ("E:\\apps"). A null or empty location means the desktop, "<WP_DESKTOP>";
// a location that names neither gives 0 and creates nothing.
//
// Backslash collapse: CreateShadow and CreateProgramObject shrink every run
// of backslashes in the setup string they format to one backslash
// (CollapsePattern with "\\\\"), so a directory given with or without a
// trailing backslash yields the same path:
//   folder "C:\\" and name "CONFIG.SYS" => "SHADOWID=C:\\CONFIG.SYS;"
#pragma once

#include <cstddef>
#include <cstdint>

#include <hl/platform/os2.h>

// CreateShadow and CreateProgramObject format each setup string in a work
// area of this size, so a setup string holds at most DESKTOP_MAX_SETUP (255)
// characters. A call whose setup string, as formatted and before the
// backslash collapse, would be longer is refused: it returns 0 and creates
// nothing (a cut string would name a wrong file or program). Nothing is
// ever written past a work area.
constexpr std::size_t DESKTOP_SETUP_AREA = 256;
constexpr std::size_t DESKTOP_MAX_SETUP = DESKTOP_SETUP_AREA - 1;

// The location used for a null or empty one.
constexpr PCSZ DESKTOP_DEFAULT_LOCATION = "<WP_DESKTOP>";

// Creates a shadow of the file-system object `pszName` in directory
// `pszFolder`, titled `pszName` at first, in `pszLocation` (flags 0), then
// retitles it with "TITLE=<pszTitle>;" (no collapse applied to that one).
//   ("C:\\", "CONFIG.SYS", "Config", nullptr)
//       => WinCreateObject("WPShadow", "CONFIG.SYS", "SHADOWID=C:\\CONFIG.SYS;",
//                          "<WP_DESKTOP>", 0)
//          then WinSetObjectData(handle, "TITLE=Config;") => handle
// When the retitling fails, the console stream receives
//   "Object created but WinSetObjectData <handle> <SHADOWID setup> Failed"
// and a line end, and the handle is still returned; the shadow keeps the
// title `pszName`. When WinCreateObject fails the result is 0, nothing is
// written and no retitling is tried.
// `pszFolder`, `pszName` and `pszTitle` must be present; a null one gives 0
// and creates nothing. The SHADOWID and the TITLE setup strings are both
// bounded by DESKTOP_MAX_SETUP; either being too long refuses the call before
// anything is created.
HOBJECT CreateShadow(PCSZ pszFolder, PCSZ pszName, PCSZ pszTitle, PCSZ pszLocation);

// Creates a program object (class "WPProgram", flags 0) for the executable
// `pszProgram` in directory `pszDirectory`, which also becomes its start-up
// directory, titled `pszTitle`, in `pszLocation`. The setup string is
// "EXENAME=<dir>\\<program>;STARTUPDIR=<dir>;TITLE=<title>;", collapsed as a
// whole, the title included. No WinSetObjectData call follows.
//   ("C:\\apps\\", "ed.exe", "Editor", "")
//       => setup "EXENAME=C:\\apps\\ed.exe;STARTUPDIR=C:\\apps\\;TITLE=Editor;"
//   ("", "ed.exe", "a\\\\b", nullptr)
//       => setup "EXENAME=\\ed.exe;STARTUPDIR=;TITLE=a\\b;"
// `pszDirectory`, `pszProgram` and `pszTitle` must be present; a null one
// gives 0 and creates nothing. A setup string longer than DESKTOP_MAX_SETUP
// refuses the call.
HOBJECT CreateProgramObject(PCSZ pszDirectory, PCSZ pszProgram, PCSZ pszTitle, PCSZ pszLocation);

// Creates an object of class `pszClassName` with defaults: a null or empty
// title becomes "Object", a null setup the empty text, a null or empty
// location the desktop. `pszClassName` and `flags` are passed to
// WinCreateObject unchanged. When a handle comes back, WinSetObjectData
// receives it with the same setup string once more; its result is ignored
// and a failure is silent. The setup string has no length bound here.
//   ("WPFolder", nullptr, nullptr, nullptr, 0)
//       => WinCreateObject("WPFolder", "Object", "", "<WP_DESKTOP>", 0)
//          then WinSetObjectData(handle, "") => handle
//   (nullptr, ...) => 0 (WinCreateObject knows no such class)
HOBJECT CreateDesktopObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetup, PCSZ pszLocation,
                            ULONG flags);

// The name of Workplace Shell error number `code`, compared as a whole
// 32-bit integer: 5888 to 5913 and 5920 have names, every other number gives
// "UNKNOWN ERROR". The texts are constants that live as long as the program.
//   5888 => "PROTECTED_CLASS"     5913 => "INVALID_FLAGS"
//   5920 => "INVALID_OBJECTID"    5914 => "UNKNOWN ERROR"
//   0x11700 => "UNKNOWN ERROR" (only the plain number is looked up)
//   0, -1 => "UNKNOWN ERROR"
const char* ObjectErrorName(std::int32_t code);
