// What the console tests share: the console stream caught in a string, keys
// from the keyboard's test seam, the answer-all state reset.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include <hl/console/console.h>
#include <hl/platform/kbd/testing.h>
#include <hl/platform/os2.h>

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AnswerAll = 0;
        saved_ = std::cout.rdbuf(out_.rdbuf());
        hl_internal::kbd::UseKeySource("");
    }
    void TearDown() override {
        std::cout.rdbuf(saved_);
        hl_internal::kbd::UseTerminal();
        AnswerAll = 0;
    }

    // What the console stream received since the last call.
    std::string Out() {
        std::string s = out_.str();
        out_.str("");
        return s;
    }

    static void Keys(const std::string& keys) { hl_internal::kbd::UseKeySource(keys); }

    std::ostringstream out_;

  private:
    std::streambuf* saved_ = nullptr;
};

inline const std::string ERASE = "\r" + std::string(69, ' ') + "\r";
