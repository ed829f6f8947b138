// The directory search with its status reads overlapped (io_uring), made one
// at a time, and on a host that refuses io_uring: the same records in the
// same order on the same trees, hostile ones included.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/platform/find/find_support.h"
#include "tests/support/harness.h"
#include "tests/support/privilege.h"
#include <hl/platform/find/testing.h>
#include <hl/platform/os2.h>

namespace fs = std::filesystem;
using hltest::ScopedEnv;
using hltest::WriteFile;

namespace {

constexpr ULONG ALL = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

struct Setting {
    const char* what;
    int value; // of find::ForceSearchOverlap
};
constexpr Setting SETTINGS[] = {{"as the host decides", -1},
                                {"one at a time", 0},
                                {"io_uring refused", 1},
                                {"overlapped where the host allows", 2}};

unsigned Bits(const void* field) {
    unsigned short value;
    memcpy(&value, field, 2);
    return value;
}

// Every field of every record of a listing, one line a record, in the
// order given, then the code that ended it.
std::vector<std::string> Records(const std::string& fileSpec, ULONG mask) {
    std::vector<std::string> out;
    FILEFINDBUF3 find;
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    APIRET rc =
        DosFindFirst(fileSpec.c_str(), &hdir, mask, &find, sizeof find, &count, FIL_STANDARD);
    const bool opened = rc == NO_ERROR;
    while (rc == NO_ERROR) {
        char line[CCHMAXPATHCOMP + 128];
        snprintf(
            line, sizeof line, "%s attr %02lx size %lu alloc %lu %04x %04x %04x %04x %04x %04x",
            find.achName, static_cast<unsigned long>(find.attrFile),
            static_cast<unsigned long>(find.cbFile), static_cast<unsigned long>(find.cbFileAlloc),
            Bits(&find.fdateCreation), Bits(&find.ftimeCreation), Bits(&find.fdateLastAccess),
            Bits(&find.ftimeLastAccess), Bits(&find.fdateLastWrite), Bits(&find.ftimeLastWrite));
        out.emplace_back(line);
        count = 1;
        rc = DosFindNext(hdir, &find, sizeof find, &count);
    }
    if (opened) DosFindClose(hdir);
    out.push_back("end " + std::to_string(rc));
    return out;
}

// The tree of the search tests, and besides a read-only file, a link loop,
// a directory that may not be entered, and a directory of 300 files (more
// than one batch of status reads).
class FindOverlapTest : public findtest::FindTest {
  protected:
    void SetUp() override {
        findtest::FindTest::SetUp();
        fs::create_directories(data_ + "/closed");
        WriteFile(data_ + "/sub/s.txt", "12345");
        WriteFile(data_ + "/readonly.txt", "x");
        chmod((data_ + "/readonly.txt").c_str(), 0444);
        fs::create_symlink("loop", data_ + "/loop");
        MakeMany();
        chmod((data_ + "/closed").c_str(), 0);
        // The first read of a directory made just now moves its access
        // time (relatime): read each once, so that the listings compared
        // below see the same times.
        for (const char* spec : {"E:\\*", "E:\\data\\*", "E:\\data\\many\\*"})
            Records(spec, ALL);
    }
    void TearDown() override {
        hl_internal::find::ForceSearchOverlap(-1);
        hl_internal::find::OnDirectoryRead(nullptr);
        chmod((data_ + "/closed").c_str(), 0700);
        findtest::FindTest::TearDown();
    }
    void MakeMany() {
        fs::create_directories(data_ + "/many");
        for (int i = 0; i < 300; ++i)
            WriteFile(data_ + "/many/f" + std::to_string(i) + ".dat", std::string(i, 'x'));
    }
};

TEST_F(FindOverlapTest, EveryWayOfReadingGivesTheSameRecords) {
    struct Search {
        const char* fileSpec;
        ULONG mask;
    };
    const Search searches[] = {
        {"E:\\data\\*", ALL},
        {"E:\\data\\*", FILE_NORMAL},
        {"E:\\data\\*.txt", ALL},
        {"E:\\data\\*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN},
        {"E:\\data\\*", MUST_HAVE_SYSTEM | FILE_SYSTEM | FILE_DIRECTORY},
        {"E:\\data\\many\\*", ALL},
        {"E:\\data\\many\\f1?.dat", FILE_NORMAL},
        {"E:\\data\\closed\\*", ALL},
        {"E:\\data\\missing\\*", ALL},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.fileSpec);
        hl_internal::find::ForceSearchOverlap(0);
        const std::vector<std::string> plain = Records(s.fileSpec, s.mask);
        for (const Setting& setting : SETTINGS) {
            SCOPED_TRACE(setting.what);
            hl_internal::find::ForceSearchOverlap(setting.value);
            EXPECT_EQ(Records(s.fileSpec, s.mask), plain);
        }
    }
    hl_internal::find::ForceSearchOverlap(0);
    EXPECT_EQ(Records("E:\\data\\many\\*", ALL).size(), 303u); // ".", "..", the files, the end

    // Entries removed between the directory read and the status reads are
    // left out alike.
    for (const Setting& setting : SETTINGS) {
        SCOPED_TRACE(setting.what);
        hl_internal::find::ForceSearchOverlap(setting.value);
        MakeMany();
        const std::string many = data_ + "/many";
        hl_internal::find::OnDirectoryRead([many] {
            for (int i = 0; i < 300; i += 3)
                fs::remove(many + "/f" + std::to_string(i) + ".dat");
        });
        const std::vector<std::string> got = Records("E:\\data\\many\\*", ALL);
        hl_internal::find::OnDirectoryRead(nullptr);
        EXPECT_EQ(got.size(), 203u);
        for (const std::string& line : got) {
            int number = 0;
            if (sscanf(line.c_str(), "f%d.dat", &number) == 1) {
                EXPECT_NE(number % 3, 0) << line;
            }
        }
    }
}

TEST_F(FindOverlapTest, UnsearchableDirectoryReadsAlikeInAChild) {
    // A directory that may be read but not searched, as a user without the
    // search right (under root in a process made by fork, which must not use
    // its parent's ring).
    hl_internal::find::ForceSearchOverlap(2);
    Records("E:\\data\\*", ALL); // the ring, where there is one, is made here
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(data_.c_str(), 0755), 0);
    ASSERT_EQ(chmod((data_ + "/many").c_str(), 0444), 0);
    const int failures = hltest::RunWithoutRoot([] {
        int failed = 0;
        hl_internal::find::ForceSearchOverlap(0);
        const std::vector<std::string> plain = Records("E:\\data\\many\\*", ALL);
        if (plain.size() != 303u) failed |= 1;
        hl_internal::find::ForceSearchOverlap(2);
        if (Records("E:\\data\\many\\*", ALL) != plain) failed |= 2;
        if (Records("E:\\data\\*", ALL).size() < 10u) failed |= 4;
        return failed;
    });
    ASSERT_EQ(chmod((data_ + "/many").c_str(), 0755), 0);
    EXPECT_EQ(failures, 0) << "1: listing, 2: overlapped listing differs, 4: parent listing";
    // The parent's ring still works after the child used one of its own.
    const unsigned long before = hl_internal::find::OverlappedStatusReads();
    EXPECT_EQ(Records("E:\\data\\many\\*", ALL).size(), 303u);
    if (hl_internal::find::SearchOverlaps()) {
        EXPECT_GT(hl_internal::find::OverlappedStatusReads(), before);
    }
}

