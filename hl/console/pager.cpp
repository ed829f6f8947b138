// Paged output of a text held in memory.
#include <algorithm>
#include <cstring>
#include <limits>

#include <hl/console/console.h>

// Walks the text with a pointer into the caller's memory, writing lines straight from it and
// copying only a question into a local buffer. Each pass finds where the line ends, writes it or
// takes it as a question, and under PAGE_PAUSE counts it and may stop at AskChoice, whose 0 ends
// the walk.
int PageText(const char* pszText, std::uint32_t flFlags, std::uint32_t ulLines,
             std::uint32_t ulPageLength, std::ostream& out) {
    if (pszText == nullptr || *pszText == '\0') return 1;
    std::uint32_t count = ulLines;
    const char* pos = pszText;
    for (;;) {
        const char* newline = std::strchr(pos, '\n');
        const char* end = newline != nullptr ? newline + 1 : pos + std::strlen(pos);
        bool question = *pos == '?';
        if (!question)
            out.write(pos, static_cast<std::streamsize>(
                               std::min(static_cast<std::size_t>(end - pos), PAGE_LINE_LIMIT)));
        if (flFlags & PAGE_PAUSE) {
            // A wrap to 0 here would put off the pause that is due.
            if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
            if (count >= ulPageLength || question) {
                char prompt[PAGE_QUESTION_MAX + 1] = "More";
                if (question) {
                    const char* textEnd = newline != nullptr ? newline : end;
                    // "?Go on" and a newline gives length 5; a bare "?" gives 0 and an empty
                    // prompt, not "More".
                    std::size_t length =
                        std::min(static_cast<std::size_t>(textEnd - (pos + 1)), PAGE_QUESTION_MAX);
                    std::memcpy(prompt, pos + 1, length);
                    prompt[length] = '\0';
                }
                int answer = AskChoice(prompt, flFlags | ASK_YES | ASK_NO, 1);
                count = 0;
                if (answer == 0) return 0;
            }
        }
        if (newline == nullptr || newline[1] == '\0') break;
        pos = newline + 1;
    }
    return 1;
}
