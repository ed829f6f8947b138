// process::AssertFail: the host's assertion diagnostic, ending with status 3.
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

#include <cerrno> // program_invocation_short_name
#include <cstdio>
#include <ostream>

void hl_internal::process::AssertFail(const char* cond, const char* file, unsigned line,
                                      const char* func) {
    // Both output layers are emptied before the report, the C++ stream first and then C's buffer,
    // so earlier output comes out ahead of it.
    hl_internal::process::StandardOutput().flush();
    std::fflush(stdout);
    const char* program = program_invocation_short_name;
    if (program == nullptr) program = "";
    // A null func or empty program drops its separator too: "a.c", 7 and "x" alone give "a.c:7:
    // Assertion `x' failed."
    std::fprintf(stderr, "%s%s%s:%u: %s%sAssertion `%s' failed.\n", program,
                 program[0] != '\0' ? ": " : "", file, line, func != nullptr ? func : "",
                 func != nullptr ? ": " : "", cond);
    std::fflush(stderr);
    DosExit(EXIT_PROCESS, hl_internal::process::ASSERT_EXIT_CODE);
}
