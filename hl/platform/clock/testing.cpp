// The clock's test seams (testing.h): a fixed reading of the host's clock.
#include <hl/platform/clock/hooks.h>
#include <hl/platform/clock/testing.h>

namespace {

int64_t g_fixedSeconds = 0;
hl_internal::clock::Hooks g_testHooks;

void ReadFixedClock(timespec& now) {
    now.tv_sec = static_cast<time_t>(g_fixedSeconds);
    now.tv_nsec = 0;
}

} // namespace

void hl_internal::clock::FixClock(int64_t hostSeconds) {
    g_fixedSeconds = hostSeconds;
    g_testHooks.readHostClock = ReadFixedClock;
    g_hooks = &g_testHooks;
}

void hl_internal::clock::ReleaseClock() {
    g_hooks = nullptr;
}
