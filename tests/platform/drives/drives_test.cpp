// The drive map: drive roots, path translation, current drive and the
// current directory of each drive, on real folders mapped as drives.
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include <hl/platform/drives/drives.h>
#include <hl/platform/drives/testing.h>
#include <hl/platform/os2.h>

namespace fs = std::filesystem;
using hltest::ScopedEnv;
using hltest::TempDir;

namespace {

// getcwd gives the physical path with links resolved, so the paths compared with it must be
// canonical. An empty string stands for failure.
std::string HostCwd() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Drives count from 1 for A:, and 0 means the current one. A drive at its root gives an empty
// string, so failure needs a text of its own to be told apart from it.
std::string CurrentDirOf(ULONG drive) {
    char dir[CCHMAXPATH];
    ULONG length = sizeof dir;
    if (DosQueryCurrentDir(drive, dir, &length) != NO_ERROR) return "<error>";
    return dir;
}

// The return code is dropped. Without a current drive the result is 0, which the tests below use
// as "none".
ULONG CurrentDisk() {
    ULONG drive = 0, map = 0;
    DosQueryCurrentDisk(&drive, &map);
    return drive;
}

// E: and F: mapped to two folders of a temporary tree, the process inside
// E:'s root; the process's directory and the environment come back afterwards.
class DrivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = HostCwd();
        // Canonical because HostCwd is compared with these paths: if the temporary folder itself
        // lay behind a link, the plain path would differ from what getcwd reports.
        e_ = fs::canonical(tmp_.path()).string() + "/e";
        f_ = fs::canonical(tmp_.path()).string() + "/f";
        for (const char* d : {"/e/data/sub", "/e/other", "/f/docs"})
            fs::create_directories(tmp_.path() + d);
        hltest::WriteFile(e_ + "/file.txt", "x");
        envE_ = std::make_unique<ScopedEnv>("OS2_DRIVE_E", e_);
        envF_ = std::make_unique<ScopedEnv>("OS2_DRIVE_F", f_);
        // Unset rather than mapped, so C: takes its default root "/". It then shows up in the
        // drive map and covers every host directory, though E: and F: win inside their longer
        // roots.
        envC_ = std::make_unique<ScopedEnv>("OS2_DRIVE_C", std::nullopt);
        // The directory of each drive is remembered by the process, not by the fixture, so what an
        // earlier test left has to be dropped.
        hl_internal::drives::ForgetDriveDirs();
        // No drive is selected by call. E: becomes current because its root is the longest one
        // above this directory.
        ASSERT_EQ(chdir(e_.c_str()), 0);
    }
    void TearDown() override {
        hl_internal::drives::ForgetDriveDirs();
        // Leaves the temporary tree before the members are destroyed, so the process does not
        // stand in a folder that is going away.
        EXPECT_EQ(chdir(saved_.c_str()), 0);
    }

    // Declared first and so destroyed last, after the environment variables that point into it.
    TempDir tmp_;
    std::string saved_, e_, f_;
    // Pointers because the values depend on paths that are known only in SetUp.
    std::unique_ptr<ScopedEnv> envE_, envF_, envC_;
};

