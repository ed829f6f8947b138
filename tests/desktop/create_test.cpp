// Desktop object creation: shadows, program objects and objects of any class
// created in a real object store in the test's own folder.
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "tests/desktop/platform_calls.h"
#include "tests/support/harness.h"
#include "tests/support/store.h"
#include <hl/desktop/desktop.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

using desktoptest::ClearStoreCalls;
using desktoptest::StoreCall;
using desktoptest::StoreCalls;
using hltest::ScopedEnv;
using hltest::TempDir;

namespace {

constexpr HOBJECT kDesktopHandle = 255189;

// Sends std::cout into a string for the life of the object and counts the
// flushes.
class CaptureCout {
  public:
    CaptureCout() { old_ = std::cout.rdbuf(&buf_); }
    ~CaptureCout() { std::cout.rdbuf(old_); }
    CaptureCout(const CaptureCout&) = delete;
    CaptureCout& operator=(const CaptureCout&) = delete;
    std::string text() const { return buf_.str(); }
    int flushes() const { return buf_.syncs; }

  private:
    struct Buf : std::stringbuf {
        int syncs = 0;
        int sync() override {
            ++syncs;
            return std::stringbuf::sync();
        }
    } buf_;
    std::streambuf* old_ = nullptr;
};

class DesktopTest : public hltest::StoreFixture {
  protected:
    ScopedEnv driveEnv{"OS2_DRIVE_E", dir.path()};

    void SetUp() override {
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
        ClearStoreCalls();
    }
};

// A setting of the object; its title and ID are its fields.
std::string Setting(const hl_internal::store::ObjectInfo& info, const std::string& key) {
    if (key == "TITLE") return info.title;
    if (key == "OBJECTID") return info.objectId.empty() ? "(none)" : info.objectId;
    auto it = info.settings.find(key);
    return it == info.settings.end() ? "(none)" : it->second;
}

// One WinCreateObject call as the routines are to make it.
void ExpectCreateCall(const StoreCall& call, const std::string& cls, const std::string& title,
                      const std::string& setup, const std::string& location, ULONG flags) {
    EXPECT_EQ(call.routine, "WinCreateObject");
    EXPECT_EQ(call.className, cls);
    EXPECT_EQ(call.title, title);
    EXPECT_EQ(call.setup, setup);
    EXPECT_EQ(call.location, location);
    EXPECT_EQ(call.flags, flags);
}

TEST_F(DesktopTest, ShadowLandsWithCollapsedShadowIdAndItsNewTitle) {
    struct Case {
        const char* folder;
        const char* name;
        const char* title;
        const char* shadowId;
    };
    const Case cases[] = {
        {"C:\\os2", "CONFIG.SYS", "Config", "C:\\os2\\CONFIG.SYS"},
        {"C:\\os2\\", "CONFIG.SYS", "Config", "C:\\os2\\CONFIG.SYS"}, // trailing backslash
        {"C:\\", "CONFIG.SYS", "Root", "C:\\CONFIG.SYS"},             // a drive's root
        {"\\\\server\\share", "a.txt", "Net", "\\server\\share\\a.txt"},
        {"C:\\\\\\deep\\\\dir", "n", "t", "C:\\deep\\dir\\n"},
        {"C:\\os2", "x", "a\\\\b", "C:\\os2\\x"}, // the title is not collapsed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + std::string(" | ") + c.name);
        ClearStoreCalls();
        CaptureCout out;
        HOBJECT h = CreateShadow(c.folder, c.name, c.title, nullptr);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(out.text(), "");
        const std::string setup = std::string("SHADOWID=") + c.shadowId + ";";
        ASSERT_EQ(StoreCalls().size(), 2u);
        ExpectCreateCall(StoreCalls()[0], "WPShadow", c.name, setup, "<WP_DESKTOP>", 0);
        EXPECT_EQ(StoreCalls()[1].routine, "WinSetObjectData");
        EXPECT_EQ(StoreCalls()[1].handle, h);
        EXPECT_EQ(StoreCalls()[1].setup, std::string("TITLE=") + c.title + ";");

        hl_internal::store::ObjectInfo info = Info(h);
        EXPECT_EQ(info.className, "WPShadow");
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.location, "<WP_DESKTOP>");
        EXPECT_EQ(Setting(info, "SHADOWID"), c.shadowId);
        EXPECT_EQ(Setting(info, "TITLE"), c.title);
    }
}

