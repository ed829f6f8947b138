// tw's arguments: handles and object IDs.
#include <cstring>

#include <hl/command/tw.h>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// One pass notes what kinds of characters occur, then the checks run from the most general fault
// to the most specific, so " +5" is told about its blank and not its sign. `*handle` is written on
// success alone.
const char* tw::ParseHandle(const char* text, HOBJECT* handle) {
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
    // Stopping once the value passes 32 bits keeps the 64-bit sum from overflowing on a long run
    // of digits.
    for (std::size_t i = 0; i < length && value <= 0xFFFFFFFFull; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (length > 10 || value > 0xFFFFFFFFull) return "a handle has 32 bits: 1 to 4294967295";
    *handle = static_cast<HOBJECT>(value);
    return nullptr;
}

int tw::FindObject(const char* object, HOBJECT* handle) {
    // The first character decides: without "<" the text must be a handle, and the store is not
    // asked.
    if (*object != '<') {
        const char* problem = ParseHandle(object, handle);
        return problem ? Report(TW_USAGE, object, problem) : TW_OK;
    }
    const std::size_t length = std::strlen(object);
    // Checked before the query, so that the message can give both the limit and the length found.
    if (length > WP_MAX_OBJECTID)
        return Report(TW_USAGE, object,
                      "an object ID holds at most " + std::to_string(WP_MAX_OBJECTID) +
                          " characters, angle brackets included; this one has " +
                          std::to_string(length) + " (INVALID_OBJECTID)");
    *handle = WinQueryObject(object);
    if (*handle != 0) return TW_OK;
    // The low 16 bits hold the error number; the severity above them would spoil the comparison
    // below.
    const ULONG error = WinGetLastError(NULLHANDLE) & 0xFFFF;
    if (error == WPERR_INVALID_OBJECTID)
        return Report(TW_USAGE, object,
                      "ill-formed object ID: write it as <NAME>, without \";\", \"<\", \">\" or "
                      "control characters in the name (INVALID_OBJECTID)");
    return Report(TW_REFUSED, object, Reason(error, LastDesktopStoreFault()));
}
