// ReplaceAll: every occurrence of a pattern replaced in place.
//
// One pass from the front, writing the result behind the read position. When
// the replacement is longer than the pattern the text first moves toward the
// end of the grown text by exactly the growth, so the write position never
// overtakes what is still to be read, and nothing past the grown text's
// terminator is written. Each occurrence costs the length of its replacement,
// not a move of the tail.
#include <hl/text/cstring.h>

#include <cstring>

int ReplaceAll(char* pszText, const char* pszPattern, const char* pszReplacement) {
    if (pszPattern == nullptr || *pszPattern == '\0') return 0;
    if (pszText == nullptr || *pszText == '\0' || pszReplacement == nullptr) return 0;
    const std::size_t patternLength = std::strlen(pszPattern);
    const std::size_t replacementLength = std::strlen(pszReplacement);

    const char* read = pszText;
    if (replacementLength > patternLength) {
        std::size_t occurrences = 0;
        for (const char* hit = std::strstr(pszText, pszPattern); hit != nullptr;
             hit = std::strstr(hit + patternLength, pszPattern))
            ++occurrences;
        if (occurrences == 0) return 0;
        const std::size_t growth = occurrences * (replacementLength - patternLength);
        std::memmove(pszText + growth, pszText, std::strlen(pszText) + 1);
        read = pszText + growth;
    }

    char* write = pszText;
    int count = 0;
    for (const char* hit = std::strstr(read, pszPattern); hit != nullptr;
         hit = std::strstr(read, pszPattern)) {
        const std::size_t ahead = static_cast<std::size_t>(hit - read);
        std::memmove(write, read, ahead);
        write += ahead;
        std::memcpy(write, pszReplacement, replacementLength);
        write += replacementLength;
        read = hit + patternLength;
        ++count;
    }
    std::memmove(write, read, std::strlen(read) + 1);
    return count;
}