TEST_F(FindOverlapTest, RefusedOrTurnedOffReadsOneAtATime) {
    const std::vector<std::string> expected = [] {
        hl_internal::find::ForceSearchOverlap(0);
        return Records("E:\\data\\many\\*", ALL);
    }();
    // A host that refuses io_uring: found out at the first search, which
    // then reads as without it.
    hl_internal::find::ForceSearchOverlap(1);
    unsigned long before = hl_internal::find::OverlappedStatusReads();
    EXPECT_EQ(Records("E:\\data\\many\\*", ALL), expected);
    EXPECT_FALSE(hl_internal::find::SearchOverlaps());
    EXPECT_EQ(hl_internal::find::OverlappedStatusReads(), before);
    {
        // Turned off by the environment.
        ScopedEnv off("OS2_FIND_OVERLAP", "0");
        hl_internal::find::ForceSearchOverlap(-1);
        EXPECT_EQ(Records("E:\\data\\many\\*", ALL), expected);
        EXPECT_FALSE(hl_internal::find::SearchOverlaps());
        EXPECT_EQ(hl_internal::find::OverlappedStatusReads(), before);
    }
    // Where the host allows it, "all" sends the status reads of the files
    // through the ring whatever they cost.
    ScopedEnv on("OS2_FIND_OVERLAP", "all");
    hl_internal::find::ForceSearchOverlap(-1);
    EXPECT_EQ(Records("E:\\data\\many\\*", ALL), expected);
    if (hl_internal::find::SearchOverlaps()) {
        EXPECT_GT(hl_internal::find::OverlappedStatusReads(), before);
    }
}

} // namespace
