// Console presentation: the product banner with its version gate, paged text
// output, the one-key choice prompt and the value prompt.
//
// Everything is written to the console stream, std::cout. Its end of line is
// std::endl (a newline, then a flush). Texts are zero-terminated; a null text
// where a text is expected counts as the empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

// ---------------------------------------------------------------------------
// Build-time settings (CMake cache variables HL_CONTACT_ADDRESS and
// HL_COPYRIGHT_LINE)
// ---------------------------------------------------------------------------
// The maker's contact address, shown in parentheses on line 1 of a banner.
extern const char* const ContactAddress;
// Line 3 of a banner: the year and the holder of the rights.
extern const char* const CopyrightLine;

// ---------------------------------------------------------------------------
// Product banner and version gate
// ---------------------------------------------------------------------------
// The system versions the public-domain banner lets through, both included:
// major version in the high 16 bits, minor in the low (2.0 thru 3.1).
constexpr std::uint32_t BANNER_LOWEST_VERSION = 0x140000;  // 20.0
constexpr std::uint32_t BANNER_HIGHEST_VERSION = 0x1E000A; // 30.10

// Writes the public-domain banner, seven lines each ended by std::endl:
//   "HL by Brockmere (" ContactAddress ")"
//   title
//   CopyrightLine
//   "Public Domain Version " version      ("Public Domain Version Jun 16 1995")
//   "This program is in the public domain: anyone may use, copy and change it."
//   "It comes with no warranty of any kind."
//   ""
// then applies the version gate and returns 7. When the system's version is
// outside BANNER_LOWEST_VERSION..BANNER_HIGHEST_VERSION it writes
//   "HL only works on OS/2 versions  2.0 thru 3.1. " (std::endl)
//   "Contact Brockmere for latest versions."          (no line end)
// and ends the process through std::exit(-1) (exit status 255).
int PrintBanner(const char* pszProgram, const char* pszTitle, const char* pszVersion);

// Writes the freeware banner, five lines, and returns 5; no gate:
//   "HL by Brockmere (" ContactAddress ")", title, CopyrightLine,
//   "Free Ware Version" version (no blank: "Free Ware VersionJun 16 1995"), "".
int PrintFreewareBanner(const char* pszProgram, const char* pszTitle, const char* pszVersion);

// 1 when the system's version (DosQuerySysInfo, indexes 11 and 12, as
// major << 16 | minor) lies within `ulLowest`..`ulHighest`, both included and
// compared unsigned, or when the system cannot report its version; else 0.
//   version 20.45, (0x140000, 0x1E000A) => 1     version 30.11 => 0
//   version 19.0 => 0                           no version => 1
int OsVersionInRange(std::uint32_t ulLowest, std::uint32_t ulHighest);

// ---------------------------------------------------------------------------
// Choice prompt
// ---------------------------------------------------------------------------
// Prompt flag word. ASK_YES..ASK_QUIT choose only what is shown: every key is
// recognised whether its choice is shown or not.
constexpr std::uint32_t ASK_YES = 0x0001;           // "yes" ("y")
constexpr std::uint32_t ASK_NO = 0x0002;            // "/no" ("/n"); answer-all short cut
constexpr std::uint32_t ASK_ALL = 0x0004;           // "/all" ("/a")
constexpr std::uint32_t ASK_QUIT = 0x0008;          // "/quit" ("/q")
constexpr std::uint32_t ASK_EXIT_ON_QUIT = 0x0010;  // "q" ends the process, result 0
constexpr std::uint32_t ASK_ERASE_PROMPT = 0x0100;  // blank the prompt line after the key
constexpr std::uint32_t ASK_CLEAR_SCREEN = 0x0200;  // clear the screen after the key
constexpr std::uint32_t ASK_SHORT_CHOICES = 0x0400; // show the one-letter forms
constexpr std::uint32_t ASK_NEWLINE_FIRST = 0x0800; // end the current line first
constexpr std::uint32_t PAGE_PAUSE = 0x8000;        // the pager's pauses (PageText)

// Blanks that ASK_ERASE_PROMPT writes over the prompt line.
constexpr std::size_t ASK_ERASE_WIDTH = 69;

