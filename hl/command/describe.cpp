// How the commands' messages show an argument or a path.
#include <cstring>

#include <hl/command/command.h>
#include <hl/desktop/desktop.h>
#include <hl/errors/errors.h>

std::string hl_internal::command::DescribePath(const std::string& path, std::size_t longest) {
    // With a null buffer of size 0 this call just measures the escaped length, without the closing
    // NUL.
    const std::size_t whole = EscapeMessageText(path.data(), path.size(), nullptr, 0);
    const std::size_t room = whole <= longest ? whole : longest;
    // One byte more than `room` for the NUL: for ("abcdef", 3), `whole` is 6 and `room` 3, so 4
    // bytes hold "abc".
    std::string shown(room + 1, '\0');
    EscapeMessageText(path.data(), path.size(), shown.data(), shown.size());
    // A cut made at a whole character can end before `room`, so the NUL gives the true length.
    shown.resize(std::strlen(shown.c_str()));
    if (whole > longest) shown += "...";
    return shown;
}

std::string hl_internal::command::DescribeArgument(const char* text) {
    return DescribePath(text == nullptr ? std::string() : std::string(text));
}

std::string hl_internal::command::DescribeStoreFault(ULONG error, const DesktopStoreFault& fault) {
    const char* words = DesktopStoreProblemText(fault.problem);
    // The empty result is what keeps hl silent about a missing object.
    if (fault.problem == DESKTOP_STORE_OK || words == nullptr || *words == '\0') return "";
    std::string out =
        std::string(words) + " (" + ObjectErrorName(static_cast<std::int32_t>(error)) + ")";
    if (!fault.path.empty()) out += ": " + DescribePath(fault.path);
    if (!fault.detail.empty()) out += ": " + DescribePath(fault.detail);
    return out;
}
