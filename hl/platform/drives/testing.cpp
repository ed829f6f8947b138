// The drive map's test seams (testing.h).
#include <hl/platform/drives/memory.h>
#include <hl/platform/drives/testing.h>

void hl_internal::drives::ForgetDriveDirs() {
    g_memory = DriveMemory{};
}
