// KbdCharIn: one key from the controlling terminal in key mode, or from
// standard input when there is no terminal.
#include <cerrno>
#include <istream>
#include <poll.h>
#include <unistd.h>

#include <hl/platform/kbd/hooks.h>
#include <hl/platform/kbd/kbd.h>
#include <hl/platform/process/process.h>

namespace hl_internal::kbd {
namespace {

// How long the bytes of one key's sequence may lag behind its first byte.
constexpr int SEQUENCE_WAIT_MS = 100;

// The terminal's bytes. The byte handed back outlives the call: it is the
// next key.
class TerminalBytes : public ByteSource {
  public:
    explicit TerminalBytes(int fd) : fd_(fd) {}

    int Next(bool wait) override {
        if (pending_ >= 0) {
            int b = pending_;
            pending_ = -1;
            return b;
        }
        failed_ = false;
        if (!wait) {
            pollfd p{fd_, POLLIN, 0};
            int ready;
            while ((ready = poll(&p, 1, SEQUENCE_WAIT_MS)) < 0 && errno == EINTR) {
            }
            if (ready <= 0) return -1;
        }
        for (;;) {
            unsigned char c;
            ssize_t n = read(fd_, &c, 1);
            if (n == 1) return c;
            if (n < 0 && errno == EINTR) continue;
            failed_ = n < 0;
            return -1;
        }
    }
    void PutBack(int byte) override { pending_ = byte; }
    bool Failed() const override { return failed_; }

  private:
    static int pending_;
    int fd_;
    bool failed_ = false;
};
int TerminalBytes::pending_ = -1;

// Without a terminal a key is the next byte of standard input, taken from
// the runtime's standard input stream: the value prompt reads its lines from
// the same stream, so every byte goes to the prompt that asks next, whatever
// mix of prompts a program uses.
APIRET ReadStandardInput(KBDKEYINFO& key) {
    std::istream& in = hl_internal::process::StandardInput();
    if (!in.good()) in.clear(); // more may come after an end of input
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
        const bool failed = in.bad();
        in.clear();
        return failed ? ERROR_READ_FAULT : ERROR_HANDLE_EOF;
    }
    key = KBDKEYINFO{};
    key.chChar = static_cast<UCHAR>(c);
    key.fbStatus = KBDTRF_FINAL_CHAR_IN;
    return NO_ERROR;
}

} // namespace

// The controlling terminal, or standard input without one.
class HostDevice final : public KeyDevice {
  public:
    APIRET CharIn(KBDKEYINFO& key) override;
    APIRET Show(const std::string& text) override;
};

APIRET HostDevice::CharIn(KBDKEYINFO& key) {
    int fd = TerminalFd();
    if (fd < 0) return ReadStandardInput(key);
    if (!EnterKeyMode(fd)) return ERROR_READ_FAULT;
    TerminalBytes bytes(fd);
    bool ok = DecodeTerminalKey(bytes, key);
    LeaveKeyMode();
    if (ok) return NO_ERROR;
    return bytes.Failed() ? ERROR_READ_FAULT : ERROR_HANDLE_EOF;
}

APIRET HostDevice::Show(const std::string& text) {
    return ShowOnTerminal(text);
}

HostDevice g_hostDevice; // constant-initialized, never destroyed

constinit const Hooks* g_hooks = nullptr;

KeyDevice& DeviceInUse() {
    return g_hooks != nullptr && g_hooks->device != nullptr ? *g_hooks->device : g_hostDevice;
}

} // namespace hl_internal::kbd

APIRET KbdCharIn(KBDKEYINFO* key, USHORT wait, HKBD kbd) {
    if (key == nullptr || wait != IO_WAIT) return ERROR_INVALID_PARAMETER;
    if (kbd != 0) return ERROR_INVALID_HANDLE;
    return hl_internal::kbd::DeviceInUse().CharIn(*key);
}
