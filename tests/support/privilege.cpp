#include "tests/support/privilege.h"

#include <sys/wait.h>
#include <unistd.h>

namespace hltest {

int RunWithoutRoot(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    const pid_t pid = fork();
    if (pid < 0) return 98;
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 98;
    return WEXITSTATUS(status);
}

} // namespace hltest
