// Running a piece of a test where permission bits hold, also when the tests
// run as root (root reads and enters every directory whatever its mode).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hltest {

// Runs `body` and returns its result (0 meaning it passed). Under root it
// runs in a child process that has given up root for the user and group
// "nobody" (65534), so the folders it uses must let others in (mode 0755 on
// the way). That user may not reach the build tree (a clone in a home folder
// of mode 0700): the built hl and tw commands and each of `programs` are copied
// first into a folder of their own that everybody may enter, and hltest::Run
// inside `body` starts the copies in their place. Gives 98 when the child
// did not end normally, 97 when a program could not be copied. When the
// host lets root be no other user, the body does not run: the test is
// marked skipped with that reason, and the result is 0.
int RunWithoutRoot(const std::function<int()>& body, const std::vector<std::string>& programs = {});

// The program to start for `path`: inside RunWithoutRoot's body the copy
// that the unprivileged user may run, elsewhere `path` itself.
std::string ReachableProgram(const std::string& path);

} // namespace hltest
