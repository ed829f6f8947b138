// The value prompt: one typed line replaces a shown default.
#include <cstring>
#include <istream>
#include <ostream>

#include <hl/console/console.h>
#include <hl/platform/process/process.h>

char* AskValue(const char* pszPrompt, char* pszValue) {
    std::ostream& out = hl_internal::process::StandardOutput();
    out << (pszPrompt == nullptr ? "" : pszPrompt);
    if (pszValue != nullptr && *pszValue != '\0') out << " [Return = " << pszValue << " ]";
    out << ": " << std::flush;
    if (pszValue == nullptr) return nullptr;

    std::istream& in = hl_internal::process::StandardInput();
    char line[VALUE_LINE_MAX + 1];
    std::size_t length = 0;
    bool lastKeptIsCr = false; // the last character read was kept and is a carriage return
    int c;
    while ((c = in.get()) != std::char_traits<char>::eof() && c != '\n') {
        lastKeptIsCr = false;
        if (length < VALUE_LINE_MAX) {
            line[length++] = static_cast<char>(c);
            lastKeptIsCr = c == '\r';
        }
    }
    // In text mode a carriage return before the newline belongs to the line end.
    if (c == '\n' && lastKeptIsCr) --length;
    line[length] = '\0';
    if (c == std::char_traits<char>::eof()) in.clear(); // a terminal may give more later
    // The line is a text: it ends at its first zero byte, if any.
    if (line[0] != '\0') std::memcpy(pszValue, line, std::strlen(line) + 1);
    return pszValue;
}
