// The value prompt: one typed line replaces a shown default.
#include <cstring>
#include <iostream>

#include <hl/console/console.h>

char* AskValue(const char* pszPrompt, char* pszValue) {
    std::cout << (pszPrompt == nullptr ? "" : pszPrompt);
    if (pszValue != nullptr && *pszValue != '\0') std::cout << " [Return = " << pszValue << " ]";
    std::cout << ": " << std::flush;
    if (pszValue == nullptr) return nullptr;

    char line[VALUE_LINE_MAX + 1];
    std::size_t length = 0;
    bool lastKeptIsCr = false; // the last character read was kept and is a carriage return
    int c;
    while ((c = std::cin.get()) != std::char_traits<char>::eof() && c != '\n') {
        lastKeptIsCr = false;
        if (length < VALUE_LINE_MAX) {
            line[length++] = static_cast<char>(c);
            lastKeptIsCr = c == '\r';
        }
    }
    // In text mode a carriage return before the newline belongs to the line end.
    if (c == '\n' && lastKeptIsCr) --length;
    line[length] = '\0';
    if (c == std::char_traits<char>::eof()) std::cin.clear(); // a terminal may give more later
    // The line is a text: it ends at its first zero byte, if any.
    if (line[0] != '\0') std::memcpy(pszValue, line, std::strlen(line) + 1);
    return pszValue;
}
