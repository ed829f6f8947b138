// tw's arguments: handles, and how a message shows an argument or a path.
#include <cstdio>
#include <cstring>
#include <vector>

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

namespace {

// The length of the UTF-8 sequence at `p` (at most `left` bytes), or 0 when
// it is not a valid one.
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

// The characters of `text` as a message shows them, one string each.
std::vector<std::string> Characters(const char* text, std::size_t size) {
    std::vector<std::string> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < size;) {
        std::size_t n = SequenceLength(p + i, size - i);
        // C0 and C1 controls and DEL are escaped as well as invalid bytes.
        const bool control =
            n == 1 ? (p[i] < 0x20 || p[i] == 0x7F) : n == 2 && p[i] == 0xC2 && p[i + 1] < 0xA0;
        if (n == 0 || control) {
            const std::size_t bytes = n == 0 ? 1 : n;
            std::string hex;
            for (std::size_t k = 0; k < bytes; ++k) {
                char one[5];
                std::snprintf(one, sizeof one, "\\x%02X", p[i + k]);
                hex += one;
            }
            out.push_back(hex);
            i += bytes;
        } else {
            out.emplace_back(text + i, n);
            i += n;
        }
    }
    return out;
}

} // namespace

std::string hl_internal::command::DescribeArgument(const char* text) {
    const std::vector<std::string> chars = Characters(text, std::strlen(text));
    std::string shown;
    for (std::size_t i = 0; i < chars.size() && i < kShownLength; ++i)
        shown += chars[i];
    if (chars.size() > kShownLength) shown += "...";
    return shown;
}

std::string hl_internal::command::DescribePath(const std::string& path, std::size_t longest) {
    const std::vector<std::string> chars = Characters(path.data(), path.size());
    std::string shown;
    if (chars.size() <= longest) {
        for (const std::string& c : chars)
            shown += c;
        return shown;
    }
    const std::size_t head = longest / 2 - 2, tail = longest - head - 3;
    for (std::size_t i = 0; i < head; ++i)
        shown += chars[i];
    shown += "...";
    for (std::size_t i = chars.size() - tail; i < chars.size(); ++i)
        shown += chars[i];
    return shown;
}
