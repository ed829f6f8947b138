// The one-key choice prompt and the screen clearing it may end with.
#include <cstdlib>
#include <ostream>
#include <string>

#include <hl/console/console.h>
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

int AnswerAll = 0;

namespace {

// The scan code of a function or cursor key whose first half was read.
int g_heldScan = -1;

// One key with its echo: 0-255, or -1 when the keyboard or the screen
// fails. A function or cursor key gives 0 or 224 first and its scan code at
// the next call, without waiting.
int ReadKeyWithEcho() {
    int code;
    if (g_heldScan >= 0) {
        code = g_heldScan;
        g_heldScan = -1;
    } else {
        KBDKEYINFO key;
        APIRET rc;
        while ((rc = KbdCharIn(&key, IO_WAIT, 0)) == ERROR_INTERRUPT) {
        }
        if (rc != NO_ERROR) return -1;
        code = key.chChar;
        if ((code == 0 || code == 0xE0) && (key.fbStatus & KBDTRF_EXTENDED_CODE))
            g_heldScan = key.chScan;
    }
    char echo = static_cast<char>(code);
    if (VioWrtTTY(&echo, 1, 0) != NO_ERROR) return -1;
    return code;
}

struct Choice {
    std::uint32_t flag;
    const char* longForm;
    const char* shortForm;
};
constexpr Choice CHOICES[] = {{ASK_YES, "yes", "y"},
                              {ASK_NO, "/no", "/n"},
                              {ASK_ALL, "/all", "/a"},
                              {ASK_QUIT, "/quit", "/q"}};

} // namespace

int AskChoice(const char* pszPrompt, std::uint32_t flFlags, int iDefault) {
    if ((flFlags & ASK_NO) && AnswerAll == ANSWER_ALL_ON) return 1;
    std::ostream& out = hl_internal::process::StandardOutput();
    if (flFlags & ASK_NEWLINE_FIRST) out << std::endl;
    out << (pszPrompt == nullptr ? "" : pszPrompt) << " [";
    for (const Choice& c : CHOICES)
        if (flFlags & c.flag) out << ((flFlags & ASK_SHORT_CHOICES) ? c.shortForm : c.longForm);
    out << "] " << std::flush;

    int key = ReadKeyWithEcho();
    if (key == 'q') {
        out << std::endl;
        if (flFlags & ASK_EXIT_ON_QUIT) std::exit(0);
        return -1;
    }
    if (flFlags & ASK_CLEAR_SCREEN)
        ClearScreen();
    else if (flFlags & ASK_ERASE_PROMPT)
        out << '\r' << std::string(ASK_ERASE_WIDTH, ' ') << '\r' << std::flush;
    else
        out << std::endl;

    switch (key) {
    case 'a':
        AnswerAll = ANSWER_ALL_ON;
        return 1;
    case 'y':
        return 1;
    case 'n':
        return 0;
    default:
        return iDefault;
    }
}

void ClearScreen() {
    std::ostream& out = hl_internal::process::StandardOutput();
    out << "\x1b[2J" << std::flush;
}
