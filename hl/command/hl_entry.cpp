#include <hl/command/command.h>

#include <cstdio>
#include <string>

#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

namespace {

// Tells on standard error why the store gave no answer, when it was the
// store's fault: "hl: OBJECTID: reason (ERROR_NAME): path: host's reason".
// A missing object or an ill-formed ID is no fault and stays silent.
void ReportStoreFault(const char* objectId, ERRORID error) {
    const std::string reason =
        hl_internal::command::DescribeStoreFault(error & 0xFFFF, LastDesktopStoreFault());
    if (reason.empty()) return;
    const std::string line =
        "hl: " + hl_internal::command::DescribeArgument(objectId) + ": " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

int HlMain(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return ShowUsageScreen();
    HOBJECT handle = WinQueryObject(argv[1]);
    if (handle == 0) ReportStoreFault(argv[1], WinGetLastError(NULLHANDLE));
    std::printf("%lu", static_cast<unsigned long>(handle));
    std::fflush(stdout);
    return static_cast<int>(handle);
}
