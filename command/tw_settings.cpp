// tw's words for the store: an object's settings as a setup string, and the
// reasons of a refused change.
#include <hl/command/command.h>
#include <hl/desktop/desktop.h>

bool hl_internal::command::TwComposeSettings(const hl_internal::store::ObjectInfo& info,
                                             std::string& setup) {
    if (info.title.find(';') != std::string::npos) return false;
    std::string out;
    if (!info.objectId.empty()) out += "OBJECTID=" + info.objectId + ";";
    out += "TITLE=" + info.title + ";";
    for (const auto& [key, value] : info.settings)
        if (key != "OBJECTID" && key != "TITLE") out += key + "=" + value + ";";
    setup.swap(out);
    return true;
}

std::string hl_internal::command::TwReason(unsigned error) {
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
    }
    return std::string(words) + " (" + ObjectErrorName(static_cast<int>(error)) + ")";
}
