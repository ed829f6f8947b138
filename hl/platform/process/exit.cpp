// DosExit and the routines that run inside it.
#include <cstdio>
#include <ostream>
#include <unistd.h>

#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

namespace {
void (*g_exitHandlers[hl_internal::process::MAX_EXIT_HOOKS])() = {};
int g_exitHandlerCount = 0;
} // namespace

bool hl_internal::process::OnDirectExit(void (*fn)()) {
    for (int i = 0; i < g_exitHandlerCount; ++i)
        if (g_exitHandlers[i] == fn) return true;
    if (g_exitHandlerCount >= hl_internal::process::MAX_EXIT_HOOKS) return false;
    g_exitHandlers[g_exitHandlerCount++] = fn;
    return true;
}

void DosExit(ULONG action, ULONG code) {
    (void)action; // a single-threaded process: ending the thread ends it all
    // The streams are the program's own std::cout and std::cerr, whoever
    // built them (built here when nothing did: an end is no start-up).
    hl_internal::process::StandardOutput().flush();
    hl_internal::process::StandardError().flush();
    std::fflush(nullptr);
    for (int i = g_exitHandlerCount - 1; i >= 0; --i)
        g_exitHandlers[i]();
    std::fflush(nullptr);
    _exit(static_cast<int>(code & 0xFFu));
}
