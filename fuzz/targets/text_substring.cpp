// Substring edits: ReplaceFirst, ReplaceRepeated, ReplaceAll, InsertAt and
// CollapsePattern, each against a plain std::string model of its rules.
//
// Input: position (u32), flags (byte), then the texts: text, pattern,
// replacement (also the insertion of InsertAt).
//   flags bit 0: ReplaceRepeated writes into the text's own area
//   flags bit 1: ReplaceAll gets a null replacement
#include "fuzz/support/fuzz_input.h"
#include <hl/text/cstring.h>

#include <algorithm>

using fuzz::Area;
using fuzz::ExpectNumber;
using fuzz::ExpectText;
using fuzz::Show;

namespace {

std::string Context(const std::string& text, const std::string& pattern,
                    const std::string& replacement) {
    return "text " + Show(text) + " pattern " + Show(pattern) + " replacement " + Show(replacement);
}

// The first occurrence replaced; `replaced` tells whether there was one.
std::string ModelReplaceFirst(const std::string& text, const std::string& pattern,
                              const std::string& replacement, bool& replaced) {
    const std::size_t at = text.find(pattern);
    replaced = at != std::string::npos;
    if (!replaced) return text;
    return text.substr(0, at) + replacement + text.substr(at + pattern.size());
}

// Up to 201 replacements of the first occurrence. Every step reads the whole
// text before it (the first step the text as handed in) and its result is
// cut to 255 characters, the work areas' bound; a text handed in longer
// without an occurrence comes out cut as well.
std::string ModelReplaceRepeated(const std::string& text, const std::string& pattern,
                                 const std::string& replacement) {
    constexpr std::size_t longest = REPLACE_REPEATED_AREA - 1;
    std::string s = text;
    for (int step = 0; step < 201; ++step) {
        bool replaced = false;
        s = ModelReplaceFirst(s, pattern, replacement, replaced);
        if (s.size() > longest) s.resize(longest);
        if (!replaced) break;
    }
    return s;
}

// Every occurrence, left to right, without overlaps; the inserted
// replacement is not searched again.
std::string ModelReplaceAll(const std::string& text, const std::string& pattern,
                            const std::string& replacement, int& count) {
    count = 0;
    if (pattern.empty() || text.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + pattern.size();
        ++count;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The first character of the first occurrence removed, again and again,
// searching from the start each time.
std::string ModelCollapse(std::string text, const std::string& pattern) {
    if (pattern.empty()) return text;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern))
        text.erase(at, 1);
    return text;
}

void CheckReplaceFirst(const std::string& text, const std::string& pattern,
                       const std::string& replacement) {
    bool replaced = false;
    const std::string want = ModelReplaceFirst(text, pattern, replacement, replaced);
    Area in = Area::Of(text);
    Area out(want.size() + 1); // the output area must hold the result, no more
    const int result = ReplaceFirst(in.get(), pattern.c_str(), replacement.c_str(), out.get());
    const std::string context = "ReplaceFirst " + Context(text, pattern, replacement);
    ExpectNumber("ReplaceFirst", result, replaced ? 1 : 0, context);
    ExpectText("ReplaceFirst", out.str(), want, context);
    ExpectText("ReplaceFirst", in.str(), text, context + " (the text changed)");
}

void CheckReplaceRepeated(const std::string& text, const std::string& pattern,
                          const std::string& replacement, bool inPlace) {
    const std::string want = ModelReplaceRepeated(text, pattern, replacement);
    const std::string context = "ReplaceRepeated " + Context(text, pattern, replacement);
    if (inPlace) {
        // The output area may be the text's own: it must then hold any
        // result as well as the text.
        Area area(std::max(text.size() + 1, REPLACE_REPEATED_AREA), text);
        char* result =
            ReplaceRepeated(area.get(), pattern.c_str(), replacement.c_str(), area.get());
        FUZZ_CHECK(result == area.get(), context);
        ExpectText("ReplaceRepeated", area.str(), want, context + " (in place)");
    } else {
        Area in = Area::Of(text);
        Area out(REPLACE_REPEATED_AREA);
        char* result = ReplaceRepeated(in.get(), pattern.c_str(), replacement.c_str(), out.get());
        FUZZ_CHECK(result == out.get(), context);
        ExpectText("ReplaceRepeated", out.str(), want, context);
        ExpectText("ReplaceRepeated", in.str(), text, context + " (the text changed)");
    }
}

void CheckReplaceAll(const std::string& text, const std::string& pattern,
                     const std::string& replacement, bool nullReplacement) {
    const std::string context = "ReplaceAll " + Context(text, pattern, replacement);
    if (nullReplacement) {
        Area area = Area::Of(text);
        ExpectNumber("ReplaceAll", ReplaceAll(area.get(), pattern.c_str(), nullptr), 0,
                     context + " (null replacement)");
        ExpectText("ReplaceAll", area.str(), text, context + " (null replacement)");
        return;
    }
    int count = 0;
    const std::string want = ModelReplaceAll(text, pattern, replacement, count);
    // Room for the text as it was and as it grows, and not one byte more.
    Area area(std::max(text.size(), want.size()) + 1, text);
    ExpectNumber("ReplaceAll", ReplaceAll(area.get(), pattern.c_str(), replacement.c_str()), count,
                 context);
    ExpectText("ReplaceAll", area.str(), want, context);
}

void CheckInsertAt(const std::string& text, std::size_t position, const std::string& insertion) {
    const std::string want = text.substr(0, position) + insertion + text.substr(position);
    Area in = Area::Of(text);
    Area out(want.size() + 1);
    char* result = InsertAt(in.get(), in.get() + position, insertion.c_str(), out.get());
    const std::string context = "InsertAt " + Show(text) + " at " + std::to_string(position) +
                                " insertion " + Show(insertion);
    FUZZ_CHECK(result == out.get(), context);
    ExpectText("InsertAt", out.str(), want, context);
}

void CheckCollapse(const std::string& text, const std::string& pattern) {
    const std::string want = ModelCollapse(text, pattern);
    Area area = Area::Of(text);
    char* result = CollapsePattern(area.get(), pattern.c_str());
    const std::string context = "CollapsePattern " + Show(text) + " pattern " + Show(pattern);
    FUZZ_CHECK(result == area.get(), context);
    ExpectText("CollapsePattern", area.str(), want, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint32_t position = input.U32();
    const std::uint8_t flags = input.Byte();
    const std::string text = input.Text();
    const std::string pattern = input.Text();
    const std::string replacement = input.Text();

    CheckReplaceFirst(text, pattern, replacement);
    CheckReplaceRepeated(text, pattern, replacement, (flags & 1) != 0);
    CheckReplaceAll(text, pattern, replacement, (flags & 2) != 0);
    CheckInsertAt(text, position % (text.size() + 1), replacement);
    CheckCollapse(text, pattern);
    return 0;
}
