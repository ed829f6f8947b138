// DosQueryHType on each kind of handle the host can hand a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include <hl/platform/os2.h>

namespace {

// Closes the descriptors it was given when the test ends.
struct Fds {
    // Entries may be negative: the destructor skips them, so a failed open can be added before its
    // result is checked.
    std::vector<int> fds;
    ~Fds() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // Passes the descriptor straight back, so an open call can be wrapped where its result is
    // used.
    int add(int fd) {
        fds.push_back(fd);
        return fd;
    }
};

TEST(HandleType, EachKindOfHandle) {
    hltest::TempDir dir;
    Fds fds;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fds.add(pipeEnds[0]);
    fds.add(pipeEnds[1]);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fds.add(pair[0]);
    fds.add(pair[1]);
    const int master = fds.add(posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from becoming the
    // controlling terminal of the test process.
    const int slave = fds.add(open(ptsname(master), O_RDWR | O_NOCTTY));
    hltest::WriteFile(dir.file("f"), "x");
    // The table opens its descriptors while it is being built; a failed open leaves -1 in its row
    // and stops the test at the check in the loop.
    struct Case {
        const char* name;
        int fd;
        ULONG type;
        ULONG attr;
    } cases[] = {
        {"regular file", fds.add(open(dir.file("f").c_str(), O_RDONLY)), HANDTYPE_FILE, 0},
        {"directory", fds.add(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)), HANDTYPE_FILE, 0},
        {"null device", fds.add(open("/dev/null", O_WRONLY)), HANDTYPE_DEVICE, DEVATTR_NUL},
        {"other device", fds.add(open("/dev/zero", O_RDONLY)), HANDTYPE_DEVICE, 0},
        {"terminal", slave, HANDTYPE_DEVICE, DEVATTR_STDIN | DEVATTR_STDOUT},
        {"pipe", pipeEnds[1], HANDTYPE_PIPE, 0},
        {"socket", pair[0], HANDTYPE_PIPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.fd, 0);
        // Five rows expect an attribute of 0, so starting from 0 would hide an output that was
        // never stored; 99 does not.
        ULONG type = 99;
        ULONG attr = 99;
        EXPECT_EQ(DosQueryHType(static_cast<HFILE>(c.fd), &type, &attr), NO_ERROR);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(attr, c.attr);
    }
}

TEST(HandleType, ClosedHandlesAndNullPointers) {
    ULONG type = 7;
    ULONG attr = 7;
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    close(fd);
    // A number just closed, the largest positive int, and the value that becomes -1 as an int.
    for (HFILE closed : {static_cast<HFILE>(fd), HFILE{0x7FFFFFFF}, HFILE{0xFFFFFFFF}}) {
        SCOPED_TRACE(closed);
        EXPECT_EQ(DosQueryHType(closed, &type, &attr), ERROR_INVALID_HANDLE);
        // A failed query must leave both outputs at the 7 they started with.
        EXPECT_EQ(type, 7u);
        EXPECT_EQ(attr, 7u);
    }
    EXPECT_EQ(DosQueryHType(0, nullptr, &attr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryHType(0, &type, nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace
