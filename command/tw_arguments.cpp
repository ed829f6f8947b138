// tw's arguments: UTF-8, handles, and how a message shows an argument.
#include <cstdio>
#include <cstring>

#include <hl/command/command.h>

namespace {

constexpr std::size_t kShownLength = 40;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool hl_internal::command::IsUtf8(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        unsigned c = *p++;
        if (c < 0x80) continue;
        int more = 0;
        unsigned code = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false; // a continuation byte, 0xC0, 0xC1 or above 0xF4
        }
        for (; more > 0; --more, ++p) {
            if ((*p & 0xC0) != 0x80) return false; // also the terminator
            code = code << 6 | (*p & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    }
    return true;
}

const char* hl_internal::command::ParseHandle(const char* text, HOBJECT* handle) {
    const char* const notHandle = "neither a handle (1 to 4294967295) nor an object ID "
                                  "such as <WP_DESKTOP>";
    if (*text == '\0') return notHandle;
    bool digits = true, blanks = false, signs = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (IsBlank(*p))
            blanks = true;
        else if ((*p == '+' || *p == '-') && (p == text || IsBlank(p[-1])))
            signs = true;
        else if (!IsDigit(*p))
            digits = false;
    }
    if (!digits) return notHandle;
    if (blanks) return "a handle holds no blanks";
    if (signs) return "a handle has no sign";
    if (text[0] == '0' && text[1] == '\0') return "a handle of 0 names no object";
    if (text[0] == '0') return "a handle has no leading zeros";
    std::size_t length = std::strlen(text);
    unsigned long long value = 0;
    for (std::size_t i = 0; i < length && value <= 0xFFFFFFFFull; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (length > 10 || value > 0xFFFFFFFFull) return "a handle has 32 bits: 1 to 4294967295";
    *handle = static_cast<HOBJECT>(value);
    return nullptr;
}

std::string hl_internal::command::DescribeArgument(const char* text) {
    std::string shown;
    std::size_t i = 0;
    for (; text[i] != '\0' && i < kShownLength; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    if (text[i] != '\0') shown += "...";
    return shown;
}
