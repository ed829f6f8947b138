// The usage screen of the commands: the banner, then the usage text a page
// at a time.
#include <hl/command/command.h>
#include <hl/console/console.h>
#include <hl/platform/process/process.h>

// The project's version, "1.0.0", and the build date, "Jun 16 1995" (the day without a leading zero
// or blank), from SOURCE_DATE_EPOCH when the build sets it: see cmake/BuildDate.cmake.
#if !defined(HL_BUILD_DATE) || !defined(HL_VERSION)
#error "HL_BUILD_DATE and HL_VERSION must be defined by the build"
#endif

namespace {

constexpr std::uint32_t USAGE_PAGE_FLAGS = PAGE_PAUSE | ASK_ERASE_PROMPT; // 0x8100
constexpr std::uint32_t USAGE_PAGE_LENGTH = 18;

} // namespace

const char* hl_internal::command::Version() {
    return HL_VERSION;
}

const char* hl_internal::command::BuildDate() {
    return HL_BUILD_DATE;
}

int hl_internal::command::ShowScreen(const char* program, const char* title, const char* text) {
    int lines = PrintBanner(program, title, HL_BUILD_DATE);
    PageText(text, USAGE_PAGE_FLAGS, static_cast<std::uint32_t>(lines), USAGE_PAGE_LENGTH,
             hl_internal::process::StandardOutput());
    return 0;
}
