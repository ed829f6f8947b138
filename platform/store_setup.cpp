// Setup strings: "KEY=value;" entries one after another.
#include <cctype>
#include <cstring>

#include <hl/platform/internal.h>
#include <hl/platform/os2.h>

bool hl_internal::PlatformParseSetup(PCSZ setup, std::map<std::string, std::string>& settings) {
    std::map<std::string, std::string> out;
    if (setup != nullptr) {
        const char* p = setup;
        while (*p != '\0') {
            if (*p == ';') { // an empty entry is skipped
                ++p;
                continue;
            }
            const char* eq = p;
            std::string key;
            while (*eq != '\0' && *eq != '=' && *eq != ';') {
                unsigned char c = static_cast<unsigned char>(*eq);
                if (!std::isalnum(c) && c != '_') return false;
                key += static_cast<char>(std::toupper(c));
                ++eq;
            }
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
