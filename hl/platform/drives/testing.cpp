// The drive map's test seams (testing.h): a memory of the test's own.
#include <hl/platform/drives/hooks.h>
#include <hl/platform/drives/testing.h>

namespace {

hl_internal::drives::DriveMemory g_testMemory;
const hl_internal::drives::Hooks g_testHooks{&g_testMemory};

} // namespace

void hl_internal::drives::ForgetDriveDirs() {
    g_testMemory = DriveMemory{};
    g_hooks = &g_testHooks;
}
