// The manual pages and the library examples of docs/library.md.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/install/install_support.h"
#include "tests/support/harness.h"

namespace {

// docs/library.md marks each example with a line
//   <!-- example: tests/install/consumer/examples/NAME.cpp -->
// right before its ```cpp block. Gives each marked path and its block; an
// entry "" for a marker without a block after it.
std::map<std::string, std::string> PageExamples(const std::string& page) {
    const std::string open = "<!-- example: ", close = " -->";
    std::map<std::string, std::string> examples;
    std::istringstream in(page);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size() ||
            line.compare(line.size() - close.size(), close.size(), close) != 0)
            continue;
        std::string path = line.substr(open.size(), line.size() - open.size() - close.size());
        std::string block;
        if (std::getline(in, line) && line == "```cpp") {
            while (std::getline(in, line) && line != "```")
                block += line + "\n";
        }
        examples[path] = block;
    }
    return examples;
}

} // namespace

TEST(Docs, ManualPagesRenderWithoutWarnings) {
    const std::pair<const char*, const char*> pages[] = {
        {"hl", "hl - query a desktop object for its handle"},
        {"tw", "tw - change a desktop object's settings"}};
    for (const auto& [page, name] : pages) {
        SCOPED_TRACE(page);
        hltest::RunOptions o;
        o.env = {{"LC_ALL", "C"}};
        hltest::RunResult r = hltest::Run(
            {HL_GROFF, "-ww", "-man", "-Tutf8", std::string(HL_MANUAL_DIR) + "/" + page + ".1"}, o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(name), std::string::npos);
    }
}

TEST(Docs, ManualPagesPassMandocsChecks) {
    if (std::string(HL_MANDOC).empty())
        GTEST_SKIP() << "mandoc is not installed (tools/install-deps)";
    for (const char* page : {"hl", "tw"}) {
        SCOPED_TRACE(page);
        hltest::RunResult r =
            hltest::Run({HL_MANDOC, "-Tlint", std::string(HL_MANUAL_DIR) + "/" + page + ".1"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out + r.err, "");
    }
}

TEST(Docs, PageExamplesAreTheSourcesTheConsumerCompiles) {
    std::map<std::string, std::string> shown =
        PageExamples(hltest::ReadFile(hlinstall::SourceDir() + "/docs/library.md"));
    std::map<std::string, std::string> compiled;
    for (const auto& file : hlinstall::ExampleSources())
        compiled[file.substr(hlinstall::SourceDir().size() + 1)] = hltest::ReadFile(file);
    ASSERT_GE(compiled.size(), 5u);
    for (const auto& [path, text] : compiled) {
        SCOPED_TRACE(path);
        ASSERT_EQ(shown.count(path), 1u) << "docs/library.md does not show it";
        EXPECT_EQ(shown[path], text);
    }
    for (const auto& [path, text] : shown)
        EXPECT_EQ(compiled.count(path), 1u) << path;
}
