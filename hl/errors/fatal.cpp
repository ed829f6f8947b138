// The fatal exits: an error text to the error stream, then the end of the
// process with the error code as its result code.
#include <ostream>

#include <hl/errors/errors.h>
#include <hl/platform/os2.h>

namespace {

// Retrieves system message `code` into `message` (FATAL_MESSAGE_SIZE bytes,
// zero-cleared by the caller), with `insertion` as its one insertion text or
// with none when it is null. Whatever the retrieval leaves is the text.
void RetrieveMessage(uint32_t code, const char* insertion, char* message) {
    PCSZ table[1] = {insertion};
    ULONG length = 0;
    DosGetMessage(insertion ? table : nullptr, insertion ? 1 : 0, message,
                  static_cast<ULONG>(FATAL_MESSAGE_SIZE), code, PLATFORM_SYSTEM_MESSAGE_FILE,
                  &length);
    message[FATAL_MESSAGE_SIZE - 1] = '\0';
}

} // namespace

void FatalError(uint32_t ulCode, const char* pszText, const char* pszDetail) {
    char message[FATAL_MESSAGE_SIZE] = {};
    std::ostream& stream = GetErrorStream();
    const char* text = pszText ? pszText : "";
    const char* detail = pszDetail ? pszDetail : "";
    if (ulCode >= 1 && ulCode <= 0xFFFE) {
        RetrieveMessage(ulCode, text, message);
        stream << message << std::flush;
    } else {
        stream << text << ' ' << detail << std::endl;
    }
    DosExit(EXIT_PROCESS, ulCode);
}

int FatalOS2Error(uint32_t ulCode, const char* pszText, const char* pszInsertion) {
    char message[FATAL_MESSAGE_SIZE] = {};
    if (ulCode == 0) return 0;
    std::ostream& stream = GetErrorStream();
    RetrieveMessage(ulCode, pszInsertion, message);
    if (pszText) stream << pszText;
    stream << ' ' << message << std::flush;
    DosExit(EXIT_PROCESS, ulCode);
}
