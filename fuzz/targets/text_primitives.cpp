// String primitives: DuplicateString, LastChar, ReverseString,
// FindBreakPoint, ReplaceChar, CopyMaxChars, CopyString, CopyToBuffer and
// FillToWidth, each against the rule of its contract, in areas of exactly
// the size the contract asks for.
//
// Input: from (byte), to (byte), then u32 numbers for the column, the count,
// the size, the width and the shift of CopyString, then the text.
#include "fuzz/support/fuzz_input.h"
#include <hl/text/cstring.h>

#include <algorithm>

using fuzz::Area;
using fuzz::ExpectNumber;
using fuzz::ExpectText;
using fuzz::Show;

namespace {

// A number in -8 .. length + 7 from a fuzzed word: around the text's ends.
int AroundLength(std::uint32_t raw, std::size_t length) {
    return static_cast<int>(raw % (length + 16)) - 8;
}

void CheckDuplicate(const std::string& text) {
    Area in = Area::Of(text);
    char* copy = DuplicateString(in.get());
    FUZZ_CHECK(copy != nullptr && copy != in.get(), "DuplicateString " + Show(text));
    ExpectText("DuplicateString", copy, text, Show(text));
    delete[] copy;
    FUZZ_CHECK(DuplicateString(nullptr) == nullptr, "DuplicateString(nullptr)");
}

void CheckLastAndReverse(const std::string& text) {
    Area area = Area::Of(text);
    const char* last = LastChar(static_cast<const char*>(area.get()));
    FUZZ_CHECK(last == area.get() + (text.empty() ? 0 : text.size() - 1), "LastChar " + Show(text));
    FUZZ_CHECK(ReverseString(area.get()) == area.get(), "ReverseString " + Show(text));
    ExpectText("ReverseString", area.str(), std::string(text.rbegin(), text.rend()), Show(text));
}

void CheckBreakPoint(const std::string& text, int column) {
    Area area = Area::Of(text);
    const char* got = FindBreakPoint(static_cast<const char*>(area.get()), column);
    const std::string context =
        "FindBreakPoint " + Show(text) + " column " + std::to_string(column);
    if (text.empty()) {
        FUZZ_CHECK(got == nullptr, context);
        return;
    }
    const std::size_t c = column < 0 ? 0 : static_cast<std::size_t>(column);
    std::size_t want = c;
    if (c >= text.size()) {
        want = text.size() - 1;
    } else {
        for (std::size_t i = c; i >= 1; --i)
            if (text[i] == ' ') {
                want = i;
                break;
            }
    }
    FUZZ_CHECK(got != nullptr, context);
    ExpectNumber("FindBreakPoint", got - area.get(), static_cast<long long>(want), context);
}

void CheckReplaceChar(const std::string& text, char from, char to) {
    std::string want = text;
    int count = 0;
    if (from != '\0')
        for (char& c : want)
            if (c == from) {
                c = to;
                ++count;
            }
    want = want.substr(0, want.find('\0'));
    Area area = Area::Of(text);
    const std::string context = "ReplaceChar " + Show(text) + " from " +
                                std::to_string(static_cast<unsigned char>(from)) + " to " +
                                std::to_string(static_cast<unsigned char>(to));
    ExpectNumber("ReplaceChar", ReplaceChar(area.get(), from, to), count, context);
    ExpectText("ReplaceChar", area.str(), want, context);
}

void CheckCopies(const std::string& text, int count, unsigned size) {
    Area source = Area::Of(text);
    {
        Area out(static_cast<std::size_t>(std::max(count, 0)) + 1);
        const std::string context =
            "CopyMaxChars " + Show(text) + " count " + std::to_string(count);
        FUZZ_CHECK(CopyMaxChars(out.get(), source.get(), count) == out.get(), context);
        ExpectText("CopyMaxChars", out.str(),
                   text.substr(0, static_cast<std::size_t>(std::max(count, 0))), context);
    }
    {
        // The terminator is written in every case: a size of 0 still names
        // an area of one byte, which ends up empty.
        Area out(std::max(size, 1u), '#');
        const std::string context = "CopyToBuffer " + Show(text) + " size " + std::to_string(size);
        FUZZ_CHECK(CopyToBuffer(out.get(), source.get(), size) == out.get(), context);
        ExpectText("CopyToBuffer", out.str(), text.substr(0, size == 0 ? 0 : size - 1), context);
    }
}

void CheckCopyString(const std::string& text, std::size_t shift) {
    // The tail moved toward the front inside the same text.
    Area area = Area::Of(text);
    FUZZ_CHECK(CopyString(area.get(), area.get() + shift) == area.get(), "CopyString");
    ExpectText("CopyString", area.str(), text.substr(shift),
               Show(text) + " from index " + std::to_string(shift));
}

void CheckFill(const std::string& text, unsigned width) {
    std::string want;
    if (width > 0) {
        if (text.size() >= width) {
            want = text.substr(0, width - 1);
        } else if (!text.empty()) {
            for (unsigned i = 0; i < width; ++i)
                want += text[i % text.size()];
        }
    }
    Area out(static_cast<std::size_t>(width) + 1);
    const std::string context = "FillToWidth " + Show(text) + " width " + std::to_string(width);
    FUZZ_CHECK(FillToWidth(out.get(), text.c_str(), width) == out.get(), context);
    ExpectText("FillToWidth", out.str(), want, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const char from = static_cast<char>(input.Byte());
    const char to = static_cast<char>(input.Byte());
    const std::uint32_t column = input.U32();
    const std::uint32_t count = input.U32();
    const std::uint32_t areaSize = input.U32();
    const std::uint32_t width = input.U32();
    const std::uint32_t shift = input.U32();
    const std::string text = input.Text();

    CheckDuplicate(text);
    CheckLastAndReverse(text);
    CheckBreakPoint(text, AroundLength(column, text.size()));
    CheckReplaceChar(text, from, to);
    CheckCopies(text, AroundLength(count, text.size()),
                static_cast<unsigned>(areaSize % (text.size() + 16)));
    CheckCopyString(text, shift % (text.size() + 1));
    CheckFill(text, width % 2048);
    return 0;
}
