// The pattern rule of the directory search: "*", "?", ASCII case folding and
// the implied dot of a name without one.
#include <cstring>

#include "platform/os2.h"

namespace {

char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Wildcard match with one backtracking point: the last "*" seen. Time is at
// most the product of the two lengths.
bool Match(const char* pattern, size_t patternLength, const char* name, size_t nameLength) {
    size_t p = 0, n = 0;
    size_t star = static_cast<size_t>(-1), mark = 0;
    while (n < nameLength) {
        if (p < patternLength && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < patternLength && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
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

bool PlatformMatchName(PCSZ pattern, PCSZ name) {
    if (pattern == nullptr || name == nullptr || *pattern == '\0') return false;
    const size_t patternLength = strlen(pattern);
    const size_t nameLength = strlen(name);
    if (Match(pattern, patternLength, name, nameLength)) return true;
    if (memchr(name, '.', nameLength) != nullptr || nameLength >= CCHMAXPATHCOMP) return false;
    char dotted[CCHMAXPATHCOMP + 1];
    memcpy(dotted, name, nameLength);
    dotted[nameLength] = '.';
    return Match(pattern, patternLength, dotted, nameLength + 1);
}