TEST(DriveRoot, MappingsAreReadFromTheEnvironment) {
    // The cases cover three rules: repeated and trailing slashes are dropped, a value that is
    // empty or not absolute maps no drive, and only C: has a root when its variable is unset.
    struct Case {
        const char* value; // null: unset
        char letter;
        const char* root;
    } cases[] = {
        {nullptr, 'C', "/"},
        {nullptr, 'c', "/"},
        {"/srv//data/", 'E', "/srv/data"},
        {"/srv/data", 'e', "/srv/data"},
        {"///", 'E', "/"},
        {"", 'E', ""},
        {"relative/dir", 'E', ""},
        {nullptr, 'E', ""},
        {"/x", '1', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + (c.value ? c.value : "(unset)"));
        // Clearing bit 0x20 turns a lower-case letter into upper case: 'e' (0x65) becomes 'E'
        // (0x45). The digit '1' (0x31) becomes 0x11, which is no letter, so the next line falls
        // back to E.
        char upper = static_cast<char>(c.letter & ~0x20);
        std::string name = std::string("OS2_DRIVE_") + (upper >= 'A' && upper <= 'Z' ? upper : 'E');
        // Lives for one round, so a mapping does not leak into the next case. For '1' it sets E:
        // to "/x", which shows that the digit is refused although a drive is mapped.
        ScopedEnv env(name, c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(hl_internal::drives::DriveRoot(c.letter), c.root);
    }
}

TEST_F(DrivesTest, TranslatesOs2PathsToHostPaths) {
    // Gives E: and F: different current directories, on which the relative cases below depend:
    // "E:x" must land in data and "F:..\z" in F:'s root. Setting F:'s directory leaves E: current.
    ASSERT_EQ(DosSetCurrentDir("data"), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("F:\\docs"), NO_ERROR);
    // One character more than the longest name accepted below. With "E:\" in front, 255 characters
    // make a path of 258 that passes, and 256 make one of 259 that fails.
    std::string longName(256, 'n');
    std::string deep = "E:";
    // Adds two characters a round to the two of "E:", so it stops at exactly 258 after 128 rounds.
    // The case with "xx" behind it has 260 and must fail.
    while (deep.size() < 258)
        deep += "\\d";
    struct Case {
        std::string os2;
        APIRET rc;
        // Empty beside NO_ERROR means that only the return code is checked, as for the long path.
        std::string host;
    } cases[] = {
        {"E:\\a\\b", NO_ERROR, e_ + "/a/b"},
        {"e:/a//b/", NO_ERROR, e_ + "/a/b"},
        {"\\x", NO_ERROR, e_ + "/x"},
        {"/", NO_ERROR, e_},
        {"E:x", NO_ERROR, e_ + "/data/x"},
        {"x\\y", NO_ERROR, e_ + "/data/x/y"},
        {"", NO_ERROR, e_ + "/data"},
        {"E:", NO_ERROR, e_ + "/data"},
        {"F:", NO_ERROR, f_ + "/docs"},
        {"F:..\\z", NO_ERROR, f_ + "/z"},
        {"..\\..\\..\\y", NO_ERROR, e_ + "/y"},
        {"E:\\a\\.\\..\\..\\b", NO_ERROR, e_ + "/b"},
        {"name with blanks.txt", NO_ERROR, e_ + "/data/name with blanks.txt"},
        {"G:\\x", ERROR_INVALID_DRIVE, ""},
        {"1:x", ERROR_INVALID_DRIVE, ""},
        {"E:\\a\nb", ERROR_INVALID_NAME, ""},
        {"E:\\a\tb", ERROR_INVALID_NAME, ""},
        {"E:\\a\x1f", ERROR_INVALID_NAME, ""},
        {"E:\\a\x7f b~", NO_ERROR, e_ + "/a\x7f b~"},
        {"E:\\" + longName, ERROR_FILENAME_EXCED_RANGE, ""},
        {"E:\\" + std::string(255, 'n'), NO_ERROR, e_ + "/" + std::string(255, 'n')},
        {deep, NO_ERROR, ""},
        {deep + "xx", ERROR_FILENAME_EXCED_RANGE, ""},
        // Fine as typed, one character too long behind "E:\data\".
        {std::string(252, 'q'), ERROR_FILENAME_EXCED_RANGE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os2);
        // A marker that shows whether a failing call leaves the output string alone.
        std::string host = "unchanged";
        EXPECT_EQ(hl_internal::drives::HostPath(c.os2.c_str(), host), c.rc);
        if (c.rc != NO_ERROR) {
            EXPECT_EQ(host, "unchanged");
        } else if (!c.host.empty()) {
            EXPECT_EQ(host, c.host);
        }
    }
    std::string host;
    EXPECT_EQ(hl_internal::drives::HostPath(nullptr, host), ERROR_INVALID_PARAMETER);
}

TEST_F(DrivesTest, KeepsOneCurrentDirectoryPerDrive) {
    ULONG drive = 0, map = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    // 5 is E:, counting from A: as 1. The map counts bits from 0 instead, so E: is bit 4 there and
    // C:, E: and F: give 4 + 16 + 32 = 52.
    EXPECT_EQ(drive, 5u);
    EXPECT_EQ(map, (1u << 2) | (1u << 4) | (1u << 5)); // C: is "/" unless set
    // The root is reported as an empty string, without a leading backslash.
    EXPECT_EQ(CurrentDirOf(0), "");

    ASSERT_EQ(DosSetCurrentDir("data\\sub"), NO_ERROR);
    EXPECT_EQ(HostCwd(), e_ + "/data/sub");
    EXPECT_EQ(CurrentDirOf(0), "data\\sub");
    EXPECT_EQ(CurrentDirOf(6), "");

    // Selecting F: goes to its root; E: keeps its directory.
    ASSERT_EQ(DosSetDefaultDisk(6), NO_ERROR);
    EXPECT_EQ(CurrentDisk(), 6u);
    EXPECT_EQ(HostCwd(), f_);
    EXPECT_EQ(CurrentDirOf(5), "data\\sub");

    // Another drive's directory changes without leaving the current drive.
    ASSERT_EQ(DosSetCurrentDir("E:\\other"), NO_ERROR);
    EXPECT_EQ(HostCwd(), f_);
    EXPECT_EQ(CurrentDirOf(5), "other");
    // A path without a letter belongs to the current drive, now F:, so this time the process moves
    // as well.
    ASSERT_EQ(DosSetCurrentDir("\\docs"), NO_ERROR);
    EXPECT_EQ(HostCwd(), f_ + "/docs");

    ASSERT_EQ(DosSetDefaultDisk(5), NO_ERROR);
    // E: comes back in "other", the directory it was given while F: was current, and not in
    // data\sub where it was left.
    EXPECT_EQ(HostCwd(), e_ + "/other");
    EXPECT_EQ(CurrentDirOf(6), "docs");
    ASSERT_EQ(DosSetDefaultDisk(5), NO_ERROR); // the current drive: nothing changes
    EXPECT_EQ(HostCwd(), e_ + "/other");
    ASSERT_EQ(DosSetDefaultDisk(6), NO_ERROR);
    EXPECT_EQ(HostCwd(), f_ + "/docs");
}

TEST_F(DrivesTest, FailuresChangeNothing) {
    ASSERT_EQ(DosSetCurrentDir("data"), NO_ERROR);
    // The failures differ in kind: a missing folder, a file where a folder is needed, an empty
    // path, an unmapped drive, and a missing folder on a drive that is not current.
    struct Case {
        const char* path;
        APIRET rc;
    } cases[] = {
        {"missing", ERROR_PATH_NOT_FOUND},
        {"E:\\file.txt", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
        {"G:\\", ERROR_INVALID_DRIVE},
        {"F:\\missing", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DosSetCurrentDir(c.path), c.rc);
        EXPECT_EQ(HostCwd(), e_ + "/data");
        // F: must still be at its root, also after the case that tried to change its directory.
        EXPECT_EQ(CurrentDirOf(6), "");
    }
    EXPECT_EQ(DosSetCurrentDir(nullptr), ERROR_INVALID_PARAMETER);
    // 0 is no drive to select, although queries take it as the current one. 7 is G:, which is not
    // mapped, and 27 lies past Z:.
    for (ULONG bad : {0u, 7u, 27u}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DosSetDefaultDisk(bad), ERROR_INVALID_DRIVE);
        EXPECT_EQ(HostCwd(), e_ + "/data");
    }
    char dir[CCHMAXPATH];
    ULONG length = 4; // "data" needs 5 with its terminator
    EXPECT_EQ(DosQueryCurrentDir(0, dir, &length), ERROR_BUFFER_OVERFLOW);
    // On overflow the length comes back as the size needed, terminator included, so a caller can
    // retry with it as the next lines do.
    EXPECT_EQ(length, 5u);
    length = 5;
    EXPECT_EQ(DosQueryCurrentDir(0, dir, &length), NO_ERROR);
    EXPECT_STREQ(dir, "data");
    EXPECT_EQ(DosQueryCurrentDir(7, dir, &length), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosQueryCurrentDir(27, dir, &length), ERROR_INVALID_DRIVE);
}

TEST_F(DrivesTest, SelectingADriveWhoseDirectoryIsGoneGoesToItsRoot) {
    ASSERT_EQ(DosSetCurrentDir("F:\\docs"), NO_ERROR);
    // Removes the folder behind the library's back, so the directory remembered for F: no longer
    // exists when the drive is selected.
    fs::remove(f_ + "/docs");
    ASSERT_EQ(DosSetDefaultDisk(6), NO_ERROR);
    EXPECT_EQ(HostCwd(), f_);
    EXPECT_EQ(CurrentDirOf(0), "");
    // A drive mapped to another root meanwhile forgets its directory.
    ASSERT_EQ(DosSetCurrentDir("E:\\other"), NO_ERROR);
    ScopedEnv moved("OS2_DRIVE_E", e_ + "/data");
    ASSERT_EQ(DosSetDefaultDisk(5), NO_ERROR);
    EXPECT_EQ(HostCwd(), e_ + "/data");
}

TEST_F(DrivesTest, CurrentDriveIsTheLongestRootAboveTheHostDirectory) {
    fs::create_symlink(e_ + "/data", tmp_.path() + "/link");
    // G: lies inside E:, and H: reaches the same folder through the link, so a directory under
    // data belongs to several drives at once.
    ScopedEnv nested("OS2_DRIVE_G", e_ + "/data");
    ScopedEnv linked("OS2_DRIVE_H", tmp_.path() + "/link");
    ScopedEnv c("OS2_DRIVE_C", std::string("/"));
    struct Case {
        std::string hostDir;
        ULONG drive;
        std::string dir;
    } cases[] = {
        {e_, 5, ""},
        {e_ + "/other", 5, "other"},
        {e_ + "/data/sub", 7, "sub"}, // G: and H: are the same folder; G: comes first
        {f_ + "/docs", 6, "docs"},
        {"/", 3, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hostDir);
        // A plain chdir tells the drive functions nothing, so the current drive has to be worked
        // out from the host directory. data\sub lies under C:, E:, G: and H:; G: has a longer root
        // than E: and comes before H:.
        ASSERT_EQ(chdir(k.hostDir.c_str()), 0);
        EXPECT_EQ(CurrentDisk(), k.drive);
        EXPECT_EQ(CurrentDirOf(0), k.dir);
    }
    // Between drives on one root, the one selected last is current.
    ASSERT_EQ(chdir((e_ + "/data").c_str()), 0);
    ASSERT_EQ(DosSetDefaultDisk(8), NO_ERROR);
    EXPECT_EQ(CurrentDisk(), 8u);
    std::string host;
    ASSERT_EQ(hl_internal::drives::HostPath("\\x", host), NO_ERROR);
    // The path is built from H:'s root as mapped, with the link left in it, and not from the
    // folder the link leads to.
    EXPECT_EQ(host, tmp_.path() + "/link/x");
}

TEST_F(DrivesTest, NoCurrentDriveOutsideEveryRoot) {
    // Takes "/" away from C:. With the default root every host directory would lie on C: and there
    // would always be a current drive.
    ScopedEnv c("OS2_DRIVE_C", f_);
    TempDir outside;
    ASSERT_EQ(chdir(outside.path().c_str()), 0);
    // 99 is neither a drive nor the expected 0, so the check below proves that the failing call
    // wrote the value. The map is filled in too, despite the error.
    ULONG drive = 99, map = 0;
    EXPECT_EQ(DosQueryCurrentDisk(&drive, &map), ERROR_INVALID_DRIVE);
    EXPECT_EQ(drive, 0u);
    EXPECT_EQ(map, (1u << 2) | (1u << 4) | (1u << 5));
    std::string host;
    // A path without a drive letter needs a current drive, even when it starts at the root. "E:x"
    // names its own and still works.
    EXPECT_EQ(hl_internal::drives::HostPath("x", host), ERROR_INVALID_DRIVE);
    EXPECT_EQ(hl_internal::drives::HostPath("\\x", host), ERROR_INVALID_DRIVE);
    ASSERT_EQ(hl_internal::drives::HostPath("E:x", host), NO_ERROR);
    EXPECT_EQ(host, e_ + "/x");
    ASSERT_EQ(DosSetDefaultDisk(5), NO_ERROR);
    EXPECT_EQ(HostCwd(), e_);
    EXPECT_EQ(chdir(saved_.c_str()), 0); // before `outside` goes
}

TEST_F(DrivesTest, ADirectoryReachedThroughALinkKeepsItsDriveAndItsText) {
    TempDir outside;
    const std::string target = fs::canonical(outside.path()).string() + "/target";
    fs::create_directories(target + "/inner");
    // The link's text lies on E: while its target lies outside E:'s root, so the host's directory
    // alone would not lead back to E:.
    fs::create_directory_symlink(target, e_ + "/lnk");
    ASSERT_EQ(DosSetCurrentDir("lnk\\inner"), NO_ERROR);
    // By its physical path the directory would lie on C:, whose root is "/". E: is the answer
    // because the directory set through it is remembered.
    EXPECT_EQ(CurrentDisk(), 5u);
    EXPECT_EQ(CurrentDirOf(0), "lnk\\inner");
    EXPECT_EQ(HostCwd(), target + "/inner"); // the host's own name for it
    std::string host;
    // The dot-dots are taken off the remembered text: lnk\inner goes up two steps to E:'s root,
    // then into data. Resolved by the host they would lead to the parent of the link's target.
    ASSERT_EQ(hl_internal::drives::HostPath("..\\..\\data", host), NO_ERROR);
    EXPECT_EQ(host, e_ + "/data");
    ASSERT_EQ(hl_internal::drives::HostPath("x", host), NO_ERROR);
    EXPECT_EQ(host, e_ + "/lnk/inner/x");
    ASSERT_EQ(DosSetCurrentDir(".."), NO_ERROR);
    EXPECT_EQ(CurrentDirOf(0), "lnk");
    // Another drive and back: the text comes back with the drive.
    ASSERT_EQ(DosSetDefaultDisk(6), NO_ERROR);
    EXPECT_EQ(CurrentDirOf(5), "lnk");
    ASSERT_EQ(DosSetDefaultDisk(5), NO_ERROR);
    EXPECT_EQ(CurrentDirOf(0), "lnk");
    EXPECT_EQ(HostCwd(), target);
    ASSERT_EQ(DosSetCurrentDir(".."), NO_ERROR);
    // Again the text decides: the parent of lnk is E:'s root, where a host chdir to ".." would
    // have gone to the folder that holds the target.
    EXPECT_EQ(HostCwd(), e_);
}

TEST_F(DrivesTest, TheStartingPlaceComesFromTheLogicalWorkingDirectory) {
    TempDir outside;
    const std::string target = fs::canonical(outside.path()).string() + "/target";
    fs::create_directories(target);
    fs::create_directory_symlink(target, e_ + "/lnk");
    ScopedEnv noRoot("OS2_DRIVE_C", f_); // "/" is no drive here
    struct Case {
        const char* name;
        // Empty means the variable is unset while the case runs.
        std::optional<std::string> pwd;
        // 0 where $PWD must be ignored. It counts only when it is absolute, has no dot-dot and
        // names the directory the process is in; "data/../lnk" does lead there and is still
        // refused.
        ULONG drive;
        std::string dir;
    } cases[] = {
        {"$PWD names the directory", e_ + "/lnk", 5, "lnk"},
        {"$PWD with a trailing slash", e_ + "/lnk/", 5, "lnk"},
        {"$PWD names another directory", e_ + "/data", 0, ""},
        {"$PWD with a dot-dot", e_ + "/data/../lnk", 0, ""},
        {"$PWD relative", std::string("lnk"), 0, ""},
        {"no $PWD", std::nullopt, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv pwd("PWD", c.pwd);
        // chdir does not touch $PWD, so the variable keeps the value the case gave it.
        ASSERT_EQ(chdir(target.c_str()), 0);
        // Clears what the previous case left, so the next query works out the starting place
        // afresh from $PWD and the host directory.
        hl_internal::drives::ForgetDriveDirs();
        EXPECT_EQ(CurrentDisk(), c.drive); // the physical directory lies under no drive
        if (c.drive != 0) {
            EXPECT_EQ(CurrentDirOf(0), c.dir);
        }
    }
    EXPECT_EQ(chdir(saved_.c_str()), 0); // before `outside` goes
}

} // namespace
