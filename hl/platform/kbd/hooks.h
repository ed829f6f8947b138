// The keyboard's test hooks: what the test-only library (kbd/testing.cpp in
// hl_platform_testing) may put in place of the host. Every member starts as
// the host's own behaviour (null: the host's device); the family's files
// read them and only testing.cpp sets them. Private to platform/kbd/.
#pragma once

#include <hl/platform/kbd/kbd.h>

namespace hl_internal::kbd {

struct Hooks {
    // Where KbdCharIn takes its keys and VioWrtTTY shows its text; null:
    // the host's device (the controlling terminal, or standard input).
    KeyDevice* device = nullptr;
};
// The hooks in force; null (the host's own behaviour) unless a test set them.
extern const Hooks* g_hooks;

} // namespace hl_internal::kbd
