// What the commands' usage screens show: the banner, the "More" prompt and
// the terminal's view of standard output, for the tests of both commands.
#pragma once

#include <string>

namespace screentest {

inline const std::string PROMPT = "More [yes/no] ";
inline const std::string ERASE = "\r" + std::string(69, ' ') + "\r";

// The banner's seven lines for `program` and `title` with `version` on line 4.
std::string Banner(const std::string& program, const std::string& title,
                   const std::string& version);

// The version text on banner line 4 of `out`: the build date, "Jun 16 1995"
// (a failed expectation when it has another form).
std::string VersionIn(const std::string& out);

// Lines `first` to `last` (from 1) of `lines`, each with its newline.
std::string Lines(const char* const* lines, int first, int last);

// As the terminal shows standard output: a newline becomes CR LF.
std::string OnTerminal(const std::string& text);

} // namespace screentest
