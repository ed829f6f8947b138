// LastIfAllPresent.
#include <hl/files/files.h>

#include <gtest/gtest.h>

namespace {

TEST(LastIfAllPresent, GivesTheLastTextWhenAllArePresent) {
    const char* a = "a";
    const char* b = "b";
    char c[] = "c";
    EXPECT_EQ(LastIfAllPresent(3, a, b, c), c);
    EXPECT_EQ(LastIfAllPresent(2, a, b), b);
    EXPECT_EQ(LastIfAllPresent(1, a), a);
}

TEST(LastIfAllPresent, GivesTheSharedEmptyTextForAnAbsentOne) {
    const char* a = "a";
    const char* absent = nullptr;
    const char* empty = LastIfAllPresent(1, absent);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    const struct {
        const char* name;
        const char* result;
    } cases[] = {
        {"second of three", LastIfAllPresent(3, a, nullptr, a)},
        {"first of three", LastIfAllPresent(3, nullptr, a, a)},
        {"last of three", LastIfAllPresent(3, a, a, absent)},
        {"all", LastIfAllPresent(3, absent, absent, absent)},
        {"count 0", LastIfAllPresent(0)},
        {"count -1", LastIfAllPresent(-1, a)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, empty); // one shared text, the same every time
    }
}

TEST(LastIfAllPresent, StopsAtTheFirstAbsentText) {
    // Pointers after the first null one are not looked at: a count larger than
    // the texts passed is never read past the null.
    const char* a = "a";
    EXPECT_STREQ(LastIfAllPresent(5, a, nullptr), "");
}

} // namespace
