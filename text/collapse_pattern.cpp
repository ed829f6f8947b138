// CollapsePattern: repeated removal of the first character of the first
// occurrence of a pattern.
//
// The text is read once from the front and rebuilt in place behind the read
// position. The rebuilt part never holds a whole occurrence, so the first
// occurrence of the current text is always the first one to be completed by
// the character just appended. When one is completed, its first character is
// dropped and the pattern length - 1 characters after it are handed back to
// the reader, because only an occurrence that spans the removed character can
// be new; nothing before them is looked at again.
#include <hl/text/cstring.h>

#include <cstring>

char* CollapsePattern(char* pszText, const char* pszPattern) {
    const std::size_t patternLength = std::strlen(pszPattern);
    if (patternLength == 0) return pszText;

    std::size_t write = 0; // end of the rebuilt part
    std::size_t read = 0;  // next character still to be read
    while (pszText[read] != '\0') {
        pszText[write++] = pszText[read++];
        if (write < patternLength) continue;
        char* start = pszText + write - patternLength;
        if (std::memcmp(start, pszPattern, patternLength) != 0) continue;
        // Drop the occurrence's first character; the rest of it is read again.
        const std::size_t back = patternLength - 1;
        std::memmove(pszText + read - back, start + 1, back);
        read -= back;
        write -= patternLength;
    }
    pszText[write] = '\0';
    return pszText;
}
