// The test program runs in a user zone other than UTC: TZ is set before any
// test, from HL_TIME_TEST_ZONE or else "America/New_York".
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "tests/time/time_test.h"

namespace timetest {
namespace {
std::string g_zone;
}
const std::string& UserZone() {
    return g_zone;
}
} // namespace timetest

int main(int argc, char** argv) {
    const char* zone = std::getenv("HL_TIME_TEST_ZONE");
    timetest::g_zone = zone && *zone ? zone : "America/New_York";
    setenv("TZ", timetest::g_zone.c_str(), 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
