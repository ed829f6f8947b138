// The keyboard's test seams (testing.h): a key device that decodes the keys
// a test gives as a terminal's bytes and keeps what would be shown.
#include <hl/platform/kbd/hooks.h>
#include <hl/platform/kbd/kbd.h>
#include <hl/platform/kbd/testing.h>

namespace {

// The keys of the test, one byte at a time; none past the last.
class KeyBytes : public hl_internal::kbd::ByteSource {
  public:
    explicit KeyBytes(const std::string& keys) : keys_(keys) {}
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

class TestDevice final : public hl_internal::kbd::KeyDevice {
  public:
    explicit TestDevice(const std::string& keys) : bytes_(keys) {}
    APIRET CharIn(KBDKEYINFO& key) override {
        return hl_internal::kbd::DecodeTerminalKey(bytes_, key) ? NO_ERROR : ERROR_HANDLE_EOF;
    }
    APIRET Show(const std::string& text) override {
        echo_ += text;
        return NO_ERROR;
    }
    std::string TakeEcho() {
        std::string echo;
        echo.swap(echo_);
        return echo;
    }

  private:
    KeyBytes bytes_;
    std::string echo_;
};

TestDevice* g_device = nullptr;
hl_internal::kbd::Hooks g_testHooks;

} // namespace

void hl_internal::kbd::UseKeySource(const std::string& keys) {
    delete g_device;
    g_device = new TestDevice(keys);
    g_testHooks.device = g_device;
    g_hooks = &g_testHooks;
}

std::string hl_internal::kbd::TakeEcho() {
    return g_device != nullptr ? g_device->TakeEcho() : std::string();
}

void hl_internal::kbd::UseTerminal() {
    g_hooks = nullptr;
    delete g_device;
    g_device = nullptr;
}
