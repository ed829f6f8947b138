// A record of the object-store calls made by the code under test. Every call
// of WinCreateObject and WinSetObjectData in the test program is noted here
// and then handed on unchanged to the real store.
#pragma once

#include <string>
#include <vector>

#include <hl/platform/os2.h>

namespace desktoptest {

struct StoreCall {
    std::string routine; // "WinCreateObject" or "WinSetObjectData"
    // WinCreateObject: class, title, setup, location ("(null)" for a null
    // text) and flags; WinSetObjectData: handle and setup.
    std::string className, title, setup, location;
    ULONG flags = 0;
    HOBJECT handle = 0;
    unsigned long long result = 0; // what the store answered
};

// The calls noted since the last ClearStoreCalls.
const std::vector<StoreCall>& StoreCalls();
void ClearStoreCalls();

} // namespace desktoptest
