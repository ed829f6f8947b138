// The pattern rule of the directory search: "*", "?", ASCII case folding and
// the implied dot of a name without one.
#include <cstring>

#include <hl/platform/find/find.h>
#include <hl/platform/os2.h>

namespace {

char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Wildcard match of `name` (`nameLength` characters, and a "." after them
// when `dotted`) with one backtracking point: the last "*" seen. Time is at
// most the product of the two lengths.
bool Match(const char* pattern, size_t patternLength, const char* name, size_t nameLength,
           bool dotted) {
    const size_t length = nameLength + (dotted ? 1 : 0);
    size_t p = 0, n = 0;
    size_t star = static_cast<size_t>(-1), mark = 0;
    while (n < length) {
        const char c = n < nameLength ? name[n] : '.';
        if (p < patternLength && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < patternLength && (pattern[p] == '?' || Fold(pattern[p]) == Fold(c))) {
            ++p;
            ++n;
        } else if (star != static_cast<size_t>(-1)) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == '*')
        ++p;
    return p == patternLength;
}

} // namespace

namespace hl_internal::find {

bool MatchesEveryName(const char* pattern, size_t patternLength) {
    if (patternLength == 0) return false;
    if (patternLength == 3 && memcmp(pattern, "*.*", 3) == 0) return true;
    for (size_t i = 0; i < patternLength; ++i)
        if (pattern[i] != '*') return false;
    return true;
}

bool MatchName(const char* pattern, size_t patternLength, const char* name, size_t nameLength) {
    if (patternLength == 0) return false;
    if (Match(pattern, patternLength, name, nameLength, false)) return true;
    if (memchr(name, '.', nameLength) != nullptr || nameLength >= CCHMAXPATHCOMP) return false;
    return Match(pattern, patternLength, name, nameLength, true);
}

} // namespace hl_internal::find

bool hl_internal::find::MatchName(PCSZ pattern, PCSZ name) {
    if (pattern == nullptr || name == nullptr) return false;
    return hl_internal::find::MatchName(pattern, strlen(pattern), name, strlen(name));
}
