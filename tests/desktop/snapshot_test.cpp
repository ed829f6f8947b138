// The whole store taken and put back, and readers that see one consistent
// state while another process changes the store.
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/store.h"
#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

using hltest::ScopedEnv;

namespace {

constexpr HOBJECT kDesktop = 255189;

// Every class the store knows.
const char* const kClasses[] = {
    "WPFileSystem",  "WPFolder",       "WPDesktop",      "WPStartup",      "WPDrives",
    "WPTemplates",   "WPRootFolder",   "WPNetwork",      "WPDataFile",     "WPProgramFile",
    "WPCommandFile", "WPIcon",         "WPBitmap",       "WPPointer",      "WPMet",
    "WPPif",         "WPAbstract",     "WPProgram",      "WPShadow",       "WPPrinter",
    "WPRPrinter",    "WPClock",        "WPColorPalette", "WPFontPalette",  "WPSchemePalette",
    "WPSystem",      "WPKeyboard",     "WPMouse",        "WPSound",        "WPCountry",
    "WPSpool",       "WPPower",        "WPWinConfig",    "WPMinWinViewer", "WPShredder",
    "WPDisk",        "WPSpecialNeeds", "WPLaunchPad",
};

DesktopSnapshot Snapshot() {
    DesktopSnapshot s;
    EXPECT_TRUE(QueryDesktopSnapshot(&s));
    return s;
}

void ExpectSame(const DesktopSnapshot& a, const DesktopSnapshot& b) {
    EXPECT_EQ(a.counters, b.counters);
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (size_t i = 0; i < a.objects.size(); ++i) {
        SCOPED_TRACE(a.objects[i].handle);
        EXPECT_EQ(a.objects[i].handle, b.objects[i].handle);
        EXPECT_EQ(a.objects[i].className, b.objects[i].className);
        EXPECT_EQ(a.objects[i].title, b.objects[i].title);
        EXPECT_EQ(a.objects[i].objectId, b.objects[i].objectId);
        EXPECT_EQ(a.objects[i].location, b.objects[i].location);
        EXPECT_TRUE(a.objects[i].settings == b.objects[i].settings);
    }
}

class DesktopSnapshots : public hltest::StoreFixture {
  protected:
    ScopedEnv driveEnv{"OS2_DRIVE_E", dir.path()};
};

// A store of every class, in folders and a directory, with bytes that are no
// UTF-8, a 100 KB setting, renamed, moved and destroyed objects: restored
// into a new store, it is the same store, row for row, and its counters go
// on where they were.
TEST_F(DesktopSnapshots, RoundTripOfEveryClass) {
    ASSERT_EQ(mkdir(dir.file("apps").c_str(), 0755), 0);
    ASSERT_NE(WinCreateObject("WPFolder", "Box", "OBJECTID=<BOX>;", "<WP_DESKTOP>", 0), 0u);
    int n = 0;
    for (const char* cls : kClasses) {
        const std::string setup =
            "OBJECTID=<O_" + std::to_string(n) + ">;RAW=\xff\xfe\x80;N=" + std::to_string(n) + ";";
        const char* where = n % 3 == 0 ? "<BOX>" : n % 3 == 1 ? "E:\\apps" : "<WP_NOWHERE>";
        ASSERT_NE(
            WinCreateObject(cls, ("T\xe9" + std::string(cls)).c_str(), setup.c_str(), where, 0), 0u)
            << cls;
        ++n;
    }
    const HOBJECT big = WinCreateObject("WPProgram", "Big", "", "<WP_DESKTOP>", 0);
    ASSERT_TRUE(WinSetObjectData(big, ("BIG=" + std::string(100 * 1024, 'b') + ";").c_str()));
    const HOBJECT gone = WinCreateObject("WPProgram", "Gone", "", "<WP_DESKTOP>", 0);
    ASSERT_TRUE(WinDestroyObject(gone));
    ASSERT_TRUE(WinSetObjectData(kDesktop, "BACKGROUND=C:\\P.BMP;TITLE=Mine;"));
    ASSERT_NE(WinMoveObject(big, 0x3E4D6, 0), 0u);
    const DesktopSnapshot taken = Snapshot();
    EXPECT_EQ(taken.objects.size(), 9u + 1 + std::size(kClasses) + 1);
    const std::string rows = hltest::SqlDump(db);

    ScopedEnv other("OS2_DESKTOP_DB", dir.file("new/restored.db"));
    ASSERT_TRUE(RestoreDesktopSnapshot(taken));
    ExpectSame(Snapshot(), taken);
    EXPECT_EQ(hltest::SqlDump(dir.file("new/restored.db")), rows);
    // The handle of the destroyed object is not given again.
    const HOBJECT next = WinCreateObject("WPProgram", "Next", "", "<WP_DESKTOP>", 0);
    EXPECT_GT(next, gone);
    // A store that holds more than the well-known objects takes none.
    const std::string before = hltest::SqlDump(dir.file("new/restored.db"));
    EXPECT_FALSE(RestoreDesktopSnapshot(taken));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_ALREADY_EXISTS);
    EXPECT_EQ(hltest::SqlDump(dir.file("new/restored.db")), before);
}

