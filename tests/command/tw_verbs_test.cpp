// tw's verbs as processes on temporary stores: one table a verb with its
// errors and bad input, the dump and its load, and what tw does when its
// output cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/support/harness.h"
#include "tests/support/store.h"
#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

// The tests start tw as a child process and compare its output, error text and exit status exactly
// with what a table or an in-process desktop call leads to expect. Most go through TwVerbs, whose
// ExpectCases runs a table in order and whose ExpectRefusals adds a before-and-after comparison of
// the stored data. Child and test share one store, so an object made by either is seen by the
// other, and later rows rely on what earlier rows changed. Tests that need a damaged, empty or
// second store point OS2_DESKTOP_DB at another path. The last helper spawns tw by hand, because it
// needs a standard output that nobody can read.
extern char** environ;

using hltest::RunResult;

namespace {

// The listing row of the desktop: handle, object ID, class, title and folder, parted by tabs. The
// desktop lies in no folder, so the last field is empty and the row ends in a tab before its line
// end.
const std::string DESKTOP_LINE = "255189\t<WP_DESKTOP>\tWPDesktop\tDesktop\t\n";

// The bytes of a literal, NULs included.
template <std::size_t N> std::string Z(const char (&text)[N]) {
    // N counts the NUL that the language appends to a literal, so N - 1 drops that one and keeps
    // those written out. Z("a\0") has N = 3 and gives the two bytes 'a' and NUL, where a string
    // built from the pointer would stop after 'a'.
    return std::string(text, N - 1);
}

// One run of tw and its full outcome. Status 0 is success, 1 a request that failed or found
// nothing, 2 a command line that was wrong; the last one also decides whether the usage hint is
// expected.
struct Case {
    std::vector<std::string> args;
    // Also selects the form of the error line: ExpectCases adds the usage hint for 2 and for no
    // other value.
    int status;
    // Compared whole, so a row must spell out the closing line end, or the closing NUL under -z.
    std::string out;
    std::string err; // after "tw: "; "" for none
};

// Labels a failing row by its arguments, each in brackets so that an empty one still shows as [].
std::string Trace(const std::vector<std::string>& args) {
    std::string out;
    // The cut at 60 bytes keeps long paths from flooding a failure message; substr accepts a count
    // beyond the end, so short arguments come through whole.
    for (const std::string& a : args)
        out += "[" + a.substr(0, 60) + "] ";
    return out;
}

class TwVerbs : public hltest::StoreFixture {
  protected:
    TwVerbs() : StoreFixture("store/desktop.db") {}

