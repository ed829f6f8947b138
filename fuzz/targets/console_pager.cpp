// PageText with fuzzed texts, flags and page counts; the prompts' keys come
// from the fuzzed input through the keyboard's test seam. The lines written
// are checked against a model of the line rules: without PAGE_PAUSE all of
// them and no prompt; with it, the lines up to some line's end, and all of
// them unless a prompt was answered "n".
//
// Input: flags (u32; ASK_EXIT_ON_QUIT is taken out, it would end the
// process), starting line count (u32), page length (u32), then the texts:
// the keys, and the text to page.
#include "fuzz/support/fuzz_input.h"
#include <hl/console/console.h>
#include <hl/platform/kbd/testing.h>
#include <hl/platform/os2.h>

#include <iostream>
#include <set>
#include <sstream>

using fuzz::Show;

namespace {

// The lines as written without pauses, and the output's length after each.
std::string ModelLines(const std::string& text, std::set<std::size_t>& ends) {
    std::string out;
    ends.insert(0);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[at] != '?') out += text.substr(at, std::min(end - at, PAGE_LINE_LIMIT));
        ends.insert(out.size());
        at = end;
    }
    return out;
}

std::ostringstream& ConsoleStream() {
    static std::ostringstream* stream = [] {
        auto* s = new std::ostringstream;
        std::cout.rdbuf(s->rdbuf()); // prompts go to the console stream
        return s;
    }();
    return *stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint32_t flags = input.U32() & ~ASK_EXIT_ON_QUIT;
    const std::uint32_t lines = input.U32();
    const std::uint32_t pageLength = input.U32();
    const std::string keys = input.Text();
    const std::string text = input.Text();

    std::ostringstream& console = ConsoleStream();
    console.str("");
    AnswerAll = 0;
    hl_internal::kbd::UseKeySource(keys);

    fuzz::Area area = fuzz::Area::Of(text);
    std::ostringstream out;
    const int result = PageText(area.get(), flags, lines, pageLength, out);
    hl_internal::kbd::TakeEcho();

    std::set<std::size_t> ends;
    const std::string all = ModelLines(text, ends);
    const std::string written = out.str();
    const std::string context = "PageText " + Show(text) + " flags " + std::to_string(flags) +
                                " lines " + std::to_string(lines) + " page " +
                                std::to_string(pageLength) + " keys " + Show(keys) +
                                "\n  written " + Show(written);
    FUZZ_CHECK(result == 0 || result == 1, context);
    if ((flags & PAGE_PAUSE) == 0) {
        FUZZ_CHECK(result == 1 && written == all, context);
        FUZZ_CHECK(console.str().empty(), context + " (a prompt without PAGE_PAUSE)");
    } else {
        FUZZ_CHECK(ends.count(written.size()) == 1 && all.compare(0, written.size(), written) == 0,
                   context + " (not the model's lines up to a line's end)");
        FUZZ_CHECK(result == 0 || written == all, context);
        FUZZ_CHECK(result == 1 || !console.str().empty(), context + " (0 without a prompt)");
    }
    return 0;
}
