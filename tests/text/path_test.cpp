// JoinPath and ComposePath.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <string>

using texttest::Area;

namespace {

TEST(JoinPath, JoinsWithOneBackslash) {
    const struct {
        const char *directory, *name, *result;
    } cases[] = {
        {"E:\\os2", "x.ini", "E:\\os2\\x.ini"},
        {"E:\\os2\\", "x.ini", "E:\\os2\\x.ini"},
        {nullptr, "x.ini", "x.ini"},
        {"", "x.ini", "x.ini"},
        {"E:\\os2", nullptr, "E:\\os2\\"},
        {nullptr, nullptr, ""},
        {"\\\\server\\share", "a", "\\server\\share\\a"}, // every run collapses
        {"E:\\", "\\\\x", "E:\\x"},
        {"E:", "x", "E:\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.directory ? c.directory : "(null)") + " + " +
                     (c.name ? c.name : "(null)"));
        // Room for the joined text before its backslashes collapse.
        const std::size_t size = (c.directory ? std::string(c.directory).size() + 1 : 0) +
                                 (c.name ? std::string(c.name).size() : 0) + 1;
        Area out(size);
        EXPECT_EQ(JoinPath(c.directory, c.name, out.get()), out.get());
        EXPECT_EQ(out.str(), c.result);
    }
}

TEST(JoinPath, NeedsNoMoreRoomThanTheCollapsedPath) {
    // The seam's backslash and a directory's own trailing one collapse as
    // they are written: an area of the result's size is enough.
    const struct {
        const char *directory, *name, *result;
    } cases[] = {
        {"#`\\", "", "#`\\"},
        {"E:\\os2\\\\", "\\\\x.ini", "E:\\os2\\x.ini"},
        {"\\\\\\", nullptr, "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        Area out(std::string(c.result).size() + 1);
        EXPECT_EQ(JoinPath(c.directory, c.name, out.get()), out.get());
        EXPECT_EQ(out.str(), c.result);
    }
}

TEST(ComposePath, ComposesDriveDirectoryNameAndExtension) {
    const struct {
        const char *name, *extension, *directory, *drive, *result;
    } cases[] = {
        {"x", "ini", "\\os2", "E", "E:\\os2\\x.ini"},
        {"x", "ini", "\\os2", "E:", "E:\\os2\\x.ini"},
        {"x", "ini", "D:\\data", "E", "D:\\data\\x.ini"}, // the directory's drive wins
        {"x", "ini", "", "E", "E:\\x.ini"},               // an empty directory is the root
        {"x", "ini", nullptr, "E", "E:x.ini"},
        {"x", ".ini", "\\os2", "E", "E:\\os2\\x..ini"}, // dots are not collapsed
        {"x", nullptr, "\\os2\\", nullptr, "\\os2\\x"},
        {"x", "", "os2", "", "os2\\x"},
        {"x", nullptr, nullptr, nullptr, "x"},
        {"x", "ini", "D", "E", "E:D\\x.ini"}, // too short to hold a drive
        {"x", "ini", "E::\\\\os2\\", "F", "E:\\os2\\x.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        Area out(std::string(c.result).size() + 1); // the collapsed path and no more
        EXPECT_EQ(ComposePath(out.get(), c.name, c.extension, c.directory, c.drive), out.get());
        EXPECT_EQ(out.str(), c.result);
    }
}

TEST(ComposePath, SharesOneResultAreaWithoutAnOutputArea) {
    char* first = ComposePath(nullptr, "a", "ini", "\\os2", "E");
    EXPECT_STREQ(first, "E:\\os2\\a.ini");
    char* second = ComposePath(nullptr, "b", nullptr, nullptr, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "b");
    // An absent or empty name returns the shared area untouched, even with an
    // output area of the caller's.
    char own[CSTRING_MAX_PATH] = "untouched";
    EXPECT_EQ(ComposePath(own, "", "ini", "\\os2", "E"), first);
    EXPECT_EQ(ComposePath(nullptr, nullptr, "ini", "\\os2", "E"), first);
    EXPECT_STREQ(first, "b");
    EXPECT_STREQ(own, "untouched");
}

TEST(ComposePath, SharedAreaIsEmptyAtProgramStart) {
    const hltest::RunResult run = hltest::Run({CSTRING_PROBE, "compose"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[]");
}

TEST(ComposePath, CutsALongResultToTheSharedArea) {
    const std::string name(1000, 'n');
    const char* result = ComposePath(nullptr, name.c_str(), "ini", "\\dir", "E");
    EXPECT_EQ(std::string(result), "E:\\dir\\" + name.substr(0, CSTRING_MAX_PATH - 1 - 7));

    // Runs collapse before the cut: a directory of 500 backslashes is one.
    const std::string backslashes(500, '\\');
    result = ComposePath(nullptr, "x", "ini", backslashes.c_str(), "E");
    EXPECT_STREQ(result, "E:\\x.ini");
}

} // namespace
