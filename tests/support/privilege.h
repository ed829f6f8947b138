// Running a piece of a test where permission bits hold, also when the tests
// run as root (root reads and enters every directory whatever its mode).
#pragma once

#include <functional>

namespace hltest {

// Runs `body` and returns its result (0 meaning it passed). Under root it
// runs in a child process that has given up root for the user and group
// "nobody" (65534), so the folders it uses must let others in (mode 0755 on
// the way). Gives 98 when the child did not end normally, 99 when it could
// not give up root.
int RunWithoutRoot(const std::function<int()>& body);

} // namespace hltest
