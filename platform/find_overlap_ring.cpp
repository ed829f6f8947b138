// The overlapped status reads of the directory search, through an io_uring
// (liburing): the reads of one batch go to the kernel in one submission, its
// workers make them side by side, and the search waits once for all of them.
// The process itself stays single-threaded.
//
// Whether the host lets the ring be used is asked once, at the first batch:
// a kernel without io_uring or without its status read, or a sandbox that
// refuses it (seccomp gives ENOSYS or EPERM), leaves the search on its reads
// one at a time. OS2_FIND_OVERLAP=0 in the environment turns the overlap off.
// The ring, once made, stays for the process (one close-on-exec descriptor);
// a child made by fork makes a ring of its own, as the parent's is shared
// memory it must not write.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <hl/platform/find_internal.h>
#include <hl/platform/testing.h>

namespace hl_internal::findsearch {
namespace {

enum class Ring { Unknown, Ready, Off };

struct State {
    Ring ring = Ring::Unknown;
    pid_t owner = 0; // the process that made `ring`
    struct io_uring uring {};
    int forced = -1; // the test seam's setting
    unsigned long operations = 0;
};
State g_state;

// Whether the ring may take status reads: it is made and its kernel knows
// the operation.
bool MakeRing() {
    if (g_state.forced == 1) return false; // refused, as a sandbox would
    if (io_uring_queue_init(OVERLAP_BATCH, &g_state.uring, 0) != 0) return false;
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
    return setting == nullptr || strcmp(setting, "0") != 0;
}

} // namespace

bool CanOverlap() {
    if (g_state.ring == Ring::Ready && g_state.owner != getpid()) {
        g_state.ring = Ring::Unknown; // made by the parent: leave its memory alone
        g_state.uring = {};
    }
    if (g_state.ring == Ring::Unknown)
        g_state.ring = WantsOverlap() && MakeRing() ? Ring::Ready : Ring::Off;
    return g_state.ring == Ring::Ready;
}

void ReadTogether(StatusRead* reads, size_t count) {
    for (size_t i = 0; i < count; ++i)
        reads[i].error = EINPROGRESS;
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
        if (rc > 0) g_state.operations += static_cast<unsigned long>(rc);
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

} // namespace hl_internal::findsearch

void hl_internal::PlatformForceSearchOverlap(int setting) {
    using hl_internal::findsearch::g_state;
    if (g_state.ring == hl_internal::findsearch::Ring::Ready && g_state.owner == getpid())
        io_uring_queue_exit(&g_state.uring);
    g_state.ring = hl_internal::findsearch::Ring::Unknown;
    g_state.forced = setting;
}

bool hl_internal::PlatformSearchOverlaps() {
    return hl_internal::findsearch::CanOverlap();
}

unsigned long hl_internal::PlatformOverlappedStatusReads() {
    return hl_internal::findsearch::g_state.operations;
}
