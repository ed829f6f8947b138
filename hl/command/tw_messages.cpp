// tw's messages: one line on standard error, the texts it quotes escaped,
// and the words for the object services' refusals.
#include <cstring>

#include <hl/command/tw.h>
#include <hl/errors/errors.h>

std::string tw::Shown(const std::string& text) {
    std::string out(text.size() * MESSAGE_ESCAPE_WIDTH + 1, '\0');
    out.resize(EscapeMessageText(text.data(), text.size(), out.data(), out.size()));
    return out;
}

std::string tw::ShownShort(const std::string& text, std::size_t longest) {
    std::string out(longest + 1, '\0');
    const std::size_t whole = EscapeMessageText(text.data(), text.size(), out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    if (whole > longest) out += "...";
    return out;
}

int tw::Report(int status, const std::string& what, const std::string& reason) {
    const std::string line =
        "tw: " + Shown(what) + ": " + reason + (status == TW_USAGE ? TW_USAGE_HINT : "") + "\n";
    ULONG written = 0;
    DosWrite(STDERR_HANDLE, line.data(), static_cast<ULONG>(line.size()), &written);
    return status;
}

namespace {

// Words for what kept a call from the store.
const char* ProblemWords(DesktopStoreProblem problem) {
    switch (problem) {
    case DESKTOP_STORE_OK:
        break;
    case DESKTOP_STORE_BUSY:
        return "the store stayed locked by another program past the busy timeout";
    case DESKTOP_STORE_UNREADABLE:
        return "the store cannot be read";
    case DESKTOP_STORE_DAMAGED:
        return "the store is damaged";
    case DESKTOP_STORE_NEEDS_RECOVERY:
        return "the store needs recovery by a user who may write it";
    case DESKTOP_STORE_NOT_A_STORE:
        return "not a desktop store";
    case DESKTOP_STORE_NEWER_VERSION:
        return "the store was made by a newer version";
    case DESKTOP_STORE_UNTRUSTED:
        return "the store is refused under the ownership rule";
    case DESKTOP_STORE_BAD_PATH:
        return "the store's path cannot be used";
    case DESKTOP_STORE_NO_PLACE:
        return "there is no place for the store";
    case DESKTOP_STORE_HANDLES_EXHAUSTED:
        return "the store has no handle left for a new object";
    case DESKTOP_STORE_TOO_LARGE:
        return "the store cannot grow (the file-size limit or a full disk)";
    case DESKTOP_STORE_CANNOT_WRITE:
        return "the store cannot be written";
    }
    return nullptr;
}

} // namespace

std::string tw::ReasonFor(ULONG error) {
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
    }
    return std::string(words) + " (" + ObjectErrorName(static_cast<std::int32_t>(error)) + ")";
}

std::string tw::Reason(ULONG error, const DesktopStoreFault& fault) {
    const char* words = ProblemWords(fault.problem);
    if (words == nullptr) return ReasonFor(error);
    std::string out = std::string(words) + " (" +
                      ObjectErrorName(static_cast<std::int32_t>(error)) + ")";
    if (!fault.path.empty()) out += ": " + Shown(fault.path);
    if (!fault.detail.empty()) out += ": " + Shown(fault.detail);
    return out;
}

std::string tw::LastReason() {
    const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    return Reason(error, LastDesktopStoreFault());
}
