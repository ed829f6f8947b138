// Recorders for the object-store calls: WinCreateObject's and
// WinSetObjectData's calls come through the store's test seams, which note
// each call with its result after the store's own routine ran.
#include "tests/desktop/platform_calls.h"

#include <hl/platform/store/testing.h>

namespace desktoptest {
namespace {

std::vector<StoreCall>& Calls() {
    static std::vector<StoreCall> calls;
    return calls;
}

std::string Text(PCSZ psz) {
    return psz ? psz : "(null)";
}

void RecordCreateObject(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags,
                        HOBJECT result) {
    StoreCall call{"WinCreateObject", Text(className), Text(title),
                   Text(setup),       Text(location),  flags};
    call.result = result;
    Calls().push_back(call);
}

void RecordSetObjectData(HOBJECT handle, PCSZ setup, BOOL result) {
    StoreCall call{"WinSetObjectData", "", "", Text(setup), "", 0, handle};
    call.result = result;
    Calls().push_back(call);
}

const bool g_watching = (hl_internal::store::WatchCreateObject(RecordCreateObject),
                         hl_internal::store::WatchSetObjectData(RecordSetObjectData), true);

} // namespace

const std::vector<StoreCall>& StoreCalls() {
    return Calls();
}

void ClearStoreCalls() {
    Calls().clear();
}

} // namespace desktoptest
