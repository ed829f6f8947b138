// EscapeMessageText: what a message shows of a quoted text, and the cut at
// the caller's size.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include <hl/errors/errors.h>

namespace {

std::string Shown(const std::string& text) {
    std::string out(text.size() * MESSAGE_ESCAPE_WIDTH + 1, '#');
    const std::size_t length = EscapeMessageText(text.data(), text.size(), out.data(), out.size());
    EXPECT_EQ(out[length], '\0');
    return out.substr(0, length);
}

TEST(EscapeMessageText, KeepsUtf8AndEscapesControlsAndInvalidBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"<WP_DESKTOP>", "<WP_DESKTOP>"},
        {"/home/u/.local/share/os2-desktop/desktop.db",
         "/home/u/.local/share/os2-desktop/desktop.db"},
        {"a\nb\r", "a\\x0Ab\\x0D"},
        {"\x1B[2J\x7F", "\\x1B[2J\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"<Caf\xC3\xA9>", "<Caf\xC3\xA9>"},
        {"\xF0\x9F\x96\xA5 \xE2\x82\xAC", "\xF0\x9F\x96\xA5 \xE2\x82\xAC"},
        {"\xC2\x85\xC2\x9F\xC2\xA0", "\\xC2\\x85\\xC2\\x9F\xC2\xA0"}, // C1 escaped, NBSP kept
        {"caf\xE9", "caf\\xE9"},                                      // Latin-1
        {"\xC0\xAF", "\\xC0\\xAF"},                                   // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                          // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                 // above U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                                   // cut short
        {"\\x41", "\\x41"},                                           // a backslash stays
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(Shown(text), shown);
    }
}

// A small area takes whole characters only and always its terminator; the
// result is the whole length, as snprintf gives it.
TEST(EscapeMessageText, CutsAtWholeCharactersAndReportsTheWholeLength) {
    struct Case {
        std::string text;
        std::size_t size;
        std::string placed;
    } cases[] = {
        {"a\nb", 4, "a"},     {"a\nb", 6, "a\\x0A"},        {"a\nb", 7, "a\\x0Ab"},
        {"\xC3\xA9x", 2, ""}, {"\xC3\xA9x", 3, "\xC3\xA9"}, {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.size));
        char out[16];
        std::memset(out, '#', sizeof out);
        const std::size_t length = EscapeMessageText(c.text.data(), c.text.size(), out, c.size);
        EXPECT_EQ(length, Shown(c.text).size());
        EXPECT_EQ(std::string(out), c.placed);
        EXPECT_EQ(out[c.size], '#'); // nothing past the area
    }
    EXPECT_EQ(EscapeMessageText("a\n", 2, nullptr, 0), 5u);
    EXPECT_EQ(EscapeMessageText(nullptr, 3, nullptr, 0), 0u);
}

} // namespace
