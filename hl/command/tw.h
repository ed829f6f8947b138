// The tw command: change, show, list, read, create, delete, dump and load
// desktop objects. tw is built on the library's installed interfaces only
// (<hl/platform/os2.h>, <hl/desktop/desktop.h>, <hl/errors/errors.h>,
// <hl/console/console.h>) and the command folder's usage screen.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

// The tw command's entry: `argc` and `argv` as the start-up code splits the
// command line (see tw(1) for every form). Options come before the operands:
//   tw OBJECT SETUP          applies SETUP (WinSetObjectData); no output
//   tw [-z] OBJECT           the object's settings as one setup string
//   tw --create [--replace|--update] CLASS TITLE LOCATION [SETUP]
//                            creates an object, writes its handle
//   tw --list [-z] [FOLDER]  one object a line
//   tw --get [-z] KEY OBJECT the value of one key
//   tw --unset KEY OBJECT    removes a setting
//   tw --delete OBJECT       destroys the object (WinDestroyObject)
//   tw --dump                the whole store as text
//   tw --load FILE|-         loads a dump into an empty store
//   tw                       the banner and the paged usage screen
//   tw --help, tw -h         the usage text, unpaged
//   tw --version             "tw 1.0.0 (Jun 16 1995)"
// OBJECT is a handle in unsigned decimal as hl prints it (1 to 4294967295:
// digits only, no sign, blank or leading zero) or an object ID such as
// "<WP_DESKTOP>". Failures write one line "tw: WHAT: reason" to standard
// error, a usage error with TW_USAGE_HINT at its end. Every output goes out
// through DosWrite; a write that fails (a full disk, a reader that is gone,
// a closed descriptor) is a failure: "tw: write error on standard output:
// <the host's reason>", status TW_REFUSED. Returns
//   TW_OK        done (also: the usage screen was shown; its version gate
//                may end the process with -1 instead);
//   TW_REFUSED   the store refused or could not be used, no such object,
//                no such key (--get: silently), a dump that cannot be read
//                or loaded, the output could not be written;
//   TW_USAGE     the arguments are wrong: nothing was asked of the store.
//   tw 255189 "BACKGROUND=C:\OS2\BITMAP\PINES.BMP;" => TW_OK, no output
//   tw 007                                          => TW_USAGE
//   tw --get TITLE 255189                           => TW_OK, "Desktop\n"
int TwMain(int argc, char** argv);
constexpr int TW_OK = 0;
constexpr int TW_REFUSED = 1;
constexpr int TW_USAGE = 2;
// The end of every usage error's line.
constexpr const char* TW_USAGE_HINT = " (run tw alone for its usage)";

// tw's usage screen, as hl's with tw's name, title and text. Returns 0.
int ShowTwUsageScreen();

namespace tw {

// tw's usage text, the screen's and --help's.
extern const char USAGE_TEXT[];

// The longest setup string tw takes, in bytes: the longest settings an
// object may have, so that whatever tw shows it takes back. Setup strings
// are bytes of a code page: any byte but NUL.
constexpr std::size_t TW_MAX_SETUP = WP_MAX_SETUP;

// --- Output ---------------------------------------------------------------
// The standard handles tw writes to.
constexpr HFILE STDOUT_HANDLE = 1;
constexpr HFILE STDERR_HANDLE = 2;
// Bytes gathered before a write.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 65536;

// Buffered output to one handle through DosWrite: up to OUTPUT_BUFFER_SIZE
// bytes are gathered in one area, each piece that fits copied there inline
// (a list of 100,000 objects makes a million small pieces), and written when
// the next piece does not fit; a piece of OUTPUT_BUFFER_SIZE bytes or more
// goes out as it is. The first failed write is kept: from then on nothing
// more is written and Flush gives false.
class Output {
  public:
    explicit Output(HFILE file) : file_(file), buffer_(new char[OUTPUT_BUFFER_SIZE]) {}
    ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void Put(const char* data, std::size_t size) {
        if (size <= OUTPUT_BUFFER_SIZE - used_) {
            if (size != 0) std::memcpy(buffer_.get() + used_, data, size); // data may be null then
            used_ += size;
        } else {
            PutBeyond(data, size);
        }
    }
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    void Put(char c) {
        if (used_ < OUTPUT_BUFFER_SIZE)
            buffer_[used_++] = c;
        else
            PutBeyond(&c, 1);
    }
    // Writes what is gathered. False when any write failed.
    bool Flush();
    // The code of the first failed write; NO_ERROR when none failed.
    APIRET Failure() const { return failure_; }

