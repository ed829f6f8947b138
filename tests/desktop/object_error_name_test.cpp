// Names of the Workplace Shell error numbers.
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

#include <hl/desktop/desktop.h>

namespace {

TEST(ObjectErrorNameTest, EveryNumberOfTheTableAndTheNumbersAroundIt) {
    const std::pair<std::int32_t, const char*> table[] = {
        {5888, "PROTECTED_CLASS"},
        {5889, "INVALID_CLASS"},
        {5890, "INVALID_SUPERCLASS"},
        {5891, "NO_MEMORY"},
        {5892, "SEMAPHORE_ERROR"},
        {5893, "BUFFER_TOO_SMALL"},
        {5894, "CLSLOADMOD_FAILED"},
        {5895, "CLSPROCADDR_FAILED"},
        {5896, "OBJWORD_LOCATION"},
        {5897, "INVALID_OBJECT"},
        {5898, "MEMORY_CLEANUP"},
        {5899, "INVALID_MODULE"},
        {5900, "INVALID_OLDCLASS"},
        {5901, "INVALID_NEWCLASS"},
        {5902, "NOT_IMMEDIATE_CHILD"},
        {5903, "NOT_WORKPLACE_CLASS"},
        {5904, "CANT_REPLACE_METACLS"},
        {5905, "INI_FILE_WRITE"},
        {5906, "INVALID_FOLDER"},
        {5907, "BUFFER_OVERFLOW"},
        {5908, "OBJECT_NOT_FOUND"},
        {5909, "INVALID_HFIND"},
        {5910, "INVALID_COUNT"},
        {5911, "INVALID_BUFFER"},
        {5912, "ALREADY_EXISTS"},
        {5913, "INVALID_FLAGS"},
        {5920, "INVALID_OBJECTID"},
        // The gap between the run and 5920, and the neighbours of the table.
        {5914, "UNKNOWN ERROR"},
        {5915, "UNKNOWN ERROR"},
        {5916, "UNKNOWN ERROR"},
        {5917, "UNKNOWN ERROR"},
        {5918, "UNKNOWN ERROR"},
        {5919, "UNKNOWN ERROR"},
        {5887, "UNKNOWN ERROR"},
        {5921, "UNKNOWN ERROR"},
        // Zero and negative numbers.
        {0, "UNKNOWN ERROR"},
        {-1, "UNKNOWN ERROR"},
        {-5888, "UNKNOWN ERROR"},
        {INT32_MIN, "UNKNOWN ERROR"},
        // Bits above the low 16: only the plain number is looked up.
        {0x11700, "UNKNOWN ERROR"},
        {0x7FFF1719, "UNKNOWN ERROR"},
        {0x10000 | 5920, "UNKNOWN ERROR"},
        {static_cast<std::int32_t>(0xFFFF1700u), "UNKNOWN ERROR"},
        {INT32_MAX, "UNKNOWN ERROR"},
    };
    for (const auto& [code, name] : table) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(ObjectErrorName(code), name);
    }
}

} // namespace
