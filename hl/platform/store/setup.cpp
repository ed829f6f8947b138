// Setup strings: "KEY=value;" entries one after another.
//
// Keys are letters, digits and "_", compared without case (stored in upper
// case). Blanks and tabs before and after a key are ignored, so that
// "TITLE=a; ICON=b;" sets TITLE and ICON; a blank inside a key ("BAD KEY=v")
// refuses the string. Values are kept exactly as written, blanks included,
// up to the next ";" or the end. An entry that is empty or holds only
// blanks and tabs is skipped; a later entry for a key wins.
//
// ComposeSetup writes the other way, and is the only code that does: what
// it says stands is exactly what ParseSetup gives back unchanged.
#include <cctype>
#include <cstring>

#include <hl/platform/os2.h>
#include <hl/platform/store/classes.h>
#include <hl/platform/store/store.h>

namespace {

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// True for a value ParseSetup reads back as it is: no ";" (which ends it)
// and no NUL (which ends the whole text).
bool ValueStands(const std::string& value) {
    return value.find(';') == std::string::npos && value.find('\0') == std::string::npos;
}

// True for a key ParseSetup reads back as it is: letters, digits and "_",
// upper-cased already.
bool KeyStands(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!(std::isupper(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return key != "OBJECTID" && key != "TITLE";
}

void Append(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += value;
    out += ';';
}

} // namespace

std::string hl_internal::store::ComposeSetup(const std::string& objectId, const std::string& title,
                                             const SetupEntries& settings, bool* stands) {
    std::size_t size = 7 + title.size() + (objectId.empty() ? 0 : 10 + objectId.size());
    for (const auto& [key, value] : settings)
        size += key.size() + value.size() + 2;
    std::string out;
    out.reserve(size);
    bool ok = ValueStands(title) &&
              (objectId.empty() ||
               (objectId.find('\0') == std::string::npos && IsWellFormedId(objectId.c_str())));
    if (!objectId.empty()) Append(out, "OBJECTID", objectId);
    Append(out, "TITLE", title);
    const std::string* previous = nullptr;
    for (const auto& [key, value] : settings) {
        ok = ok && KeyStands(key) && ValueStands(value) && (previous == nullptr || *previous < key);
        previous = &key;
        Append(out, key.c_str(), value);
    }
    if (stands != nullptr) *stands = ok;
    return out;
}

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
