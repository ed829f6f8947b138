/*
 * Gives tests a scratch folder, small file helpers, scoped environment changes and a way to run a
 * program and collect its output, exit status or fatal signal. The hl and tw runners pick a binary
 * path, put it before the arguments and pass both to Run, which builds the child's environment
 * from this process's own plus the requested changes. A variable set through ScopedEnv therefore
 * reaches programs started while it lives. Run returns after both output pipes are done with, or
 * the timeout has passed, and the child has been reaped.
 */
#include "tests/support/harness.h"

#include "tests/support/privilege.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace hltest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/hltest.XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

// Errors go into ec because a destructor must not throw. Each folder gets its rights back before
// the iterator advances, so one left at mode 0000 can then be entered and emptied.
TempDir::~TempDir() {
    std::error_code ec;
    // Make every folder writable again so that a test that took rights away
    // still leaves nothing behind.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, and so would the change of permissions: without the link
        // check, a link to a folder outside would have its target's mode changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
    if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file; use FileExists to
// tell them apart.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// access follows links, so a dangling link counts as missing.
bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Changes win over inherited variables, and nullopt removes one. With A=1 inherited, {A: nullopt,
// B: "x=y"} drops A and adds B=x=y; names end at the first equals sign, so such values survive.
std::vector<std::string>
ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [name, value] : changes) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers refer into texts, which must outlive the result and stay unmodified. The closing
// null is the end marker execve requires.
std::vector<char*> CStringVector(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& s : texts)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

namespace {

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// Strings and pointer arrays are built before fork, so the child makes only plain system calls
// before execve. A status of 126 can mean that cwd could not be entered, 127 that the program
// could not be started.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
    std::vector<std::string> envStrings = ChildEnvironment(options.env);
    std::vector<char*> envp = CStringVector(envStrings);
    std::vector<std::string> args = argv;
    if (!args.empty()) args[0] = ReachableProgram(args[0]);
    std::vector<char*> argp = CStringVector(args);

    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the new program, while the dup2 copies on
    // 0, 1 and 2 stay open. A child holding the write end of its own stdin would never see end of
    // file.
    if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    if (options.stdinData && pipe2(inPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (options.newSession) setsid();
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        int in = options.stdinData ? inPipe[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // While the parent holds these write ends, the reads below could never report end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.stdinData) {
        close(inPipe[0]);
        // A blocking write of large input could deadlock: the parent waiting for the child to
        // read, the child waiting for its output to be drained.
        SetNonBlocking(inPipe[1]);
    }
    SetNonBlocking(outPipe[0]);
    SetNonBlocking(errPipe[0]);

    RunResult result;
    size_t written = 0;
    int inFd = options.stdinData ? inPipe[1] : -1;
    if (inFd >= 0 && options.stdinData->empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    // Writing to a child that has closed its stdin must fail with EPIPE, not end the test process.
    signal(SIGPIPE, SIG_IGN);
    while (outOpen || errOpen) {
        struct pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outOpen) fds[outIdx = n++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[errIdx = n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0) fds[inIdx = n++] = {inFd, POLLOUT, 0};
        // Waking every 100 ms lets the timeout be checked even when the child is silent.
        int r = poll(fds, static_cast<nfds_t>(n), 100);
        if (r < 0 && errno != EINTR) break;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Only whole seconds are compared: with a limit of 10, the kill comes between 10 and about
        // 11 seconds after the start.
        if (now.tv_sec - start.tv_sec > options.timeoutSeconds) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        char buf[65536];
        // Reads at most one buffer per round. A hang-up may leave data in the pipe, so only a read
        // of 0 or a real error closes the stream.
        auto drain = [&](int idx, int fd, std::string& into, bool& open) {
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0)
                into.append(buf, static_cast<size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                open = false;
        };
        drain(outIdx, outPipe[0], result.out, outOpen);
        drain(errIdx, errPipe[0], result.err, errOpen);
        if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(inFd, options.stdinData->data() + written,
                              options.stdinData->size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // After a real error, such as EPIPE, the rest of the input counts as sent, so the pipe
            // is closed below.
            if (w < 0 && errno != EAGAIN && errno != EINTR) written = options.stdinData->size();
            if (written >= options.stdinData->size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A child ended by a signal reports -1, which no exit status can equal; after a timeout
        // kill, signal is normally 9.
        result.status = -1;
        result.signal = WTERMSIG(status);
    }
    return result;
}

namespace {

// `name` in HL_COMMAND_DIR when that is set, else `built`.
std::string CommandPath(const char* name, const char* built) {
    const char* dir = std::getenv("HL_COMMAND_DIR");
    if (dir == nullptr || *dir == '\0') return built;
    return std::string(dir) + "/" + name;
}

} // namespace

std::string HlPath() {
    return CommandPath("hl", HL_BINARY);
}

namespace {

RunResult RunCommand(const std::string& path, const std::vector<std::string>& args,
                     const RunOptions& options) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, options);
}

} // namespace

RunResult RunHl(const std::vector<std::string>& args, const RunOptions& options) {
    return RunCommand(HlPath(), args, options);
}

std::string TwPath() {
    return CommandPath("tw", TW_BINARY);
}

RunResult RunTw(const std::vector<std::string>& args, const RunOptions& options) {
    return RunCommand(TwPath(), args, options);
}

// The old value is copied before setenv can invalidate getenv's pointer. An unset variable leaves
// old_ empty, so the destructor unsets it again instead of leaving an empty string.
ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : name_(name) {
    if (const char* v = std::getenv(name.c_str())) old_ = v;
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace hltest
