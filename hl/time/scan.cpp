// Reading numbers out of expression texts, as the scanf patterns of the
// parser read them, with saturation in place of overflow.
#include <cstring>

#include <hl/time/internal.h>

namespace hl_internal::time {

int ScanNumbers(const char* text, int32_t* values, int max) {
    const char* p = text ? text : "";
    const char* first = p;
    while (IsSpace(*first))
        ++first;
    if (!*first) return -1;
    int count = 0;
    while (count < max) {
        if (count > 0) {
            // A run of one non-digit or more must come first.
            if (!*p || IsDigit(*p)) break;
            while (*p && !IsDigit(*p))
                ++p;
        }
        if (!ScanSigned(p, values[count])) break;
        ++count;
    }
    return count;
}

void CopyExpression(const char* text, char* area) {
    size_t length = 0;
    if (text)
        while (length < TIME_TEXT_MAX && text[length])
            ++length;
    if (length) std::memcpy(area, text, length);
    area[length] = '\0';
}

} // namespace hl_internal::time
