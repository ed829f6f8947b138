// When a walk's read-ahead may start and with what (read_ahead_session.h):
// the CPUs and descriptors it may use, the walk's top and pattern, and the
// pace of the walk that wakes it. Nothing here runs before the walk has
// listed a window of entries, so that a small walk pays for none of it.
#include <cstring>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/resource.h>

#include <hl/platform/drives/drives.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/hooks.h>
#include <hl/platform/find/read_ahead.h>
#include <hl/platform/find/read_ahead_session.h>

namespace hl_internal::find::ahead {
namespace {

int UsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

int DescriptorCap() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur / 4 >= MOST_DESCRIPTORS)
        return MOST_DESCRIPTORS;
    return static_cast<int>(limit.rlim_cur / 4);
}

// The host directory, the pattern and the characters of the directory part
// of the walk's search path.
bool SplitSpec(PCSZ fileSpec, std::string& host, std::string& pattern, size_t& cut) {
    const size_t length = strlen(fileSpec);
    if (length > CCHMAXPATH - 1) return false;
    cut = length;
    while (cut > 0 && fileSpec[cut - 1] != '\\' && fileSpec[cut - 1] != '/')
        --cut;
    if (cut == 0 && length >= 2 && fileSpec[1] == ':') cut = 2;
    pattern.assign(fileSpec + cut);
    if (pattern.empty()) pattern = "*.*";
    const std::string directory(fileSpec, cut);
    hl_internal::drives::ResolvedPath resolved;
    if (hl_internal::drives::ResolveOs2Path(directory.c_str(), resolved) != NO_ERROR) return false;
    host = resolved.host;
    return true;
}

} // namespace

long long MonotonicNs() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// What the session needs to wake, found once the walk has proven large
// (nothing of it costs a small walk): the CPUs and descriptors it may use,
// the walk's top and pattern. False, the session refused, when it may not.
bool Prepare(Session& s) {
    s.prepared = true;
    s.refused = true;
    const int cpus = UsableCpus();
    const int workers = cpus <= 1 ? 0 : std::min(cpus, MOST_WORKERS);
    const int fdCap = DescriptorCap();
    if (workers == 0 || fdCap < 2) return false;
    std::string host, pattern;
    size_t cut = 0;
    if (!SplitSpec(s.spec.c_str(), host, pattern, cut)) return false;
    if (cut + pattern.size() > CCHMAXPATH - 1) return false;
    s.pattern = pattern;
    s.matchAll = MatchesEveryName(pattern.data(), pattern.size());
    s.must = (s.attributes >> 8) & ATTRIBUTE_BITS;
    s.may = (s.attributes & ATTRIBUTE_BITS) | s.must;
    s.most = CCHMAXPATH - 1 - cut - pattern.size();
    s.fdCap = fdCap;
    s.top = host;
    s.mostWorkers = workers;
    s.refused = false;
    return true;
}

// Whether dormant session `s` has just seen the second window in a row of
// READ_AHEAD_START_ENTRIES entries listed at a slow pace (see
// READ_AHEAD_SLOW_NS_PER_ENTRY): one slow window alone may be a moment the
// calling thread waited for a CPU. One clock read a window.
bool SlowWindow(Session& s) {
    const unsigned long listed = static_cast<unsigned long>(g_freshEntries - s.entriesBefore);
    if (listed - s.windowFrom < READ_AHEAD_START_ENTRIES) return false;
    long long pace = READ_AHEAD_SLOW_NS_PER_ENTRY;
    if (g_hooks != nullptr && g_hooks->readAheadSlowPace >= 0) pace = g_hooks->readAheadSlowPace;
    const long long now = MonotonicNs();
    const bool slow = now - s.windowStart > static_cast<long long>(listed - s.windowFrom) * pace;
    s.windowFrom = listed;
    s.windowStart = now;
    s.slowWindows = slow ? s.slowWindows + 1 : 0;
    return s.slowWindows >= 2 || (slow && pace == 0);
}

} // namespace hl_internal::find::ahead
