// Names of the Workplace Shell error numbers: checked against the error
// constants of the object services and against the table's properties.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>

namespace {

constexpr const char* UNKNOWN = "UNKNOWN ERROR";

// Every error number the object services record has the name its constant
// carries after "WPERR_".
TEST(ObjectErrorNameTest, NamesTheNumbersTheObjectServicesRecord) {
#define RECORDED(constant)                                                                         \
    { constant, #constant }
    const std::pair<ULONG, const char*> recorded[] = {
        RECORDED(WPERR_INVALID_CLASS),    RECORDED(WPERR_SEMAPHORE_ERROR),
        RECORDED(WPERR_INI_FILE_WRITE),   RECORDED(WPERR_INVALID_FOLDER),
        RECORDED(WPERR_OBJECT_NOT_FOUND), RECORDED(WPERR_INVALID_BUFFER),
        RECORDED(WPERR_ALREADY_EXISTS),   RECORDED(WPERR_INVALID_FLAGS),
        RECORDED(WPERR_INVALID_OBJECTID),
    };
#undef RECORDED
    for (const auto& [code, constant] : recorded) {
        SCOPED_TRACE(constant);
        EXPECT_STREQ(ObjectErrorName(static_cast<std::int32_t>(code)),
                     constant + std::strlen("WPERR_"));
    }
    // The first number of the run, which no service records.
    EXPECT_STREQ(ObjectErrorName(5888), "PROTECTED_CLASS");
}

// Only 5888 to 5913 and 5920 have names, each its own constant text of
// upper-case letters and underscores; every other number, those with bits
// above the low 16 among them, is unknown.
TEST(ObjectErrorNameTest, OnlyTheRunAndINVALID_OBJECTIDAreNamed) {
    std::vector<std::int32_t> expected;
    for (std::int32_t code = 5888; code <= 5913; ++code)
        expected.push_back(code);
    expected.push_back(5920);

    std::vector<std::int32_t> named;
    std::set<std::string> names;
    for (std::int32_t code = -0x20000; code < 0x20000; ++code) {
        const char* name = ObjectErrorName(code);
        ASSERT_NE(name, nullptr) << code;
        if (std::strcmp(name, UNKNOWN) == 0) continue;
        SCOPED_TRACE(code);
        named.push_back(code);
        names.insert(name);
        EXPECT_EQ(ObjectErrorName(code), name); // the same text at every call
        EXPECT_EQ(std::strspn(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::strlen(name)) << name;
        EXPECT_NE(std::strncmp(name, "WPERR_", 6), 0) << name;
    }
    EXPECT_EQ(named, expected);
    EXPECT_EQ(names.size(), named.size()); // no two numbers share a name

    for (const std::int32_t code : expected) {
        for (int bit = 16; bit < 32; ++bit) {
            const auto high =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(code) | 1u << bit);
            EXPECT_STREQ(ObjectErrorName(high), UNKNOWN) << std::hex << high;
        }
    }
    for (const std::int32_t code : {INT32_MIN, INT32_MAX, -5888})
        EXPECT_STREQ(ObjectErrorName(code), UNKNOWN) << code;
}

} // namespace
