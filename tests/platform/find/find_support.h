// Support of the directory search tests: a tree mapped as drive E:.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/harness.h"
#include <hl/platform/drives/testing.h>
#include <hl/platform/find/find.h>
#include <hl/platform/find/testing.h>

namespace findtest {

// The search's settling time of directory times, set while the object lives.
class ScopedSettleSeconds {
  public:
    explicit ScopedSettleSeconds(int seconds) {
        hl_internal::find::SetSearchSettleSeconds(seconds);
    }
    ~ScopedSettleSeconds() {
        hl_internal::find::SetSearchSettleSeconds(hl_internal::find::DEFAULT_SETTLE_SECONDS);
    }
    ScopedSettleSeconds(const ScopedSettleSeconds&) = delete;
    ScopedSettleSeconds& operator=(const ScopedSettleSeconds&) = delete;
};

// E:\data holds files, directories, links and a pipe of every kind of
// attribute; the process sits in E:'s root.
class FindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char buffer[4096];
        saved_ = getcwd(buffer, sizeof buffer);
        root_ = std::filesystem::canonical(tmp_.path()).string();
        data_ = root_ + "/data";
        std::filesystem::create_directories(data_ + "/sub/deeper");
        std::filesystem::create_directories(data_ + "/.cache");
        for (const char* f : {"a.txt", "B.TXT", "noext", ".hidden", "name with blanks.c"})
            hltest::WriteFile(data_ + "/" + f, "12345");
        std::filesystem::create_directory_symlink("sub", data_ + "/linkdir");
        std::filesystem::create_symlink("a.txt", data_ + "/linkfile");
        std::filesystem::create_symlink("missing", data_ + "/dangling");
        ASSERT_EQ(mkfifo((data_ + "/pipe").c_str(), 0600), 0);
        env_ = std::make_unique<hltest::ScopedEnv>("OS2_DRIVE_E", root_);
        hl_internal::drives::ForgetDriveDirs();
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(hl_internal::find::OpenSearchCount(), 0);
        hl_internal::drives::ForgetDriveDirs();
        EXPECT_EQ(chdir(saved_.c_str()), 0);
    }

    hltest::TempDir tmp_;
    std::string saved_, root_, data_;
    std::unique_ptr<hltest::ScopedEnv> env_;
};

} // namespace findtest
