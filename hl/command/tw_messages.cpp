// tw's messages: one line on standard error, the texts it quotes escaped,
// and the words for the object services' refusals.
#include <cstring>

#include <hl/command/command.h>
#include <hl/command/tw.h>
#include <hl/errors/errors.h>

std::string tw::Shown(const std::string& text) {
    return hl_internal::command::DescribePath(text);
}

std::string tw::ShownShort(const std::string& text, std::size_t longest) {
    return hl_internal::command::DescribePath(text, longest);
}

// Returns the status it was given, so that a caller can report and leave in one statement. Only
// what is escaped here; a caller that quotes an argument inside reason passes it through Shown
// first, as Create does with the class name. A usage error, such as "-x" with "no such option",
// also gets TW_USAGE_HINT at its end.
int tw::Report(int status, const std::string& what, const std::string& reason) {
    const std::string line =
        "tw: " + Shown(what) + ": " + reason + (status == TW_USAGE ? TW_USAGE_HINT : "") + "\n";
    ULONG written = 0;
    DosWrite(STDERR_HANDLE, line.data(), static_cast<ULONG>(line.size()), &written);
    return status;
}

std::string tw::ReasonFor(ULONG error) {
    // These words stand for a code the switch does not list; the error's name, added at the end,
    // still tells such codes apart.
    const char* words = "the store refused the change";
    switch (error) {
    case WPERR_OBJECT_NOT_FOUND:
        words = "no such object";
        break;
    case WPERR_INVALID_BUFFER:
        words = "ill-formed setup string: it is KEY=value; entries, keys of letters, digits and _";
        break;
    case WPERR_INVALID_OBJECTID:
        words = "the setup's OBJECTID is ill-formed";
        break;
    case WPERR_ALREADY_EXISTS:
        words = "the setup's OBJECTID belongs to another object";
        break;
    case WPERR_SEMAPHORE_ERROR:
        words = "the store stayed locked by another program past the busy timeout";
        break;
    case WPERR_INI_FILE_WRITE:
        words = "the store cannot be written";
        break;
    case WPERR_BUFFER_OVERFLOW:
        words = "the object's settings would grow longer than tw can show and take back";
        break;
    case WPERR_INVALID_CLASS:
        words = "not a known class";
        break;
    case WPERR_INVALID_FOLDER:
        words = "no such folder or directory";
        break;
    case WPERR_INVALID_FLAGS:
        words = "the store refused the flags";
        break;
    case WPERR_PROTECTED_CLASS:
        words = "a well-known object, or one marked NODELETE, NOMOVE or NOCOPY, refuses it";
        break;
    case WPERR_INVALID_COUNT:
        words = "no such setting";
        break;
    }
    return std::string(words) + " (" + ObjectErrorName(static_cast<std::int32_t>(error)) + ")";
}

// A fault of the store itself explains more than the error code, so its description wins; an empty
// one means there is none to tell.
std::string tw::Reason(ULONG error, const DesktopStoreFault& fault) {
    std::string out = hl_internal::command::DescribeStoreFault(error, fault);
    return out.empty() ? ReasonFor(error) : out;
}

std::string tw::LastReason() {
    // The error code is the low 16 bits; the mask drops what lies above them, which would keep the
    // value from matching a WPERR_ constant.
    const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    return Reason(error, LastDesktopStoreFault());
}
