// The product banners and the version gate's test of the system version.
#include "tests/console/console_fixture.h"

#include <optional>

#include "tests/support/harness.h"

namespace {

using BannerTest = ConsoleTest;

std::string Head() {
    return std::string("HL by Brockmere (") + ContactAddress + ")\nTitle text\n" + CopyrightLine +
           "\n";
}

TEST_F(BannerTest, PublicDomainBannerOnASupportedVersion) {
    for (const char* version : {"20.0", "20.45", "30.10"}) {
        SCOPED_TRACE(version);
        hltest::ScopedEnv env("OS2_VERSION", version);
        EXPECT_EQ(PrintBanner("HL", "Title text", "Jun 16 1995"), 7);
        EXPECT_EQ(Out(), Head() + "Public Domain Version Jun 16 1995\n"
                                  "This program is in the public domain: anyone may use, copy and "
                                  "change it.\n"
                                  "It comes with no warranty of any kind.\n\n");
    }
    hltest::ScopedEnv env("OS2_VERSION", std::nullopt);
    EXPECT_EQ(PrintBanner("HL", "Title text", ""), 7);
    EXPECT_NE(Out().find("\nPublic Domain Version \n"), std::string::npos);
}

TEST_F(BannerTest, RefusalEndsTheProcess) {
    hltest::ScopedEnv env("OS2_VERSION", "30.11");
    EXPECT_EXIT(PrintBanner("HL", "Title text", "v"), ::testing::ExitedWithCode(255), "");
}

TEST_F(BannerTest, FreewareBanner) {
    hltest::ScopedEnv env("OS2_VERSION", "40.0"); // no gate
    EXPECT_EQ(PrintFreewareBanner("HL", "Title text", "Jun 16 1995"), 5);
    EXPECT_EQ(Out(), Head() + "Free Ware VersionJun 16 1995\n\n");
    EXPECT_EQ(PrintFreewareBanner(nullptr, nullptr, nullptr), 5);
    EXPECT_EQ(Out(), std::string(" by Brockmere (") + ContactAddress + ")\n\n" + CopyrightLine +
                         "\nFree Ware Version\n\n");
}

TEST(OsVersionInRange, BoundsAreIncludedAndUnsigned) {
    struct Case {
        std::optional<std::string> version;
        std::uint32_t low, high;
        int result;
    } cases[] = {
        {"20.0", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 1},
        {"19.65535", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 0},
        {"20.65535", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 1},
        {"29.99", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 1},
        {"30.10", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 1},
        {"30.11", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 0},
        {"40.0", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 0},
        {std::nullopt, BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 1},
        {"bad", BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION, 1},
        {"65535.65535", 0, 0xFFFFFFFFu, 1},
        {"65535.65535", 0, 0xFFFFFFFEu, 0},
        {"0.0", 0, 0, 1},
        {"0.1", 0, 0, 0},
        {"20.0", 0x1E0000, 0x140000, 0}, // an empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or("(not set)"));
        hltest::ScopedEnv env("OS2_VERSION", c.version);
        EXPECT_EQ(OsVersionInRange(c.low, c.high), c.result);
    }
}

} // namespace
