// Recorders for the object-store calls (see CMakeLists.txt: the linker sends
// WinCreateObject's calls here, and __real_ names the store's own routine;
// WinSetObjectData's come through the store's test seam).
#include "tests/desktop/platform_calls.h"

#include <type_traits>

#include <hl/platform/store/testing.h>

// The --wrap option of CMakeLists.txt names the routine by its mangled name,
// which follows from this signature. When the signature changes, the build
// stops here rather than with an undefined __real_ symbol.
static_assert(
    std::is_same_v<decltype(&WinCreateObject), HOBJECT (*)(PCSZ, PCSZ, PCSZ, PCSZ, ULONG)>,
    "WinCreateObject changed its signature: update its mangled name in the --wrap "
    "option of tests/desktop/CMakeLists.txt and the recorder below");
static_assert(std::is_same_v<PCSZ, const char*> && std::is_same_v<ULONG, unsigned int> &&
                  std::is_same_v<HOBJECT, unsigned int>,
              "the mangled name in tests/desktop/CMakeLists.txt spells PCSZ as PKc and ULONG "
              "and HOBJECT as j: update it to the new types");

extern "C" {
HOBJECT __real__Z15WinCreateObjectPKcS0_S0_S0_j(PCSZ, PCSZ, PCSZ, PCSZ, ULONG);
HOBJECT __wrap__Z15WinCreateObjectPKcS0_S0_S0_j(PCSZ, PCSZ, PCSZ, PCSZ, ULONG);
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

namespace {

void RecordSetObjectData(HOBJECT handle, PCSZ setup, BOOL result) {
    StoreCall call{"WinSetObjectData", "", "", Text(setup), "", 0, handle};
    call.result = result;
    desktoptest::Calls().push_back(call);
}

const bool g_watching = (hl_internal::store::WatchSetObjectData(RecordSetObjectData), true);

} // namespace
