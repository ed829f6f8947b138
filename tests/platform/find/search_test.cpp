// The directory search: pattern and attribute rules, the record, the handles
// and the areas, on a real folder mapped as drive E:.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/platform/find/find_support.h"
#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include <hl/platform/clock/clock.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/testing.h>
#include <hl/platform/os2.h>

namespace fs = std::filesystem;
using findtest::FindTest;
using hltest::ScopedEnv;
using hltest::TempDir;
using hltest::WriteFile;

namespace {

constexpr ULONG ALL = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

struct Listing {
    APIRET first = 0; // DosFindFirst's code
    APIRET last = 0;  // the code that ended the list
    std::vector<std::string> names;
};

Listing List(const std::string& fileSpec, ULONG mask) {
    Listing out;
    FILEFINDBUF3 find;
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    out.first =
        DosFindFirst(fileSpec.c_str(), &hdir, mask, &find, sizeof find, &count, FIL_STANDARD);
    APIRET rc = out.first;
    while (rc == NO_ERROR) {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(find.cchName, strlen(find.achName));
        out.names.push_back(find.achName);
        count = 1;
        rc = DosFindNext(hdir, &find, sizeof find, &count);
    }
    out.last = rc;
    if (out.first == NO_ERROR) {
        EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    }
    std::sort(out.names.begin(), out.names.end());
    return out;
}

// The record of one entry, found by its exact name.
bool Record(const std::string& fileSpec, ULONG mask, FILEFINDBUF3& find) {
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    APIRET rc =
        DosFindFirst(fileSpec.c_str(), &hdir, mask, &find, sizeof find, &count, FIL_STANDARD);
    if (rc == NO_ERROR) DosFindClose(hdir);
    return rc == NO_ERROR;
}

TEST(FindMatch, WildcardsFoldCaseAndImplyADot) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},   {"*.*", "a.b.c", true},
        {"*", "anything", true},   {"*.*", ".", true},
        {"*.*", "..", true},       {"*.txt", "A.TXT", true},
        {"*.TXT", "b.txt", true},  {"*.txt", "a.txt.bak", false},
        {"*.", "noext", true},     {"*.", "a.b", false},
        {"a?c", "abc", true},      {"a?c", "ac", false},
        {"a?c", "abbc", false},    {"?", "x", true},
        {"*a*b*", "xaxxbx", true}, {"*a*b*", "xbxa", false},
        {"a*", "A", true},         {"noext.", "noext", true},
        {"abc", "ABC", true},      {"abc", "abcd", false},
        {"", "a", false},          {"*x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
        {"é*", "é.txt", true},     {"[ab]", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(hl_internal::find::MatchName(c.pattern, c.name), c.match);
    }
    EXPECT_FALSE(hl_internal::find::MatchName(nullptr, "a"));
    EXPECT_FALSE(hl_internal::find::MatchName("a", nullptr));
}