    // Rows run in the order given against the same store. The checks don't stop at a failure, so
    // one wrong row still lets the rest run, though later rows may then fail because of it.
    void ExpectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Trace(c.args));
            RunResult r = Tw(c.args);
            EXPECT_EQ(r.out, c.out);
            // Rows leave this hint out of their text, so a change to its wording is made here and
            // not in each table.
            const std::string hint = c.status == 2 ? " (run tw alone for its usage)" : "";
            // An empty err means that standard error must be empty, not that it goes unchecked.
            // Otherwise the line is built whole: {2, "--update: not with --replace"} becomes "tw:
            // --update: not with --replace (run tw alone for its usage)" and a line end.
            EXPECT_EQ(r.err, c.err.empty() ? "" : "tw: " + c.err + hint + "\n");
            EXPECT_EQ(r.status, c.status);
        }
    }
    // The cases fail and leave the store as it was.
    void ExpectRefusals(const std::vector<Case>& cases) {
        // The comparison covers the whole table at once: a change made by one row and undone by a
        // later one would not show. Tables of plain reads with status 0 go through here too, which
        // proves that listing and getting write nothing.
        const std::string before = hltest::SqlDump(db);
        ExpectCases(cases);
        EXPECT_EQ(hltest::SqlDump(db), before);
    }
    // Dumps the fixture's store. The status is checked with EXPECT because gtest's ASSERT macros
    // return without a value and so can't be used in a function that returns a string; after a
    // failure the caller still gets whatever was printed.
    std::string Dump() {
        RunResult r = Tw({"--dump"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Handles travel in decimal, both as tw prints them and as it takes them for operands.
    static std::string H(HOBJECT h) { return std::to_string(h); }
};

// Follows one object ID through creation, refusal, update and replacement, then checks that bad
// requests leave the result alone.
TEST_F(TwVerbs, Create) {
    const std::string folder =
        Tw({"--create", "WPFolder", "Tools", "<WP_DESKTOP>", "OBJECTID=<TOOLS>;ICONVIEW=FLOWED;"})
            .out;
    // Fatal on a mismatch, since the rows below create their objects in <TOOLS>. It also ties the
    // printed handle to the one the in-process lookup finds.
    ASSERT_EQ(folder, H(WinQueryObject("<TOOLS>")) + "\n");
    // The order matters, as the expected handles count up: the editor gets 131073, the refused row
    // uses none, the update keeps 131073, the replacement takes 131074 and the object placed in a
    // directory 131075. A creating row put in between shifts the numbers after it.
    ExpectCases({
        {{"--create", "WPProgram", "Editor", "<TOOLS>", "OBJECTID=<ED>;EXENAME=e.exe;"},
         0,
         "131073\n",
         ""},
        // An ID that exists: refused, replaced (a new handle), updated (its own).
        {{"--create", "WPProgram", "Vi", "<TOOLS>", "OBJECTID=<ED>;"},
         1,
         "",
         "Vi: the setup's OBJECTID belongs to another object; --replace or --update take it "
         "over (ALREADY_EXISTS)"},
        {{"--create", "--update", "WPProgram", "Vi", "<TOOLS>", "OBJECTID=<ED>;X=1;"},
         0,
         "131073\n",
         ""},
        {{"--replace", "--create", "WPProgram", "Vim", "<TOOLS>", "OBJECTID=<ED>;"},
         0,
         "131074\n",
         ""},
        {{"--create", "WPProgram", "Bare", dir.path()}, 0, "131075\n", ""},
    });
    // A replacement starts afresh: EXENAME from the first creation and X from the update are both
    // gone, and only the ID and the new title remain.
    EXPECT_EQ(Tw({"<ED>"}).out, "OBJECTID=<ED>;TITLE=Vim;\n");
    // In the row with the setup "X=1;Y" the first entry and its semicolon fill bytes 0 to 3, so
    // the bad second entry is reported at offset 4. The rows with status 2 cover missing, surplus,
    // clashing and unknown arguments.
    ExpectRefusals({
        {{"--create", "WPNoSuch", "A", "<TOOLS>"},
         1,
         "",
         "A: not a known class: WPNoSuch (INVALID_CLASS)"},
        {{"--create", "WPProgram", "A", "<NO_SUCH>"},
         1,
         "",
         "A: no such folder or directory: <NO_SUCH> (INVALID_FOLDER)"},
        {{"--create", "WPProgram", "A", dir.file("gone/x")},
         1,
         "",
         "A: no such folder or directory: " + dir.file("gone/x") + " (INVALID_FOLDER)"},
        {{"--create", "WPProgram", "A", "<TOOLS>", "X=1;Y"},
         1,
         "",
         "A: ill-formed setup string: entry 2 at byte offset 4 (\"Y\") is no KEY=value; "
         "entry, keys being letters, digits and _ (INVALID_BUFFER)"},
        {{"--create", "WPProgram", "A"},
         2,
         "",
         "--create: too few arguments; usage: tw --create [--replace|--update] CLASS TITLE "
         "LOCATION [SETUP]"},
        {{"--create", "WPProgram", "A", "<TOOLS>", "", "x"},
         2,
         "",
         "--create: too many arguments; usage: tw --create [--replace|--update] CLASS TITLE "
         "LOCATION [SETUP]"},
        {{"--create", "--replace", "--update", "WPProgram", "A", "<TOOLS>"},
         2,
         "",
         "--update: not with --replace"},
        {{"--replace", "255189"}, 2, "", "--replace: only with --create"},
        {{"--create", "--list"}, 2, "", "--list: not with --create"},
        {{"--frobnicate", "255189"}, 2, "", "--frobnicate: no such option"},
        {{"-z", "--create", "WPProgram", "A", "<TOOLS>"},
         2,
         "",
         "-z: only for a query, --list and --get"},
    });
}

TEST_F(TwVerbs, List) {
    // Without a store: the well-known objects, and no store is made.
    RunResult all = Tw({"--list"});
    // This run must come before the first Create, which would bring the store into being and make
    // the check for its absence pointless.
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out.substr(0, DESKTOP_LINE.size()), DESKTOP_LINE);
    // One line for each well-known object; the count after the three creations below builds on
    // this 9.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 9);
    EXPECT_FALSE(hltest::FileExists(db));

    // Three objects for three kinds of place: the folder on the desktop, a program inside that
    // folder, and a data file in a file system directory. The last two have no object ID, so their
    // second field stays empty.
    const HOBJECT f = Create("OBJECTID=<BOX>;", "WPFolder");
    const HOBJECT p = Create("TITLE=Tab\there;", "WPProgram", "<BOX>");
    const HOBJECT d = Create("", "WPDataFile", dir.path().c_str());
    const std::string box = H(f) + "\t<BOX>\tWPFolder\tTitle\t<WP_DESKTOP>\n";
    const std::string inBox = H(p) + "\t\tWPProgram\tTab\there\t<BOX>\n";
    const std::string inDir = H(d) + "\t\tWPDataFile\tTitle\t" + dir.path() + "\n";
    // Under -z each field ends in a NUL in place of the tab or line end. The two NULs after the
    // handle are the end of the handle and the end of the empty ID. An empty folder, or an object
    // that can hold nothing, lists as nothing with status 0, while an unknown name is an error.
    ExpectRefusals({
        {{"--list", "<BOX>"}, 0, inBox, ""},
        {{"--list", H(f)}, 0, inBox, ""},
        {{"--list", dir.path()}, 0, inDir, ""},
        {{"--list", "<WP_NOWHERE>"}, 0, "", ""},
        {{"--list", H(p)}, 0, "", ""}, // no ID: nothing lies in it
        {{"--list", "-z", "<BOX>"}, 0, H(p) + Z("\0\0WPProgram\0Tab\there\0<BOX>\0"), ""},
        {{"--list", "<NO_SUCH>"}, 1, "", "<NO_SUCH>: no such object (OBJECT_NOT_FOUND)"},
        {{"--list", "4294967295"}, 1, "", "4294967295: no such object (OBJECT_NOT_FOUND)"},
        {{"--list", "<BOX>", "x"},
         2,
         "",
         "--list: too many arguments; usage: tw --list [-z] [FOLDER]"},
    });
    all = Tw({"--list"});
    EXPECT_NE(all.out.find(box), std::string::npos) << all.out;
    EXPECT_NE(all.out.find(inBox), std::string::npos) << all.out;
    // 9 well-known objects and the 3 created here. The title with a tab in it adds a field
    // separator to its row but no row.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 12); // a tab is no line end
}

TEST_F(TwVerbs, GetUnsetAndDelete) {
    // The values cover the awkward cases: NOTE spans two lines and EMPTY is set to nothing. An
    // empty value prints a bare line end with status 0, so a script can tell it from a key that
    // isn't there, which prints nothing and gives status 1.
    const HOBJECT h = Create("OBJECTID=<ED>;EXENAME=e.exe;NOTE=two\nlines;EMPTY=;");
    const HOBJECT bare = Create("");
    // Keys match in either case, as objectid and ExeName show, while error lines repeat the
    // operand as it was typed. TITLE and OBJECTID can be read like other settings but not unset,
    // and that is a usage error (2), whereas unsetting an absent key fails with 1.
    ExpectRefusals({
        {{"--get", "TITLE", "<ED>"}, 0, "Title\n", ""},
        {{"--get", "objectid", H(h)}, 0, "<ED>\n", ""},
        {{"--get", "ExeName", "<ED>"}, 0, "e.exe\n", ""},
        {{"--get", "EMPTY", "<ED>"}, 0, "\n", ""},
        {{"--get", "-z", "NOTE", "<ED>"}, 0, Z("two\nlines\0"), ""},
        {{"-z", "--get", "NOTE", "<ED>"}, 0, Z("two\nlines\0"), ""},
        {{"--get", "MISSING", "<ED>"}, 1, "", ""}, // as git config: status 1 alone
        {{"--get", "OBJECTID", H(bare)}, 1, "", ""},
        {{"--get", "TITLE", "<NO_SUCH>"}, 1, "", "<NO_SUCH>: no such object (OBJECT_NOT_FOUND)"},
        {{"--get", "TITLE", "4294967295"}, 1, "", "4294967295: no such object (OBJECT_NOT_FOUND)"},
        {{"--get", "BAD KEY", "<ED>"}, 2, "", "BAD KEY: a key is letters, digits and _"},
        {{"--get", "TITLE"}, 2, "", "--get: too few arguments; usage: tw --get [-z] KEY OBJECT"},
        {{"--get"}, 2, "", "--get: KEY is missing"},
        {{"--unset", "MISSING", "<ED>"}, 1, "", "<ED>: it has no setting MISSING (INVALID_COUNT)"},
        {{"--unset", "TITLE", "<ED>"},
         2,
         "",
         "TITLE: every object has a title: set another one instead"},
        {{"--unset", "objectid", "<ED>"},
         2,
         "",
         "objectid: an object ID is changed, not removed: set another one"},
        {{"--unset", "X", "<NO_SUCH>"}, 1, "", "<NO_SUCH>: no such object (OBJECT_NOT_FOUND)"},
        {{"--delete", "<NO_SUCH>"}, 1, "", "<NO_SUCH>: no such object (OBJECT_NOT_FOUND)"},
        {{"--delete", "4294967295"}, 1, "", "4294967295: no such object (OBJECT_NOT_FOUND)"},
        {{"--delete", "<WP_DESKTOP>"},
         1,
         "",
         "<WP_DESKTOP>: a well-known object, or one marked NODELETE, NOMOVE or NOCOPY, refuses "
         "it (PROTECTED_CLASS)"},
        {{"--delete", "255190"},
         1,
         "",
         "255190: a well-known object, or one marked NODELETE, NOMOVE or NOCOPY, refuses it "
         "(PROTECTED_CLASS)"},
        {{"--delete", "0"}, 2, "", "0: a handle of 0 names no object"},
        {{"--delete", "<ED>", "x"},
         2,
         "",
         "--delete: too many arguments; usage: tw --delete OBJECT"},
    });
    // These rows do change the store and depend on their order: the setting goes first, then the
    // object. The query shows OBJECTID and TITLE first and the rest by key, so EMPTY comes before
    // NOTE although it was set after it.
    ExpectCases(
        {{{"--unset", "exename", "<ED>"}, 0, "", ""},
         {{"--get", "EXENAME", "<ED>"}, 1, "", ""},
         {{"<ED>"}, 0, "OBJECTID=<ED>;TITLE=Title;EMPTY=;NOTE=two\nlines;\n", ""},
         {{"-z", "<ED>"}, 0, Z("OBJECTID=<ED>\0TITLE=Title\0EMPTY=\0NOTE=two\nlines\0"), ""},
         {{"--delete", "<ED>"}, 0, "", ""},
         {{"<ED>"}, 1, "", "<ED>: no such object (OBJECT_NOT_FOUND)"}});

    // A folder goes with what it holds; an object marked NODELETE stays, and
    // so does the folder that holds it.
    const HOBJECT f = Create("OBJECTID=<F>;", "WPFolder");
    const HOBJECT in = Create("", "WPProgram", "<F>");
    const HOBJECT g = Create("OBJECTID=<G>;", "WPFolder");
    const HOBJECT kept = Create("NODELETE=YES;", "WPProgram", "<G>");
    // Deleting the folder by its handle must take the program in it along; the second row proves
    // it, as the program's own handle no longer finds anything.
    ExpectCases({{{"--delete", H(f)}, 0, "", ""},
                 {{H(in)}, 1, "", H(in) + ": no such object (OBJECT_NOT_FOUND)"}});
    // Naming the folder is refused because of its content alone, for <G> itself carries no mark.
    // The unchanged store shows that the refusal came before anything in it was removed.
    ExpectRefusals({{{"--delete", "<G>"},
                     1,
                     "",
                     "<G>: a well-known object, or one marked NODELETE, NOMOVE or NOCOPY, "
                     "refuses it (PROTECTED_CLASS)"},
                    {{"--delete", H(kept)},
                     1,
                     "",
                     H(kept) + ": a well-known object, or one marked NODELETE, NOMOVE or NOCOPY, "
                               "refuses it (PROTECTED_CLASS)"}});
    EXPECT_NE(g, 0u);
}

// A store tw cannot read: every verb fails with its reason, the path and
// the error's name, and changes nothing.
TEST_F(TwVerbs, AStoreThatCannotBeRead) {
    // Deep enough that a path cut to 80 characters would hide the file.
    const std::string deep = dir.file(std::string(60, 'd') + "/" + std::string(60, 'e'));
    ASSERT_EQ(system(("mkdir -p '" + deep + "'").c_str()), 0);
    // The control byte in the name must reach the error line as the four characters \x01, as the
    // expected text has it. In the literal the escape ends at the dot, which is no hex digit.
    const std::string junk = deep + "/junk\x01.db";
    hltest::WriteFile(junk, std::string(4096, '\x01'));
    // A whole dump, taken from the fixture's store and not from the junk file, so that --load can
    // fail only on the store it is to fill.
    hltest::WriteFile(dir.file("dump"), Dump()); // the well-known objects, whole
    const std::string why = "not a desktop store (OBJWORD_LOCATION): " + deep + "/junk\\x01.db";
    const std::vector<std::vector<std::string>> verbs = {
        {"255189"},
        {"<WP_DESKTOP>"},
        {"-z", "255189"},
        {"--list"},
        {"--list", "<WP_DESKTOP>"},
        {"--get", "TITLE", "255189"},
        {"--dump"},
        {"--load", dir.file("dump")},
        {"--create", "WPProgram", "x", "<WP_DESKTOP>"},
        {"--unset", "X", "255189"},
        {"--delete", "255189"},
        {"255189", "A=1;"},
    };
    for (const auto& args : verbs) {
        SCOPED_TRACE(Trace(args));
        // The environment names the junk file as the store for this child alone; the fixture's own
        // store is not involved.
        RunResult r = hltest::RunTw(args, {.env = {{"OS2_DESKTOP_DB", junk}}});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        // One line end means one message: neither a second error from a later step nor a raw line
        // break out of the path.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The bytes are compared after all verbs have run, so none of them, the writing ones included,
    // may repair, replace or truncate a file it can't read.
    EXPECT_EQ(hltest::ReadFile(junk), std::string(4096, '\x01'));
}

TEST_F(TwVerbs, DumpAndLoadGiveTheStoreBackByteForByte) {
    // Every class, non-UTF-8 values, escapes, 100 KB settings, a folder tree.
    ASSERT_NE(Create("OBJECTID=<A>;", "WPFolder"), 0u);
    ASSERT_NE(Create("OBJECTID=<B>;TITLE=Inner;", "WPFolder", "<A>"), 0u);
    // Each class name serves as the title too, so a class that went missing or was swapped in the
    // round trip is visible in the dump.
    for (const char* cls :
         {"WPFileSystem",  "WPFolder",     "WPDesktop",      "WPStartup",     "WPDrives",
          "WPTemplates",   "WPRootFolder", "WPNetwork",      "WPDataFile",    "WPProgramFile",
          "WPCommandFile", "WPIcon",       "WPBitmap",       "WPPointer",     "WPMet",
          "WPPif",         "WPAbstract",   "WPProgram",      "WPShadow",      "WPPrinter",
          "WPRPrinter",    "WPClock",      "WPColorPalette", "WPFontPalette", "WPSchemePalette",
          "WPSystem",      "WPKeyboard",   "WPMouse",        "WPSound",       "WPCountry",
          "WPSpool",       "WPPower",      "WPWinConfig"}) {
        SCOPED_TRACE(cls);
        EXPECT_NE(WinCreateObject(cls, cls, "K=1;", "<B>", 0), 0u);
    }
    // The title mixes a lone byte E9, which is not valid UTF-8, with a valid two-byte sequence, an
    // escape character and the four plain characters \x41. Those last must come back as they are
    // and not as the letter A, so the dump has to escape its own backslash. LINES holds line ends
    // that would otherwise break the dump's line format.
    ASSERT_NE(Create("TITLE=caf\xe9 \xc3\xa9 \x1b[2J \\x41 back\\slash;CP850=\x82\xff\x7f;"
                     "LINES=a\nb\r\nc\t;BIG=" +
                         std::string(100 * 1024, 'v') + ";",
                     "WPProgram", dir.path().c_str()),
              0u);
    ASSERT_TRUE(WinSetObjectData(255189, "BACKGROUND=C:\\OS2\\BITMAP\\PINES.BMP;"));
    // Moves the handle counter past the handles still in use. A load that worked the counter out
    // from the objects it reads would come out too low, and the comparison of the two stores would
    // show it.
    const HOBJECT gone = Create("TITLE=gone;"); // a handle given out and taken back
    ASSERT_TRUE(WinDestroyObject(gone));
    const std::string first = Dump();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(first.rfind("tw-dump 1\ncounter ", 0), 0u) << first.substr(0, 80);
    EXPECT_EQ(first.substr(first.size() - 4), "end\n");

    // Into a new store, from a file and from standard input.
    for (bool fromStdin : {false, true}) {
        SCOPED_TRACE(fromStdin ? "standard input" : "file");
        hltest::TempDir other;
        const std::string copy = other.file("copy.db");
        hltest::WriteFile(other.file("dump"), first);
        // Both passes use the same options for each later run on the copy; only the way the first
        // load gets its text differs.
        hltest::RunOptions o = {.env = {{"OS2_DESKTOP_DB", copy}}};
        if (fromStdin) o.stdinData = first;
        RunResult r = hltest::RunTw({"--load", fromStdin ? "-" : other.file("dump")}, o);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        RunResult again = hltest::RunTw({"--dump"}, o);
        EXPECT_EQ(again.out, first);
        // Equal dumps alone could hide something that a dump leaves out, so the stored data of
        // both stores is compared as well.
        EXPECT_EQ(hltest::SqlDump(copy), hltest::SqlDump(db));
        // A second load meets a store that holds more than the well-known
        // objects: refused, nothing changed.
        const std::string before = hltest::SqlDump(copy);
        r = hltest::RunTw({"--load", other.file("dump")}, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tw: " + other.file("dump") +
                             ": the store holds more than the well-known objects as they come: "
                             "load into a new or empty store (ALREADY_EXISTS); nothing was "
                             "loaded\n");
        EXPECT_EQ(hltest::SqlDump(copy), before);
    }
}

// Dumps that are not whole are refused with their line, and nothing is
// made or changed.
TEST_F(TwVerbs, IllFormedDumpsAreRefusedWithTheirLine) {
    ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
    const std::string good = Dump();
    // The dump without its first line, so that cases can put another header on an otherwise good
    // text and fail for the header alone.
    const std::string body = good.substr(good.find('\n') + 1);
    const std::string lines = std::to_string(std::count(good.begin(), good.end(), '\n'));
    const std::string before_end = std::to_string(std::count(good.begin(), good.end(), '\n') - 1);
    const std::string after_end = std::to_string(std::count(good.begin(), good.end(), '\n') + 1);
    // Each text breaks one rule, and its number is that of the line where the break can first be
    // noticed. An object without a location is therefore reported at the next object's line, and a
    // repeated handle at its second use.
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1: an empty file is no tw dump"},
        {"OBJECTID=<WP_DESKTOP>;TITLE=Desktop;\n",
         "line 1: not a tw dump: it begins \"OBJECTID=<WP_DESKTOP>;TITLE=Desktop;\", a dump "
         "with \"tw-dump 1\""},
        {"tw-dump 2\n" + body, "line 1: a dump of format 2, newer than this tw reads (1)"},
        {"tw-dump 1\r\n" + body, "line 1: not a tw dump: it begins \"tw-dump 1\\x0D\", a dump "
                                 "with \"tw-dump 1\""},
        {good.substr(0, good.size() - 4),
         "line " + before_end + ": the dump ends without its end line: it was cut short"},
        {good.substr(0, good.size() - 6),
         "line " + before_end + ": the line has no line end: the dump was cut short"},
        {good + "object 131073 WPProgram\n", "line " + after_end + ": text after the end line"},
        {"tw-dump 1\nsetting A 1\nend\n", "line 2: a setting before any object"},
        {"tw-dump 1\nobject x WPProgram\nend\n", "line 2: \"x\" is no number of 1 to 4294967295"},
        {"tw-dump 1\nfrob 1\nend\n", "line 2: \"frob 1\" is no line of a tw dump"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\\qb\nlocation <WP_DESKTOP>\nend\n",
         "line 3: a \\ that starts neither \\\\ nor \\xHH"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\\x00\nlocation <WP_DESKTOP>\nend\n",
         "line 3: \\x00: a text holds no NUL"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\rb\nlocation <WP_DESKTOP>\nend\n",
         "line 3: a raw control character \\x0D (the dump writes it as \\xHH)"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\nlocation <WP_DESKTOP>\nsetting b 1\nend\n",
         "line 5: \"b\" is no key (upper-case letters, digits and _)"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\nlocation <WP_DESKTOP>\nsetting B 1\n"
         "setting A 1\nend\n",
         "line 6: setting A out of order or twice (by key)"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\nobject 131074 WPProgram\nend\n",
         "line 4: the object before has no title or no location"},
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\nlocation <X>\nobject 131073 WPProgram\n"
         "end\n",
         "line 5: handle 131073 twice"},
        // Whole as text, not as a store: the store says why.
        {"tw-dump 1\nobject 131073 WPProgram\ntitle a\nlocation <NO_SUCH>\nend\n",
         "the dump is no whole store: a location, class, handle or object ID that does not "
         "stand (INVALID_BUFFER)"},
    };
    const std::string before = hltest::SqlDump(db);
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        hltest::TempDir other;
        const std::string copy = other.file("copy.db");
        RunResult r =
            hltest::RunTw({"--load", "-"}, {.env = {{"OS2_DESKTOP_DB", copy}}, .stdinData = text});
        // The loop supplies the source's name and the closing clause, so the table holds only the
        // reason in between.
        EXPECT_EQ(r.err, "tw: standard input: " + why + "; nothing was loaded\n");
        EXPECT_EQ(r.status, 1);
        // The load must refuse before it creates a store: a file left behind, even an empty one,
        // would fail here.
        EXPECT_FALSE(hltest::FileExists(copy));
        // Into the fixture's store, which holds a change: refused alike.
        r = Tw({"--load", "-"});
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(hltest::SqlDump(db), before);
    // Without a readable input the message gives the host's reason and has no line number. A
    // directory fails in the same way as a missing file, with its own reason.
    ExpectRefusals({
        {{"--load", dir.file("none")},
         1,
         "",
         dir.file("none") + ": cannot be read: No such file or directory"},
        {{"--load", dir.path()}, 1, "", dir.path() + ": cannot be read: Is a directory"},
        {{"--load"}, 2, "", "--load: too few arguments; usage: tw --load FILE|-"},
        {{"--dump", "x"}, 2, "", "--dump: too many arguments; it takes no operand"},
    });
}

