// The bounded and unbounded copies, and the repeating fill.
#include <hl/text/cstring.h>

#include <cstdint>
#include <cstring>

char* CopyMaxChars(char* pszDest, const char* pszSource, int count) {
    int i = 0;
    for (; i < count && pszSource[i] != '\0'; ++i)
        pszDest[i] = pszSource[i];
    pszDest[i] = '\0';
    return pszDest;
}

char* CopyString(char* pszDest, const char* pszSource) {
    std::size_t i = 0;
    for (; pszSource[i] != '\0'; ++i)
        pszDest[i] = pszSource[i];
    pszDest[i] = '\0';
    return pszDest;
}

char* CopyToBuffer(char* pszDest, const char* pszSource, unsigned size) {
    unsigned i = 0;
    for (; i + 1 < size && pszSource[i] != '\0'; ++i)
        pszDest[i] = pszSource[i];
    pszDest[i] = '\0';
    return pszDest;
}

char* FillToWidth(char* pszDest, const char* pszText, unsigned width) {
    if (width == 0) { // the area holds width + 1 bytes: room for the terminator
        pszDest[0] = '\0';
        return pszDest;
    }
    CopyToBuffer(pszDest, pszText, width);
    const std::size_t length = std::strlen(pszText);
    // width - length taken as a signed 32-bit number: below 1 when the text
    // is not shorter than the width, and also when the difference passes
    // INT32_MAX.
    if (length >= width || width - length > static_cast<std::size_t>(INT32_MAX)) return pszDest;
    if (length == 0) return pszDest;
    // pszDest[0, length) already holds the text; each later character repeats
    // the one a text's length before it.
    for (std::size_t i = length; i < width; ++i)
        pszDest[i] = pszDest[i - length];
    pszDest[width] = '\0';
    return pszDest;
}