TEST_F(FindTest, PatternsAndMasksSelectEntries) {
    using V = std::vector<std::string>;
    ASSERT_EQ(DosSetCurrentDir("data"), NO_ERROR);
    struct Case {
        std::string fileSpec;
        ULONG mask;
        APIRET first;
        V names;
    } cases[] = {
        {"E:\\data\\*.txt", FILE_NORMAL, NO_ERROR, {"B.TXT", "a.txt"}},
        {"E:/data/*.TXT", FILE_NORMAL, NO_ERROR, {"B.TXT", "a.txt"}},
        {"E:\\data\\*.*",
         FILE_NORMAL,
         NO_ERROR,
         {"B.TXT", "a.txt", "linkfile", "name with blanks.c", "noext"}},
        {"E:\\data\\*.", FILE_NORMAL, NO_ERROR, {"linkfile", "noext"}},
        {"E:\\data\\*",
         ALL,
         NO_ERROR,
         {".", "..", ".cache", ".hidden", "B.TXT", "a.txt", "dangling", "linkdir", "linkfile",
          "name with blanks.c", "noext", "pipe", "sub"}},
        {"E:\\data\\*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, NO_ERROR, {".", "..", "sub"}},
        {"E:\\data\\*", MUST_HAVE_HIDDEN | FILE_DIRECTORY, NO_ERROR, {".cache", ".hidden"}},
        {"E:\\data\\*",
         FILE_SYSTEM,
         NO_ERROR,
         {"B.TXT", "a.txt", "dangling", "linkfile", "name with blanks.c", "noext", "pipe"}},
        {"E:\\data\\*",
         MUST_HAVE_SYSTEM | FILE_DIRECTORY,
         NO_ERROR,
         {"dangling", "linkdir", "pipe"}},
        {"E:\\data\\*", MUST_HAVE_READONLY, ERROR_NO_MORE_FILES, {}},
        {"E:\\data\\A.TXT", FILE_NORMAL, NO_ERROR, {"a.txt"}},
        {"E:\\*", ALL, NO_ERROR, {"data"}}, // a root lists no "." and ".."
        {"E:*.txt", FILE_NORMAL, NO_ERROR, {"B.TXT", "a.txt"}},
        {"*.txt", FILE_NORMAL, NO_ERROR, {"B.TXT", "a.txt"}},
        {"sub\\*", ALL, NO_ERROR, {".", "..", "deeper"}},
        {"..\\data\\sub\\..\\*.c", FILE_NORMAL, NO_ERROR, {"name with blanks.c"}},
        {"E:\\data\\nothing*", ALL, ERROR_NO_MORE_FILES, {}},
        {"E:\\data\\", ALL, ERROR_NO_MORE_FILES, {}},
        {"E:\\missing\\*", ALL, ERROR_PATH_NOT_FOUND, {}},
        {"E:\\data\\a.txt\\*", ALL, ERROR_PATH_NOT_FOUND, {}},
        {"G:\\*", ALL, ERROR_INVALID_DRIVE, {}},
        {"E:\\data\\a\x01*", ALL, ERROR_INVALID_NAME, {}},
        {"E:\\data\\" + std::string(256, '*'), ALL, ERROR_FILENAME_EXCED_RANGE, {}},
        {"E:\\" + std::string(260, 'x'), ALL, ERROR_FILENAME_EXCED_RANGE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSpec + " mask " + std::to_string(c.mask));
        Listing got = List(c.fileSpec, c.mask);
        EXPECT_EQ(got.first, c.first);
        if (c.first == NO_ERROR) {
            EXPECT_EQ(got.last, ERROR_NO_MORE_FILES);
        }
        EXPECT_EQ(got.names, c.names);
        EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);
    }
}

