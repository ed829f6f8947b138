// ObjectErrorName: names of the Workplace Shell error numbers.
#include <hl/desktop/desktop.h>

namespace {

// Turns an error number into a constant name: a table indexed by the distance from the first code,
// then one code that stands apart, then a fixed text for the rest, so the result is never null.
constexpr std::int32_t kFirstCode = 5888; // 0x1700

// Names of 5888 (0x1700) to 5913 (0x1719), in order.
constexpr const char* kRunNames[] = {
    "PROTECTED_CLASS",      "INVALID_CLASS",    "INVALID_SUPERCLASS",  "NO_MEMORY",
    "SEMAPHORE_ERROR",      "BUFFER_TOO_SMALL", "CLSLOADMOD_FAILED",   "CLSPROCADDR_FAILED",
    "OBJWORD_LOCATION",     "INVALID_OBJECT",   "MEMORY_CLEANUP",      "INVALID_MODULE",
    "INVALID_OLDCLASS",     "INVALID_NEWCLASS", "NOT_IMMEDIATE_CHILD", "NOT_WORKPLACE_CLASS",
    "CANT_REPLACE_METACLS", "INI_FILE_WRITE",   "INVALID_FOLDER",      "BUFFER_OVERFLOW",
    "OBJECT_NOT_FOUND",     "INVALID_HFIND",    "INVALID_COUNT",       "INVALID_BUFFER",
    "ALREADY_EXISTS",       "INVALID_FLAGS",
};
constexpr std::int32_t kRunCount = static_cast<std::int32_t>(sizeof kRunNames / sizeof *kRunNames);
// Dropping a name stops the build here; otherwise every later code would get its neighbour's name.
static_assert(kRunCount == 26);

constexpr std::int32_t kInvalidObjectIdCode = 5920; // 0x1720

} // namespace

const char* ObjectErrorName(std::int32_t code) {
    // 5913 gives index 25, the last name; 5914 fails the upper bound and falls through.
    if (code >= kFirstCode && code < kFirstCode + kRunCount) return kRunNames[code - kFirstCode];
    if (code == kInvalidObjectIdCode) return "INVALID_OBJECTID";
    return "UNKNOWN ERROR";
}
