// Small routines on one text: duplicate, last character, reverse, break
// point, character replacement.
#include <hl/text/cstring.h>

#include <cstring>
#include <new>

char* DuplicateString(const char* psz) {
    if (psz == nullptr) return nullptr;
    const std::size_t size = std::strlen(psz) + 1;
    // The block comes from new[], so the caller owns it and must free it with delete[]; a failed
    // allocation gives null, not an exception.
    char* block = new (std::nothrow) char[size];
    if (block == nullptr) return nullptr;
    std::memcpy(block, psz, size);
    return block;
}

const char* LastChar(const char* psz) {
    const std::size_t length = std::strlen(psz);
    return length == 0 ? psz : psz + length - 1;
}

char* LastChar(char* psz) {
    const std::size_t length = std::strlen(psz);
    return length == 0 ? psz : psz + length - 1;
}

char* ReverseString(char* psz) {
    char* front = psz;
    char* back = LastChar(psz);
    // In an empty text LastChar returns psz itself, so the pointers start equal and nothing is
    // swapped; an odd middle character stays put.
    while (back > front) {
        const char c = *front;
        *front++ = *back;
        *back-- = c;
    }
    return psz;
}

const char* FindBreakPoint(const char* psz, int column) {
    if (psz == nullptr || *psz == '\0') return nullptr;
    const std::size_t at = column < 0 ? 0 : static_cast<std::size_t>(column);
    const std::size_t length = std::strlen(psz);
    if (at >= length) return psz + length - 1;
    if (psz[at] == ' ') return psz + at;
    // Searches backward for a blank but stops at index 1, so a leading blank is never chosen. For
    // "ab cd" and column 4 it tests indexes 3 and 2 and returns the blank at 2.
    for (std::size_t i = at; i > 1;) {
        --i;
        if (psz[i] == ' ') return psz + i;
    }
    return psz + at;
}

char* FindBreakPoint(char* psz, int column) {
    return const_cast<char*>(FindBreakPoint(static_cast<const char*>(psz), column));
}

int ReplaceChar(char* psz, char from, char to) {
    int count = 0;
    // The loop steps past each replaced character before testing for the end, so even a `to` of
    // '\0' does not stop it early.
    for (char* p = psz; *p != '\0'; ++p) {
        if (*p == from) {
            *p = to;
            ++count;
        }
    }
    return count;
}
