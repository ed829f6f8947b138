#include "tests/command/screen.h"

#include <gtest/gtest.h>
#include <regex>

#include <hl/console/console.h>

namespace screentest {

std::string Banner(const std::string& program, const std::string& title,
                   const std::string& version) {
    return program + " by Brockmere (" + ContactAddress + ")\n" + title + "\n" + CopyrightLine +
           "\n" + "Public Domain Version " + version + "\n" +
           "This program is in the public domain: anyone may use, copy and change it.\n" +
           "It comes with no warranty of any kind.\n" + "\n";
}

std::string VersionIn(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("Public Domain Version ([^\r\n]*)"))) return "?";
    std::string version = m[1];
    EXPECT_TRUE(std::regex_match(
        version, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? "
                            "[0-9]{4}")))
        << version;
    return version;
}

std::string Lines(const char* const* lines, int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += std::string(lines[i - 1]) + "\n";
    return text;
}

std::string OnTerminal(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

} // namespace screentest
