// Recorders for the object-store calls (see CMakeLists.txt: the linker sends
// the calls here, and __real_ names the store's own routine).
#include "tests/desktop/platform_calls.h"

#include <type_traits>

// The --wrap options of CMakeLists.txt name the routines by their mangled
// names, which follow from these signatures. When a signature changes, the
// build stops here rather than with an undefined __real_ symbol.
static_assert(
    std::is_same_v<decltype(&WinCreateObject), HOBJECT (*)(PCSZ, PCSZ, PCSZ, PCSZ, ULONG)>,
    "WinCreateObject changed its signature: update its mangled name in the --wrap "
    "option of tests/desktop/CMakeLists.txt and the recorder below");
static_assert(std::is_same_v<decltype(&WinSetObjectData), BOOL (*)(HOBJECT, PCSZ)>,
              "WinSetObjectData changed its signature: update its mangled name in the --wrap "
              "option of tests/desktop/CMakeLists.txt and the recorder below");
static_assert(std::is_same_v<PCSZ, const char*> && std::is_same_v<ULONG, unsigned int> &&
                  std::is_same_v<HOBJECT, unsigned int> && std::is_same_v<BOOL, unsigned int>,
              "the mangled names in tests/desktop/CMakeLists.txt spell PCSZ as PKc and ULONG, "
              "HOBJECT and BOOL as j: update them to the new types");

extern "C" {
HOBJECT __real__Z15WinCreateObjectPKcS0_S0_S0_j(PCSZ, PCSZ, PCSZ, PCSZ, ULONG);
BOOL __real__Z16WinSetObjectDatajPKc(HOBJECT, PCSZ);
HOBJECT __wrap__Z15WinCreateObjectPKcS0_S0_S0_j(PCSZ, PCSZ, PCSZ, PCSZ, ULONG);
BOOL __wrap__Z16WinSetObjectDatajPKc(HOBJECT, PCSZ);
}

namespace desktoptest {
namespace {

std::vector<StoreCall>& Calls() {
    static std::vector<StoreCall> calls;
    return calls;
}

std::string Text(PCSZ psz) {
    return psz ? psz : "(null)";
}

} // namespace

const std::vector<StoreCall>& StoreCalls() {
    return Calls();
}

void ClearStoreCalls() {
    Calls().clear();
}

} // namespace desktoptest

using desktoptest::StoreCall;
using desktoptest::Text;

HOBJECT __wrap__Z15WinCreateObjectPKcS0_S0_S0_j(PCSZ className, PCSZ title, PCSZ setup,
                                                PCSZ location, ULONG flags) {
    StoreCall call{"WinCreateObject", Text(className), Text(title),
                   Text(setup),       Text(location),  flags};
    HOBJECT handle =
        __real__Z15WinCreateObjectPKcS0_S0_S0_j(className, title, setup, location, flags);
    call.result = handle;
    desktoptest::Calls().push_back(call);
    return handle;
}

BOOL __wrap__Z16WinSetObjectDatajPKc(HOBJECT handle, PCSZ setup) {
    StoreCall call{"WinSetObjectData", "", "", Text(setup), "", 0, handle};
    BOOL ok = __real__Z16WinSetObjectDatajPKc(handle, setup);
    call.result = ok;
    desktoptest::Calls().push_back(call);
    return ok;
}
