// Shared pieces of the fuzz targets: reading a target's arguments from the
// fuzzed bytes, heap areas of an exact size, and the check that stops a run.
//
// Every target defines LLVMFuzzerTestOneInput. The fuzz build links it with
// libFuzzer; the test suite links the same file with a replay main that runs
// every file of the target's corpus and regression folders through it.
//
// Input layout: a target first takes its numbers (fixed-size, little-endian,
// 0 past the end of the input), then its texts, each running up to the next
// zero byte or to the end of the input. A text can thus never hold a zero
// byte, and every text handed to a routine is terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }

    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // The bytes up to the next zero byte (which is taken too) or the end.
    std::string Text() {
        const std::size_t begin = at_;
        while (at_ < size_ && data_[at_] != 0)
            ++at_;
        std::string text(reinterpret_cast<const char*>(data_ + begin), at_ - begin);
        if (at_ < size_) ++at_;
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A heap area of exactly `size` bytes: under AddressSanitizer any access past
// its end is reported at once. Filled with `fill`; a text given is copied in
// with its terminator (the area must hold it).
class Area {
  public:
    explicit Area(std::size_t size, char fill = '#') : size_(size), bytes_(new char[size]) {
        if (size != 0) std::memset(bytes_.get(), fill, size);
    }
    Area(std::size_t size, const std::string& text, char fill = '#') : Area(size, fill) {
        std::memcpy(bytes_.get(), text.c_str(), text.size() + 1);
    }
    // An area that holds `text` and its terminator and nothing more.
    static Area Of(const std::string& text) { return Area(text.size() + 1, text); }

    char* get() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // The bytes up to the first terminator inside the area.
    std::string str() const { return std::string(bytes_.get(), strnlen(bytes_.get(), size_)); }
    bool Terminated() const { return std::memchr(bytes_.get(), 0, size_) != nullptr; }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

// A text shown in a failure report: printable ASCII as it is, every other
// byte as \xNN, cut after `limit` bytes.
inline std::string Show(const std::string& text, std::size_t limit = 300) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (text.size() > limit) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out + "\"";
}

// Reports a broken rule and aborts: libFuzzer keeps the input as a crash, the
// replay fails.
[[noreturn]] inline void Fail(const char* where, const std::string& what) {
    std::fprintf(stderr, "\nFUZZ CHECK FAILED in %s: %s\n", where, what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Compares a routine's text result with the model's.
inline void ExpectText(const char* where, const std::string& got, const std::string& want,
                       const std::string& context) {
    if (got != want) Fail(where, context + "\n  got  " + Show(got) + "\n  want " + Show(want));
}

inline void ExpectNumber(const char* where, long long got, long long want,
                         const std::string& context) {
    if (got != want)
        Fail(where,
             context + "\n  got  " + std::to_string(got) + "\n  want " + std::to_string(want));
}

} // namespace fuzz

#define FUZZ_CHECK(cond, context)                                                                  \
    do {                                                                                           \
        if (!(cond)) ::fuzz::Fail(__func__, std::string("`" #cond "` failed: ") + (context));      \
    } while (0)
