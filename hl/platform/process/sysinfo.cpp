// DosQuerySysInfo: the system version, from the OS2_VERSION setting.
#include <cstdlib>
#include <cstring>

#include <hl/platform/os2.h>

namespace {

constexpr ULONG MAX_VERSION_PART = 65535;

// Reads decimal digits at `*p` into `value`, moving `*p` past them. False
// when there are none or the number is above MAX_VERSION_PART.
bool ReadPart(const char** p, ULONG& value) {
    const char* s = *p;
    if (*s < '0' || *s > '9') return false;
    value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + static_cast<ULONG>(*s - '0');
        if (value > MAX_VERSION_PART) return false;
    }
    *p = s;
    return true;
}

// "MAJOR.MINOR" => the two numbers; false for anything else.
bool ParseVersion(const char* text, ULONG& major, ULONG& minor) {
    if (!ReadPart(&text, major) || *text != '.') return false;
    ++text;
    return ReadPart(&text, minor) && *text == '\0';
}

} // namespace

APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, ULONG size) {
    if (buffer == nullptr || first > last || first < QSV_VERSION_MAJOR || last > QSV_VERSION_MINOR)
        return ERROR_INVALID_PARAMETER;
    ULONG count = last - first + 1;
    if (size < count * sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;

    const char* setting = std::getenv("OS2_VERSION");
    if (setting == nullptr) return ERROR_INVALID_FUNCTION;
    ULONG version[2];
    if (!ParseVersion(setting, version[0], version[1])) return ERROR_INVALID_PARAMETER;
    std::memcpy(buffer, &version[first - QSV_VERSION_MAJOR], count * sizeof(ULONG));
    return NO_ERROR;
}
