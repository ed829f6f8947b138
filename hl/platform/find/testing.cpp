// The directory search's test seams (testing.h): the family's one hook
// object, owned here and pointed to while any hook differs from the
// product's behaviour.
#include <fcntl.h>
#include <unistd.h>

#include <hl/platform/find/find.h>
#include <hl/platform/find/hooks.h>
#include <hl/platform/find/testing.h>

namespace {

// Lets tests change how the directory search behaves and read back its counters. Each setter
// stores one value in this object and then calls Apply, which decides whether the search sees the
// object at all. Settings therefore add up and last until set back one by one. The remaining
// functions read the family's shared counters, clear its peaks or run its directory-time check on
// a path.
hl_internal::find::Hooks g_testHooks;

// Points the family at the test hooks, or at none when they are all as
// shipped.
void Apply() {
    const hl_internal::find::Hooks shipped;
    // A hook left out of this comparison would have no effect when set alone, because the pointer
    // would stay null. The std::function is tested for emptiness since two of them cannot be
    // compared. For example, settleSeconds 0 against the shipped 2 selects the test object;
    // setting 2 again, with the rest as shipped, gives null.
    const bool asShipped = !g_testHooks.onDirectoryRead &&
                           g_testHooks.settleSeconds == shipped.settleSeconds &&
                           g_testHooks.refuseThreads == shipped.refuseThreads &&
                           g_testHooks.readAheadAtOnce == shipped.readAheadAtOnce &&
                           g_testHooks.readAheadSlowPace == shipped.readAheadSlowPace;
    hl_internal::find::g_hooks = asShipped ? nullptr : &g_testHooks;
}

} // namespace

int hl_internal::find::OpenSearchCount() {
    return g_openCount;
}

void hl_internal::find::OnDirectoryRead(std::function<void()> hook) {
    g_testHooks.onDirectoryRead = std::move(hook);
    Apply();
}

void hl_internal::find::SetSearchSettleSeconds(int seconds) {
    g_testHooks.settleSeconds = seconds;
    Apply();
}

void hl_internal::find::RefuseReadAheadThreads(bool refuse) {
    g_testHooks.refuseThreads = refuse;
    Apply();
}

void hl_internal::find::StartReadAheadAtOnce(bool atOnce) {
    g_testHooks.readAheadAtOnce = atOnce;
    Apply();
}

void hl_internal::find::SetReadAheadSlowPace(long long nanoseconds) {
    g_testHooks.readAheadSlowPace = nanoseconds;
    Apply();
}

bool hl_internal::find::TrustsDirectoryTimes(PCSZ hostPath) {
    if (hostPath == nullptr) return false;
    // O_DIRECTORY makes the open fail for anything but a directory, so a plain file's path gives
    // false.
    int fd = open(hostPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    hl_internal::find::DirState state;
    // The && keeps `state` from being judged unless ReadDirState succeeded; both calls need `fd`
    // still open.
    bool trusted = hl_internal::find::ReadDirState(fd, state) &&
                   hl_internal::find::TrustsDirectoryTimes(fd, state);
    close(fd);
    return trusted;
}

unsigned long hl_internal::find::SearchStatusCalls() {
    // Relaxed order gives a whole count but orders no other memory.
    return hl_internal::find::g_statusCalls.load(std::memory_order_relaxed);
}

int hl_internal::find::ReadAheadWorkers() {
    return hl_internal::find::g_lastWorkers;
}

unsigned long hl_internal::find::ReadAheadRecords() {
    return hl_internal::find::g_aheadRecords;
}

size_t hl_internal::find::ReadAheadPeakBytes() {
    return hl_internal::find::g_aheadPeakBytes.load();
}

size_t hl_internal::find::ReadAheadDeepest() {
    return hl_internal::find::g_aheadDeepest.load();
}

void hl_internal::find::ResetReadAheadPeaks() {
    // Two separate stores: a reader between them can see one peak cleared and the other not.
    hl_internal::find::g_aheadPeakBytes = 0;
    hl_internal::find::g_aheadDeepest = 0;
}

unsigned long hl_internal::find::ReadAheadListingsServed() {
    return hl_internal::find::g_aheadListings;
}
