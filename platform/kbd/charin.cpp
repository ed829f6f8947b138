// KbdCharIn: one key from the controlling terminal in key mode, from
// standard input when there is no terminal, or from the keys a test put in
// place of the terminal.
#include <cerrno>
#include <iostream>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include <hl/platform/kbd/kbd.h>
#include <hl/platform/kbd/testing.h>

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

// The keys of the test seam.
class SeamBytes : public ByteSource {
  public:
    explicit SeamBytes(const std::string& keys) : keys_(keys) {}
    int Next(bool) override {
        if (pending_ >= 0) {
            int b = pending_;
            pending_ = -1;
            return b;
        }
        if (pos_ >= keys_.size()) return -1;
        return static_cast<unsigned char>(keys_[pos_++]);
    }
    void PutBack(int byte) override { pending_ = byte; }

  private:
    std::string keys_;
    size_t pos_ = 0;
    int pending_ = -1;
};

std::optional<SeamBytes> g_seam;
std::string g_seamEcho;

// Without a terminal a key is the next byte of standard input, taken from
// the runtime's standard input stream: the value prompt reads its lines from
// the same stream, so every byte goes to the prompt that asks next, whatever
// mix of prompts a program uses.
APIRET ReadStandardInput(KBDKEYINFO& key) {
    if (!std::cin.good()) std::cin.clear(); // more may come after an end of input
    const int c = std::cin.get();
    if (c == std::char_traits<char>::eof()) {
        const bool failed = std::cin.bad();
        std::cin.clear();
        return failed ? ERROR_READ_FAULT : ERROR_HANDLE_EOF;
    }
    key = KBDKEYINFO{};
    key.chChar = static_cast<UCHAR>(c);
    key.fbStatus = KBDTRF_FINAL_CHAR_IN;
    return NO_ERROR;
}

} // namespace

bool EchoToSeam(const std::string& text) {
    if (!g_seam) return false;
    g_seamEcho += text;
    return true;
}

} // namespace hl_internal::kbd

APIRET KbdCharIn(KBDKEYINFO* key, USHORT wait, HKBD kbd) {
    if (key == nullptr || wait != IO_WAIT) return ERROR_INVALID_PARAMETER;
    if (kbd != 0) return ERROR_INVALID_HANDLE;
    if (hl_internal::kbd::g_seam)
        return hl_internal::kbd::DecodeTerminalKey(*hl_internal::kbd::g_seam, *key)
                   ? NO_ERROR
                   : ERROR_HANDLE_EOF;

    int fd = hl_internal::kbd::TerminalFd();
    if (fd < 0) return hl_internal::kbd::ReadStandardInput(*key);
    if (!hl_internal::kbd::EnterKeyMode(fd)) return ERROR_READ_FAULT;
    hl_internal::kbd::TerminalBytes bytes(fd);
    bool ok = hl_internal::kbd::DecodeTerminalKey(bytes, *key);
    hl_internal::kbd::LeaveKeyMode();
    if (ok) return NO_ERROR;
    return bytes.Failed() ? ERROR_READ_FAULT : ERROR_HANDLE_EOF;
}

void hl_internal::kbd::UseKeySource(const std::string& keys) {
    hl_internal::kbd::g_seam.emplace(keys);
    hl_internal::kbd::g_seamEcho.clear();
}

std::string hl_internal::kbd::TakeEcho() {
    std::string echo;
    echo.swap(hl_internal::kbd::g_seamEcho);
    return echo;
}

void hl_internal::kbd::UseTerminal() {
    hl_internal::kbd::g_seam.reset();
    hl_internal::kbd::g_seamEcho.clear();
}
