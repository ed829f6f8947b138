// The controlling terminal in key mode: non-canonical input without echo for
// the time one key is awaited, and the signal handling that gives the
// terminal its own settings back whatever ends or stops the process then.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <hl/platform/kbd/kbd.h>
#include <hl/platform/process/process.h>

namespace hl_internal::kbd {
namespace {

// What the key mode does with a signal that arrives while a key is awaited.
enum class Taken { NO, ENDS, STOPS, CONTINUES };

// Signals whose default action ends the process, besides the real-time
// signals SIGRTMIN..SIGRTMAX (whose numbers are known only at run time).
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT, SIGXCPU,
    SIGXFSZ,   SIGVTALRM, SIGPROF, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals whose default action stops the process (SIGSTOP cannot be caught).
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

int g_terminal = -2; // -2: not opened yet

// The key mode's state, also read by the signal handlers.
volatile sig_atomic_t g_active = 0; // a key is awaited: the handlers are ours
volatile sig_atomic_t g_modeOn = 0; // the terminal has the key mode's settings now
int g_modeFd = -1;
termios g_saved;   // the terminal's own settings
termios g_keyMode; // the settings while a key is awaited
struct sigaction g_old[NSIG];
bool g_taken[NSIG];
Taken g_kind[NSIG]; // filled by Prepare()
sigset_t g_handled; // every signal of g_kind that is not Taken::NO

void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int sig = 0; sig < NSIG; ++sig)
        g_kind[sig] = Taken::NO;
    for (int sig : ENDING_SIGNALS)
        g_kind[sig] = Taken::ENDS;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig)
        g_kind[sig] = Taken::ENDS;
    for (int sig : STOP_SIGNALS)
        g_kind[sig] = Taken::STOPS;
    g_kind[SIGCONT] = Taken::CONTINUES;
    sigemptyset(&g_handled);
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_kind[sig] != Taken::NO) sigaddset(&g_handled, sig);
}

termios KeyModeOf(const termios& own) {
    termios mode = own;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

// Async-signal-safe: only tcsetattr. Called with SIGTTOU blocked, so that
// giving the terminal its own settings back works from the background too.
void SetMode(const termios& mode) {
    while (tcsetattr(g_modeFd, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

// Gives the terminal its own settings back, when the key mode is on it.
void RestoreOwn() {
    if (g_modeOn) {
        SetMode(g_saved);
        g_modeOn = 0;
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
    if (g_active) RestoreOwn();
    SetDefaultAction(sig); // it was the default before the key mode took it
    RaiseUnblocked(sig);
    errno = savedErrno;
}

struct sigaction OurAction(void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_mask = g_handled;
    action.sa_flags = 0; // an interrupted read returns EINTR and is retried
    return action;
}

// Puts the key mode back on when the process goes on in the foreground with
// a key still awaited.
void ReenterIfForeground() {
    if (g_active && !g_modeOn && InForeground()) {
        SetMode(g_keyMode);
        g_modeOn = 1;
    }
}

void OnStop(int sig) {
    int savedErrno = errno;
    if (g_active) RestoreOwn();
    SetDefaultAction(sig);
    RaiseUnblocked(sig); // the process stops here until it is continued
    struct sigaction ours = OurAction(&OnStop);
    sigaction(sig, &ours, nullptr);
    if (g_active && !g_modeOn && InForeground()) {
        // The settings may have been changed while the process was stopped:
        // they are the ones to give back at the end.
        termios now;
        std::memset(&now, 0, sizeof now);
        if (tcgetattr(g_modeFd, &now) == 0) {
            g_saved = now;
            g_keyMode = KeyModeOf(now);
        }
    }
    ReenterIfForeground();
    errno = savedErrno;
}

void OnContinue(int) {
    int savedErrno = errno;
    ReenterIfForeground();
    errno = savedErrno;
}

void RestoreOnDirectExit() {
    if (g_active) {
        RestoreOwn();
        g_active = 0;
    }
}

void GiveSignalsBack() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (g_taken[sig]) sigaction(sig, &g_old[sig], nullptr);
        g_taken[sig] = false;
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
    if (!hooked) hooked = hl_internal::process::OnDirectExit(&RestoreOnDirectExit);
    Prepare();

    // SIGTTOU stays open: in the background the tcsetattr below stops the
    // process (until it is in the foreground) rather than change the
    // terminal under the foreground job.
    sigset_t block = g_handled, before;
    sigdelset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &before);
    termios own;
    std::memset(&own, 0, sizeof own);
    if (tcgetattr(fd, &own) != 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return false;
    }
    g_modeFd = fd;
    g_saved = own;
    g_keyMode = KeyModeOf(own);
    for (int sig = 1; sig < NSIG; ++sig) {
        g_taken[sig] = false;
        if (g_kind[sig] == Taken::NO) continue;
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue; // not ours
        struct sigaction ours = OurAction(g_kind[sig] == Taken::ENDS    ? &OnEndingSignal
                                          : g_kind[sig] == Taken::STOPS ? &OnStop
                                                                        : &OnContinue);
        if (sigaction(sig, &ours, &g_old[sig]) == 0) g_taken[sig] = true;
    }
    g_active = 1;
    // A stop meanwhile (SIGTTOU in the background) may have put the mode on
    // already; the call is then made again, with the same settings.
    int rc;
    while ((rc = tcsetattr(fd, TCSANOW, &g_keyMode)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        g_modeOn = 1;
    } else {
        RestoreOwn(); // in case a stop meanwhile put the mode on
        g_active = 0;
        GiveSignalsBack();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return rc == 0;
}

void LeaveKeyMode() {
    sigset_t before;
    sigprocmask(SIG_BLOCK, &g_handled, &before);
    if (g_active) {
        RestoreOwn();
        g_active = 0;
        GiveSignalsBack();
    }
    // Signals that came meanwhile are taken now, by their own actions.
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace hl_internal::kbd