TEST_F(DesktopTest, ProgramObjectLandsWithCollapsedSettingsAndNoSecondCall) {
    struct Case {
        const char* directory;
        const char* program;
        const char* title;
        const char* exeName;
        const char* startupDir;
        const char* titleSetting;
    };
    const Case cases[] = {
        {"C:\\apps", "ed.exe", "Editor", "C:\\apps\\ed.exe", "C:\\apps", "Editor"},
        {"C:\\apps\\", "ed.exe", "Editor", "C:\\apps\\ed.exe", "C:\\apps\\", "Editor"},
        {"", "ed.exe", "E", "\\ed.exe", "", "E"}, // no directory
        {"\\\\srv\\tools", "t.exe", "a\\\\b", "\\srv\\tools\\t.exe", "\\srv\\tools", "a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + std::string(" | ") + c.title);
        ClearStoreCalls();
        HOBJECT h = CreateProgramObject(c.directory, c.program, c.title, "");
        ASSERT_NE(h, 0u);
        const std::string setup = std::string("EXENAME=") + c.exeName +
                                  ";STARTUPDIR=" + c.startupDir + ";TITLE=" + c.titleSetting + ";";
        ASSERT_EQ(StoreCalls().size(), 1u); // no WinSetObjectData follows
        ExpectCreateCall(StoreCalls()[0], "WPProgram", c.title, setup, "<WP_DESKTOP>", 0);

        hl_internal::store::ObjectInfo info = Info(h);
        EXPECT_EQ(info.className, "WPProgram");
        EXPECT_EQ(info.title, c.titleSetting); // the setup's TITLE names it
        EXPECT_EQ(info.location, "<WP_DESKTOP>");
        EXPECT_EQ(Setting(info, "EXENAME"), c.exeName);
        EXPECT_EQ(Setting(info, "STARTUPDIR"), c.startupDir);
        EXPECT_EQ(Setting(info, "TITLE"), c.titleSetting);
    }
}

TEST_F(DesktopTest, LocationDefaultsToTheDesktopAndUnknownOnesCreateNothing) {
    struct Routine {
        const char* name;
        std::function<HOBJECT(PCSZ)> create;
    };
    const Routine routines[] = {
        {"CreateShadow", [](PCSZ loc) { return CreateShadow("C:\\os2", "x", "T", loc); }},
        {"CreateProgramObject",
         [](PCSZ loc) { return CreateProgramObject("C:\\apps", "ed.exe", "T", loc); }},
        {"CreateDesktopObject",
         [](PCSZ loc) { return CreateDesktopObject("WPFolder", "T", "", loc, 0); }},
    };
    struct Case {
        const char* location;
        const char* stored; // null: nothing is created
    };
    const Case cases[] = {
        {nullptr, "<WP_DESKTOP>"}, {"", "<WP_DESKTOP>"},   {"<WP_OS2SYS>", "<WP_OS2SYS>"},
        {"E:\\sub", "E:\\sub"},    {"<NO_SUCH>", nullptr}, {"E:\\missing", nullptr},
        {"Q:\\unmapped", nullptr},
    };
    for (const Routine& r : routines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(r.name) + " in " + (c.location ? c.location : "(null)"));
            ClearStoreCalls();
            long before = hl_internal::store::ObjectCount();
            CaptureCout out;
            HOBJECT h = r.create(c.location);
            EXPECT_EQ(out.text(), "");
            ASSERT_FALSE(StoreCalls().empty());
            EXPECT_EQ(StoreCalls()[0].location, c.stored ? c.stored : c.location);
            if (c.stored == nullptr) {
                EXPECT_EQ(h, 0u);
                EXPECT_EQ(hl_internal::store::ObjectCount(), before);
                EXPECT_EQ(StoreCalls().size(), 1u); // no further call after a failure
                continue;
            }
            ASSERT_NE(h, 0u);
            EXPECT_EQ(Info(h).location, c.stored);
            EXPECT_EQ(hl_internal::store::ObjectCount(), before + 1);
        }
    }
}