// A snapshot that is not whole changes nothing, and makes no store.
TEST_F(DesktopSnapshots, SnapshotsThatAreNotWholeAreRefused) {
    ScopedEnv none("OS2_DESKTOP_DB", dir.file("none/desktop.db"));
    const DesktopSnapshot base = Snapshot();
    DesktopObject program;
    program.handle = 0x20001;
    program.className = "WPProgram";
    program.title = "P";
    program.location = "<WP_DESKTOP>";
    struct Case {
        const char* name;
        std::function<void(DesktopSnapshot&)> spoil;
    } cases[] = {
        {"a counter twice", [](DesktopSnapshot& s) { s.counters.push_back(s.counters[0]); }},
        {"an unknown counter", [](DesktopSnapshot& s) { s.counters[0].first = "other"; }},
        {"a counter missing", [](DesktopSnapshot& s) { s.counters.pop_back(); }},
        {"a handle twice",
         [&](DesktopSnapshot& s) { s.objects.push_back(program), s.objects.push_back(program); }},
        {"a handle of another range",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().handle = 0x30001;
         }},
        {"a handle with a zero low byte",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().handle = 0x20100;
         }},
        {"an unknown class",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().className = "X";
         }},
        {"an ID twice",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().objectId = "<WP_INFO>";
         }},
        {"an ill-formed ID",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().objectId = "X";
         }},
        {"a well-known object missing", [](DesktopSnapshot& s) { s.objects.pop_back(); }},
        {"a well-known object of another class",
         [](DesktopSnapshot& s) { s.objects[1].className = "WPProgram"; }},
        {"a location naming nothing",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().location = "<NONE>";
         }},
        {"a location naming no folder",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program);
             s.objects.back().objectId = "<P>";
             s.objects.push_back(program);
             s.objects.back().handle = 0x20002;
             s.objects.back().location = "<P>";
         }},
        {"a location naming no directory",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().location = "E:\\no";
         }},
        {"an empty location",
         [&](DesktopSnapshot& s) { s.objects.push_back(program), s.objects.back().location = ""; }},
        {"a folder inside itself",
         [](DesktopSnapshot& s) { s.objects[1].location = "<WP_OS2SYS>"; }},
        {"a title with ;",
         [&](DesktopSnapshot& s) { s.objects.push_back(program), s.objects.back().title = "a;b"; }},
        {"a lower-case key",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program), s.objects.back().settings = {{"a", "1"}};
         }},
        {"settings too long",
         [&](DesktopSnapshot& s) {
             s.objects.push_back(program);
             s.objects.back().settings = {{"A", std::string(WP_MAX_SETUP, 'a')}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopSnapshot s = base;
        c.spoil(s);
        EXPECT_FALSE(RestoreDesktopSnapshot(s));
        EXPECT_EQ(WinGetLastError(NULLHANDLE), SEVERITY_ERROR << 16 | WPERR_INVALID_BUFFER);
        EXPECT_FALSE(hltest::FileExists(dir.file("none")));
    }
    // The same snapshot, whole: taken.
    DesktopSnapshot s = base;
    s.objects.push_back(program);
    EXPECT_TRUE(RestoreDesktopSnapshot(s));
    EXPECT_EQ(Snapshot().objects.size(), 10u);
    EXPECT_EQ(Snapshot().counters,
              (decltype(s.counters){{"abstract", 0x20002}, {"filesystem", 0x30001}}));
}

// Readers while another process creates and destroys objects without a
// pause: each visit and each snapshot is one committed state, in which every
// object has both its settings and every handle lies below its counter.
TEST_F(DesktopSnapshots, ReadersSeeOneStateWhileAWriterChangesTheStore) {
    ASSERT_TRUE(WinSetObjectData(kDesktop, "A=1;"));
    const std::string ready = dir.file("ready");
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        execl(OBJECT_CHURN, OBJECT_CHURN, ready.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hltest::FileExists(ready) && std::chrono::steady_clock::now() < until)
        usleep(1000);
    ASSERT_TRUE(hltest::FileExists(ready));

    auto whole = [](const DesktopObject& o) {
        if (o.title != "Churn") return true;
        return o.settings.size() == 2 && o.settings[0].first == "M" && o.settings[1].first == "N" &&
               o.settings[0].second == o.settings[1].second;
    };
    struct Visit {
        std::function<bool(const DesktopObject&)> whole;
        int churn = 0;
        bool ok = true;
    };
    int torn = 0, churnSeen = 0, readFailures = 0;
    for (int round = 0; round < 300; ++round) {
        Visit v{whole};
        const LONG n = ForEachDesktopObject(
            nullptr,
            [](const DesktopObject& o, void* c) -> BOOL {
                Visit* seen = static_cast<Visit*>(c);
                seen->ok = seen->ok && seen->whole(o);
                seen->churn += o.title == "Churn";
                return TRUE_;
            },
            &v);
        if (n < 0) ++readFailures;
        if (!v.ok || (n >= 0 && (v.churn < 1 || v.churn > 2))) ++torn;
        churnSeen += v.churn;

        DesktopSnapshot s;
        if (!QueryDesktopSnapshot(&s)) {
            ++readFailures;
            continue;
        }
        int churn = 0;
        for (const DesktopObject& o : s.objects) {
            churn += o.title == "Churn";
            if (!whole(o)) ++torn;
            for (const auto& [name, next] : s.counters)
                if (name == "abstract" && o.handle < 0x30000 && o.handle >= next) ++torn;
        }
        if (churn < 1 || churn > 2) ++torn;
    }
    kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(readFailures, 0);
    EXPECT_GT(churnSeen, 0);
    // The writer's rounds went on between the reads.
    DesktopSnapshot last = Snapshot();
    EXPECT_GT(last.counters[0].second, 0x20001u + 10);
}

} // namespace
