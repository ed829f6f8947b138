// Heap areas of an exact size for the text tests: under AddressSanitizer a
// write one byte past such an area is reported at once.
#pragma once

#include <cstring>
#include <memory>
#include <string>

namespace texttest {

// An area of exactly `size` bytes holding `text` (cut to the area, not
// terminated when it does not fit) and then `fill` bytes.
class Area {
  public:
    explicit Area(std::size_t size, const std::string& text = "", char fill = '#')
        : size_(size), bytes_(new char[size]) {
        std::memset(bytes_.get(), fill, size);
        std::memcpy(bytes_.get(), text.data(), text.size() < size ? text.size() : size);
        if (text.size() < size) bytes_[text.size()] = '\0';
    }
    char* get() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // The bytes of the area up to the first terminator.
    std::string str() const { return std::string(bytes_.get(), strnlen(bytes_.get(), size_)); }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

// An area that holds `text` with its terminator and nothing more.
inline Area Exact(const std::string& text) {
    return Area(text.size() + 1, text);
}

} // namespace texttest
