#include "tests/support/privilege.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace hltest {
namespace {

// Built program => its reachable copy, while a body runs without root.
std::map<std::string, std::string>& Copies() {
    static std::map<std::string, std::string> copies;
    return copies;
}

} // namespace

std::string ReachableProgram(const std::string& path) {
    const auto it = Copies().find(path);
    return it == Copies().end() ? path : it->second;
}

int RunWithoutRoot(const std::function<int()>& body, const std::vector<std::string>& programs) {
    if (geteuid() != 0) return body();
    TempDir bin;
    if (chmod(bin.path().c_str(), 0755) != 0) return 97;
    std::vector<std::string> all = programs;
    all.push_back(HlPath());
    all.push_back(TwPath());
    for (const auto& program : all) {
        const std::string copy = bin.file(fs::path(program).filename().string());
        std::error_code error;
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
        if (error || chmod(copy.c_str(), 0755) != 0) return 97;
        Copies()[program] = copy;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        Copies().clear();
        return 98;
    }
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        _exit(body());
    }
    Copies().clear();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 98;
    if (WEXITSTATUS(status) == 99) {
        // The host has no other user to be (a user namespace that maps root
        // alone, say): the test cannot show what permissions refuse here.
        [] {
            GTEST_SKIP() << "this part needs another user than root (nobody, 65534), and the "
                            "host refuses to switch to it";
        }();
        return 0;
    }
    return WEXITSTATUS(status);
}

} // namespace hltest
