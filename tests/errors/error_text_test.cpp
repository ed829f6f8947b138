// OS2ErrorText: the prefix, the message behind it and the caller's size.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <hl/errors/errors.h>
#include <hl/platform/os2.h>

namespace {

std::string Message(ULONG code, const char* insertion) {
    char buffer[512];
    PCSZ table[1] = {insertion};
    DosGetMessage(table, 1, buffer, sizeof buffer, code, "OSO001.MSG", nullptr);
    return buffer;
}

TEST(OS2ErrorText, PrefixThenTheSystemMessage) {
    struct Case {
        uint32_t code;
        const char* insertion;
        std::string expected;
    };
    const Case cases[] = {
        {2, "a.txt", "OS2 Error 2: " + Message(2, "a.txt")},
        {2, nullptr, "OS2 Error 2: " + Message(2, "")},
        {0xFFFFFFFF, "i", "OS2 Error -1: " + Message(0xFFFFFFFF, "i")},
        {0x80000000, "", "OS2 Error -2147483648: " + Message(0x80000000, "")},
        {0, "", "OS2 Error 0: " + Message(0, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        char buffer[260];
        EXPECT_EQ(OS2ErrorText(c.code, buffer, c.insertion, sizeof buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    // The system's own words, with the insertion in them.
    EXPECT_EQ(Message(2, "a.txt").rfind("SYS0002: ", 0), 0u);
    EXPECT_NE(Message(2, "a.txt").find("a.txt"), std::string::npos);
    EXPECT_NE(Message(0xFFFFFFFF, "i").find("4294967295"), std::string::npos);
}

TEST(OS2ErrorText, NeverWritesPastTheCallersSize) {
    const std::string full = "OS2 Error 2: " + Message(2, "a.txt");
    const size_t prefix = std::strlen("OS2 Error 2: ");
    const size_t sizes[] = {1, 2, 5, prefix, prefix + 1, prefix + 2, full.size(), full.size() + 1};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<char> area(size + 16, '#');
        EXPECT_EQ(OS2ErrorText(2, area.data(), "a.txt", size), area.data());
        EXPECT_EQ(std::string(area.data()), full.substr(0, size - 1));
        for (size_t i = size; i < area.size(); ++i)
            ASSERT_EQ(area[i], '#') << i;
    }
    char untouched = '#';
    EXPECT_EQ(OS2ErrorText(2, &untouched, "a.txt", 0), &untouched);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(OS2ErrorText(2, nullptr, "a.txt", 100), nullptr);
}

} // namespace