TEST_F(FindTest, RecordCarriesAttributesSizesAndStamps) {
    // Distinct access and write times, so that a mixed-up field shows.
    const std::string file = data_ + "/a.txt";
    struct timespec times[2] = {{1700000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    {
        int fd = open((data_ + "/big").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 5LL << 30), 0); // sparse: 5 GiB of nothing
        close(fd);
    }
    FDATE date;
    FTIME time;
    FILEFINDBUF3 find;

    ASSERT_TRUE(Record("E:\\data\\a.txt", FILE_NORMAL, find));
    EXPECT_STREQ(find.achName, "a.txt");
    EXPECT_EQ(find.cchName, 5);
    EXPECT_EQ(find.oNextEntryOffset, 0u);
    EXPECT_EQ(find.cbFile, 5u);
    EXPECT_EQ(find.attrFile, FILE_ARCHIVED | FILE_READONLY);
    hl_internal::clock::PackHostTime(1600000000, date, time);
    EXPECT_EQ(memcmp(&find.fdateLastWrite, &date, 2), 0);
    EXPECT_EQ(memcmp(&find.ftimeLastWrite, &time, 2), 0);
    hl_internal::clock::PackHostTime(1700000000, date, time);
    EXPECT_EQ(memcmp(&find.fdateLastAccess, &date, 2), 0);
    EXPECT_EQ(memcmp(&find.ftimeLastAccess, &time, 2), 0);
    EXPECT_NE(find.fdateCreation.year + find.fdateCreation.month, 0);

    ASSERT_TRUE(Record("E:\\data\\big", FILE_NORMAL, find));
    EXPECT_EQ(find.cbFile, 0xFFFFFFFFu);
    EXPECT_LT(find.cbFileAlloc, 1u << 20);

    struct Case {
        const char* name;
        ULONG attributes;
        ULONG size;
    } cases[] = {
        {"sub", FILE_DIRECTORY, 0},
        {".cache", FILE_DIRECTORY | FILE_HIDDEN, 0},
        {".hidden", FILE_ARCHIVED | FILE_HIDDEN, 5},
        {"linkfile", FILE_ARCHIVED | FILE_READONLY, 5}, // its target's
        {"linkdir", FILE_DIRECTORY | FILE_SYSTEM, 0},
        {"dangling", FILE_SYSTEM, 7}, // the link itself: "missing"
        {"pipe", FILE_SYSTEM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Record(std::string("E:\\data\\") + c.name, ALL, find));
        EXPECT_EQ(find.attrFile, c.attributes);
        EXPECT_EQ(find.cbFile, c.size);
    }
}

TEST_F(FindTest, NoRecordIsWrittenPastItsArea) {
    fs::remove_all(data_);
    fs::create_directories(data_);
    const std::string longName(255, 'L');
    WriteFile(data_ + "/" + longName, "");
    WriteFile(data_ + "/shortname", "");
    alignas(FILEFINDBUF3) unsigned char area[sizeof(FILEFINDBUF3) + 16];

    // The first entry must fit: otherwise nothing is left open.
    for (ULONG size : {0u, 10u, FIND_RECORD_NAME_OFFSET}) {
        SCOPED_TRACE(size);
        HDIR hdir = HDIR_CREATE;
        ULONG count = 1;
        memset(area, 0xAB, sizeof area);
        EXPECT_EQ(DosFindFirst("E:\\data\\*", &hdir, FILE_NORMAL, area, size, &count, FIL_STANDARD),
                  ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(hdir, HDIR_CREATE);
        EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);
        for (size_t i = 0; i < sizeof area; ++i)
            ASSERT_EQ(area[i], 0xAB) << i;
    }

    // An entry that does not fit stays the next one; a fitting one fills
    // exactly its own bytes. The longest name fits 286 bytes.
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    std::vector<std::string> seen;
    APIRET rc = DosFindFirst("E:\\data\\*", &hdir, FILE_NORMAL, area, 286, &count, FIL_STANDARD);
    ASSERT_EQ(rc, NO_ERROR);
    seen.push_back(reinterpret_cast<FILEFINDBUF3*>(area)->achName);
    memset(area, 0xAB, sizeof area);
    count = 1;
    rc = DosFindNext(hdir, area, FindRecordSize(9) - 1, &count);
    EXPECT_EQ(rc, ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 0u);
    for (size_t i = 0; i < sizeof area; ++i)
        ASSERT_EQ(area[i], 0xAB) << i;
    const std::string next = seen[0] == longName ? "shortname" : longName;
    count = 1;
    ASSERT_EQ(DosFindNext(hdir, area, FindRecordSize(static_cast<ULONG>(next.size())), &count),
              NO_ERROR);
    EXPECT_EQ(reinterpret_cast<FILEFINDBUF3*>(area)->achName, next);
    for (size_t i = FindRecordSize(static_cast<ULONG>(next.size())); i < sizeof area; ++i)
        ASSERT_EQ(area[i], 0xAB) << i;
    EXPECT_LE(FindRecordSize(255), 286u);
    count = 1;
    EXPECT_EQ(DosFindNext(hdir, area, 286, &count), ERROR_NO_MORE_FILES);
    count = 1;
    EXPECT_EQ(DosFindNext(hdir, area, 286, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST_F(FindTest, HandlesAndArguments) {
    FILEFINDBUF3 find;
    ULONG count = 1;
    EXPECT_EQ(DosFindNext(12345, &find, sizeof find, &count), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(12345), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(HDIR_CREATE), ERROR_INVALID_HANDLE);
    HDIR bad = 77;
    EXPECT_EQ(DosFindFirst("E:\\data\\*", &bad, ALL, &find, sizeof find, &count, FIL_STANDARD),
              ERROR_INVALID_HANDLE);

    HDIR hdir = HDIR_CREATE;
    count = 0;
    EXPECT_EQ(DosFindFirst("E:\\data\\*", &hdir, ALL, &find, sizeof find, &count, FIL_STANDARD),
              ERROR_INVALID_PARAMETER);
    count = 1;
    EXPECT_EQ(DosFindFirst("E:\\data\\*", &hdir, ALL, &find, sizeof find, &count, 2),
              ERROR_INVALID_LEVEL);
    EXPECT_EQ(DosFindFirst(nullptr, &hdir, ALL, &find, sizeof find, &count, FIL_STANDARD),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);

    // Two searches at once have their own handles; asking for many entries
    // gives one a call.
    HDIR one = HDIR_CREATE, two = HDIR_CREATE;
    count = 50;
    ASSERT_EQ(DosFindFirst("E:\\data\\*.txt", &one, 0, &find, sizeof find, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_EQ(count, 1u);
    count = 1;
    ASSERT_EQ(DosFindFirst("E:\\data\\sub\\*", &two, ALL, &find, sizeof find, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_NE(one, two);
    EXPECT_EQ(hl_internal::find::OpenSearchCount(), 2);
    count = 1;
    EXPECT_EQ(DosFindNext(one, &find, sizeof find, &count), NO_ERROR);
    EXPECT_EQ(DosFindNext(one, &find, sizeof find, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(one), NO_ERROR);
    EXPECT_EQ(DosFindClose(one), ERROR_INVALID_HANDLE);

    // An open handle passed in starts over; HDIR_SYSTEM is one fixed handle.
    count = 1;
    ASSERT_EQ(DosFindFirst("E:\\data\\a.txt", &two, 0, &find, sizeof find, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_STREQ(find.achName, "a.txt");
    EXPECT_EQ(hl_internal::find::OpenSearchCount(), 1);
    EXPECT_EQ(DosFindFirst("E:\\data\\none", &two, 0, &find, sizeof find, &count, FIL_STANDARD),
              ERROR_NO_MORE_FILES);
    EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);
    HDIR system = HDIR_SYSTEM;
    count = 1;
    ASSERT_EQ(DosFindFirst("E:\\data\\*", &system, 0, &find, sizeof find, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_EQ(system, HDIR_SYSTEM);
    EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);
}

TEST_F(FindTest, HostileDirectories) {
    // A directory removed while it is searched ends its list.
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 find;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("E:\\data\\*", &hdir, ALL, &find, sizeof find, &count, FIL_STANDARD),
              NO_ERROR);
    fs::remove_all(data_);
    APIRET rc = NO_ERROR;
    for (int i = 0; i < 100 && rc == NO_ERROR; ++i)
        rc = DosFindNext(hdir, &find, sizeof find, &count);
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);

    // Names that OS/2 paths cannot name unchanged are not listed: a
    // directory named with a line feed would be listed but never searched.
    fs::create_directories(data_ + "/c:");
    fs::create_directories(data_ + "/line\nfeed");
    WriteFile(data_ + "/line\nfeed/inside", "");
    WriteFile(data_ + "/back\\slash", "");
    WriteFile(data_ + "/tab\there", "");
    WriteFile(data_ + "/\x01first", "");
    WriteFile(data_ + "/last\x1f", "");
    WriteFile(data_ + "/ok:name", "");
    EXPECT_EQ(List("E:\\data\\*", ALL).names, (std::vector<std::string>{".", "..", "ok:name"}));

    // A directory that may not be read.
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0); // for the unprivileged child under root
    ASSERT_EQ(chmod(data_.c_str(), 0), 0);
    EXPECT_EQ(hltest::RunWithoutRoot([] {
                  Listing got = List("E:\\data\\*", ALL);
                  return got.first == ERROR_ACCESS_DENIED &&
                                 hl_internal::find::OpenSearchCount() == 0
                             ? 0
                             : 1;
              }),
              0);
    ASSERT_EQ(chmod(data_.c_str(), 0700), 0);
}

TEST_F(FindTest, NamesAreListedExactlyWhenTheyCanBeUsed) {
    // Every character below 0x20, tab included, keeps a name out of the list
    // and out of every path; the characters next to them do neither.
    const std::string dir = data_ + "/names";
    fs::create_directories(dir);
    std::vector<char> characters{' ', '~', '\x7f'};
    for (char c = 1; c < 0x20; ++c)
        characters.push_back(c);
    for (const char c : characters) {
        const std::string name = std::string("a") + c + "b";
        SCOPED_TRACE(static_cast<int>(c));
        WriteFile(dir + "/" + name, "");
        const bool listed =
            List("E:\\data\\names\\a?b", ALL).names == std::vector<std::string>{name};
        FILESTATUS3 status;
        const APIRET byName = DosQueryPathInfo(("E:\\data\\names\\" + name).c_str(), FIL_STANDARD,
                                               &status, sizeof status);
        const APIRET asPattern = List("E:\\data\\names\\" + name, ALL).first;
        if (static_cast<unsigned char>(c) < 0x20) {
            EXPECT_FALSE(listed);
            EXPECT_EQ(byName, ERROR_INVALID_NAME);
            EXPECT_EQ(asPattern, ERROR_INVALID_NAME);
        } else {
            EXPECT_TRUE(listed);
            EXPECT_EQ(byName, NO_ERROR);
            EXPECT_EQ(asPattern, NO_ERROR);
        }
        fs::remove(dir + "/" + name);
    }
    fs::create_directories(dir + "/tab\tdir");
    EXPECT_EQ(DosSetCurrentDir("E:\\data\\names\\tab\tdir"), ERROR_INVALID_NAME);
}

TEST_F(FindTest, EveryCharacterOfALongNameIsLookedAt) {
    // Wherever it stands in a name, in its first eight characters, in the
    // next eight or behind them, a character below 0x20 or a "\" keeps the
    // name from being listed; those next to them in the character set never do.
    const std::string dir = data_ + "/names";
    fs::create_directories(dir);
    std::vector<std::string> listed{".", ".."};
    for (const size_t length : {size_t{8}, size_t{17}}) {
        for (size_t at = 0; at < length; ++at) {
            for (const char c : {'\\', '\x01', '\n', '\x1f'}) {
                std::string name(length, 'n');
                name[at] = c;
                WriteFile(dir + "/" + name, "");
            }
            for (const char c : {' ', '!', '[', ']', '\x7f', '\x80', '\xa0', '\xdc', '\xff'}) {
                std::string name(length, 'n');
                name[at] = c;
                WriteFile(dir + "/" + name, "");
                listed.push_back(name);
            }
        }
    }
    std::sort(listed.begin(), listed.end());
    const Listing got = List("E:\\data\\names\\*", ALL);
    EXPECT_EQ(got.first, NO_ERROR);
    EXPECT_EQ(got.names, listed);
}

TEST_F(FindTest, DirectoryThatMayBeReadButNotSearched) {
    // Every name is listed, links included, with what its type tells (the
    // status of an entry cannot be read there); "." is the record that the
    // parent's listing gives of the directory, ".." the parent's own record.
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0); // for the unprivileged child under root
    ASSERT_EQ(chmod(data_.c_str(), 0444), 0);
    const int failures = hltest::RunWithoutRoot([] {
        struct Expected {
            const char* name;
            ULONG attributes;
        };
        const Expected expected[] = {
            {"..", FILE_DIRECTORY},
            {".cache", FILE_DIRECTORY | FILE_HIDDEN},
            {".hidden", FILE_ARCHIVED | FILE_HIDDEN},
            {"B.TXT", FILE_ARCHIVED},
            {"a.txt", FILE_ARCHIVED},
            {"dangling", FILE_SYSTEM},
            {"linkdir", FILE_SYSTEM},
            {"linkfile", FILE_SYSTEM},
            {"name with blanks.c", FILE_ARCHIVED},
            {"noext", FILE_ARCHIVED},
            {"pipe", FILE_SYSTEM},
            {"sub", FILE_DIRECTORY},
        };
        int failed = 0;
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 find;
        ULONG count = 1;
        std::vector<FILEFINDBUF3> got;
        APIRET rc =
            DosFindFirst("E:\\data\\*", &hdir, ALL, &find, sizeof find, &count, FIL_STANDARD);
        while (rc == NO_ERROR) {
            got.push_back(find);
            rc = DosFindNext(hdir, &find, sizeof find, &count);
        }
        if (!got.empty()) DosFindClose(hdir);
        if (rc != ERROR_NO_MORE_FILES) failed |= 1;
        FILEFINDBUF3 entry;
        if (!Record("E:\\data", ALL, entry)) failed |= 2;
        FILESTATUS3 parent;
        if (DosQueryPathInfo("E:\\", FIL_STANDARD, &parent, sizeof parent) != NO_ERROR) failed |= 2;
        size_t matched = 0;
        for (const FILEFINDBUF3& record : got) {
            if (strcmp(record.achName, ".") == 0) {
                // The parent's record: read-only (mode 0444) and its stamps.
                if (record.attrFile != (FILE_DIRECTORY | FILE_READONLY) ||
                    entry.attrFile != record.attrFile ||
                    memcmp(&record.fdateLastWrite, &entry.fdateLastWrite, 2) != 0 ||
                    memcmp(&record.ftimeLastWrite, &entry.ftimeLastWrite, 2) != 0 ||
                    memcmp(&record.fdateCreation, &entry.fdateCreation, 2) != 0)
                    failed |= 4;
                ++matched;
                continue;
            }
            if (strcmp(record.achName, "..") == 0) {
                if (record.attrFile != parent.attrFile ||
                    memcmp(&record.fdateLastWrite, &parent.fdateLastWrite, 2) != 0 ||
                    memcmp(&record.ftimeLastWrite, &parent.ftimeLastWrite, 2) != 0 ||
                    memcmp(&record.fdateCreation, &parent.fdateCreation, 2) != 0 ||
                    memcmp(&record.ftimeCreation, &parent.ftimeCreation, 2) != 0 ||
                    record.fdateLastWrite.year == 0)
                    failed |= 32;
            }
            for (const Expected& e : expected) {
                if (strcmp(record.achName, e.name) != 0) continue;
                ++matched;
                if ((record.attrFile & ~FILE_READONLY) != e.attributes) failed |= 8;
            }
        }
        if (matched != got.size() || got.size() != std::size(expected) + 1) failed |= 16;
        return failed;
    });
    ASSERT_EQ(chmod(data_.c_str(), 0755), 0);
    EXPECT_EQ(failures, 0) << "1: end code, 2: the records to compare, 4: \".\", 8: "
                              "attributes, 16: names, 32: \"..\"";
}

TEST_F(FindTest, AFreshSearchReadsDirectoriesAnew) {
    // Nested searches may share what they read of directories; once every
    // search is closed, a new one sees the directory as it is now.
    FILEFINDBUF3 find;
    struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (data_ + "/sub").c_str(), old, 0), 0);
    ASSERT_TRUE(Record("E:\\data\\sub", FILE_DIRECTORY, find));
    const FDATE before = find.fdateLastWrite;
    struct timespec now[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (data_ + "/sub").c_str(), now, 0), 0);
    ASSERT_TRUE(Record("E:\\data\\sub", FILE_DIRECTORY, find));
    EXPECT_NE(memcmp(&before, &find.fdateLastWrite, 2), 0);
    FDATE date;
    FTIME time;
    hl_internal::clock::PackHostTime(1700000000, date, time);
    EXPECT_EQ(memcmp(&find.fdateLastWrite, &date, 2), 0);
    // "." inside the directory agrees with its entry above.
    ASSERT_TRUE(Record("E:\\data\\sub\\.", FILE_DIRECTORY, find));
    EXPECT_EQ(memcmp(&find.fdateLastWrite, &date, 2), 0);
}

TEST_F(FindTest, NestedSearchesStillSeeNewEntries) {
    // With a search open above, the file list of E:\data and then its
    // subdirectory list: the second reads the directory again, so a
    // directory made in between is found; "." agrees with the entry above.
    HDIR outer = HDIR_CREATE;
    FILEFINDBUF3 find;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("E:\\*", &outer, ALL, &find, sizeof find, &count, FIL_STANDARD),
              NO_ERROR);
    ASSERT_STREQ(find.achName, "data");
    const FILEFINDBUF3 dataEntry = find;
    EXPECT_EQ(List("E:\\data\\*", ALL).names.size(), 13u);
    fs::create_directory(data_ + "/made");
    EXPECT_EQ(List("E:\\data\\*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY).names,
              (std::vector<std::string>{".", "..", "made", "sub"}));
    ASSERT_TRUE(Record("E:\\data\\.", FILE_DIRECTORY, find));
    EXPECT_EQ(memcmp(&find.fdateLastWrite, &dataEntry.fdateLastWrite, 2), 0);
    EXPECT_EQ(memcmp(&find.ftimeLastWrite, &dataEntry.ftimeLastWrite, 2), 0);
    EXPECT_EQ(find.attrFile, dataEntry.attrFile);
    EXPECT_EQ(DosFindClose(outer), NO_ERROR);
}

// Reads of directory entries from the host that `body` makes.
int DirectoryReads(const std::function<void()>& body) {
    int reads = 0;
    hl_internal::find::OnDirectoryRead([&reads] { ++reads; });
    body();
    hl_internal::find::OnDirectoryRead(nullptr);
    return reads;
}

TEST_F(FindTest, SecondSearchOfAnUnchangedDirectoryIsServedFromTheFirst) {
    using V = std::vector<std::string>;
    const std::string wide = root_ + "/wide";
    auto make = [&] {
        fs::remove_all(wide);
        fs::create_directories(wide + "/a");
        fs::create_directories(wide + "/b");
        fs::create_directories(wide + "/.hid");
        for (int i = 0; i < 60; ++i)
            WriteFile(wide + "/f" + std::to_string(i) + ".txt", "x");
        fs::create_directory_symlink("a", wide + "/linkdir");
        fs::create_symlink("missing", wide + "/dangling");
    };
    // The outer search stands on "wide", so a search of it knows its state
    // from before it began.
    auto outerOnWide = [](HDIR& outer) {
        FILEFINDBUF3 find;
        ULONG count = 1;
        APIRET rc = DosFindFirst("E:\\*", &outer, ALL, &find, sizeof find, &count, FIL_STANDARD);
        while (rc == NO_ERROR && std::string(find.achName) != "wide")
            rc = DosFindNext(outer, &find, sizeof find, &count);
        return rc;
    };
    constexpr ULONG DIRS = MUST_HAVE_DIRECTORY | FILE_DIRECTORY;

    // A directory changed within the settling time is always read again.
    make();
    HDIR outer = HDIR_CREATE;
    ASSERT_EQ(outerOnWide(outer), NO_ERROR);
    EXPECT_EQ(List("E:\\wide\\*", ALL).names.size(), 67u);
    EXPECT_GT(DirectoryReads([&] {
                  EXPECT_EQ(List("E:\\wide\\*", DIRS).names, (V{".", "..", "a", "b"}));
              }),
              0);
    EXPECT_EQ(DosFindClose(outer), NO_ERROR);

    if (!hl_internal::find::TrustsDirectoryTimes(root_.c_str()))
        GTEST_SKIP() << "directory times not trusted here";
    const findtest::ScopedSettleSeconds settle(0);
    // Served: the second search reads no directory entries from the host.
    struct Case {
        const char* what;
        void (*change)(const std::string& wide); // between the two searches; null: none
        ULONG mask;                              // of the second search
        V names;
        bool served;
    } cases[] = {
        {"unchanged", nullptr, DIRS, {".", "..", "a", "b"}, true},
        {"unchanged, links too",
         nullptr,
         DIRS | FILE_SYSTEM | FILE_HIDDEN,
         {".", "..", ".hid", "a", "b", "linkdir"},
         true},
        {"system entries", nullptr, MUST_HAVE_SYSTEM | ALL, {"dangling", "linkdir"}, true},
        {"plain files asked for", nullptr, FILE_NORMAL, {}, false},
        {"directory made",
         [](const std::string& w) { fs::create_directory(w + "/made"); },
         DIRS,
         {".", "..", "a", "b", "made"},
         false},
        {"directory renamed",
         [](const std::string& w) { fs::rename(w + "/a", w + "/c"); },
         DIRS,
         {".", "..", "b", "c"},
         false},
        {"directory removed",
         [](const std::string& w) { fs::remove(w + "/b"); },
         DIRS,
         {".", "..", "a"},
         false},
        {"link to a directory made",
         [](const std::string& w) { fs::create_directory_symlink("b", w + "/newlink"); },
         DIRS | FILE_SYSTEM,
         {".", "..", "a", "b", "linkdir", "newlink"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        usleep(50000); // the directory's times lie behind the clock now
        outer = HDIR_CREATE;
        ASSERT_EQ(outerOnWide(outer), NO_ERROR);
        EXPECT_EQ(List("E:\\wide\\*", ALL).names.size(), 67u);
        if (c.change != nullptr) c.change(wide);
        Listing got;
        const int reads = DirectoryReads([&] { got = List("E:\\wide\\*", c.mask); });
        if (c.mask == FILE_NORMAL) {
            EXPECT_EQ(got.names.size(), 60u); // the files: never served from a listing
        } else {
            EXPECT_EQ(got.names, c.names);
        }
        EXPECT_EQ(reads == 0, c.served);
        // A third search stands on the second one's listing alike.
        if (c.served && c.mask != FILE_NORMAL) {
            EXPECT_EQ(
                DirectoryReads([&] { EXPECT_EQ(List("E:\\wide\\*", c.mask).names, c.names); }), 0);
        }
        EXPECT_EQ(DosFindClose(outer), NO_ERROR);
    }
}

} // namespace
