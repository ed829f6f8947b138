// KbdCharIn's decoding of what a terminal sends, and VioWrtTTY's filter,
// through the keyboard's test seam.
#include <gtest/gtest.h>

#include <hl/platform/kbd/testing.h>
#include <hl/platform/os2.h>

namespace {

struct Key {
    int ch;
    int scan;
    bool extended;
};

class Keyboard : public ::testing::Test {
  protected:
    void TearDown() override { hl_internal::kbd::UseTerminal(); }

    // Every key `bytes` give, up to the failed read at their end.
    static std::vector<Key> Keys(const std::string& bytes) {
        hl_internal::kbd::UseKeySource(bytes);
        std::vector<Key> keys;
        KBDKEYINFO k;
        APIRET rc;
        while ((rc = KbdCharIn(&k, IO_WAIT, 0)) == NO_ERROR && keys.size() < 64) {
            EXPECT_TRUE(k.fbStatus & KBDTRF_FINAL_CHAR_IN);
            keys.push_back({k.chChar, k.chScan, (k.fbStatus & KBDTRF_EXTENDED_CODE) != 0});
        }
        EXPECT_EQ(rc, ERROR_HANDLE_EOF);
        return keys;
    }
};

std::string Describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys)
        s += "{" + std::to_string(k.ch) + "," + std::to_string(k.scan) + (k.extended ? ",x}" : "}");
    return s;
}

constexpr int E0 = 0xE0;

TEST_F(Keyboard, TerminalSequencesBecomeOs2Keys) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    } cases[] = {
        {"letters", "yN", {{'y', 0, false}, {'N', 0, false}}},
        {"Enter", "\r", {{13, 0, false}}},
        {"Escape alone", "\x1b", {{27, 0, false}}},
        {"Up", "\x1b[A", {{E0, 0x48, true}}},
        {"Up, keypad mode", "\x1bOA", {{E0, 0x48, true}}},
        {"Down Right Left",
         "\x1b[B\x1b[C\x1b[D",
         {{E0, 0x50, true}, {E0, 0x4D, true}, {E0, 0x4B, true}}},
        {"Home End",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
         {{E0, 0x47, true},
          {E0, 0x4F, true},
          {E0, 0x47, true},
          {E0, 0x4F, true},
          {E0, 0x47, true}}},
        {"Ins Del PgUp PgDn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {{E0, 0x52, true}, {E0, 0x53, true}, {E0, 0x49, true}, {E0, 0x51, true}}},
        {"Ctrl-Up: modifiers ignored", "\x1b[1;5A", {{E0, 0x48, true}}},
        {"F1-F4",
         "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {{0, 0x3B, true}, {0, 0x3C, true}, {0, 0x3D, true}, {0, 0x3E, true}}},
        {"F1 F5 F6 F10",
         "\x1b[11~\x1b[15~\x1b[17~\x1b[21~",
         {{0, 0x3B, true}, {0, 0x3F, true}, {0, 0x40, true}, {0, 0x44, true}}},
        {"F11 F12", "\x1b[23~\x1b[24~", {{E0, 0x85, true}, {E0, 0x86, true}}},
        {"Linux console F1 F5", "\x1b[[A\x1b[[E", {{0, 0x3B, true}, {0, 0x3F, true}}},
        {"Shift-Tab", "\x1b[Z", {{0, 0x0F, true}}},
        {"unknown sequence", "\x1b[99~x", {{0, 0, true}, {'x', 0, false}}},
        {"very long parameter", "\x1b[" + std::string(500, '9') + "~", {{0, 0, true}}},
        {"Escape then a letter", "\x1bx", {{27, 0, false}, {'x', 0, false}}},
        {"Escape twice", "\x1b\x1b", {{27, 0, false}, {27, 0, false}}},
        {"broken-off CSI", "\x1b[", {{27, 0, false}, {'[', 0, false}}},
        {"broken-off SS3", "\x1bO", {{27, 0, false}, {'O', 0, false}}},
        {"CSI broken by a control", "\x1b[1\r", {{0, 0, true}, {13, 0, false}}},
        {"a cursor key then a letter", "\x1b[An", {{E0, 0x48, true}, {'n', 0, false}}},
        {"UTF-8 e acute", "\xc3\xa9", {{0xE9, 0, false}}},
        {"UTF-8 euro sign", "\xe2\x82\xac", {{0, 0, true}}},
        {"overlong UTF-8", "\xe0\x80\xae", {{0, 0, true}}},
        {"8-bit byte alone", "\xe9", {{0xE9, 0, false}}},
        {"8-bit byte then a letter", "\xe9y", {{0xE9, 0, false}, {'y', 0, false}}},
        {"continuation byte alone", "\x80", {{0x80, 0, false}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Keys(c.bytes)), Describe(c.keys));
    }
}

TEST_F(Keyboard, BadArguments) {
    hl_internal::kbd::UseKeySource("y");
    KBDKEYINFO k;
    EXPECT_EQ(KbdCharIn(nullptr, IO_WAIT, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KbdCharIn(&k, 1, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KbdCharIn(&k, IO_WAIT, 1), ERROR_INVALID_HANDLE);
    ASSERT_EQ(KbdCharIn(&k, IO_WAIT, 0), NO_ERROR); // the key is still there
    EXPECT_EQ(k.chChar, 'y');
}

TEST_F(Keyboard, EchoLeavesOutWhatTheTerminalWouldActOn) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"y", "y"},         {"\r", "\r"},     {"a\tb\n\b\a", "a\tb\n\b\a"},
        {"\x1b[2J", "[2J"}, {"\xe0", ""},     {"\x7f\x01\x00", ""},
        {"H", "H"},         {"\xc3\xa9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hl_internal::kbd::UseKeySource("");
        EXPECT_EQ(VioWrtTTY(c.text.data(), static_cast<USHORT>(c.text.size()), 0), NO_ERROR);
        EXPECT_EQ(hl_internal::kbd::TakeEcho(), c.shown);
    }
    EXPECT_EQ(VioWrtTTY("y", 1, 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(VioWrtTTY(nullptr, 1, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VioWrtTTY(nullptr, 0, 0), NO_ERROR);
    EXPECT_EQ(hl_internal::kbd::TakeEcho(), "");
}

} // namespace
