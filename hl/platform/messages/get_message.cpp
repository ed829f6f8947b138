// DosGetMessage: system messages from the host's message table.
#include <cstdio>
#include <cstring>
#include <string>

#include <hl/platform/messages/messages.h>
#include <hl/platform/os2.h>

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `file` names the system message file, in any case and with or
// without a drive and directory in front.
bool IsSystemMessageFile(PCSZ file) {
    if (!file) return false;
    PCSZ base = file;
    for (PCSZ p = file; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    PCSZ want = PLATFORM_SYSTEM_MESSAGE_FILE;
    for (; *base && *want; ++base, ++want)
        if (Upper(*base) != *want) return false;
    return *base == '\0' && *want == '\0';
}

// "SYSnnnn: " + `text` with its insertion fields filled + line end. A field
// "%n" (n = 1..9) takes table[n - 1] when n <= count (a null entry is the
// empty text); a field without a text stays as written.
std::string Compose(ULONG number, PCSZ text, PCSZ const* table, ULONG count) {
    char head[24];
    std::snprintf(head, sizeof head, "SYS%04lu: ", static_cast<unsigned long>(number));
    std::string out = head;
    for (PCSZ p = text; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            ULONG n = static_cast<ULONG>(p[1] - '0');
            if (n <= count) {
                if (table[n - 1]) out += table[n - 1];
                ++p;
                continue;
            }
        }
        out += *p;
    }
    out += '\n';
    return out;
}

// The text of a failure of the retrieval itself, with up to two insertions.
std::string Failure(APIRET rc, PCSZ first = "", PCSZ second = "") {
    PCSZ table[2] = {first ? first : "", second ? second : ""};
    PCSZ text = hl_internal::messages::MessageText(rc);
    return Compose(rc, text ? text : "", table, 2);
}

} // namespace

APIRET DosGetMessage(PCSZ const* table, ULONG count, char* buffer, ULONG size, ULONG number,
                     PCSZ file, ULONG* length) {
    if (length) *length = 0;
    if (!buffer) return ERROR_INVALID_PARAMETER;

    APIRET rc = NO_ERROR;
    std::string message;
    PCSZ text = hl_internal::messages::MessageText(number);
    if (count > PLATFORM_MAX_INSERTIONS) {
        rc = ERROR_MR_INV_IVCOUNT;
        message = Failure(rc);
    } else if (count > 0 && !table) {
        rc = ERROR_INVALID_PARAMETER;
        message = Failure(rc);
    } else if (!IsSystemMessageFile(file)) {
        rc = ERROR_MR_UN_ACC_MSGF;
        message = Failure(rc, file);
    } else if (!text) {
        rc = ERROR_MR_MID_NOT_FOUND;
        message = Failure(rc, std::to_string(number).c_str(), file);
    } else {
        message = Compose(number, text, table, count);
    }

    if (size == 0) return rc == NO_ERROR ? ERROR_MR_MSG_TOO_LONG : rc;
    size_t placed = message.size();
    if (placed > size - 1) {
        placed = size - 1;
        if (rc == NO_ERROR) rc = ERROR_MR_MSG_TOO_LONG;
    }
    std::memcpy(buffer, message.data(), placed);
    buffer[placed] = '\0';
    if (length) *length = static_cast<ULONG>(placed);
    return rc;
}
