// How a message shows a text it quotes.
#include <hl/errors/errors.h>

namespace {

// The length of the UTF-8 sequence at `p` (at most `left` bytes), or 0 when
// it is not a valid one (overlong forms, surrogates and code points above
// U+10FFFF are not).
std::size_t SequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned c = p[0];
    std::size_t more = 0;
    unsigned code = 0, least = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        more = 1, code = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        more = 2, code = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        more = 3, code = c & 0x07, least = 0x10000;
    else
        return 0;
    if (more >= left) return 0;
    for (std::size_t i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return more + 1;
}

} // namespace

std::size_t EscapeMessageText(const char* pchText, std::size_t cbText, char* pszOut,
                              std::size_t cbOut) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const unsigned char*>(pchText);
    if (p == nullptr) cbText = 0;
    std::size_t shown = 0;  // the length of the whole shown text
    std::size_t placed = 0; // what went into pszOut
    bool cut = pszOut == nullptr || cbOut == 0;
    for (std::size_t i = 0; i < cbText;) {
        const std::size_t n = SequenceLength(p + i, cbText - i);
        // C0 and C1 controls and DEL are escaped as well as invalid bytes.
        const bool control =
            n == 1 ? (p[i] < 0x20 || p[i] == 0x7F) : n == 2 && p[i] == 0xC2 && p[i + 1] < 0xA0;
        const std::size_t bytes = n == 0 ? 1 : n;
        const std::size_t width = n == 0 || control ? bytes * MESSAGE_ESCAPE_WIDTH : bytes;
        // A character is placed whole or not at all, and nothing after one
        // that did not fit.
        if (!cut && placed + width >= cbOut) cut = true;
        if (!cut) {
            if (n == 0 || control) {
                for (std::size_t k = 0; k < bytes; ++k) {
                    pszOut[placed++] = '\\';
                    pszOut[placed++] = 'x';
                    pszOut[placed++] = kHex[p[i + k] >> 4];
                    pszOut[placed++] = kHex[p[i + k] & 0xF];
                }
            } else {
                for (std::size_t k = 0; k < bytes; ++k)
                    pszOut[placed++] = static_cast<char>(p[i + k]);
            }
        }
        shown += width;
        i += bytes;
    }
    if (pszOut != nullptr && cbOut > 0) pszOut[placed] = '\0';
    return shown;
}
