// tw's words for the store: an object's settings as a setup string, and the
// reasons of a refused change.
#include <hl/command/command.h>
#include <hl/desktop/desktop.h>

// Gives for the ID <X>, the title Home and one setting "OBJECTID=<X>;TITLE=Home;BACKGROUND=a;".
// The text is built aside and swapped in last, so setup is unchanged when the result is false.
bool hl_internal::command::TwComposeSettings(const hl_internal::store::ObjectInfo& info,
                                             std::string& setup) {
    // A ";" ends an entry, so the title "a;b" would be read back as the title "a" and a stray
    // entry "b".
    if (info.title.find(';') != std::string::npos) return false;
    std::string out;
    if (!info.objectId.empty()) out += "OBJECTID=" + info.objectId + ";";
    out += "TITLE=" + info.title + ";";
    // The ID and the title were written from their own fields above; a setting of the same key
    // would give the entry twice.
    for (const auto& [key, value] : info.settings)
        if (key != "OBJECTID" && key != "TITLE") out += key + "=" + value + ";";
    setup.swap(out);
    return true;
}

namespace {

// Words for what kept a call from the store.
const char* ProblemWords(hl_internal::store::StoreProblem problem) {
    using hl_internal::store::StoreProblem;
    // There is no default: kNone, and a value outside the list, reach the nullptr below, which
    // tells TwReason to go by the error code instead.
    switch (problem) {
    case StoreProblem::kNone:
        break;
    case StoreProblem::kBusy:
        return "the store stayed locked by another program past the busy timeout";
    case StoreProblem::kUnreadable:
        return "the store cannot be read";
    case StoreProblem::kDamaged:
        return "the store is damaged";
    case StoreProblem::kNeedsRecovery:
        return "the store needs recovery by a user who may write it";
    case StoreProblem::kNotAStore:
        return "not a desktop store";
    case StoreProblem::kNewerVersion:
        return "the store was made by a newer version";
    case StoreProblem::kUntrusted:
        return "the store is refused under the ownership rule";
    case StoreProblem::kBadPath:
        return "the store's path cannot be used";
    case StoreProblem::kNoPlace:
        return "there is no place for the store";
    case StoreProblem::kHandlesExhausted:
        return "the store has no handle left for a new object";
    case StoreProblem::kTooLarge:
        return "the store cannot grow (the file-size limit or a full disk)";
    case StoreProblem::kCannotWrite:
        return "the store cannot be written";
    }
    return nullptr;
}

} // namespace

// The store's problem goes before the error code, whose name is still shown in brackets. The path
// and the detail follow, each only if present: "the store is damaged (NAME): path: detail".
std::string hl_internal::command::TwReason(unsigned error,
                                           const hl_internal::store::StoreFault& fault) {
    const char* words = ProblemWords(fault.problem);
    if (words == nullptr) return TwReason(error);
    std::string out = std::string(words) + " (" + ObjectErrorName(static_cast<int>(error)) + ")";
    if (!fault.path.empty()) out += ": " + DescribePath(fault.path);
    // The detail is held to 160, unlike the path, which is given without a limit.
    if (!fault.detail.empty()) out += ": " + DescribePath(fault.detail, 160);
    return out;
}

// Knows fewer codes than tw::ReasonFor: those for class, folder, flags, protected objects and a
// missing setting get the general words here. The codes both list carry the same words, so a
// change of wording belongs in both places.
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
    case WPERR_BUFFER_OVERFLOW:
        words = "the object's settings would grow longer than tw can show and take back";
        break;
    }
    return std::string(words) + " (" + ObjectErrorName(static_cast<int>(error)) + ")";
}
