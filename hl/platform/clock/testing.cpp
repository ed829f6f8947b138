// The clock's test seams (testing.h): a fixed reading of the host's clock.
#include <hl/platform/clock/hooks.h>
#include <hl/platform/clock/testing.h>

namespace {

int64_t g_fixedSeconds = 0;

void ReadFixedClock(timespec& now) {
    now.tv_sec = static_cast<time_t>(g_fixedSeconds);
    now.tv_nsec = 0;
}

} // namespace

void hl_internal::clock::FixClock(int64_t hostSeconds) {
    g_fixedSeconds = hostSeconds;
    g_hooks.readHostClock = ReadFixedClock;
}

void hl_internal::clock::ReleaseClock() {
    g_hooks = Hooks{};
}
