// The store's fault and path in the library's words.
#include <hl/desktop/desktop.h>
#include <hl/platform/store/store.h>

namespace {

// Translates the store's last fault into the library's public form and gives a text for each
// public problem code. LastDesktopStoreFault reads the store's record, sends its problem through
// ProblemOf and takes over path and detail as they stand. DesktopStoreProblemText works from the
// public code alone and does not consult the store.
DesktopStoreProblem ProblemOf(hl_internal::store::StoreProblem problem) {
    using hl_internal::store::StoreProblem;
    switch (problem) {
    case StoreProblem::kNone:
        return DESKTOP_STORE_OK;
    case StoreProblem::kBusy:
        return DESKTOP_STORE_BUSY;
    case StoreProblem::kUnreadable:
        return DESKTOP_STORE_UNREADABLE;
    case StoreProblem::kDamaged:
        return DESKTOP_STORE_DAMAGED;
    case StoreProblem::kNeedsRecovery:
        return DESKTOP_STORE_NEEDS_RECOVERY;
    case StoreProblem::kNotAStore:
        return DESKTOP_STORE_NOT_A_STORE;
    case StoreProblem::kNewerVersion:
        return DESKTOP_STORE_NEWER_VERSION;
    case StoreProblem::kUntrusted:
        return DESKTOP_STORE_UNTRUSTED;
    case StoreProblem::kBadPath:
        return DESKTOP_STORE_BAD_PATH;
    case StoreProblem::kNoPlace:
        return DESKTOP_STORE_NO_PLACE;
    case StoreProblem::kHandlesExhausted:
        return DESKTOP_STORE_HANDLES_EXHAUSTED;
    case StoreProblem::kTooLarge:
        return DESKTOP_STORE_TOO_LARGE;
    case StoreProblem::kCannotWrite:
        return DESKTOP_STORE_CANNOT_WRITE;
    }
    // Reached only by a value that matches no case above; it is reported as a write failure, never
    // as success.
    return DESKTOP_STORE_CANNOT_WRITE;
}

} // namespace

DesktopStoreFault LastDesktopStoreFault() {
    const hl_internal::store::StoreFault& f = hl_internal::store::LastStoreFault();
    DesktopStoreFault out;
    out.problem = ProblemOf(f.problem);
    out.path = f.path;
    out.detail = f.detail;
    return out;
}

// The texts are string literals: they stay valid until the process ends and must not be freed.
// They carry no path, detail or line end, which a caller takes from the fault itself.
const char* DesktopStoreProblemText(DesktopStoreProblem problem) {
    switch (problem) {
    case DESKTOP_STORE_OK:
        // Goes on to the empty text at the end, which this code shares with values that match no
        // case, so an empty text alone does not prove that the store is well.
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
    return "";
}

std::string DesktopStorePath() {
    return hl_internal::store::StorePath();
}
