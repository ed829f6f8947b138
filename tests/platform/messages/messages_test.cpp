// DosGetMessage and the host's message table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <hl/platform/messages/messages.h>
#include <hl/platform/os2.h>

namespace {

struct Got {
    APIRET rc;
    std::string text;
    ULONG length;
};

Got Get(ULONG number, std::vector<PCSZ> insertions, PCSZ file = "OSO001.MSG", ULONG size = 512) {
    std::vector<char> buffer(size + 1, '#');
    ULONG length = 12345;
    APIRET rc = DosGetMessage(insertions.empty() ? nullptr : insertions.data(),
                              static_cast<ULONG>(insertions.size()), buffer.data(), size, number,
                              file, &length);
    EXPECT_EQ(buffer[size], '#') << "written past the size";
    return {rc, size ? std::string(buffer.data()) : std::string(), length};
}

TEST(Messages, EveryReturnCodeOfTheSystemAndTheHostLayerHasItsOwnText) {
    std::vector<ULONG> numbers;
    for (ULONG n = 1; n <= 120; ++n)
        numbers.push_back(n);
    for (ULONG n : {ERROR_INVALID_NAME, ERROR_INVALID_LEVEL, ERROR_ENVVAR_NOT_FOUND,
                    ERROR_FILENAME_EXCED_RANGE, ERROR_MR_MSG_TOO_LONG, ERROR_MR_MID_NOT_FOUND,
                    ERROR_MR_UN_ACC_MSGF, ERROR_MR_INV_IVCOUNT})
        numbers.push_back(n);
    std::vector<std::string> seen;
    for (ULONG n : numbers) {
        SCOPED_TRACE(n);
        ASSERT_NE(hl_internal::messages::MessageText(n), nullptr);
        Got got = Get(n, {"INS", "INS2"});
        EXPECT_EQ(got.rc, NO_ERROR);
        char head[16];
        std::snprintf(head, sizeof head, "SYS%04lu: ", static_cast<unsigned long>(n));
        EXPECT_EQ(got.text.rfind(head, 0), 0u) << got.text;
        EXPECT_EQ(got.text.back(), '\n');
        EXPECT_EQ(got.text.find('\n'), got.text.size() - 1);
        EXPECT_EQ(got.length, got.text.size());
        EXPECT_EQ(got.text.find("%1"), std::string::npos);
        seen.push_back(got.text.substr(std::strlen(head)));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a text twice";
}

TEST(Messages, InsertionFields) {
    EXPECT_EQ(Get(2, {"a.txt"}).text, "SYS0002: The file a.txt cannot be found.\n");
    EXPECT_EQ(Get(2, {""}).text, "SYS0002: The file  cannot be found.\n");
    // A field with no text given stays as it is; a null entry is empty.
    EXPECT_EQ(Get(2, {}).text, "SYS0002: The file %1 cannot be found.\n");
    EXPECT_EQ(Get(2, {nullptr}).text, "SYS0002: The file  cannot be found.\n");
    // Insertion texts are copied as they are, fields in them included.
    EXPECT_EQ(Get(2, {"%1%2", "x"}).text, "SYS0002: The file %1%2 cannot be found.\n");
    // A message without a field ignores the texts.
    EXPECT_EQ(Get(8, {"x"}).text,
              std::string("SYS0008: ") + hl_internal::messages::MessageText(8) + "\n");
}

TEST(Messages, FailuresPlaceTheirOwnText) {
    struct Case {
        ULONG number;
        std::vector<PCSZ> insertions;
        PCSZ file;
        APIRET rc;
        std::string text;
    };
    const Case cases[] = {
        {0,
         {"x"},
         "OSO001.MSG",
         ERROR_MR_MID_NOT_FOUND,
         "SYS0317: The system has no message number 0 in the message file OSO001.MSG.\n"},
        {0xFFFFFFFF,
         {},
         "oso001.msg",
         ERROR_MR_MID_NOT_FOUND,
         "SYS0317: The system has no message number 4294967295 in the message file "
         "oso001.msg.\n"},
        {65535,
         {"x"},
         "OSO001.MSG",
         ERROR_MR_MID_NOT_FOUND,
         "SYS0317: The system has no message number 65535 in the message file OSO001.MSG.\n"},
        {2,
         {"x"},
         "OTHER.MSG",
         ERROR_MR_UN_ACC_MSGF,
         "SYS0318: The message file OTHER.MSG cannot be read.\n"},
        {2,
         {"x"},
         "OSO001.MSGX",
         ERROR_MR_UN_ACC_MSGF,
         "SYS0318: The message file OSO001.MSGX cannot be read.\n"},
        {2, {"x"}, nullptr, ERROR_MR_UN_ACC_MSGF, "SYS0318: The message file  cannot be read.\n"},
        {2, std::vector<PCSZ>(10, "x"), "OSO001.MSG", ERROR_MR_INV_IVCOUNT,
         std::string("SYS0320: ") + hl_internal::messages::MessageText(320) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Got got = Get(c.number, c.insertions, c.file);
        EXPECT_EQ(got.rc, c.rc);
        EXPECT_EQ(got.text, c.text);
    }
    // The file is found with a drive and directory in front, in any case.
    EXPECT_EQ(Get(2, {"x"}, "C:\\OS2\\SYSTEM\\oso001.MSG").rc, NO_ERROR);
    EXPECT_EQ(Get(2, {"x"}, "/usr/share/OSO001.MSG").rc, NO_ERROR);

    char buffer[8] = "keep";
    ULONG length = 99;
    EXPECT_EQ(DosGetMessage(nullptr, 1, buffer, sizeof buffer, 2, "OSO001.MSG", &length),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetMessage(nullptr, 0, nullptr, 8, 2, "OSO001.MSG", &length),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(length, 0u);
}

TEST(Messages, TextIsCutToFitWithItsTerminator) {
    const std::string full = Get(2, {"a.txt"}).text;
    const ULONG n = static_cast<ULONG>(full.size());
    struct Case {
        ULONG size;
        APIRET rc;
    };
    const Case cases[] = {{1, ERROR_MR_MSG_TOO_LONG},
                          {2, ERROR_MR_MSG_TOO_LONG},
                          {n, ERROR_MR_MSG_TOO_LONG},
                          {n + 1, NO_ERROR},
                          {n + 2, NO_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Got got = Get(2, {"a.txt"}, "OSO001.MSG", c.size);
        EXPECT_EQ(got.rc, c.rc);
        EXPECT_EQ(got.text, full.substr(0, c.size - 1));
        EXPECT_EQ(got.length, std::min(c.size - 1, n));
    }
    // Size 0: nothing at all is written.
    Got none = Get(2, {"a.txt"}, "OSO001.MSG", 0);
    EXPECT_EQ(none.rc, ERROR_MR_MSG_TOO_LONG);
    EXPECT_EQ(none.length, 0u);

    // A long insertion is cut with the rest; a failure's text is cut, too,
    // and keeps its own code.
    std::string longName(1000, 'n');
    Got cut = Get(2, {longName.c_str()}, "OSO001.MSG", 180);
    EXPECT_EQ(cut.rc, ERROR_MR_MSG_TOO_LONG);
    EXPECT_EQ(cut.text.size(), 179u);
    Got failed = Get(2, {"x"}, longName.c_str(), 64);
    EXPECT_EQ(failed.rc, ERROR_MR_UN_ACC_MSGF);
    EXPECT_EQ(failed.text.size(), 63u);
}

} // namespace
