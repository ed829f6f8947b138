// The directory search's test seams (testing.h).
#include <fcntl.h>
#include <unistd.h>

#include <hl/platform/find/find.h>
#include <hl/platform/find/testing.h>

int hl_internal::find::OpenSearchCount() {
    return g_openCount;
}

void hl_internal::find::OnDirectoryRead(std::function<void()> hook) {
    g_onDirectoryRead = hook ? std::move(hook) : [] {};
}

void hl_internal::find::SetSearchSettleSeconds(int seconds) {
    hl_internal::find::g_settleSeconds = seconds;
}

bool hl_internal::find::TrustsDirectoryTimes(PCSZ hostPath) {
    if (hostPath == nullptr) return false;
    int fd = open(hostPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    hl_internal::find::DirState state;
    bool trusted = hl_internal::find::ReadDirState(fd, state) &&
                   hl_internal::find::TrustsDirectoryTimes(fd, state);
    close(fd);
    return trusted;
}

unsigned long hl_internal::find::SearchStatusCalls() {
    return hl_internal::find::g_statusCalls.load(std::memory_order_relaxed);
}

void hl_internal::find::RefuseReadAheadThreads(bool refuse) {
    hl_internal::find::g_refuseThreads = refuse;
}

int hl_internal::find::ReadAheadWorkers() {
    return hl_internal::find::g_lastWorkers;
}

unsigned long hl_internal::find::ReadAheadRecords() {
    return hl_internal::find::g_aheadRecords;
}
