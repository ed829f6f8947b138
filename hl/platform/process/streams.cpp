// process::StandardOutput, StandardError, StandardInput: the standard
// streams, built at their first use.
#include <istream>
#include <ostream>

#include <hl/platform/process/process.h>

// The standard stream objects as <iostream> declares them. <iostream> itself
// stays out: its every includer builds the streams, and with them the
// locale, when the process starts.
namespace std {
extern istream cin;
extern ostream cout;
extern ostream cerr;
} // namespace std

namespace {

// Builds the standard streams once. The object's end, among the process's
// exit handlers, flushes them as <iostream>'s own would; the streams
// themselves last to the end of the process.
void BuildStreams() {
    static const std::ios_base::Init streams;
    (void)streams;
}

} // namespace

std::ostream& hl_internal::process::StandardOutput() {
    BuildStreams();
    return std::cout;
}

std::ostream& hl_internal::process::StandardError() {
    BuildStreams();
    return std::cerr;
}

std::istream& hl_internal::process::StandardInput() {
    BuildStreams();
    return std::cin;
}
