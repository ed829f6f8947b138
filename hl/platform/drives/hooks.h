// The drive map's test hooks: what the test-only library (drives/testing.cpp
// in hl_platform_testing) may put in place of the host's. Every member starts
// as the host's own behaviour (null: the map's own memory); the family's
// files read them and only testing.cpp sets them. Private to platform/drives/.
#pragma once

#include <hl/platform/drives/memory.h>

namespace hl_internal::drives {

struct Hooks {
    // What the drive map remembers; null: its own memory, kept from the first
    // call to the end of the process.
    DriveMemory* memory = nullptr;
};
// The hooks in force; null (the host's own behaviour) unless a test set them.
extern const Hooks* g_hooks;

} // namespace hl_internal::drives
