// Shared test support: temporary folders and child processes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace hltest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// How a child process is started.
struct RunOptions {
    // Environment changes on top of the test's own environment: a value sets
    // the variable, std::nullopt removes it.
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::string> stdinData; // unset: standard input is /dev/null
    std::string cwd;                      // empty: the test's own
    bool newSession = false;              // setsid(): no controlling terminal
    int timeoutSeconds = 60;              // the child is killed past this
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status 0-255, or -1 when killed by a signal
    int signal = 0;  // the signal that ended it
    bool timedOut = false;
};

// The test's own environment with `changes` applied (a value sets the
// variable, std::nullopt removes it), as "NAME=value" texts.
std::vector<std::string>
ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

// Pointers to the texts of `texts`, ended by a null pointer, for execve.
std::vector<char*> CStringVector(std::vector<std::string>& texts);

// Runs `argv` (argv[0] is the program's path) and collects its output.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs the built hl command with `args`.
RunResult RunHl(const std::vector<std::string>& args, const RunOptions& options = {});

// Path of the hl command under test: the one in the folder HL_COMMAND_DIR
// names when that is set (the release build's or a package's commands), else
// the one this build made.
std::string HlPath();

// The same for the built tw command.
RunResult RunTw(const std::vector<std::string>& args, const RunOptions& options = {});
std::string TwPath();

// Sets or removes an environment variable of the test process for the life
// of the object, restoring the old value afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Sets the file mode creation mask of the test process for the life of the
// object, restoring the old one afterwards.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t old_;
};

} // namespace hltest