// Writers change the store while tw lists and dumps it: every listing and
// every dump is one state of the store. The writer keeps exactly one or two
// of its objects (it creates the next, then destroys the one before), so a
// consistent read sees one, or two with consecutive titles.
TEST_F(TwVerbs, ListAndDumpSeeOneStateUnderConcurrentWriters) {
    ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
    const HOBJECT first = Create("TITLE=w0;");
    ASSERT_NE(first, 0u);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // The thread captures the locals by reference, so it has to be joined before they go out of
    // scope.
    std::thread writer([&] {
        HOBJECT last = first;
        for (int i = 1; !stop; ++i) {
            const std::string title = "TITLE=w" + std::to_string(i) + ";";
            const HOBJECT h = WinCreateObject("WPProgram", "w", title.c_str(), "<WP_DESKTOP>", 0);
            // A failed creation leaves the previous object in place, so the store is never without
            // one of the writer's objects.
            if (h == 0) continue;
            WinDestroyObject(last);
            last = h;
            ++rounds;
        }
    });
    // Collects the number behind each marker. In a row such as "131080, tab, tab, WPProgram, tab,
    // w12, tab, <WP_DESKTOP>" the search stops after the w and stol reads 12, ending at the tab.
    auto titles = [](const std::string& text, const std::string& marker) {
        std::vector<long> found;
        for (std::size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + 1))
            found.push_back(std::stol(text.substr(at + marker.size())));
        return found;
    };
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        RunResult list = Tw({"--list"});
        RunResult dump = Tw({"--dump"});
        ASSERT_EQ(list.status, 0) << list.err;
        ASSERT_EQ(dump.status, 0) << dump.err;
        // The listing and the dump are separate runs and may see different states, so each is
        // judged by itself. No object would mean the read missed both sides of a swap; three, or
        // two that are not neighbours, would mean it mixed several states.
        for (const auto& seen :
             {titles(list.out, "\tWPProgram\tw"), titles(dump.out, "\ntitle w")}) {
            ASSERT_GE(seen.size(), 1u);
            ASSERT_LE(seen.size(), 2u);
            if (seen.size() == 2) {
                EXPECT_EQ(seen[1], seen[0] + 1);
            }
        }
        EXPECT_EQ(dump.out.substr(dump.out.size() - 4), "end\n");
    }
    stop = true;
    writer.join();
    // Shows that at least one swap took place; with an idle writer the checks above would prove
    // nothing about concurrency.
    EXPECT_GT(rounds.load(), 0);
}

