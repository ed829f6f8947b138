// ForEachFile on a real tree mapped as E:: prefixes, recursion, the change of
// directory, the visitor's stop value, the trace and the results.
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/files/walk_support.h"

namespace walktest {
namespace {

using V = std::vector<std::string>;

// Each prefix comes as one block, and a directory's block before those of
// the directories below it.
void ExpectDepthFirst(const Recorder& r) {
    std::vector<std::string> blocks;
    for (const Visit& v : r.visits) {
        const std::string prefix = v.path.substr(0, v.path.find_last_of('\\') + 1);
        if (blocks.empty() || blocks.back() != prefix) {
            EXPECT_EQ(std::count(blocks.begin(), blocks.end(), prefix), 0) << prefix;
            blocks.push_back(prefix);
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_NE(blocks[i].rfind(blocks[j], 0), 0u) << blocks[j] << " after " << blocks[i];
}

TEST_F(WalkTest, PrefixesAndResults) {
    struct Case {
        const char* cwd; // OS/2 directory current during the call
        std::string fileSpec;
        ULONG mask, flags;
        int result;
        V paths;
    } cases[] = {
        {"E:\\", "E:\\data\\*.txt", 0, 0, 18, {"E:\\data\\a.txt", "E:\\data\\b.txt"}},
        {"E:\\",
         "E:\\data\\",
         0,
         0,
         18,
         {"E:\\data\\a.txt", "E:\\data\\b.txt", "E:\\data\\c.log", "E:\\data\\noext"}},
        {"E:\\data", "", 0, 0, 18, {"a.txt", "b.txt", "c.log", "noext"}},
        {"E:\\data", "E:*.txt", 0, 0, 18, {"a.txt", "b.txt"}},
        {"E:\\", "E:/data/*.txt", 0, 0, 18, {"E:/data/a.txt", "E:/data/b.txt"}},
        {"E:\\data",
         "*.txt",
         0,
         FEF_RECURSE,
         18,
         {"a.txt", "b.txt", "name with blanks\\file one.txt", "sub\\deeper\\d1.txt",
          "sub\\s1.txt"}},
        {"E:\\",
         "E:\\data\\*.txt",
         0,
         FEF_RECURSE,
         18,
         {"E:\\data\\a.txt", "E:\\data\\b.txt", "E:\\data\\name with blanks\\file one.txt",
          "E:\\data\\sub\\deeper\\d1.txt", "E:\\data\\sub\\s1.txt"}},
        {"E:\\",
         "\\data\\sub\\",
         ALL,
         FEF_RECURSE,
         18,
         {"\\data\\sub\\.", "\\data\\sub\\..", "\\data\\sub\\deeper", "\\data\\sub\\deeper\\.",
          "\\data\\sub\\deeper\\..", "\\data\\sub\\deeper\\d1.txt", "\\data\\sub\\s1.txt"}},
        {"E:\\", "E:\\data\\*.none", 0, 0, 18, {}},
        {"E:\\", "E:\\data\\*.none", 0, FEF_RECURSE, 18, {}},
        {"E:\\", "E:\\nothing\\*.txt", 0, 0, 3, {}},
        {"E:\\", "E:\\nothing\\*.txt", 0, FEF_RECURSE, 3, {}},
        {"E:\\", "G:\\*", 0, 0, 15, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSpec + " flags " + std::to_string(c.flags) + " from " + c.cwd);
        ASSERT_EQ(DosSetCurrentDir(c.cwd), NO_ERROR);
        EXPECT_EQ(Walk(c.fileSpec, c.mask, c.flags, 0xFFFFFFFFu), c.result);
        EXPECT_EQ(recorder_.Paths(), c.paths);
        for (const Visit& v : recorder_.visits)
            EXPECT_EQ(v.user, 0xFFFFFFFFu);
        ExpectDepthFirst(recorder_);
        EXPECT_EQ(CurrentOs2Dir(), c.cwd); // nothing changes the directory
    }
    EXPECT_EQ(ForEachFile(nullptr, "*", 0, 0, 0), 87);
    EXPECT_EQ(ForEachFile(RecordingVisitor, nullptr, 0, 0, 0), 87);
}

TEST_F(WalkTest, ChangeDirModeVisitsFromInsideEachDirectory) {
    // Alone: every visit from E:\data with the prefix "", and the walk ends there.
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_CHANGEDIR), 18);
    EXPECT_EQ(recorder_.Paths(), (V{"a.txt", "b.txt"}));
    for (const Visit& v : recorder_.visits)
        EXPECT_EQ(v.cwd, "E:\\data");
    EXPECT_EQ(CurrentOs2Dir(), "E:\\data");

    // With recursion, from another drive: each directory current while its
    // entries are visited, and the drive and directory of before come back.
    ASSERT_EQ(DosSetDefaultDisk(6), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("\\home"), NO_ERROR);
    const std::map<std::string, std::string> expected = {
        {"a.txt", "E:\\data"},
        {"b.txt", "E:\\data"},
        {"file one.txt", "E:\\data\\name with blanks"},
        {"s1.txt", "E:\\data\\sub"},
        {"d1.txt", "E:\\data\\sub\\deeper"},
    };
    auto where = [this] {
        std::map<std::string, std::string> out;
        for (const Visit& v : recorder_.visits)
            out[v.path] = v.cwd;
        return out;
    };
    EXPECT_EQ(Walk("e:\\data\\*.txt", 0, FEF_CHANGEDIR | FEF_RECURSE), 18);
    EXPECT_EQ(where(), expected);
    EXPECT_EQ(CurrentOs2Dir(), "F:\\home");
    char dir[CCHMAXPATH];
    ULONG length = sizeof dir;
    ASSERT_EQ(DosQueryCurrentDir(5, dir, &length), NO_ERROR);
    EXPECT_STREQ(dir, "data"); // E: keeps the directory the first walk left

    // A search path without a directory part changes nothing at its own
    // level; its subdirectories are entered and left.
    ASSERT_EQ(DosSetDefaultDisk(5), NO_ERROR);
    EXPECT_EQ(Walk("*.txt", 0, FEF_CHANGEDIR | FEF_RECURSE), 18);
    EXPECT_EQ(where(), expected);
    EXPECT_EQ(recorder_.visits.size(), 5u);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\data");
}

TEST_F(WalkTest, StopValueEndsOnlyTheListInProgress) {
    recorder_.stopValue = 5;
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, 0), 5);
    EXPECT_EQ(recorder_.visits.size(), 1u);

