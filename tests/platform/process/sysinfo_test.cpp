// DosQuerySysInfo: the system version from the OS2_VERSION setting.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/harness.h"
#include <hl/platform/os2.h>

namespace {

TEST(SystemInformation, VersionFromTheSetting) {
    struct Case {
        std::optional<std::string> setting;
        APIRET rc;
        ULONG major, minor;
    } cases[] = {
        {"20.45", NO_ERROR, 20, 45},
        {"30.10", NO_ERROR, 30, 10},
        {"0.0", NO_ERROR, 0, 0},
        {"65535.65535", NO_ERROR, 65535, 65535},
        {"020.007", NO_ERROR, 20, 7},
        {std::nullopt, ERROR_INVALID_FUNCTION, 0, 0},
        {"", ERROR_INVALID_PARAMETER, 0, 0},
        {"20", ERROR_INVALID_PARAMETER, 0, 0},
        {"20.", ERROR_INVALID_PARAMETER, 0, 0},
        {".0", ERROR_INVALID_PARAMETER, 0, 0},
        {" 20.0", ERROR_INVALID_PARAMETER, 0, 0},
        {"20.0 ", ERROR_INVALID_PARAMETER, 0, 0},
        {"20.0x", ERROR_INVALID_PARAMETER, 0, 0},
        {"20..0", ERROR_INVALID_PARAMETER, 0, 0},
        {"+20.0", ERROR_INVALID_PARAMETER, 0, 0},
        {"-1.0", ERROR_INVALID_PARAMETER, 0, 0},
        {"65536.0", ERROR_INVALID_PARAMETER, 0, 0},
        {"20.99999999999999999999", ERROR_INVALID_PARAMETER, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(not set)"));
        hltest::ScopedEnv env("OS2_VERSION", c.setting);
        ULONG v[2] = {777, 777};
        EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, v, sizeof v), c.rc);
        if (c.rc == NO_ERROR) {
            EXPECT_EQ(v[0], c.major);
            EXPECT_EQ(v[1], c.minor);
        }
    }
}

TEST(SystemInformation, BadRequests) {
    hltest::ScopedEnv env("OS2_VERSION", "20.45");
    ULONG v[3] = {777, 777, 777};
    EXPECT_EQ(DosQuerySysInfo(12, 11, v, sizeof v), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(10, 12, v, sizeof v), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(11, 13, v, sizeof v), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(11, 12, nullptr, 8), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(11, 12, v, 7), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(v[0], 777u);
    EXPECT_EQ(v[1], 777u);
    // One index fills one word and nothing after it.
    EXPECT_EQ(DosQuerySysInfo(12, 12, v, 4), NO_ERROR);
    EXPECT_EQ(v[0], 45u);
    EXPECT_EQ(v[1], 777u);
    EXPECT_EQ(DosQuerySysInfo(11, 11, v, 4), NO_ERROR);
    EXPECT_EQ(v[0], 20u);
}

} // namespace
