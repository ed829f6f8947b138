// The clock's test hooks: what the test-only library (clock/testing.cpp in
// hl_platform_testing) may put in place of the host. Every member starts as
// the host's own behaviour (null: the host's routine); the family's files
// read them and only testing.cpp sets them. Private to platform/clock/.
#pragma once

#include <ctime>

namespace hl_internal::clock {

struct Hooks {
    // Reads the host's clock for DosGetDateTime; null: the realtime clock.
    void (*readHostClock)(timespec& now) = nullptr;
};
// The hooks in force; null (the host's own behaviour) unless a test set them.
extern const Hooks* g_hooks;

} // namespace hl_internal::clock
