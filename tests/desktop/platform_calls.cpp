// Recorders for the object-store calls (see CMakeLists.txt: the linker sends
// the calls here, and __real_ names the store's own routine).
#include "tests/desktop/platform_calls.h"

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
