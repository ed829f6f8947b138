// The include rules: the tree keeps them, and a breach planted in a copy of
// the tree is found, while what the rules allow passes.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "tests/layering/layering.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using hltest::layering::Breach;
using hltest::layering::CheckIncludes;
using hltest::layering::Describe;

// One described breach per line, used as the failure message, so a failing test names the
// offending files and lines.
std::string Listed(const std::vector<Breach>& breaches) {
    std::string text;
    for (const Breach& breach : breaches)
        text += Describe(breach) + "\n";
    return text;
}

TEST(LayeringTest, TheTreeKeepsTheRules) {
    // HL_SOURCE_DIR is a macro that gives the root of the source tree. The sources are read from
    // there when the test runs, so the result depends on the files on disk at that moment.
    const std::vector<Breach> breaches = CheckIncludes(HL_SOURCE_DIR);
    EXPECT_TRUE(breaches.empty()) << Listed(breaches);
}

// Lines added to files of a copy of the library (a file that is not there
// is made).
struct Plant {
    // Written in this order. The pair under test comes last, after the helper files it needs,
    // because the traces below name the last one.
    std::vector<std::pair<std::string, std::string>> lines; // file, text
    std::string breachIn;                                   // the file the breach is in
    // Matched as a substring, so "not installed" is enough for the longer sentence that Check
    // returns. It stays empty, like breachIn, in plants that should pass.
    std::string rule;                                       // part of its rule
};

class PlantedTree : public ::testing::Test {
  protected:
    // The breaches of a fresh copy of the library with `plant` in it.
    std::vector<Breach> BreachesWith(const Plant& plant) {
        // The same path serves every plant, so the tree is deleted first; otherwise the breaches
        // of earlier plants would add up.
        const std::string copy = dir_.path() + "/planted";
        fs::remove_all(copy);
        fs::create_directories(copy);
        // Only hl/ is copied. CheckIncludes skips tests/, bench/ and fuzz/ in the copy unless a
        // plant creates files there.
        fs::copy(fs::path(HL_SOURCE_DIR) / "hl", fs::path(copy) / "hl",
                 fs::copy_options::recursive);
        for (const auto& [file, text] : plant.lines) {
            // A plant may name a folder the copy lacks, such as tests/platform/clock/ or
            // hl/gadgets/, and opening a file does not create its parents.
            fs::create_directories(fs::path(copy + "/" + file).parent_path());
            // Append mode keeps an existing header's contents, so planting in os2.h adds to the
            // real file. The leading newline puts the text on a line of its own even when the file
            // does not end with one.
            std::ofstream(copy + "/" + file, std::ios::app) << "\n" << text << "\n";
        }
        return CheckIncludes(copy);
    }

    hltest::TempDir dir_;
};

