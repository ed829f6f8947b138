// Error reporting: the process-wide error stream, the texts of OS/2 system
// messages, and the fatal exits that write an error text and end the process.
//
// Single-threaded: the stream reference is tested and set without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

// ---------------------------------------------------------------------------
// The error stream
//
// One output stream a process, opened on first use and never closed or
// replaced. Its target is chosen once, at the first open:
//   1. "\DETACHED.ERR" (the root of the current drive) when the process runs
//      detached (it has no controlling terminal);
//   2. the value of ERROR_OUTPUT when that variable is defined, whatever 1
//      chose and also when it is empty;
//   3. otherwise "CON", the console.
// "CON" and "NUL" (any case) are the console and the null device; any other
// target is a file path that is created new. An existing file of that name,
// or a symbolic link in its place, makes the open fail: nothing existing is
// overwritten, appended to or followed.
//
// When the open fails, "Failure To Open Error Stream: " and the target name
// go to standard error once, with no line end (the name as EscapeMessageText
// shows it, so that it cannot drive the terminal: "log\x1B[2J.err"), and the
// stream stays in its failed state: every later insertion is dropped and the process goes on.
// A write that fails later (disk full, a pipe nobody reads any more) puts
// the stream in its failed state too; it never ends the process (no
// SIGPIPE), and the process ends with the code it was going to end with.
// The target's descriptor is never 0, 1 or 2 and is not inherited by the
// programs the process starts, so standard output never lands in it.
//
// The stream is in text mode: every line feed reaches the target as a
// carriage return and a line feed ("a\n" => "a\r\n"), on every target; on
// a terminal that adds a carriage return of its own, the screen still gets
// exactly one.
// It is buffered (ERROR_STREAM_BUFFER_SIZE bytes): text reaches the target
// when the buffer fills, on a flush (std::flush, std::endl), and when the
// process ends, normally or through DosExit and the fatal exits below, so
// that nothing written is lost. At a normal end the last flush comes after
// every exit handler and every static object's destructor, whenever they
// were registered or built: what they write reaches the target too.
//
// The stream object lives in static storage until the process ends: its
// creation cannot fail for want of memory.
// ---------------------------------------------------------------------------
constexpr std::size_t ERROR_STREAM_BUFFER_SIZE = 4096;

// The error stream; chooses the target and opens it on the first call only.
//   ERROR_OUTPUT=err.log (new): OpenErrorStream() << "x\n"  => err.log "x\r\n"
//   ERROR_OUTPUT=err.log (exists): standard error gets
//       "Failure To Open Error Stream: err.log"; the stream is failed
std::ostream& OpenErrorStream();

// The error stream, opened first when no open was tried yet. Every call
// returns the same object, even when ERROR_OUTPUT changes meanwhile.
std::ostream& GetErrorStream();

// Inserts `pszText` into the error stream (opened first when needed), with
// no line end and no flush. A null text writes nothing. Always 0.
//   WriteError("disk gone") => 0, "disk gone" in the stream's buffer
int WriteError(const char* pszText);

// ---------------------------------------------------------------------------
// Texts quoted in messages
// ---------------------------------------------------------------------------
// The most characters one byte of a quoted text becomes: "\xHH".
constexpr std::size_t MESSAGE_ESCAPE_WIDTH = 4;

// A text a message quotes (a name, a path, a value), as the message shows
// it: valid UTF-8 as it is, and "\xHH" for each byte of a control character
// (C0, DEL, C1) and for each byte that is no valid UTF-8, so that what a
// message quotes can neither drive the terminal nor break its line. Places
// the shown text of the `cbText` bytes at `pchText` (NUL bytes among them
// show as "\x00") in `pszOut` (`cbOut` bytes) with a terminator, whole
// characters only: a character that does not fit ends the placed text.
// Returns the length of the whole shown text, as snprintf does: a result of
// `cbOut` or more says the text was cut; `cbText` * MESSAGE_ESCAPE_WIDTH + 1
// bytes always suffice. A null `pszOut` or `cbOut` 0 places nothing.
//   "<WP_DESKTOP>" => "<WP_DESKTOP>"        "a\nb" => "a\x0Ab"
//   "<Caf\xC3\xA9>" => "<Café>"             "caf\xE9" => "caf\xE9"
//   "\x1B[2J" => "\x1B[2J"                  "\xC2\x85" (C1 NEL) => "\xC2\x85"
//   ("a\nb", 3, out, 4) => 6, out "a" (the escape does not fit)
std::size_t EscapeMessageText(const char* pchText, std::size_t cbText, char* pszOut,
                              std::size_t cbOut);

// ---------------------------------------------------------------------------
// System messages and fatal exits
//
// An error code is an OS/2 return code; it is also the number of the system
// message that describes it, and the result code a fatal exit ends the
// process with. This host keeps the code's low 8 bits as the exit status
// (65535 => 255, 258 => 2).
// ---------------------------------------------------------------------------

// The area a fatal exit retrieves its message into; a longer message is cut
// to FATAL_MESSAGE_SIZE - 1 characters (its line end is then lost).
constexpr std::size_t FATAL_MESSAGE_SIZE = 180;

// Fills `pszBuffer` (`cbSize` bytes) with "OS2 Error <code as signed
// decimal>: " and then system message `ulCode` with `pszInsertion` (null is
// the empty text) as its insertion, and returns `pszBuffer`. Never writes past
// `cbSize` bytes and always ends the text with a terminator (for cbSize > 0):
// a small buffer cuts the prefix or the message. cbSize 0 or a null buffer
// writes nothing (and gives the buffer pointer back as it came).
//   (2, buf, "a.txt", 100)    => "OS2 Error 2: SYS0002: The file a.txt cannot be found.\n"
//   (0xFFFFFFFF, buf, "", 20) => "OS2 Error -1: SYS03" (message 4294967295 asked for)
//   (2, buf, "a.txt", 5)      => "OS2 "
char* OS2ErrorText(uint32_t ulCode, char* pszBuffer, const char* pszInsertion, std::size_t cbSize);

// Writes an error text to the error stream (opened first when needed),
// flushes it and ends the process with result code `ulCode` (DosExit: exit
// handlers do not run; standard output written so far is not lost).
// Codes 1..65534: system message `ulCode` alone, with `pszText` as its
// insertion; `pszDetail` is not written. Other codes (0, 65535 and above):
// `pszText`, a space, `pszDetail` and a line end. A null text is empty.
//   (5, "a.txt", "x")   => "SYS0005: Access to a.txt was denied.\r\n", status 5
//   (65535, "t", "d")   => "t d\r\n", status 255
//   (0, null, null)     => " \r\n", status 0
[[noreturn]] void FatalError(uint32_t ulCode, const char* pszText, const char* pszDetail);

// For code 0 returns 0 at once: nothing is opened or written. Otherwise
// writes `pszText` (null: nothing), a space and system message `ulCode` to
// the error stream (opened first when needed), flushes it and ends the
// process with result code `ulCode`. The message takes `pszInsertion` as its
// insertion; with a null insertion it is given none, and its insertion field
// stays as the message has it ("%1"). Every non-zero code is looked up.
//   (2, "open:", "a.txt") => "open: SYS0002: The file a.txt cannot be found.\r\n"
//   (2, null, null)       => " SYS0002: The file %1 cannot be found.\r\n"
int FatalOS2Error(uint32_t ulCode, const char* pszText, const char* pszInsertion);
