// Decoding of the byte sequences a terminal sends for one key press into the
// OS/2 key record: plain characters, UTF-8 characters, and the escape
// sequences of cursor, editing and function keys.
#include <ctime>

#include <hl/platform/kbd/kbd.h>

namespace hl_internal::kbd {
namespace {

constexpr int ESC = 0x1B;
constexpr UCHAR PREFIX_FUNCTION = 0x00; // F1-F10, Shift-Tab
constexpr UCHAR PREFIX_CURSOR = 0xE0;   // cursor and editing keys, F11, F12

// Scan codes of the OS/2 keyboard.
constexpr UCHAR SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PGUP = 0x49, SCAN_LEFT = 0x4B,
                SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PGDN = 0x51,
                SCAN_INS = 0x52, SCAN_DEL = 0x53, SCAN_F1 = 0x3B, SCAN_F11 = 0x85, SCAN_F12 = 0x86,
                SCAN_BACKTAB = 0x0F;

// The longest first parameter of a sequence that is still read as a number;
// longer ones are kept at this value (no key has one).
constexpr int MAX_PARAMETER = 999;

ULONG NowMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONG>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

void SetChar(KBDKEYINFO& key, int ch) {
    key.chChar = static_cast<UCHAR>(ch);
    key.chScan = 0;
    key.fbStatus = KBDTRF_FINAL_CHAR_IN;
}

void SetExtended(KBDKEYINFO& key, UCHAR prefix, UCHAR scan) {
    key.chChar = prefix;
    key.chScan = scan;
    key.fbStatus = KBDTRF_FINAL_CHAR_IN | KBDTRF_EXTENDED_CODE;
}

// A key that has no character and no OS/2 scan code.
void SetUnknown(KBDKEYINFO& key) {
    SetExtended(key, PREFIX_FUNCTION, 0);
}

// Keys named by the last byte of "\e[...X" or "\eOX". False for none.
bool LetterKey(int final, KBDKEYINFO& key) {
    switch (final) {
    case 'A':
        SetExtended(key, PREFIX_CURSOR, SCAN_UP);
        return true;
    case 'B':
        SetExtended(key, PREFIX_CURSOR, SCAN_DOWN);
        return true;
    case 'C':
        SetExtended(key, PREFIX_CURSOR, SCAN_RIGHT);
        return true;
    case 'D':
        SetExtended(key, PREFIX_CURSOR, SCAN_LEFT);
        return true;
    case 'H':
        SetExtended(key, PREFIX_CURSOR, SCAN_HOME);
        return true;
    case 'F':
        SetExtended(key, PREFIX_CURSOR, SCAN_END);
        return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        SetExtended(key, PREFIX_FUNCTION, static_cast<UCHAR>(SCAN_F1 + final - 'P'));
        return true;
    case 'Z':
        SetExtended(key, PREFIX_FUNCTION, SCAN_BACKTAB);
        return true;
    default:
        return false;
    }
}

// Keys of "\e[N~". False for none.
bool NumberKey(int number, KBDKEYINFO& key) {
    switch (number) {
    case 1:
    case 7:
        SetExtended(key, PREFIX_CURSOR, SCAN_HOME);
        return true;
    case 2:
        SetExtended(key, PREFIX_CURSOR, SCAN_INS);
        return true;
    case 3:
        SetExtended(key, PREFIX_CURSOR, SCAN_DEL);
        return true;
    case 4:
    case 8:
        SetExtended(key, PREFIX_CURSOR, SCAN_END);
        return true;
    case 5:
        SetExtended(key, PREFIX_CURSOR, SCAN_PGUP);
        return true;
    case 6:
        SetExtended(key, PREFIX_CURSOR, SCAN_PGDN);
        return true;
    case 23:
        SetExtended(key, PREFIX_CURSOR, SCAN_F11);
        return true;
    case 24:
        SetExtended(key, PREFIX_CURSOR, SCAN_F12);
        return true;
    default:
        break;
    }
    // F1-F5 are 11-15, F6-F10 are 17-21 (16 is skipped).
    if (number >= 11 && number <= 15) {
        SetExtended(key, PREFIX_FUNCTION, static_cast<UCHAR>(SCAN_F1 + number - 11));
        return true;
    }
    if (number >= 17 && number <= 21) {
        SetExtended(key, PREFIX_FUNCTION, static_cast<UCHAR>(SCAN_F1 + 5 + number - 17));
        return true;
    }
    return false;
}

// The rest of "\e[" ... up to and including its final byte.
void DecodeCsi(ByteSource& bytes, KBDKEYINFO& key) {
    int b = bytes.Next(false);
    if (b < 0) { // "\e[" alone: Escape, then "["
        bytes.PutBack('[');
        SetChar(key, ESC);
        return;
    }
    if (b == '[') { // the Linux console's F1-F5: "\e[[A" ... "\e[[E"
        int f = bytes.Next(false);
        if (f >= 'A' && f <= 'E')
            SetExtended(key, PREFIX_FUNCTION, static_cast<UCHAR>(SCAN_F1 + f - 'A'));
        else {
            if (f >= 0) bytes.PutBack(f);
            SetUnknown(key);
        }
        return;
    }
    int number = 0;
    bool firstParameter = true;
    for (;;) {
        if (b >= '0' && b <= '9') {
            if (firstParameter) number = number * 10 + (b - '0');
            if (number > MAX_PARAMETER) number = MAX_PARAMETER;
        } else if (b >= 0x3A && b <= 0x3F) { // ";" and the other parameter bytes
            firstParameter = false;
        } else if (b >= 0x20 && b <= 0x2F) { // intermediate bytes
            firstParameter = false;
        } else if (b >= 0x40 && b <= 0x7E) { // the final byte
            bool known = b == '~' ? NumberKey(number, key) : LetterKey(b, key);
            if (!known) SetUnknown(key);
            return;
        } else { // the sequence breaks off: what came is one unknown key
            if (b >= 0) bytes.PutBack(b);
            SetUnknown(key);
            return;
        }
        b = bytes.Next(false);
    }
}

// The rest of "\eO" (the keypad's application mode).
void DecodeSs3(ByteSource& bytes, KBDKEYINFO& key) {
    int b = bytes.Next(false);
    if (b < 0) { // "\eO" alone: Escape, then "O"
        bytes.PutBack('O');
        SetChar(key, ESC);
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        if (!LetterKey(b, key)) SetUnknown(key);
        return;
    }
    bytes.PutBack(b);
    SetUnknown(key);
}

// A byte of 0x80 or above: the start of a UTF-8 character, or a byte of its
// own (a terminal that sends 8-bit codes).
void DecodeHigh(ByteSource& bytes, int lead, KBDKEYINFO& key) {
    int follow = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        code = static_cast<unsigned>(lead) & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        code = static_cast<unsigned>(lead) & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        code = static_cast<unsigned>(lead) & 0x07u;
    } else {
        SetChar(key, lead);
        return;
    }
    for (int i = 0; i < follow; ++i) {
        int b = bytes.Next(false);
        if (b < 0x80 || b > 0xBF) { // not a UTF-8 character: the lead byte alone
            if (b >= 0) bytes.PutBack(b);
            SetChar(key, lead);
            return;
        }
        code = (code << 6) | (static_cast<unsigned>(b) & 0x3Fu);
    }
    bool overlong = (follow == 2 && code < 0x800) || (follow == 3 && code < 0x10000);
    if (code < 0x100 && !overlong)
        SetChar(key, static_cast<int>(code));
    else
        SetUnknown(key);
}

} // namespace

bool DecodeTerminalKey(ByteSource& bytes, KBDKEYINFO& key) {
    int b = bytes.Next(true);
    if (b < 0) return false;
    key = KBDKEYINFO{};
    if (b == ESC) {
        int next = bytes.Next(false);
        if (next == '[')
            DecodeCsi(bytes, key);
        else if (next == 'O')
            DecodeSs3(bytes, key);
        else {
            if (next >= 0) bytes.PutBack(next);
            SetChar(key, ESC);
        }
    } else if (b >= 0x80) {
        DecodeHigh(bytes, b, key);
    } else {
        SetChar(key, b);
    }
    key.time = NowMilliseconds();
    return true;
}

} // namespace hl_internal::kbd
