// GetKeyValue: the value word that an arena of "KEY=value" entries gives to a
// key.
#include <hl/platform/process/process.h>
#include <hl/text/cstring.h>

#include <hl/platform/os2.h>

#include <cstring>

namespace {

// The checks of the arguments are on in every build. A failed one names the
// module CSTRING and the line of its argument, which scripts that read the
// diagnostic may match.
constexpr const char* kModule = "CSTRING";
constexpr unsigned kLineValue = 88;
constexpr unsigned kLineArena = 89;
constexpr unsigned kLineKey = 90;

bool IsOperator(char c) {
    return c != '\0' && std::strchr("><!}{=", c) != nullptr;
}

// White space as the C locale's isspace has it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

char* GetKeyValue(const char* pszKey, const char* pszArena, char* pszValue) {
    if (pszValue == nullptr)
        hl_internal::process::AssertFail("pszValue != NULL", kModule, kLineValue,
                                         __PRETTY_FUNCTION__);
    if (pszArena == nullptr)
        hl_internal::process::AssertFail("pszArena != NULL", kModule, kLineArena,
                                         __PRETTY_FUNCTION__);
    if (pszKey == nullptr)
        hl_internal::process::AssertFail("pszKey != NULL", kModule, kLineKey, __PRETTY_FUNCTION__);

    const char* p = std::strstr(pszArena, pszKey);
    if (p == nullptr) return nullptr;

    // One or more characters that are not operators: the key and anything up
    // to the next operator.
    const char* start = p;
    while (*p != '\0' && !IsOperator(*p))
        ++p;
    if (p == start || *p == '\0') return pszValue;
    // One or more operator characters, then any white space.
    while (IsOperator(*p))
        ++p;
    while (IsSpace(*p))
        ++p;
    // The value word.
    if (*p == '\0') return pszValue;
    std::size_t length = 0;
    while (p[length] != '\0' && !IsSpace(p[length]))
        ++length;
    std::memcpy(pszValue, p, length);
    pszValue[length] = '\0';
    return pszValue;
}