// Runs tw with standard output on the write end of a pipe whose read end is
// closed already, standard error collected: the status and standard error.
RunResult RunIntoClosedPipe(const std::vector<std::string>& args, const std::string& db) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    // Closed before the child starts, so no process holds a read end and the child's first write
    // to the pipe has to fail.
    close(out[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argv = {hltest::TwPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = hltest::ChildEnvironment({{"OS2_DESKTOP_DB", db}});
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a usable path. It returns
    // an error number and not -1, hence the comparison with 0. The temporary pointer arrays live
    // until the end of this expression, which is long enough for the call.
    EXPECT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr,
                          hltest::CStringVector(argv).data(), hltest::CStringVector(env).data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // While the parent keeps its own copy of the write end open, the read loop below never meets
    // the end of the data and would hang.
    close(err[1]);
    RunResult r;
    char buffer[4096];
    // Standard error is read to its end before waiting for the child; the other way round, a child
    // that filled the pipe would block and never exit.
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        r.err.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and gets -1, and the signal is kept apart.
    // That is how the caller tells a reported write error from a death by SIGPIPE.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

// Output that cannot be written, to a full disk or into a pipe nobody
// reads: status 1 and one line with the host's reason, never SIGPIPE.
TEST_F(TwVerbs, OutputThatCannotBeWrittenIsAFailure) {
    ASSERT_TRUE(WinSetObjectData(255189, "A=1;"));
    // Covers verbs that only print help or a version, those that read the store, and one that
    // changes it and prints a handle.
    const std::vector<std::vector<std::string>> verbs = {
        {"--help"},
        {"-h"},
        {"--version"},
        {"255189"},
        {"-z", "255189"},
        {"--list"},
        {"--dump"},
        {"--get", "TITLE", "255189"},
        {"--create", "WPProgram", "x", "<WP_DESKTOP>"},
    };
    for (const auto& args : verbs) {
        SCOPED_TRACE(Trace(args));
        // The shell takes the first word after its script as $0 and the rest as "$@", so arguments
        // with spaces or brackets need no quoting. exec puts tw in the shell's place, so the
        // status seen is tw's own. Writing to /dev/full fails with the error for a full disk.
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                         hltest::TwPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult full = hltest::Run(argv, StoreOptions());
        EXPECT_EQ(full.err, "tw: write error on standard output: No space left on device\n");
        EXPECT_EQ(full.status, 1);
        RunResult pipe = RunIntoClosedPipe(args, db);
        EXPECT_EQ(pipe.err, "tw: write error on standard output: Broken pipe\n");
        EXPECT_EQ(pipe.status, 1);
        EXPECT_EQ(pipe.signal, 0);
        // Index 2 is the script, so only the redirection changes: here standard output is closed
        // altogether, and the write fails because the descriptor doesn't exist.
        argv[2] = "exec \"$0\" \"$@\" >&-";
        RunResult closed = hltest::Run(argv, StoreOptions());
        EXPECT_EQ(closed.err, "tw: write error on standard output: Bad file descriptor\n");
        EXPECT_EQ(closed.status, 1);
    }
}

} // namespace
