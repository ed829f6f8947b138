#include "tests/support/pty.h"

#include "tests/support/harness.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace hltest {
namespace {

// What the session leader tells the test.
struct Event {
    char kind; // 'B' started, 'S' stopped, 'X' ended, 'E' failed
    int value; // 'B': the program's pid; 'S': the stop signal; 'X': the wait status; 'E': errno
    termios settings;
    int unread; // bytes typed on the terminal that no one has read
};
static_assert(sizeof(Event) < PIPE_BUF, "one event is one atomic write");

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

termios Snapshot(int fd) {
    termios t;
    std::memset(&t, 0, sizeof t); // padding too, for the byte comparison
    tcgetattr(fd, &t);
    return t;
}

void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void Report(int fd, char kind, int value, const termios& settings, int unread = 0) {
    Event e;
    std::memset(&e, 0, sizeof e);
    e.kind = kind;
    e.value = value;
    e.settings = settings;
    e.unread = unread;
    WriteAll(fd, &e, sizeof e);
}

void Report(int fd, char kind, int value, int tty) {
    termios none;
    std::memset(&none, 0, sizeof none);
    int unread = 0;
    if (tty >= 0 && ioctl(tty, FIONREAD, &unread) != 0) unread = -1;
    Report(fd, kind, value, tty >= 0 ? Snapshot(tty) : none, unread);
}

void DefaultSignals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The program, in the leader's session: a process group of its own in the
// foreground. Does not return.
[[noreturn]] void StartProgram(int tty, int outFd, char** argv, char** envp, const char* cwd) {
    setpgid(0, 0);
    tcsetpgrp(tty, getpid()); // SIGTTOU is ignored still, as in the leader
    DefaultSignals();
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // SIGQUIT leaves no core file behind
    dup2(tty, 0);
    dup2(outFd >= 0 ? outFd : tty, 1);
    dup2(tty, 2);
    if (tty > 2) close(tty);
    if (outFd > 2) close(outFd);
    if (cwd[0] != '\0' && chdir(cwd) != 0) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

// The session leader. Does not return.
[[noreturn]] void Lead(const char* slaveName, int events, int commands, int outFd, char** argv,
                       char** envp, const char* cwd) {
    setsid();
    int tty = open(slaveName, O_RDWR); // the first terminal a leader opens is its own
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) {
        Report(events, 'E', errno, -1);
        _exit(1);
    }
    signal(SIGTTOU, SIG_IGN); // as a shell: it hands the foreground back and forth
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    termios before = Snapshot(tty);
    pid_t pid = fork();
    if (pid == 0) StartProgram(tty, outFd, argv, envp, cwd);
    if (pid < 0) {
        Report(events, 'E', errno, -1);
        _exit(1);
    }
    Report(events, 'B', pid, before);
    setpgid(pid, pid);
    tcsetpgrp(tty, pid);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            Report(events, 'E', errno, tty);
            _exit(1);
        }
        if (WIFSTOPPED(status)) {
            tcsetpgrp(tty, getpgrp());
            Report(events, 'S', WSTOPSIG(status), tty);
            char command = 0;
            while (read(commands, &command, 1) < 0 && errno == EINTR) {
            }
            if (command != 'c' && command != 'b') { // the test went away
                kill(-pid, SIGKILL);
                _exit(1);
            }
            if (command == 'c') tcsetpgrp(tty, pid);
            kill(-pid, SIGCONT);
            continue;
        }
        Report(events, 'X', status, tty);
        _exit(0);
    }
}

} // namespace

