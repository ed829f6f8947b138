// The library's exception classes.
#include <cstdio>

#include <hl/time/datetime.h>

CException::CException() : szText{} {}

const char* CException::GetText() const {
    return szText;
}

CTimeException::CTimeException(int32_t code, const char* text) {
    std::snprintf(szText, sizeof szText, "Time Error: %s %ld", text ? text : "", long(code));
}

const char* CTimeException::GetText() const {
    return szText;
}
