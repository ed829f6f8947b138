// FormatThousands: decimal text with a comma between groups of three digits.
#include <hl/text/cstring.h>

#include <cstdint>

char* FormatThousands(char* pszOutput, std::int32_t value) {
    // The plain decimal text, sign included; the most negative value is
    // converted through its unsigned magnitude so that it comes out whole.
    char plain[FORMAT_THOUSANDS_AREA];
    std::size_t length = 0;
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        plain[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) plain[length++] = '-';
    plain[length] = '\0';
    // `plain` now holds the text reversed (least significant digit first).
    // Build the grouped text from its end: each character taken goes in
    // front of those already placed, and a comma after every third digit
    // unless nothing but the sign (or nothing at all) is left to place.
    char grouped[FORMAT_THOUSANDS_AREA];
    std::size_t front = FORMAT_THOUSANDS_AREA - 1;
    grouped[front] = '\0';
    for (std::size_t i = 0; i < length; ++i) {
        grouped[--front] = plain[i];
        const bool digit = plain[i] != '-';
        const bool moreDigits = i + 1 < length && plain[i + 1] != '-';
        if (digit && (i + 1) % 3 == 0 && moreDigits) grouped[--front] = ',';
    }
    return CopyString(pszOutput, grouped + front);
}
