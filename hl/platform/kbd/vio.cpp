// VioWrtTTY: characters written straight to the terminal.
#include <cerrno>
#include <string>
#include <unistd.h>

#include <hl/platform/kbd/kbd.h>

namespace {

// The codes the terminal is given: the printable ones and the controls that
// the console acts on.
bool Shown(unsigned char c) {
    return (c >= 0x20 && c <= 0x7E) || c == 7 || c == 8 || c == 9 || c == 10 || c == 13;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

APIRET hl_internal::kbd::ShowOnTerminal(const std::string& text) {
    int fd = hl_internal::kbd::TerminalFd();
    if (fd < 0 || text.empty()) return NO_ERROR;
    return WriteAll(fd, text) ? NO_ERROR : ERROR_WRITE_FAULT;
}

APIRET VioWrtTTY(PCSZ text, USHORT length, HVIO vio) {
    if (vio != 0) return ERROR_INVALID_HANDLE;
    if (length == 0) return NO_ERROR;
    if (text == nullptr) return ERROR_INVALID_PARAMETER;
    std::string shown;
    for (USHORT i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (Shown(c)) shown += static_cast<char>(c);
    }
    return hl_internal::kbd::DeviceInUse().Show(shown);
}
