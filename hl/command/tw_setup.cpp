// Where a setup string the store refused breaks the grammar, so that the
// message can point at the entry.
#include <hl/command/tw.h>

namespace {

// How much of a bad entry a message shows.
constexpr std::size_t kShownEntry = 60;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

// The store's grammar (WinCreateObject, WinSetObjectData): entries up to a
// ";" or the end; an entry of blanks and tabs only is skipped; otherwise
// blanks, a key of letters, digits and "_", blanks, "=" and the value.
std::string tw::SetupFault(const char* setup) {
    if (setup == nullptr) return "";
    std::size_t number = 0;
    for (const char* entry = setup; *entry != '\0';) {
        const char* end = entry;
        while (*end != '\0' && *end != ';')
            ++end;
        const char* p = entry;
        while (p < end && IsBlank(*p))
            ++p;
        if (p < end) {
            ++number;
            const char* key = p;
            while (p < end && IsKeyCharacter(*p))
                ++p;
            const bool hasKey = p > key;
            while (p < end && IsBlank(*p))
                ++p;
            if (!hasKey || p == end || *p != '=')
                return "entry " + std::to_string(number) + " at byte offset " +
                       std::to_string(entry - setup) + " (\"" +
                       ShownShort(std::string(entry, end), kShownEntry) + "\")";
        }
        entry = *end == ';' ? end + 1 : end;
    }
    return "";
}
