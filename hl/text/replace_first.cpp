// Edits by the first occurrence of a pattern: ReplaceFirst, ReplaceRepeated,
// and the insertion at a position, InsertAt.
#include <hl/text/cstring.h>

#include <cstring>

namespace {

// Appends `length` characters of `from` to the text of `*written` characters
// in `out`, stopping at `capacity` characters.
void Append(char* out, std::size_t& written, std::size_t capacity, const char* from,
            std::size_t length) {
    const std::size_t room = capacity - written;
    const std::size_t n = length < room ? length : room;
    std::memcpy(out + written, from, n);
    written += n;
}

// ReplaceFirst into an area that takes at most `capacity` characters and the
// terminator; a longer result is cut to its first `capacity` characters.
int ReplaceFirstBounded(const char* pszText, const char* pszPattern, const char* pszReplacement,
                        char* pszOutput, std::size_t capacity) {
    const char* hit = std::strstr(pszText, pszPattern);
    std::size_t written = 0;
    if (hit == nullptr) {
        Append(pszOutput, written, capacity, pszText, std::strlen(pszText));
        pszOutput[written] = '\0';
        return 0;
    }
    const char* after = hit + std::strlen(pszPattern);
    Append(pszOutput, written, capacity, pszText, static_cast<std::size_t>(hit - pszText));
    Append(pszOutput, written, capacity, pszReplacement, std::strlen(pszReplacement));
    Append(pszOutput, written, capacity, after, std::strlen(after));
    pszOutput[written] = '\0';
    return 1;
}

constexpr std::size_t REPLACE_REPEATED_PASSES = 100;

} // namespace

int ReplaceFirst(const char* pszText, const char* pszPattern, const char* pszReplacement,
                 char* pszOutput) {
    return ReplaceFirstBounded(pszText, pszPattern, pszReplacement, pszOutput,
                               static_cast<std::size_t>(-1));
}

char* ReplaceRepeated(const char* pszText, const char* pszPattern, const char* pszReplacement,
                      char* pszOutput) {
    constexpr std::size_t capacity = REPLACE_REPEATED_AREA - 1;
    char a[REPLACE_REPEATED_AREA];
    char b[REPLACE_REPEATED_AREA];
    if (!ReplaceFirstBounded(pszText, pszPattern, pszReplacement, a, capacity))
        return CopyString(pszOutput, a);
    for (std::size_t pass = 0; pass < REPLACE_REPEATED_PASSES; ++pass) {
        if (!ReplaceFirstBounded(a, pszPattern, pszReplacement, b, capacity))
            return CopyString(pszOutput, b);
        if (!ReplaceFirstBounded(b, pszPattern, pszReplacement, a, capacity))
            return CopyString(pszOutput, a);
    }
    return CopyString(pszOutput, a);
}

char* InsertAt(const char* pszText, const char* pszPosition, const char* pszInsertion,
               char* pszOutput) {
    const std::size_t head = static_cast<std::size_t>(pszPosition - pszText);
    const std::size_t insertion = std::strlen(pszInsertion);
    std::memcpy(pszOutput, pszText, head);
    std::memcpy(pszOutput + head, pszInsertion, insertion);
    CopyString(pszOutput + head + insertion, pszPosition);
    return pszOutput;
}