// The answer-all state: 0 at start; the key "a" sets it to ANSWER_ALL_ON and
// nothing sets it back. While it is ANSWER_ALL_ON, every prompt with ASK_NO
// answers 1 at once.
constexpr int ANSWER_ALL_ON = 2;
extern int AnswerAll;

// Asks `pszPrompt` and takes one key, echoed on the screen (KbdCharIn and
// VioWrtTTY, not through std::cout). Writes the prompt, " [", the shown
// choices and "] " and flushes:
//   0x0003 => "More [yes/no] "     0x000F => "P [yes/no/all/quit] "
//   0x040F => "P [y/n/a/q] "       0x0006 => "P [/no/all] "     0 => "P [] "
// Answers: "y" => 1; "n" => 0; "a" => 1 and AnswerAll on; "q" => a newline,
// then -1, or std::exit(0) under ASK_EXIT_ON_QUIT; any other key (upper case
// letters, Enter, the two halves of a function or cursor key) and a failed
// read => `iDefault`. After any key but "q" the screen is tidied:
// ASK_CLEAR_SCREEN => ClearScreen(); else ASK_ERASE_PROMPT => "\r", 69
// blanks, "\r"; else a newline. A function or cursor key is two keys: the
// first read gives 0 or 224, and the next prompt's read takes the scan code
// at once.
int AskChoice(const char* pszPrompt, std::uint32_t flFlags, int iDefault);

// Writes escape, "[2J" to std::cout and flushes.
void ClearScreen();

// ---------------------------------------------------------------------------
// Paged text output
// ---------------------------------------------------------------------------
// The most characters of one line written, its newline included.
constexpr std::size_t PAGE_LINE_LIMIT = 76;
// The most characters of a "?" line's question.
constexpr std::size_t PAGE_QUESTION_MAX = 127;

// Writes `pszText` line by line to `out`. A line of up to 75 characters and
// its newline is written whole; a longer one is cut to its first 76
// characters, so it loses its newline. A line that begins with "?" is never
// written. With PAGE_PAUSE, lines are counted from `ulLines` on, and after
// the line that brings the count to `ulPageLength` or more, and after each
// "?" line, AskChoice(question, flFlags | ASK_YES | ASK_NO, 1) is asked and
// the count starts again from 0; the question is "More", or the rest of the
// "?" line without its newline, cut to its first PAGE_QUESTION_MAX
// characters. Without PAGE_PAUSE, "?" lines are dropped and nothing is
// asked. Returns 0 as soon as a prompt is answered "n"; else 1 (an empty
// text: 1 at once). The count stops at its largest value rather than wrap.
//   ("a\n?Go on\nb\n", PAGE_PAUSE, 0, 18) => writes "a\n", asks "Go on", "b\n"
//   ("x\ny", 0, 0, 18) => writes "x\ny", returns 1
int PageText(const char* pszText, std::uint32_t flFlags, std::uint32_t ulLines,
             std::uint32_t ulPageLength, std::ostream& out);

// ---------------------------------------------------------------------------
// Value prompt
// ---------------------------------------------------------------------------
// The longest line AskValue takes; the value buffer must hold this many
// characters and the terminating zero.
constexpr std::size_t VALUE_LINE_MAX = 255;

// Writes `pszPrompt`, then " [Return = " value " ]" when `pszValue` is not
// empty, then ": ", flushes, and reads one line of standard input (std::cin)
// without its newline and a carriage return before it. A line that is not
// empty, blanks included, replaces the value; an empty line or the end of
// input leaves it. Characters before the end of input without a newline are
// a line. A longer line than VALUE_LINE_MAX keeps its first VALUE_LINE_MAX
// characters and the rest of it is read and dropped. The line is a text: a
// zero byte in it ends it (a line that begins with one is empty). Returns
// `pszValue`; a null `pszValue` shows no default, reads nothing and gives
// null. Without a terminal the keys of AskChoice and the pager are read from
// the same stream, byte by byte, so a mix of prompts takes the input in order:
//   input "abc\nn": AskValue => "abc", then AskChoice gets the key "n"
//   ("Name", "abc"), line "x y" => shows "Name [Return = abc ]: ", value "x y"
//   ("Name", ""), empty line    => shows "Name: ", value ""
char* AskValue(const char* pszPrompt, char* pszValue);
