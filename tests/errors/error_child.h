// Runs the error_child program in a temporary folder mapped as drive D:,
// with drive C: mapped to a sibling folder, so that nothing the child writes
// to a drive's root can land outside the test's folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include <hl/platform/os2.h>

class ErrorChildTest : public ::testing::Test {
  protected:
    hltest::TempDir tmp;
    std::string driveC = tmp.file("c");
    std::string driveD = tmp.file("d");

    ErrorChildTest() {
        std::filesystem::create_directory(driveC);
        std::filesystem::create_directory(driveD);
    }

    std::string OnD(const std::string& name) const { return driveD + "/" + name; }

    // `errorOutput` unset removes ERROR_OUTPUT; `detached` starts the child
    // in a new session, without a controlling terminal.
    hltest::RunResult Child(std::vector<std::string> args,
                            const std::optional<std::string>& errorOutput, bool detached = true,
                            const std::string& cwd = "") const {
        hltest::RunOptions options;
        options.env = {{"OS2_DRIVE_C", driveC},
                       {"OS2_DRIVE_D", driveD},
                       {"OS2_DRIVE_Q", std::nullopt},
                       {"ERROR_OUTPUT", errorOutput}};
        options.cwd = cwd.empty() ? driveD : cwd;
        options.newSession = detached;
        args.insert(args.begin(), ERROR_CHILD);
        return hltest::Run(args, options);
    }

    // The names in `dir`, sorted.
    std::vector<std::string> Entries(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What the error stream makes of system message `code`: the retrieved text
// (FATAL_MESSAGE_SIZE bytes at most with its terminator), each line feed
// written as carriage return and line feed.
inline std::string StreamedMessage(ULONG code, const char* insertion, ULONG size = 180) {
    std::vector<char> buffer(size, '\0');
    PCSZ table[1] = {insertion};
    DosGetMessage(insertion ? table : nullptr, insertion ? 1 : 0, buffer.data(), size, code,
                  "OSO001.MSG", nullptr);
    std::string out;
    for (const char* p = buffer.data(); *p; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
    return out;
}