    // With recursion every directory's list starts afresh and stops at once;
    // the result is the subdirectory search's.
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_RECURSE), 18);
    std::map<std::string, int> perDirectory;
    for (const Visit& v : recorder_.visits)
        ++perDirectory[v.path.substr(0, v.path.rfind('\\'))];
    EXPECT_EQ(perDirectory, (std::map<std::string, int>{{"E:\\data", 1},
                                                        {"E:\\data\\name with blanks", 1},
                                                        {"E:\\data\\sub", 1},
                                                        {"E:\\data\\sub\\deeper", 1}}));
    EXPECT_EQ(Walk("E:\\data\\*.txt", 0, FEF_RECURSE | FEF_CHANGEDIR), 18);
    EXPECT_EQ(recorder_.visits.size(), 4u);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\");
}

TEST_F(WalkTest, TraceShowsEachLevelsSearchPath) {
    struct Case {
        std::string fileSpec;
        ULONG flags;
        V lines; // the first line, then the others in any order
    } cases[] = {
        {"E:\\data\\*.txt", FEF_TRACE, {"ForEachFile: E:\\data\\*.txt"}},
        {"E:\\data\\*.txt",
         FEF_TRACE | FEF_RECURSE,
         {"ForEachFile: E:\\data\\*.txt", "ForEachFile: E:\\data\\name with blanks\\*.txt",
          "ForEachFile: E:\\data\\other\\*.txt", "ForEachFile: E:\\data\\sub\\*.txt",
          "ForEachFile: E:\\data\\sub\\deeper\\*.txt"}},
        {"E:\\data\\sub\\",
         FEF_TRACE | FEF_RECURSE,
         {"ForEachFile: E:\\data\\sub\\", "ForEachFile: E:\\data\\sub\\deeper\\"}},
        {"E:\\data\\sub\\*",
         FEF_TRACE | FEF_RECURSE | FEF_CHANGEDIR,
         {"ForEachFile: E:\\data\\sub\\*", "ForEachFile: deeper\\*"}},
        {"E:\\data\\*.txt", FEF_RECURSE | 0x0F00, {}}, // other bits do nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSpec);
        std::vector<std::string> lines;
        {
            CaptureOut out;
            Walk(c.fileSpec, 0, c.flags);
            lines = out.Lines();
            EXPECT_TRUE(out.Text().empty() || out.Text().back() == '\n');
        }
        if (!lines.empty()) std::sort(lines.begin() + 1, lines.end());
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(DosSetCurrentDir("E:\\"), NO_ERROR);
    }
}

