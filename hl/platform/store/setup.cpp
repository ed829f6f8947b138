// Setup strings: "KEY=value;" entries one after another.
//
// Keys are letters, digits and "_", compared without case (stored in upper
// case). Blanks and tabs before and after a key are ignored, so that
// "TITLE=a; ICON=b;" sets TITLE and ICON; a blank inside a key ("BAD KEY=v")
// refuses the string. Values are kept exactly as written, blanks included,
// up to the next ";" or the end. An entry that is empty or holds only
// blanks and tabs is skipped; a later entry for a key wins.
#include <cctype>
#include <cstring>

#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>

namespace {

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

} // namespace

bool hl_internal::store::ParseSetup(PCSZ setup, std::map<std::string, std::string>& settings) {
    std::map<std::string, std::string> out;
    if (setup != nullptr) {
        const char* p = setup;
        while (*(p = SkipBlanks(p)) != '\0') {
            if (*p == ';') { // an empty entry is skipped
                ++p;
                continue;
            }
            std::string key;
            for (; std::isalnum(static_cast<unsigned char>(*p)) || *p == '_'; ++p)
                key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            const char* eq = SkipBlanks(p);
            if (*eq != '=' || key.empty()) return false;
            const char* end = std::strchr(eq + 1, ';');
            size_t len = end ? static_cast<size_t>(end - (eq + 1)) : std::strlen(eq + 1);
            out[key] = std::string(eq + 1, len);
            p = end ? end + 1 : eq + 1 + len;
        }
    }
    settings.swap(out);
    return true;
}
