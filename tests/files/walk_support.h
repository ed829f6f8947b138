// Support of the walk tests: a tree mapped as drive E:, a recording visitor
// and the current drive and directory in OS/2 form.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/harness.h"
#include <hl/files/files.h>
#include <hl/platform/drives/testing.h>
#include <hl/platform/find/testing.h>
#include <hl/platform/os2.h>

namespace walktest {

constexpr ULONG ALL = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// "E:\data" for the current drive and directory ("E:\" at a root).
inline std::string CurrentOs2Dir() {
    ULONG drive = 0, map = 0;
    if (DosQueryCurrentDisk(&drive, &map) != NO_ERROR) return "<none>";
    char dir[CCHMAXPATH];
    ULONG length = sizeof dir;
    if (DosQueryCurrentDir(0, dir, &length) != NO_ERROR) return "<none>";
    return std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + dir;
}

// What the visitor saw, one entry each.
struct Visit {
    std::string path; // prefix and name
    std::string cwd;  // the current drive and directory during the call
    ULONG user;
    ULONG size;
    ULONG attributes = 0;
    unsigned written = 0; // the last-write date and time, packed
};

struct Recorder {
    std::vector<Visit> visits;
    int stopValue = 0; // returned on the first entry of each list when not 0
    bool (*onVisit)(const FILEFINDBUF3&, const std::string&) = nullptr; // true: stop
    std::string lastList;

    std::vector<std::string> Paths(bool sorted = true) const {
        std::vector<std::string> out;
        for (const Visit& v : visits)
            out.push_back(v.path);
        if (sorted) std::sort(out.begin(), out.end());
        return out;
    }
};

inline Recorder* g_recorder = nullptr;

inline int RecordingVisitor(FILEFINDBUF3* pFind, const char* pszPrefix, ULONG ulUser) {
    Recorder& r = *g_recorder;
    const std::string path = std::string(pszPrefix) + pFind->achName;
    const std::string cwd = CurrentOs2Dir();
    const std::string list = cwd + "|" + pszPrefix; // the directory whose list this is
    const bool newList = r.visits.empty() || r.lastList != list;
    r.lastList = list;
    unsigned short date = 0, time = 0;
    memcpy(&date, &pFind->fdateLastWrite, 2);
    memcpy(&time, &pFind->ftimeLastWrite, 2);
    r.visits.push_back(
        {path, cwd, ulUser, pFind->cbFile, pFind->attrFile, unsigned(date) << 16 | time});
    if (r.onVisit != nullptr && r.onVisit(*pFind, path)) return 1;
    return newList && r.stopValue != 0 ? r.stopValue : 0;
}

// Standard output, caught while the object lives.
class CaptureOut {
  public:
    CaptureOut() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CaptureOut() { std::cout.rdbuf(old_); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(text_.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Text() const { return text_.str(); }

  private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// E:\data
//   a.txt b.txt c.log noext
//   sub\ s1.txt, deeper\ d1.txt
//   "name with blanks"\ "file one.txt"
//   .cache\ hidden.txt
//   other\ (empty)
// with the process in E:'s root; F: maps another folder.
class WalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char buffer[4096];
        saved_ = getcwd(buffer, sizeof buffer);
        root_ = std::filesystem::canonical(tmp_.path()).string() + "/e";
        froot_ = std::filesystem::canonical(tmp_.path()).string() + "/f";
        data_ = root_ + "/data";
        for (const char* d : {"/sub/deeper", "/name with blanks", "/.cache", "/other"})
            std::filesystem::create_directories(data_ + d);
        std::filesystem::create_directories(froot_ + "/home");
        for (const char* f : {"a.txt", "b.txt", "c.log", "noext", "sub/s1.txt", "sub/deeper/d1.txt",
                              "name with blanks/file one.txt", ".cache/hidden.txt"})
            hltest::WriteFile(data_ + "/" + f, "data");
        envE_ = std::make_unique<hltest::ScopedEnv>("OS2_DRIVE_E", root_);
        envF_ = std::make_unique<hltest::ScopedEnv>("OS2_DRIVE_F", froot_);
        hl_internal::drives::ForgetDriveDirs();
        ASSERT_EQ(chdir(root_.c_str()), 0);
        g_recorder = &recorder_;
    }
    void TearDown() override {
        g_recorder = nullptr;
        EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);
        hl_internal::drives::ForgetDriveDirs();
        EXPECT_EQ(chdir(saved_.c_str()), 0);
    }

    int Walk(const std::string& fileSpec, ULONG mask, ULONG flags, ULONG user = 42) {
        recorder_.visits.clear();
        recorder_.lastList.clear();
        return ForEachFile(RecordingVisitor, fileSpec.c_str(), mask, flags, user);
    }

    hltest::TempDir tmp_;
    std::string saved_, root_, froot_, data_;
    std::unique_ptr<hltest::ScopedEnv> envE_, envF_;
    Recorder recorder_;
};

} // namespace walktest
