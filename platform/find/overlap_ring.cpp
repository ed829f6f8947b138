// The overlapped status reads of the directory search, through an io_uring
// (liburing): the reads of one batch go to the kernel in one submission, its
// workers make them side by side, and the search waits once for all of them.
// The process itself stays single-threaded.
//
// Whether the host lets the ring be used is asked once, at the first status
// read of the first search:
// a kernel without io_uring or without its status read, or a sandbox that
// refuses it (seccomp gives ENOSYS or EPERM), leaves the search on its reads
// one at a time. OS2_FIND_OVERLAP=0 in the environment turns the overlap off.
// On a warm cache the overlap gains little: a read through the ring costs
// nearly what a direct one does (the hand-over to a worker and back), which
// the workers' reads side by side win back only in large directories, and
// once the kernel's workers exist every later system call of the process
// costs a little more (they share its descriptor table), so that a tree of
// small directories is walked slower. It pays where the reads wait for the
// device. So the search times its direct reads
// now and then (one batch in TIME_EVERY) and uses the ring only while they
// take SLOW_READ_NS or more each; then it reads each batch the way that has
// cost less per entry lately, by a margin, trying the other way every
// PROBE_EVERY batches, so that it follows the host as the cache warms or
// cools. Batches of fewer than OVERLAP_LEAST reads are always read directly.
// OS2_FIND_OVERLAP=all overlaps every such batch whatever the times.
//
// The ring, once made, stays for the process (one close-on-exec descriptor,
// never 0, 1 or 2);
// a child made by fork makes a ring of its own, as the parent's is shared
// memory it must not write.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <hl/platform/find/find.h>
#include <hl/platform/find/testing.h>

namespace hl_internal::find {
namespace {

enum class Ring { Unknown, Ready, Off };

constexpr double SLOW_READ_NS = 20000; // a read that waited for the device
constexpr unsigned PROBE_EVERY = 64;
// The overlap must save a quarter of the time its reads take directly: what
// it costs beside the reads (the look for the batch, its records) is not timed.
constexpr double OVERLAP_GAIN = 0.75;
constexpr unsigned TIME_EVERY = 8; // of the batches read directly, those timed

// Recent cost of one status read, in nanoseconds, each way (0: not known).
struct Pace {
    double overlapped = 0, direct = 0;
    unsigned long choices = 0;
};

struct State {
    Ring ring = Ring::Unknown;
    pid_t owner = 0; // the process that made `ring`
    struct io_uring uring {};
    int forced = -1;     // the test seam's setting
    bool always = false; // every batch of two or more overlapped (the test seam)
    bool eager = false;  // every batch of OVERLAP_LEAST or more overlapped
    unsigned long operations = 0;
    Pace pace;
};
State g_state;

int64_t Now() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Moves a recent cost toward a new sample by 1/`weight`.
void Note(double& recent, double sample, double weight) {
    recent = recent == 0 ? sample : recent + (sample - recent) / weight;
}

// Makes the ring; whether it may take status reads (its kernel knows the
// operation). Where the kernel can, the completions wait for the process's
// own wait for them (one task uses the ring): a worker that finishes a read
// does not interrupt the process to post it, which costs as much as the read.
// (Were another thread to submit to such a ring, the kernel would refuse it:
// the ring is let go and the reads are made one at a time, as when it breaks.)
bool MakeRing() {
    if (g_state.forced == 1) return false; // refused, as a sandbox would
    constexpr unsigned WAYS[] = {IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
                                 IORING_SETUP_COOP_TASKRUN, 0};
    bool made = false;
    for (const unsigned flags : WAYS)
        if (!made) made = io_uring_queue_init(OVERLAP_BATCH, &g_state.uring, flags) == 0;
    if (!made) return false;
    if (g_state.uring.ring_fd <= 2) { // started with 0, 1 or 2 closed: leave them free
        io_uring_queue_exit(&g_state.uring);
        return false;
    }
    struct io_uring_probe* probe = io_uring_get_probe_ring(&g_state.uring);
    const bool statx = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_STATX);
    if (probe != nullptr) io_uring_free_probe(probe);
    if (!statx) {
        io_uring_queue_exit(&g_state.uring);
        return false;
    }
    g_state.owner = getpid();
    return true;
}

bool WantsOverlap() {
    if (g_state.forced == 0) return false;
    const char* setting = getenv("OS2_FIND_OVERLAP");
    g_state.always = g_state.forced == 2;
    g_state.eager = setting != nullptr && strcmp(setting, "all") == 0;
    return setting == nullptr || strcmp(setting, "0") != 0;
}

// Makes the reads through the ring (see ReadTogether).
void ReadAll(StatusRead* reads, size_t count) {
    for (size_t i = 0; i < count; ++i)
        reads[i].error = EINPROGRESS;
    if (g_state.owner != getpid()) {
        // Made by the parent: let go of this process's mapping and descriptor
        // of it (the parent's ring lives on) and make one of its own.
        io_uring_queue_exit(&g_state.uring);
        g_state.uring = {};
        if (!MakeRing()) {
            g_state.ring = Ring::Off;
            return;
        }
    }
    size_t queued = 0;
    for (; queued < count; ++queued) {
        struct io_uring_sqe* sqe = io_uring_get_sqe(&g_state.uring);
        if (sqe == nullptr) break;
        StatusRead& read = reads[queued];
        io_uring_prep_statx(sqe, read.dirFd, read.name, read.flags, StatusFields(), &read.status);
        io_uring_sqe_set_data64(sqe, queued);
    }
    if (queued == 0) return;
    // Submit them all and wait until all have completed, with as few entries
    // into the kernel as it takes (mostly one).
    size_t completed = 0;
    while (completed < queued) {
        const int rc =
            io_uring_submit_and_wait(&g_state.uring, static_cast<unsigned>(queued - completed));
        ++g_statusCalls;
        if (rc > 0) {
            g_state.operations += static_cast<unsigned long>(rc);
            g_statusCalls += static_cast<unsigned long>(rc);
        }
        if (rc < 0 && rc != -EINTR && rc != -EAGAIN && rc != -EBUSY) {
            // The ring broke: tearing it down cancels what is queued; the
            // reads not completed are made one at a time.
            io_uring_queue_exit(&g_state.uring);
            g_state.ring = Ring::Off;
            return;
        }
        unsigned head;
        unsigned seen = 0;
        struct io_uring_cqe* cqe;
        io_uring_for_each_cqe(&g_state.uring, head, cqe) {
            const uint64_t index = io_uring_cqe_get_data64(cqe);
            if (index < count) reads[index].error = cqe->res < 0 ? -cqe->res : 0;
            ++seen;
        }
        io_uring_cq_advance(&g_state.uring, seen);
        completed += seen;
    }
}

} // namespace