TEST_F(WalkTest, ChangeDriveDirForms) {
    std::filesystem::create_directories(root_ + "/os2");
    std::filesystem::create_directories(froot_ + "/os2");
    struct Case {
        const char* from; // current drive and directory before
        std::string path;
        std::string after;
    } cases[] = {
        {"F:\\home", "e:\\os2\\", "E:\\os2"},
        {"F:\\home", "E:\\", "E:\\"},
        {"F:\\home", "\\os2\\", "F:\\os2"},
        {"F:\\home", "E:", "E:\\data"}, // E:'s own directory, set below
        {"E:\\data", "sub\\", "E:\\data\\sub"},
        {"E:\\data", "\\", "E:\\"},
        {"F:\\home", "E:\\missing\\", "E:\\data"}, // the drive changes, the directory cannot
        {"F:\\home", "\\missing", "F:\\home"},
        {"F:\\home", "Q:\\os2", "F:\\home"},
        {"F:\\home", "E:\\" + std::string(300, 'x'), "F:\\home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(DosSetCurrentDir("E:\\data"), NO_ERROR);
        ASSERT_EQ(DosSetDefaultDisk(static_cast<ULONG>(c.from[0] - 'A' + 1)), NO_ERROR);
        ASSERT_EQ(DosSetCurrentDir(c.from), NO_ERROR);
        EXPECT_EQ(ChangeDriveDir(c.path.c_str()), 1);
        EXPECT_EQ(CurrentOs2Dir(), c.after);
    }
    EXPECT_EQ(ChangeDriveDir(nullptr), 1);
}

TEST_F(WalkTest, LinkedDirectoryInsideADriveStaysOnTheDrive) {
    // E:\lnk is a symbolic link to a tree outside every drive.
    hltest::TempDir outside;
    const std::string target = std::filesystem::canonical(outside.path()).string() + "/tree";
    std::filesystem::create_directories(target + "/inner/deep");
    for (const char* f : {"x.txt", "inner/y.txt", "inner/deep/z.txt"})
        hltest::WriteFile(target + "/" + f, "data");
    std::filesystem::create_directory_symlink(target, root_ + "/lnk");
    hltest::ScopedEnv c("OS2_DRIVE_C", froot_); // "/" is no drive here

    const V expected = {"E:\\lnk\\inner\\deep\\z.txt", "E:\\lnk\\inner\\y.txt", "E:\\lnk\\x.txt"};
    EXPECT_EQ(Walk("E:\\lnk\\*", 0, FEF_RECURSE), 18);
    EXPECT_EQ(recorder_.Paths(), expected);
    struct Case {
        const char* name;
        const char* from; // the current directory the walk starts in
        std::string spec;
        ULONG flags;
    } cases[] = {
        {"drive and directory", "E:\\", "E:\\lnk\\*", FEF_CHANGEDIR | FEF_RECURSE},
        {"relative", "E:\\", "lnk\\*", FEF_CHANGEDIR | FEF_RECURSE},
        {"from inside the link", "E:\\lnk", "*", FEF_CHANGEDIR | FEF_RECURSE},
        {"from another drive", "F:\\home", "E:\\lnk\\*", FEF_CHANGEDIR | FEF_RECURSE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(ChangeDriveDir(k.from), 1);
        ASSERT_EQ(CurrentOs2Dir(), k.from);
        EXPECT_EQ(Walk(k.spec, 0, k.flags), 18);
        // Each entry visited from inside its own directory, on drive E:.
        V paths;
        for (const Visit& v : recorder_.visits)
            paths.push_back(v.cwd + "\\" + v.path);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(CurrentOs2Dir(), k.from);
    }
    // ".." from inside the link goes to its parent on the drive.
    ASSERT_EQ(ChangeDriveDir("E:\\lnk\\inner\\"), 1);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\lnk\\inner");
    ASSERT_EQ(ChangeDriveDir("..\\..\\data"), 1);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\data");
    ASSERT_EQ(ChangeDriveDir("E:\\lnk\\"), 1);
    ASSERT_EQ(ChangeDriveDir("..\\data"), 1);
    EXPECT_EQ(CurrentOs2Dir(), "E:\\data");
    char buffer[4096];
    EXPECT_EQ(std::string(getcwd(buffer, sizeof buffer)), data_);
    ASSERT_EQ(ChangeDriveDir("E:\\"), 1); // before `outside` goes
}

} // namespace
} // namespace walktest
