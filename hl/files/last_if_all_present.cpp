// LastIfAllPresent: the last of several texts, when all are present.
#include <hl/files/files.h>

#include <cstdarg>

namespace {
// The one empty text handed out for an absent one.
constexpr char kEmptyText[] = "";
} // namespace

const char* LastIfAllPresent(int count, ...) {
    const char* last = kEmptyText;
    va_list texts;
    va_start(texts, count);
    for (int i = 0; i < count; ++i) {
        const char* text = va_arg(texts, const char*);
        if (text == nullptr) {
            last = kEmptyText;
            break;
        }
        last = text;
    }
    va_end(texts);
    return last;
}
