// What the tests may change of the directory search family's behaviour: one
// hook object, which only the test-only library (testing.cpp) points
// anywhere. The product reads it and never writes it; without it (null) the
// family behaves as shipped. Private to platform/find/.
#pragma once

#include <functional>

#include <hl/platform/find/find.h>

namespace hl_internal::find {

struct Hooks {
    // Called after each read of directory entries from the host, before any
    // of their status is read.
    std::function<void()> onDirectoryRead;
    // Seconds a directory's times must lie in the past, when read, for its
    // state to count as settled (DEFAULT_SETTLE_SECONDS as shipped).
    int settleSeconds = DEFAULT_SETTLE_SECONDS;
    // The host refuses the read-ahead's threads, as a host without threads
    // would.
    bool refuseThreads = false;
    // A walk's read-ahead starts at its first directory rather than once the
    // walk has proven large and slow (see READ_AHEAD_START_ENTRIES in
    // read_ahead.h).
    bool readAheadAtOnce = false;
    // The pace below which a walk's read-ahead stays dormant, nanoseconds an
    // entry (READ_AHEAD_SLOW_NS_PER_ENTRY as shipped; 0 wakes it at the
    // first window whatever its pace).
    long long readAheadSlowPace = -1;
};

// The hooks in force, or null.
extern const Hooks* g_hooks;

} // namespace hl_internal::find