  private:
    // Put of a piece that does not fit in what is left of the area.
    void PutBeyond(const char* data, std::size_t size);
    HFILE file_;
    APIRET failure_ = NO_ERROR;
    std::unique_ptr<char[]> buffer_; // OUTPUT_BUFFER_SIZE bytes, `used_` of them gathered
    std::size_t used_ = 0;
};

// The host's words for a failed DosWrite.
//   ERROR_BROKEN_PIPE => "Broken pipe"     ERROR_DISK_FULL => "No space left on device"
const char* WriteFailureWords(APIRET rc);

// Flushes `out` (standard output); TW_OK, or the write error reported.
int Finish(Output& out);

// --- Messages --------------------------------------------------------------
// `text` as a message shows it, whole (EscapeMessageText).
//   "<A\nB>" => "<A\x0AB>"
std::string Shown(const std::string& text);
// The same, cut to at most `longest` shown bytes with "..." after it.
std::string ShownShort(const std::string& text, std::size_t longest);

// Writes "tw: WHAT: reason" (WHAT as Shown shows it) and a line end to
// standard error; a usage error ends with TW_USAGE_HINT. Returns `status`.
int Report(int status, const std::string& what, const std::string& reason);

// Words for a Workplace Shell error number of a failed object call, with
// what kept it from the store when `fault` names a problem: the problem's
// words, the error's name, the whole path and the host's reason.
//   WPERR_OBJECT_NOT_FOUND, no fault => "no such object (OBJECT_NOT_FOUND)"
//   {DESKTOP_STORE_BUSY, "/d.db"} => "the store stayed locked by another
//       program past the busy timeout (SEMAPHORE_ERROR): /d.db"
std::string Reason(ULONG error, const DesktopStoreFault& fault);
// The reason of the object call that failed just now (WinGetLastError and
// LastDesktopStoreFault).
std::string LastReason();
// Words for a Workplace Shell error number alone, with its name.
//   WPERR_INVALID_COUNT => "no such setting (INVALID_COUNT)"
std::string ReasonFor(ULONG error);

// Where `setup` breaks the setup string grammar (os2.h: "KEY=value;"
// entries, keys of letters, digits and "_", blanks and tabs around a key):
// "entry N at byte offset B ("TEXT")" (N from 1, B from 0, TEXT escaped and
// shortened); "" when the string is well-formed.
//   "A=1;B" => "entry 2 at byte offset 4 (\"B\")"
//   "A=1;\r" => "entry 2 at byte offset 4 (\"\\x0D\")"
std::string SetupFault(const char* setup);

// --- Arguments ---------------------------------------------------------------
// Reads OBJECT as a handle: digits only, 1 to 4294967295. Returns null and
// sets `*handle`, or says what is wrong with it.
//   "255189" => null, 255189      "0" => "a handle of 0 names no object"
//   "+5", " 5", "007", "4294967296", "x" => a reason
const char* ParseHandle(const char* text, HOBJECT* handle);

// Finds OBJECT: a handle as it stands (its existence is left to the call
// that uses it), or an object ID through WinQueryObject. TW_OK and
// `*handle`, or the failure reported.
int FindObject(const char* object, HOBJECT* handle);

// --- Verbs ----------------------------------------------------------------
// -z: records and fields ended by NUL.
struct Options {
    bool nul = false;
    ULONG createFlags = CO_FAILIFEXISTS;
};
int Show(const char* object, const Options& options);
int Set(const char* object, const char* setup);
int Create(const std::vector<const char*>& operands, const Options& options);
int List(const char* folder, const Options& options);
int Get(const char* key, const char* object, const Options& options);
int Unset(const char* key, const char* object);
int Delete(const char* object);
int Dump();
int Load(const char* file);

// --- The dump ---------------------------------------------------------------
// The dump format this tw writes and reads.
constexpr unsigned DUMP_FORMAT = 1;

// The snapshot as dump text (see tw(1), DUMP FORMAT):
//   "tw-dump 1\n" "counter <next> <name>\n"... then each object
//   "object <handle> <class>\n" ["id <ID>\n"] "title <title>\n"
//   "location <location>\n" ("location\n" when it is empty)
//   "setting <KEY> <value>\n"... and at the end "end\n".
// Values escape "\" as "\\" and each byte below 0x20 and 0x7F as "\xHH";
// every other byte stands as it is.
std::string ComposeDump(const DesktopSnapshot& snapshot);

// Reads dump text into `*snapshot`. "" when it is a whole dump; else the
// reason, with the line it is about ("line 3: ...").
//   "tw-dump 2\n..." => "line 1: a dump of format 2, newer than this tw reads (1)"
std::string ParseDump(const std::string& text, DesktopSnapshot* snapshot);

} // namespace tw