// Each plant must give exactly one breach, so the library itself has to keep the rules: a real
// breach in hl/ makes this test fail along with TheTreeKeepsTheRules.
TEST_F(PlantedTree, EachBreachIsFound) {
    // Where an include breaks two rules, the text expected is that of the check that runs first. A
    // header that a plant includes must exist in the copy, or the breach would be "names no file"
    // instead. That is why hooks.h and gadgets.h are planted beside their users, while zone.h,
    // memory.h and internal.h are taken from the tree; renaming one of those means changing its
    // row here.
    const Plant plants[] = {
        {{{"hl/command/plant.cpp", "#include <sqlite3.h>"}},
         "hl/command/plant.cpp",
         "a host header outside hl/platform/"},
        {{{"hl/console/plant.cpp", "#include <unistd.h>"}},
         "hl/console/plant.cpp",
         "a host header outside hl/platform/"},
        {{{"hl/text/plant.cpp", "#include <sys/stat.h>"}},
         "hl/text/plant.cpp",
         "a host header outside hl/platform/"},
        {{{"hl/text/plant.cpp", "#include <hl/console/console.h>"}},
         "hl/text/plant.cpp",
         "a folder above its own"},
        {{{"hl/platform/clock/plant.cpp", "#include <hl/text/cstring.h>"}},
         "hl/platform/clock/plant.cpp",
         "a folder above its own"},
        {{{"hl/platform/process/plant.cpp", "#include <hl/platform/store/store.h>"}},
         "hl/platform/process/plant.cpp",
         "a family above its own"},
        {{{"hl/platform/os2.h", "#include <hl/platform/process/process.h>"}},
         "hl/platform/os2.h",
         "not installed"},
        {{{"hl/files/plant.cpp", "#include <hl/platform/clock/zone.h>"}},
         "hl/files/plant.cpp",
         "another family's internal header"},
        {{{"hl/platform/find/plant.cpp", "#include <hl/platform/drives/memory.h>"}},
         "hl/platform/find/plant.cpp",
         "another family's internal header"},
        {{{"hl/desktop/plant.cpp", "#include <hl/time/internal.h>"}},
         "hl/desktop/plant.cpp",
         "another folder's own header"},
        {{{"hl/desktop/plant.cpp", "#include <hl/platform/kbd/testing.h>"}},
         "hl/desktop/plant.cpp",
         "test seams outside the tests"},
        {{{"hl/platform/kbd/charin.cpp", "#include <hl/platform/kbd/testing.h>"}},
         "hl/platform/kbd/charin.cpp",
         "test seams outside the tests"},
        {{{"hl/platform/store/testing.cpp", "#include <hl/platform/clock/testing.h>"}},
         "hl/platform/store/testing.cpp",
         "test seams outside the tests"},
        {{{"hl/platform/clock/hooks.h", "struct Hooks;"},
          {"hl/platform/store/plant.cpp", "#include <hl/platform/clock/hooks.h>"}},
         "hl/platform/store/plant.cpp",
         "hooks outside the family's own files"},
        {{{"hl/platform/clock/hooks.h", "struct Hooks;"},
          {"tests/platform/clock/plant.cpp", "#include <hl/platform/clock/hooks.h>"}},
         "tests/platform/clock/plant.cpp",
         "hooks outside the family's own files"},
        {{{"tests/files/plant.cpp", "#include <hl/platform/store/connection.h>"}},
         "tests/files/plant.cpp",
         "another family's internal header"},
        {{{"hl/console/plant.cpp", "#include <iostream>"}}, "hl/console/plant.cpp", "<iostream>"},
        {{{"hl/command/hl_plant.cpp", "#include <iostream>"}},
         "hl/command/hl_plant.cpp",
         "<iostream>"},
        {{{"hl/command/tw_plant.cpp", "#include <iostream>"}},
         "hl/command/tw_plant.cpp",
         "<iostream>"},
        {{{"hl/text/plant_own.h", "int Own();"},
          {"hl/text/cstring.h", "#include <hl/text/plant_own.h>"}},
         "hl/text/cstring.h",
         "an installed header includes a header that is not installed"},
        {{{"hl/time/datetime.h", "#include <unistd.h>"}},
         "hl/time/datetime.h",
         "an installed header includes a header that is not installed"},
        {{{"hl/time/plant.cpp", "#include <hl/time/missing.h>"}},
         "hl/time/plant.cpp",
         "names no file"},
        {{{"hl/errors/plant.cpp", "#include \"errors.h\""}},
         "hl/errors/plant.cpp",
         "included with quotes"},
        {{{"hl/gadgets/gadgets.h", "int Gadget();"},
          {"hl/command/plant.cpp", "#include <hl/gadgets/gadgets.h>"}},
         "hl/command/plant.cpp",
         "names no folder"},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.lines.back().first + ": " + plant.lines.back().second);
        const std::vector<Breach> breaches = BreachesWith(plant);
        // Guards the breaches[0] below. As an ASSERT it also ends the test at the first plant that
        // gives another count, so later plants are not tried.
        ASSERT_EQ(breaches.size(), 1u) << Listed(breaches);
        EXPECT_EQ(breaches[0].file, plant.breachIn);
        EXPECT_NE(breaches[0].rule.find(plant.rule), std::string::npos) << Describe(breaches[0]);
    }
}

// What other work may add without a breach: new files that keep the matrix.
TEST_F(PlantedTree, WhatTheRulesAllowPasses) {
    const Plant plants[] = {
        {{{"hl/desktop/compose.cpp",
           "#include <hl/platform/os2.h>\n#include <hl/platform/store/store.h>\n"
           "#include <hl/text/cstring.h>\n#include <hl/desktop/setup_area.h>\n#include <cstdio>"}}},
        {{{"hl/platform/store/fault.h", "int Fault();"},
          {"hl/platform/store/fault.cpp",
           "#include <hl/platform/store/fault.h>\n#include <sqlite3.h>\n"
           "#include <hl/platform/drives/drives.h>\n#include <hl/platform/process/process.h>"}}},
        {{{"hl/platform/clock/hooks.h", "struct Hooks;"},
          {"hl/platform/clock/reader.cpp", "#include <hl/platform/clock/hooks.h>"},
          {"hl/platform/clock/testing.cpp", "#include <hl/platform/clock/hooks.h>"}}},
        {{{"hl/files/walk_more.cpp",
           "#include <hl/platform/find/read_ahead.h>\n#include <hl/files/walk_internal.h>"}}},
        {{{"hl/command/tw_more.cpp",
           "#include <hl/command/tw.h>\n#include <hl/desktop/desktop.h>"}}},
        {{{"tests/platform/clock/zone_more_test.cpp",
           "#include <hl/platform/clock/zone.h>\n#include <hl/platform/clock/testing.h>\n"
           "#include <sys/stat.h>\n#include \"tests/support/harness.h\""}}},
        {{{"fuzz/targets/more.cpp", "#include <hl/platform/kbd/testing.h>\n#include <iostream>"}}},
    };
    for (const Plant& plant : plants) {
        // Only the file is named here, since the planted texts run over several lines.
        SCOPED_TRACE(plant.lines.back().first);
        const std::vector<Breach> breaches = BreachesWith(plant);
        // An EXPECT, so the remaining plants are still tried after one fails.
        EXPECT_TRUE(breaches.empty()) << Listed(breaches);
    }
}

} // namespace
