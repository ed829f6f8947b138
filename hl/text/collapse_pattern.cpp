// CollapsePattern: repeated removal of the first character of the first
// occurrence of a pattern.
//
// The text is read once from the front and rebuilt in place behind the read
// position. The rebuilt part never holds a whole occurrence, so the first
// occurrence of the current text either begins in the last pattern length - 1
// characters of the rebuilt part and ends in the unread text, or lies wholly
// in the unread text, where the C library's search finds it and the text
// before it moves behind the rebuilt part as one block. When one is found, its
// first character is dropped and the rest of it (the pattern's own characters
// after the first) is handed back to the reader, because only an occurrence
// that spans the removed character can be new; nothing before it is looked at
// again.
//
// A pattern of one character repeated (such as two backslashes) shrinks every
// run of that character to one character fewer than the pattern (a pattern of
// one character removes them all); runs are found with memchr and measured a
// machine word at a time.
#include <hl/text/cstring.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// How many characters from `at` (before `end`) are `c`.
std::size_t RunLength(const char* at, const char* end, char c) {
    const char* p = at;
    const uint64_t spread = 0x0101010101010101ull * static_cast<unsigned char>(c);
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t differs = word ^ spread;
        if (differs != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return static_cast<std::size_t>(p - at) +
                       static_cast<std::size_t>(__builtin_ctzll(differs) / 8);
            else
                return static_cast<std::size_t>(p - at) +
                       static_cast<std::size_t>(__builtin_clzll(differs) / 8);
        }
        p += 8;
    }
    while (p < end && *p == c)
        ++p;
    return static_cast<std::size_t>(p - at);
}

// The pattern `c` repeated `m` times: each run of `c` of `m` or more
// characters becomes a run of `m` - 1 (no run at all for one character).
void CollapseRuns(char* text, std::size_t length, char c, std::size_t m) {
    char* end = text + length;
    char* write = text;
    const char* read = text;
    while (read < end) {
        const char* hit = static_cast<const char*>(std::memchr(read, c, end - read));
        if (hit == nullptr) break;
        const std::size_t run = RunLength(hit, end, c);
        const std::size_t keep = run >= m ? m - 1 : run;
        const std::size_t ahead = static_cast<std::size_t>(hit - read) + keep;
        if (write != read) std::memmove(write, read, ahead);
        write += ahead;
        read = hit + run;
    }
    const std::size_t rest = static_cast<std::size_t>(end - read);
    if (write != read) std::memmove(write, read, rest);
    write[rest] = '\0';
}

// Whether the `span` last characters of the rebuilt part ending at `write`,
// followed by the unread text at `read` (before `end`), begin with the
// pattern.
bool SpansBoundary(const char* write, std::size_t span, const char* read, const char* end,
                   const char* pattern, std::size_t m) {
    const std::size_t need = m - span;
    return static_cast<std::size_t>(end - read) >= need &&
           std::memcmp(write - span, pattern, span) == 0 &&
           std::memcmp(read, pattern + span, need) == 0;
}

} // namespace

char* CollapsePattern(char* pszText, const char* pszPattern) {
    const std::size_t m = std::strlen(pszPattern);
    if (m == 0) return pszText;
    const std::size_t length = std::strlen(pszText);
    bool repeated = true;
    for (std::size_t i = 1; i < m && repeated; ++i)
        repeated = pszPattern[i] == pszPattern[0];
    if (repeated) {
        CollapseRuns(pszText, length, pszPattern[0], m);
        return pszText;
    }

    char* const end = pszText + length;
    char* write = pszText; // end of the rebuilt part
    char* read = pszText;  // next character still to be read
    const std::size_t back = m - 1;
    while (read < end) {
        // An occurrence that begins in the rebuilt part, earliest first.
        const std::size_t built = static_cast<std::size_t>(write - pszText);
        std::size_t span = built < back ? built : back;
        for (; span > 0; --span)
            if (SpansBoundary(write, span, read, end, pszPattern, m)) break;
        if (span > 0) {
            // Drop its first character; the rest of it is read again.
            char* after = read + (m - span);
            write -= span;
            read = after - back;
            std::memcpy(read, pszPattern + 1, back);
            continue;
        }
        char* hit =
            static_cast<char*>(memmem(read, static_cast<std::size_t>(end - read), pszPattern, m));
        if (hit == nullptr) break;
        const std::size_t ahead = static_cast<std::size_t>(hit - read);
        if (write != read) std::memmove(write, read, ahead);
        write += ahead;
        read = hit + 1; // the occurrence's first character is dropped
    }
    const std::size_t rest = static_cast<std::size_t>(end - read);
    if (write != read) std::memmove(write, read, rest);
    write[rest] = '\0';
    return pszText;
}
