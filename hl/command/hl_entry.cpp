#include <hl/command/command.h>

#include <iostream>

#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

namespace {

// Tells on standard error why the store gave no answer, when it was the
// store's fault: "hl: OBJECTID: reason (ERROR_NAME): path: host's reason".
// A missing object or an ill-formed ID is no fault and stays silent.
void ReportStoreFault(const char* objectId, ERRORID error) {
    const DesktopStoreFault fault = LastDesktopStoreFault();
    if (fault.problem == DESKTOP_STORE_OK) return;
    std::string line = std::string("hl: ") + hl_internal::command::DescribeArgument(objectId) +
                       ": " + DesktopStoreProblemText(fault.problem) + " (" +
                       ObjectErrorName(static_cast<std::int32_t>(error & 0xFFFF)) + ")";
    if (!fault.path.empty())
        line += ": " + hl_internal::command::DescribePath(fault.path, std::string::npos);
    if (!fault.detail.empty())
        line += ": " + hl_internal::command::DescribePath(fault.detail, std::string::npos);
    std::cerr << line << '\n';
}

} // namespace

int HlMain(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return ShowUsageScreen();
    HOBJECT handle = WinQueryObject(argv[1]);
    if (handle == 0) ReportStoreFault(argv[1], WinGetLastError(NULLHANDLE));
    std::cout << handle;
    std::cout.flush();
    return static_cast<int>(handle);
}
