// DosExit and the routines that run inside it.
#include <cstdio>
#include <ostream>
#include <unistd.h>

#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

namespace {
void (*g_hooks[hl_internal::process::MAX_EXIT_HOOKS])() = {};
int g_hookCount = 0;
} // namespace

bool hl_internal::process::OnDirectExit(void (*fn)()) {
    for (int i = 0; i < g_hookCount; ++i)
        if (g_hooks[i] == fn) return true;
    if (g_hookCount >= hl_internal::process::MAX_EXIT_HOOKS) return false;
    g_hooks[g_hookCount++] = fn;
    return true;
}

void DosExit(ULONG action, ULONG code) {
    (void)action; // a single-threaded process: ending the thread ends it all
    // The streams are the program's own std::cout and std::cerr, whoever
    // built them (built here when nothing did: an end is no start-up).
    hl_internal::process::StandardOutput().flush();
    hl_internal::process::StandardError().flush();
    std::fflush(nullptr);
    for (int i = g_hookCount - 1; i >= 0; --i)
        g_hooks[i]();
    std::fflush(nullptr);
    _exit(static_cast<int>(code & 0xFFu));
}
