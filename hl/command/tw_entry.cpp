// tw: change a desktop object's settings, or show them.
#include <cstring>
#include <iostream>

#include <hl/command/command.h>

using namespace hl_internal::command;

namespace {

// Writes "tw: OBJECT: reason" as one line; a usage error ends with the hint
// TW_USAGE_HINT.
int Report(int result, const char* object, const std::string& reason) {
    std::cerr << "tw: " << DescribeArgument(object) << ": " << reason
              << (result == TW_USAGE ? TW_USAGE_HINT : "") << std::endl;
    return result;
}

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

// Why the object service call failed just now: its error number and what
// kept it from the store.
std::string LastReason() {
    const unsigned error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    return TwReason(error, hl_internal::store::LastStoreFault());
}

// Finds OBJECT: a handle as it stands, or an object ID through
// WinQueryObject. Returns TW_OK and sets `*handle`, or reports.
int FindObject(const char* object, HOBJECT* handle) {
    if (*object != '<') {
        const char* problem = ParseHandle(object, handle);
        return problem ? Report(TW_USAGE, object, problem) : TW_OK;
    }
    *handle = WinQueryObject(object);
    if (*handle != 0) return TW_OK;
    const unsigned error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    if (error == WPERR_INVALID_OBJECTID)
        return Report(TW_USAGE, object,
                      "ill-formed object ID: write it as <NAME>, without \";\", \"<\", \">\" or "
                      "control characters in the name (INVALID_OBJECTID)");
    return Report(TW_REFUSED, object, TwReason(error, hl_internal::store::LastStoreFault()));
}

int ShowSettings(const char* object, HOBJECT handle) {
    hl_internal::store::ObjectInfo info;
    if (!hl_internal::store::QueryObjectInfo(handle, info))
        return Report(TW_REFUSED, object, LastReason());
    std::string setup;
    if (!TwComposeSettings(info, setup))
        return Report(TW_REFUSED, object,
                      "its title holds \";\", which a setup string cannot carry");
    std::cout << setup << '\n';
    if (!std::cout.flush())
        return Report(TW_REFUSED, object, "the settings cannot be written to standard output");
    return TW_OK;
}

} // namespace

int TwMain(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return ShowTwUsageScreen();
    const char* object = argv[1];
    if (Is(object, "--help") || Is(object, "-h")) return ShowTwUsageScreen();
    if (Is(object, "--version")) {
        std::cout << "tw " << Version() << " (" << BuildDate() << ")\n";
        return std::cout.flush() ? TW_OK : TW_REFUSED;
    }
    const char* setup = argc > 2 ? argv[2] : nullptr;
    if (argc > 3) return Report(TW_USAGE, object, "too many arguments; usage: tw OBJECT [SETUP]");
    if (setup != nullptr && std::strlen(setup) > TW_MAX_SETUP)
        return Report(TW_USAGE, object,
                      "the setup string is longer than " + std::to_string(TW_MAX_SETUP) + " bytes");
    HOBJECT handle = 0;
    if (int found = FindObject(object, &handle); found != TW_OK) return found;
    if (setup == nullptr) return ShowSettings(object, handle);
    if (WinSetObjectData(handle, setup)) return TW_OK;
    return Report(TW_REFUSED, object, LastReason());
}
