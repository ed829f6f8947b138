// Runs a piece of code in a forked child that is detached (a new session
// with no controlling terminal) or that has a pseudo-terminal as its
// controlling terminal, and hands back its exit status and what it wrote to
// the terminal.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

struct ForkResult {
    int status = -1;
    std::string terminal;        // what reached the pseudo-terminal
    bool noTerminalHere = false; // the host offers no pseudo-terminals
};

inline ForkResult RunForked(bool withTerminal, const std::function<int()>& body) {
    ForkResult result;
    int master = -1;
    std::string slaveName;
    if (withTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
            if (master >= 0) close(master);
            result.noTerminalHere = true;
            return result;
        }
        slaveName = ptsname(master);
    }
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        setsid();
        if (withTerminal) {
            int slave = open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
            if (slave < 0) _exit(120);
            ioctl(slave, TIOCSCTTY, 0);
            struct termios raw;
            if (tcgetattr(slave, &raw) == 0) {
                cfmakeraw(&raw);
                tcsetattr(slave, TCSANOW, &raw);
            }
            close(master);
        }
        _exit(body());
    }
    int status = 0;
    if (withTerminal) {
        // Read until the child's side is closed (it has ended) or, failing
        // that, until the child is gone.
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            int r = poll(&p, 1, 50);
            if (r > 0) {
                char buf[256];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    result.terminal.append(buf, static_cast<size_t>(n));
                    continue;
                }
                break; // EIO: the terminal's other side is closed
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) break;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        close(master);
    }
    if (pid > 0) waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
