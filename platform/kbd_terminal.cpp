// The controlling terminal in key mode: non-canonical input without echo for
// the time one key is awaited, and the signal handling that gives the
// terminal its own settings back whatever ends or stops the process then.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/kbd_internal.h"

namespace kbd {
namespace {

// Signals whose default action ends the process.
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr int ENDING_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
// All handled signals: the ending ones, then the stop and the continue.
constexpr int HANDLED_COUNT = ENDING_COUNT + 2;

int g_terminal = -2; // -2: not opened yet

// The key mode's state, also read by the signal handlers.
volatile sig_atomic_t g_active = 0;
int g_modeFd = -1;
termios g_saved;   // the terminal's own settings
termios g_keyMode; // the settings while a key is awaited
struct sigaction g_old[HANDLED_COUNT];
bool g_taken[HANDLED_COUNT];

int HandledSignal(int i) {
    if (i < ENDING_COUNT) return ENDING_SIGNALS[i];
    return i == ENDING_COUNT ? SIGTSTP : SIGCONT;
}

sigset_t HandledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int i = 0; i < HANDLED_COUNT; ++i)
        sigaddset(&set, HandledSignal(i));
    return set;
}

termios KeyModeOf(const termios& own) {
    termios mode = own;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

// Async-signal-safe: only tcsetattr.
void SetMode(const termios& mode) {
    while (tcsetattr(g_modeFd, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

bool InForeground() {
    return tcgetpgrp(g_modeFd) == getpgrp();
}

void SetDefaultAction(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

void RaiseUnblocked(int sig) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
}

void OnEndingSignal(int sig) {
    int savedErrno = errno;
    if (g_active) SetMode(g_saved);
    SetDefaultAction(sig); // it was the default before the key mode took it
    RaiseUnblocked(sig);
    errno = savedErrno;
}

void OnContinue(int);

struct sigaction OurAction(void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_mask = HandledSet();
    action.sa_flags = 0; // an interrupted read returns EINTR and is retried
    return action;
}

void OnStop(int sig) {
    int savedErrno = errno;
    if (g_active) SetMode(g_saved);
    SetDefaultAction(sig);
    RaiseUnblocked(sig); // the process stops here until it is continued
    struct sigaction ours = OurAction(&OnStop);
    sigaction(sig, &ours, nullptr);
    if (g_active && InForeground()) {
        // The settings may have been changed while the process was stopped:
        // they are the ones to give back at the end.
        termios now;
        std::memset(&now, 0, sizeof now);
        if (tcgetattr(g_modeFd, &now) == 0) {
            g_saved = now;
            g_keyMode = KeyModeOf(now);
        }
        SetMode(g_keyMode);
    }
    errno = savedErrno;
}

void OnContinue(int) {
    int savedErrno = errno;
    if (g_active && InForeground()) SetMode(g_keyMode);
    errno = savedErrno;
}

void RestoreOnDirectExit() {
    if (g_active) {
        SetMode(g_saved);
        g_active = 0;
    }
}

void GiveSignalsBack() {
    for (int i = 0; i < HANDLED_COUNT; ++i) {
        if (g_taken[i]) sigaction(HandledSignal(i), &g_old[i], nullptr);
        g_taken[i] = false;
    }
}

} // namespace

int TerminalFd() {
    if (g_terminal == -2) {
        g_terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (g_terminal >= 0 && !isatty(g_terminal)) {
            close(g_terminal);
            g_terminal = -1;
        }
        if (g_terminal < 0) g_terminal = -1;
    }
    return g_terminal;
}

bool EnterKeyMode(int fd) {
    static bool hooked = false;
    if (!hooked) hooked = PlatformOnDirectExit(&RestoreOnDirectExit);

    sigset_t handled = HandledSet(), before;
    sigprocmask(SIG_BLOCK, &handled, &before);
    termios own;
    std::memset(&own, 0, sizeof own);
    if (tcgetattr(fd, &own) != 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return false;
    }
    g_modeFd = fd;
    g_saved = own;
    g_keyMode = KeyModeOf(own);
    for (int i = 0; i < HANDLED_COUNT; ++i) {
        int sig = HandledSignal(i);
        struct sigaction now;
        g_taken[i] = false;
        if (sigaction(sig, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue; // not ours
        struct sigaction ours = OurAction(i < ENDING_COUNT    ? &OnEndingSignal
                                          : i == ENDING_COUNT ? &OnStop
                                                              : &OnContinue);
        if (sigaction(sig, &ours, &g_old[i]) == 0) g_taken[i] = true;
    }
    g_active = 1;
    // In the background this stops the process (SIGTTOU) until it is in the
    // foreground; the call is then made again.
    int rc;
    while ((rc = tcsetattr(fd, TCSANOW, &g_keyMode)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        g_active = 0;
        GiveSignalsBack();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return rc == 0;
}

void LeaveKeyMode() {
    sigset_t handled = HandledSet(), before;
    sigprocmask(SIG_BLOCK, &handled, &before);
    if (g_active) {
        SetMode(g_saved);
        g_active = 0;
        GiveSignalsBack();
    }
    // Signals that came meanwhile are taken now, by their own actions.
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace kbd