bool SameSettings(const termios& a, const termios& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string DescribeSettings(const termios& t) {
    std::ostringstream s;
    s << std::hex << "iflag=" << t.c_iflag << " oflag=" << t.c_oflag << " cflag=" << t.c_cflag
      << " lflag=" << t.c_lflag << " line=" << static_cast<int>(t.c_line) << " cc=";
    for (size_t i = 0; i < NCCS; ++i)
        s << static_cast<int>(t.c_cc[i]) << ",";
    s << " ispeed=" << t.c_ispeed << " ospeed=" << t.c_ospeed;
    return s.str();
}

PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options)
    : guardSeconds_(options.guardSeconds) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    std::string slaveName = ptsname(master_);
    int outFd = -1;
    if (!options.stdoutFile.empty()) {
        outFd = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (outFd < 0) throw std::runtime_error("cannot create " + options.stdoutFile);
    }
    int ev[2], cmd[2];
    if (pipe2(ev, O_CLOEXEC) != 0 || pipe2(cmd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> envStrings = ChildEnvironment(options.env);
    std::vector<char*> envp = CStringVector(envStrings);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = CStringVector(args);

    leader_ = fork();
    if (leader_ < 0) throw std::runtime_error("fork failed");
    if (leader_ == 0) {
        close(master_);
        close(ev[0]);
        close(cmd[1]);
        Lead(slaveName.c_str(), ev[1], cmd[0], outFd, argp.data(), envp.data(),
             options.cwd.c_str());
    }
    close(ev[1]);
    close(cmd[0]);
    if (outFd >= 0) close(outFd);
    events_ = ev[0];
    commands_ = cmd[1];
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    deadline_ = NowMs() + guardSeconds_ * 1000LL;

    char kind = 0;
    int value = 0;
    if (!ReadEvent(kind, value) || kind != 'B')
        throw std::runtime_error("the session leader did not start: " + std::to_string(value));
    program_ = value;
}

PtySession::~PtySession() {
    if (leader_ > 0) {
        if (!ended_) {
            if (program_ > 0) kill(-program_, SIGKILL);
            kill(leader_, SIGKILL);
        }
        int status;
        while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) close(master_);
    if (events_ >= 0) close(events_);
    if (commands_ >= 0) close(commands_);
}

bool PtySession::GuardLeft() const {
    return NowMs() < deadline_;
}

bool PtySession::Pump(int ms) {
    if (closed_) return false;
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, ms);
    if (ready <= 0) return true;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        closed_ = true; // EIO: no one has the terminal open any more
        return false;
    }
}

bool PtySession::ReadEvent(char& kind, int& value) {
    Event e;
    size_t got = 0;
    while (got < sizeof e) {
        if (!GuardLeft()) return false;
        pollfd p[2] = {{events_, POLLIN, 0}, {master_, POLLIN, 0}};
        int n = poll(p, closed_ ? 1 : 2, 100);
        if (n < 0 && errno != EINTR) return false;
        if (!closed_ && (p[1].revents & (POLLIN | POLLHUP))) Pump(0);
        if (p[0].revents & (POLLIN | POLLHUP)) {
            ssize_t r = read(events_, reinterpret_cast<char*>(&e) + got, sizeof e - got);
            if (r == 0) return false;
            if (r > 0) got += static_cast<size_t>(r);
        }
    }
    kind = e.kind;
    value = e.value;
    if (kind == 'B') before_ = e.settings;
    if (kind == 'S') {
        atStop_ = e.settings;
        ++stops_;
    }
    if (kind == 'X') {
        after_ = e.settings;
        unreadAfter_ = e.unread;
    }
    return true;
}

bool PtySession::WaitFor(const std::string& text, size_t from) {
    while (output_.find(text, from) == std::string::npos) {
        if (!GuardLeft() || !Pump(100)) return output_.find(text, from) != std::string::npos;
    }
    return true;
}

bool PtySession::WaitForKeyMode() {
    while (GuardLeft()) {
        if ((SettingsNow().c_lflag & ICANON) == 0) return true;
        Pump(1);
    }
    return false;
}

termios PtySession::SettingsNow() const {
    return Snapshot(master_);
}

void PtySession::Send(const std::string& bytes) {
    WriteAll(master_, bytes.data(), bytes.size());
}

void PtySession::Signal(int sig) {
    if (!ended_) kill(program_, sig);
}

bool PtySession::WaitStopped() {
    char kind = 0;
    int value = 0;
    if (!ReadEvent(kind, value)) return false;
    if (kind == 'X') {
        ended_ = true;
        end_.status = WIFEXITED(value) ? WEXITSTATUS(value) : -1;
        end_.signal = WIFSIGNALED(value) ? WTERMSIG(value) : 0;
    }
    return kind == 'S';
}

void PtySession::Continue() {
    char c = 'c';
    WriteAll(commands_, &c, 1);
}

void PtySession::ContinueInBackground() {
    char c = 'b';
    WriteAll(commands_, &c, 1);
}

PtyEnd PtySession::Wait() {
    if (!ended_) {
        char kind = 0;
        int value = 0;
        while (ReadEvent(kind, value)) {
            if (kind == 'X') {
                ended_ = true;
                end_.status = WIFEXITED(value) ? WEXITSTATUS(value) : -1;
                end_.signal = WIFSIGNALED(value) ? WTERMSIG(value) : 0;
                break;
            }
            if (kind == 'S') Continue(); // a stop no one asked about
        }
    }
    // The leader ends after its report and closes the terminal: read to the
    // end.
    while (GuardLeft() && Pump(100)) {
    }
    return end_;
}

} // namespace hltest
