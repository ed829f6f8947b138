// The store's test seams: one hook object, null in the product and set only
// by the test-only library hl_platform_testing (testing.h). Private to
// hl/platform/store/.
#pragma once

#include <hl/platform/os2.h>

namespace hl_internal::store {

struct Hooks {
    // Asked before WinSetObjectData touches the store: true fails the call
    // as when the store cannot be written (WPERR_INI_FILE_WRITE).
    bool (*failSetObjectData)() = nullptr;
    // Told after every WinSetObjectData, with its arguments and its result.
    void (*setObjectDataDone)(HOBJECT handle, PCSZ setup, BOOL result) = nullptr;
    // Told after every WinCreateObject, with its arguments and its result.
    void (*createObjectDone)(PCSZ className, PCSZ title, PCSZ setup, PCSZ location, ULONG flags,
                             HOBJECT result) = nullptr;
};

// The hooks in force; null unless a test set them.
extern const Hooks* g_hooks;

} // namespace hl_internal::store
