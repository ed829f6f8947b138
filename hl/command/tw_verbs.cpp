// tw's verbs on one object, on a new one, and the list of objects.
#include <charconv>
#include <cstring>

#include <hl/command/tw.h>

namespace {

using tw::Output;

// Reads the object OBJECT names whole. TW_OK, or the failure reported.
int Query(const char* object, HOBJECT* handle, DesktopObject* found) {
    if (int rc = tw::FindObject(object, handle); rc != TW_OK) return rc;
    if (QueryDesktopObject(*handle, found)) return TW_OK;
    return tw::Report(TW_REFUSED, object, tw::LastReason());
}

// KEY in upper case, as the store keeps keys.
std::string UpperKey(const char* key) {
    std::string out(key);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool IsKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A field of a record: with -z ended by NUL, else by `separator`.
void Field(Output& out, const std::string& text, bool nul, char separator) {
    out.Put(text);
    out.Put(nul ? '\0' : separator);
}

// The refusal of a setup string, with the entry it breaks at when the store
// found it ill-formed.
std::string SetupReason(const char* setup, ULONG error, const DesktopStoreFault& fault) {
    if (error == WPERR_INVALID_BUFFER && fault.problem == DESKTOP_STORE_OK) {
        const std::string where = tw::SetupFault(setup);
        if (!where.empty())
            return "ill-formed setup string: " + where +
                   " is no KEY=value; entry, keys being letters, digits and _ (INVALID_BUFFER)";
    }
    return tw::Reason(error, fault);
}

} // namespace

int tw::Show(const char* object, const Options& options) {
    HOBJECT handle = 0;
    DesktopObject found;
    if (int rc = Query(object, &handle, &found); rc != TW_OK) return rc;
    Output out(STDOUT_HANDLE);
    if (options.nul) {
        if (!found.objectId.empty()) Field(out, "OBJECTID=" + found.objectId, true, '\0');
        Field(out, "TITLE=" + found.title, true, '\0');
        for (const auto& [key, value] : found.settings)
            Field(out, key + "=" + value, true, '\0');
    } else {
        std::string setup;
        if (!ComposeObjectSetup(found, &setup))
            return Report(TW_REFUSED, object,
                          "its title holds \";\", which a setup string cannot carry (tw -z "
                          "shows it)");
        out.Put(setup);
        out.Put('\n');
    }
    return Finish(out);
}

int tw::Set(const char* object, const char* setup) {
    HOBJECT handle = 0;
    if (int rc = FindObject(object, &handle); rc != TW_OK) return rc;
    if (WinSetObjectData(handle, setup)) return TW_OK;
    const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    return Report(TW_REFUSED, object, SetupReason(setup, error, LastDesktopStoreFault()));
}

int tw::Get(const char* key, const char* object, const Options& options) {
    const std::string name = UpperKey(key);
    if (!IsKey(name)) return Report(TW_USAGE, key, "a key is letters, digits and _");
    HOBJECT handle = 0;
    DesktopObject found;
    if (int rc = Query(object, &handle, &found); rc != TW_OK) return rc;
    const std::string* value = nullptr;
    if (name == "TITLE") value = &found.title;
    if (name == "OBJECTID" && !found.objectId.empty()) value = &found.objectId;
    for (const auto& [k, v] : found.settings)
        if (k == name) value = &v;
    if (value == nullptr) return TW_REFUSED; // no such key: status 1 alone, as git config
    Output out(STDOUT_HANDLE);
    Field(out, *value, options.nul, '\n');
    return Finish(out);
}

int tw::Unset(const char* key, const char* object) {
    const std::string name = UpperKey(key);
    if (!IsKey(name)) return Report(TW_USAGE, key, "a key is letters, digits and _");
    if (name == "TITLE" || name == "OBJECTID")
        return Report(TW_USAGE, key,
                      name == "TITLE" ? "every object has a title: set another one instead"
                                      : "an object ID is changed, not removed: set another one");
    HOBJECT handle = 0;
    if (int rc = FindObject(object, &handle); rc != TW_OK) return rc;
    if (RemoveObjectSetting(handle, name.c_str())) return TW_OK;
    const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    const DesktopStoreFault fault = LastDesktopStoreFault();
    if (error == WPERR_INVALID_COUNT && fault.problem == DESKTOP_STORE_OK)
        return Report(TW_REFUSED, object, "it has no setting " + name + " (INVALID_COUNT)");
    return Report(TW_REFUSED, object, Reason(error, fault));
}

int tw::Delete(const char* object) {
    HOBJECT handle = 0;
    if (int rc = FindObject(object, &handle); rc != TW_OK) return rc;
    if (WinDestroyObject(handle)) return TW_OK;
    return Report(TW_REFUSED, object, LastReason());
}

int tw::Create(const std::vector<const char*>& operands, const Options& options) {
    const char* className = operands[0];
    const char* title = operands[1];
    const char* location = operands[2];
    const char* setup = operands.size() > 3 ? operands[3] : "";
    const HOBJECT handle = WinCreateObject(className, title, setup, location, options.createFlags);
    if (handle == 0) {
        const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
        const DesktopStoreFault fault = LastDesktopStoreFault();
        std::string what = title;
        std::string reason = Reason(error, fault);
        if (fault.problem == DESKTOP_STORE_OK) {
            if (error == WPERR_INVALID_CLASS)
                reason = "not a known class: " + Shown(className) + " (INVALID_CLASS)";
            if (error == WPERR_INVALID_FOLDER)
                reason = "no such folder or directory: " + Shown(location) + " (INVALID_FOLDER)";
            if (error == WPERR_ALREADY_EXISTS && options.createFlags == CO_FAILIFEXISTS)
                reason = "the setup's OBJECTID belongs to another object; --replace or --update "
                         "take it over (ALREADY_EXISTS)";
            if (error == WPERR_INVALID_BUFFER) reason = SetupReason(setup, error, fault);
        }
        return Report(TW_REFUSED, what, reason);
    }
    Output out(STDOUT_HANDLE);
    out.Put(std::to_string(handle));
    out.Put('\n');
    return Finish(out);
}

namespace {

// The list's visit: one line an object, written through the buffered
// output. The objects are all read before the first visit, so that the
// writing, however slow the reader at the other end, holds no lock on the
// store. Stops at the first failed write.
struct ListState {
    Output* out;
    bool nul = false;
};

// Room for a handle in decimal: 4294967295.
constexpr std::size_t HANDLE_DIGITS = 10;

BOOL ListOne(const DesktopObject& object, void* context) {
    auto* state = static_cast<ListState*>(context);
    Output& out = *state->out;
    const char tab = state->nul ? '\0' : '\t';
    char digits[HANDLE_DIGITS];
    const auto end = std::to_chars(digits, digits + sizeof digits, object.handle).ptr;
    out.Put(digits, static_cast<std::size_t>(end - digits));
    out.Put(tab);
    out.Put(object.objectId);
    out.Put(tab);
    out.Put(object.className);
    out.Put(tab);
    out.Put(object.title);
    out.Put(tab);
    out.Put(object.location);
    out.Put(state->nul ? '\0' : '\n');
    return out.Failure() == NO_ERROR ? TRUE_ : FALSE_;
}

} // namespace

int tw::List(const char* folder, const Options& options) {
    std::string location;
    if (folder != nullptr) {
        location = folder;
        // A folder given by handle or ID must exist; a directory path is
        // listed as it stands (none of the objects may lie there).
        if (*folder == '<' || (*folder >= '0' && *folder <= '9')) {
            HOBJECT handle = 0;
            DesktopObject found;
            if (int rc = Query(folder, &handle, &found); rc != TW_OK) return rc;
            // Objects lie in a folder by its ID: one without an ID holds none.
            if (*folder != '<' && found.objectId.empty()) return TW_OK;
            if (*folder != '<') location = found.objectId;
        }
    }
    Output out(STDOUT_HANDLE);
    ListState state{&out, options.nul};
    // A store that cannot be read is refused before anything is visited, so
    // nothing has been written then.
    if (ListDesktopObjects(folder ? location.c_str() : nullptr, ListOne, &state) < 0)
        return Report(TW_REFUSED, folder ? folder : "--list", LastReason());
    return Finish(out);
}