bool CanOverlap() {
    if (g_state.ring == Ring::Unknown)
        g_state.ring = WantsOverlap() && MakeRing() ? Ring::Ready : Ring::Off;
    return g_state.ring == Ring::Ready;
}

Way ChooseWay() {
    Pace& pace = g_state.pace;
    ++pace.choices;
    if (g_state.always) return Way::Always;
    if (g_state.eager) return Way::Overlapped;
    if (pace.direct == 0) return Way::DirectTimed;
    const Way direct = pace.choices % TIME_EVERY == 0 ? Way::DirectTimed : Way::Direct;
    if (pace.direct < SLOW_READ_NS) return direct; // the cache answers: nothing to wait for
    if (pace.overlapped == 0) return Way::Overlapped;
    const bool overlap = pace.overlapped <= pace.direct * OVERLAP_GAIN;
    if (pace.choices % PROBE_EVERY == 0) return overlap ? Way::DirectTimed : Way::Overlapped;
    return overlap ? Way::Overlapped : direct;
}

bool ReadInfoTimed(int dirFd, const char* name, unsigned char type, EntryInfo& info) {
    const int64_t start = Now();
    const bool read = ReadInfo(dirFd, name, type, info);
    Note(g_state.pace.direct, double(Now() - start), 32);
    return read;
}

void ReadTogether(StatusRead* reads, size_t count) {
    const int64_t start = Now();
    ReadAll(reads, count);
    if (count > 0) Note(g_state.pace.overlapped, double(Now() - start) / double(count), 8);
}

} // namespace hl_internal::find

void hl_internal::find::ForceSearchOverlap(int setting) {
    using hl_internal::find::g_state;
    if (g_state.ring == hl_internal::find::Ring::Ready && g_state.owner == getpid())
        io_uring_queue_exit(&g_state.uring);
    g_state.ring = hl_internal::find::Ring::Unknown;
    g_state.forced = setting;
    g_state.pace = {};
}

bool hl_internal::find::SearchOverlaps() {
    return hl_internal::find::CanOverlap();
}

unsigned long hl_internal::find::OverlappedStatusReads() {
    return hl_internal::find::g_state.operations;
}