TEST_F(DesktopTest, ShadowRetitlingFailureIsReportedAndTheHandleStillReturned) {
    hltest::FailingSetObjectData failing(1);
    CaptureCout out;
    HOBJECT h = CreateShadow("C:\\", "CONFIG.SYS", "Config", "<WP_OS2SYS>");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(out.text(), "Object created but WinSetObjectData " + std::to_string(h) +
                              " SHADOWID=C:\\CONFIG.SYS; Failed\n");
    EXPECT_GE(out.flushes(), 1);
    hl_internal::store::ObjectInfo info = Info(h);
    EXPECT_EQ(info.className, "WPShadow");
    EXPECT_EQ(info.title, "CONFIG.SYS"); // the title it was created with
    EXPECT_EQ(Setting(info, "SHADOWID"), "C:\\CONFIG.SYS");
}

TEST_F(DesktopTest, DesktopObjectDefaultsAndItsSecondCallWithTheSameSetup) {
    struct Case {
        PCSZ title;
        PCSZ setup;
        PCSZ location;
        const char* sentTitle;
        const char* sentSetup;
        const char* sentLocation;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "Object", "", "<WP_DESKTOP>"},
        {"", "", "", "Object", "", "<WP_DESKTOP>"},
        {"Mine", "ICON=x.ico;", "E:\\sub", "Mine", "ICON=x.ico;", "E:\\sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentTitle + std::string(" | ") + c.sentSetup);
        ClearStoreCalls();
        HOBJECT h = CreateDesktopObject("WPFolder", c.title, c.setup, c.location, 0);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(StoreCalls().size(), 2u);
        ExpectCreateCall(StoreCalls()[0], "WPFolder", c.sentTitle, c.sentSetup, c.sentLocation, 0);
        EXPECT_EQ(StoreCalls()[1].routine, "WinSetObjectData");
        EXPECT_EQ(StoreCalls()[1].handle, h);
        EXPECT_EQ(StoreCalls()[1].setup, c.sentSetup);

        hl_internal::store::ObjectInfo info = Info(h);
        EXPECT_EQ(info.className, "WPFolder");
        EXPECT_EQ(info.title, c.sentTitle);
        EXPECT_EQ(info.location, c.sentLocation);
        EXPECT_EQ(info.settings.size(), *c.sentSetup ? 1u : 0u);
    }
}

TEST_F(DesktopTest, DesktopObjectPassesClassAndFlagsUnchangedAndFailsSilently) {
    // A failing second call changes nothing and writes nothing.
    hltest::FailingSetObjectData failing(1);
    CaptureCout out;
    HOBJECT h = CreateDesktopObject("WPProgram", "P", "OBJECTID=<DESK_P>;", nullptr, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(WinQueryObject("<DESK_P>"), h);

    // The flags decide what happens to an existing ID.
    EXPECT_EQ(CreateDesktopObject("WPProgram", "P", "OBJECTID=<DESK_P>;", nullptr, CO_FAILIFEXISTS),
              0u);
    EXPECT_EQ(
        CreateDesktopObject("WPProgram", "Q", "OBJECTID=<DESK_P>;", nullptr, CO_UPDATEIFEXISTS), h);
    EXPECT_EQ(CreateDesktopObject("WPProgram", "P", "", nullptr, 7), 0u);

    // No class, or one the shell does not know: nothing is created, no second
    // call is made.
    for (PCSZ cls : {static_cast<PCSZ>(nullptr), "", "NoSuchClass"}) {
        SCOPED_TRACE(cls ? cls : "(null)");
        ClearStoreCalls();
        long before = hl_internal::store::ObjectCount();
        EXPECT_EQ(CreateDesktopObject(cls, "T", "", nullptr, 0), 0u);
        EXPECT_EQ(StoreCalls().size(), 1u);
        EXPECT_EQ(hl_internal::store::ObjectCount(), before);
    }
    EXPECT_EQ(out.text(), "");
}

TEST_F(DesktopTest, ObjectIdGivenInTheSetupIsFoundByTheCommandInAnotherProcess) {
    HOBJECT h = CreateDesktopObject("WPProgram", "Tool", "OBJECTID=<DESK_TOOL>;EXENAME=t.exe;",
                                    "<WP_OS2SYS>", 0);
    ASSERT_NE(h, 0u);
    hltest::RunOptions options;
    options.env["OS2_DESKTOP_DB"] = db;
    hltest::RunResult r = hltest::RunHl({"<DESK_TOOL>"}, options);
    EXPECT_EQ(r.out, std::to_string(h));
    EXPECT_EQ(r.status, static_cast<int>(h & 0xFF));
}

TEST_F(DesktopTest, MissingRequiredTextsCreateNothing) {
    const std::function<HOBJECT()> calls[] = {
        [] { return CreateShadow(nullptr, "x", "T", nullptr); },
        [] { return CreateShadow("C:\\", nullptr, "T", nullptr); },
        [] { return CreateShadow("C:\\", "x", nullptr, nullptr); },
        [] { return CreateProgramObject(nullptr, "p.exe", "T", nullptr); },
        [] { return CreateProgramObject("C:\\", nullptr, "T", nullptr); },
        [] { return CreateProgramObject("C:\\", "p.exe", nullptr, nullptr); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i](), 0u);
    }
    EXPECT_TRUE(StoreCalls().empty());
}

