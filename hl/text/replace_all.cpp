// ReplaceAll: every occurrence of a pattern replaced in place.
//
// One pass from the front, writing the result behind the read position. When
// the replacement is longer than the pattern the text first moves toward the
// end of the grown text by exactly the growth, so the write position never
// overtakes what is still to be read, and nothing past the grown text's
// terminator is written. Each occurrence costs the length of its replacement,
// not a move of the tail: occurrences are found by the C library's searches
// (memchr for a pattern of one character, memmem else) on the counted rest
// of the text, and the text between them moves as one block.
#include <hl/text/cstring.h>

#include <cstring>

namespace {

// The first occurrence of the pattern in [from, end), or null.
const char* Next(const char* from, const char* end, const char* pattern, std::size_t length) {
    const std::size_t left = static_cast<std::size_t>(end - from);
    if (length == 1) return static_cast<const char*>(std::memchr(from, *pattern, left));
    return static_cast<const char*>(memmem(from, left, pattern, length));
}

// Moves `length` characters from `from` to `to` (to <= from): short runs, the
// common case between close occurrences, without a call.
inline void MoveDown(char* to, const char* from, std::size_t length) {
    if (length <= 16) {
        for (std::size_t i = 0; i < length; ++i)
            to[i] = from[i];
    } else {
        std::memmove(to, from, length);
    }
}

// How many times `c` occurs in [from, end) (the compiler makes this a
// vector loop).
std::size_t CountChar(const char* from, const char* end, char c) {
    std::size_t count = 0;
    for (; from < end; ++from)
        count += *from == c;
    return count;
}

} // namespace

int ReplaceAll(char* pszText, const char* pszPattern, const char* pszReplacement) {
    if (pszPattern == nullptr || *pszPattern == '\0') return 0;
    if (pszText == nullptr || *pszText == '\0' || pszReplacement == nullptr) return 0;
    const std::size_t patternLength = std::strlen(pszPattern);
    const std::size_t replacementLength = std::strlen(pszReplacement);
    const std::size_t textLength = std::strlen(pszText);

    const char* read = pszText;
    const char* end = pszText + textLength;
    const char* first = Next(read, end, pszPattern, patternLength);
    if (first == nullptr) return 0;
    if (replacementLength > patternLength) {
        std::size_t occurrences = 0;
        if (patternLength == 1) {
            occurrences = CountChar(first, end, *pszPattern);
        } else {
            for (const char* hit = first; hit != nullptr;
                 hit = Next(hit + patternLength, end, pszPattern, patternLength))
                ++occurrences;
        }
        const std::size_t growth = occurrences * (replacementLength - patternLength);
        std::memmove(pszText + growth, pszText, textLength + 1);
        read = pszText + growth;
        end = read + textLength;
        first = read + (first - pszText);
    }

    char* write = pszText;
    int count = 0;
    for (const char* hit = first; hit != nullptr;
         hit = Next(read, end, pszPattern, patternLength)) {
        const std::size_t ahead = static_cast<std::size_t>(hit - read);
        if (write != read) MoveDown(write, read, ahead);
        write += ahead;
        if (replacementLength <= 16) {
            for (std::size_t i = 0; i < replacementLength; ++i)
                write[i] = pszReplacement[i];
        } else {
            std::memcpy(write, pszReplacement, replacementLength);
        }
        write += replacementLength;
        read = hit + patternLength;
        ++count;
    }
    std::memmove(write, read, static_cast<std::size_t>(end - read) + 1);
    return count;
}