// Setup strings are bounded by their 256-byte work areas: 255 characters fit,
// a longer one refuses the call before anything is created.
TEST_F(DesktopTest, SetupStringsOfAtMost255CharactersAreAcceptedLongerOnesRefused) {
    struct Routine {
        const char* name;
        // Makes the call with inputs whose setup string is `length` long.
        std::function<HOBJECT(size_t length)> create;
        size_t call;                                     // the store call that receives it
        const char* key;                                 // setting to check when accepted
        std::function<std::string(size_t length)> value; // its expected value
    };
    // "SHADOWID=" "C:\\d" "\\" name ";" is 15 + name characters.
    auto shadowName = [](size_t length) { return std::string(length - 15, 'n'); };
    // "TITLE=" title ";" is 7 + title characters.
    auto shadowTitle = [](size_t length) { return std::string(length - 7, 't'); };
    // "EXENAME=C:\\a\\p.exe;STARTUPDIR=C:\\a;TITLE=" title ";" is 42 + title.
    auto programTitle = [](size_t length) { return std::string(length - 42, 't'); };
    const Routine routines[] = {
        {"CreateShadow SHADOWID",
         [&](size_t n) { return CreateShadow("C:\\d", shadowName(n).c_str(), "T", nullptr); }, 0,
         "SHADOWID", [&](size_t n) { return "C:\\d\\" + shadowName(n); }},
        {"CreateShadow TITLE",
         [&](size_t n) { return CreateShadow("C:\\d", "x", shadowTitle(n).c_str(), nullptr); }, 1,
         "TITLE", shadowTitle},
        {"CreateProgramObject",
         [&](size_t n) {
             return CreateProgramObject("C:\\a", "p.exe", programTitle(n).c_str(), nullptr);
         },
         0, "TITLE", programTitle},
    };
    ASSERT_EQ(DESKTOP_MAX_SETUP, 255u);
    for (const Routine& r : routines) {
        for (size_t length : {size_t{254}, size_t{255}, size_t{256}, size_t{5000}}) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(length));
            ClearStoreCalls();
            long before = hl_internal::store::ObjectCount();
            CaptureCout out;
            HOBJECT h = r.create(length);
            EXPECT_EQ(out.text(), "");
            if (length > DESKTOP_MAX_SETUP) {
                EXPECT_EQ(h, 0u);
                EXPECT_TRUE(StoreCalls().empty());
                EXPECT_EQ(hl_internal::store::ObjectCount(), before);
                continue;
            }
            ASSERT_NE(h, 0u);
            ASSERT_GT(StoreCalls().size(), r.call);
            EXPECT_EQ(StoreCalls()[r.call].setup.size(), length);
            EXPECT_EQ(Setting(Info(h), r.key), r.value(length));
        }
    }
}

// The bound applies to the string as formatted, before the collapse: a
// 256-character string that would shrink to 255 is refused all the same.
TEST_F(DesktopTest, SetupStringIsMeasuredBeforeTheBackslashCollapse) {
    // "SHADOWID=" "C:\\d\\" "\\" name ";" is 16 + name characters.
    const std::string name240(240, 'n'), name239(239, 'n');
    EXPECT_EQ(CreateShadow("C:\\d\\", name240.c_str(), "T", nullptr), 0u);
    EXPECT_TRUE(StoreCalls().empty());
    HOBJECT h = CreateShadow("C:\\d\\", name239.c_str(), "T", nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Setting(Info(h), "SHADOWID"), "C:\\d\\" + name239);
}

} // namespace
