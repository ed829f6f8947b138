// GetKeyValue: the lookup, and the argument checks end to end in a child
// process.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <string>

using texttest::Area;

namespace {

TEST(GetKeyValue, ReadsTheWordAfterTheKeysOperator) {
    const struct {
        const char *key, *arena, *value;
    } cases[] = {
        {"HEIGHT", "WIDTH = 80 HEIGHT=25", "25"},
        {"WIDTH", "WIDTH = 80 HEIGHT=25", "80"},
        {"MODE", "MODE>=2", "2"},
        {"MODE", "MODE!=2", "2"},
        {"MODE", "MODE{}<>!=\t\n 2 3", "2"},
        {"TITLE", "TITLE=My Folder", "My"},    // the word ends at white space
        {"KEY", "KEY=value;", "value;"},       // other punctuation belongs to the word
        {"SIZE", "FONTSIZE=10 SIZE=20", "10"}, // the first occurrence, inside FONTSIZE
        {"NAME", "NAME\nSIZE=20", "20"},       // across the line end and the next key
        {"", "A=1 B=2", "1"},                  // an empty key matches at the start
        {"K", "K=\xE9t\xE9 x", "\xE9t\xE9"},   // bytes above 127 are word characters
        {"K", "K = a\tb", "a"},
        {"K", "K=\"a b\"", "\"a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.arena);
        Area value(std::string(c.value).size() + 1); // just the word and its terminator
        EXPECT_EQ(GetKeyValue(c.key, c.arena, value.get()), value.get());
        EXPECT_EQ(value.str(), c.value);
    }
}

TEST(GetKeyValue, MissingKeyGivesNullAndLeavesTheValue) {
    Area value(8, "old");
    EXPECT_EQ(GetKeyValue("B", "A=1", value.get()), nullptr);
    EXPECT_EQ(GetKeyValue("a", "A=1", value.get()), nullptr); // case-sensitive
    EXPECT_EQ(GetKeyValue("KEY", "", value.get()), nullptr);
    EXPECT_EQ(value.str(), "old");
}

TEST(GetKeyValue, NoWordReachedGivesTheValueAreaAsItWas) {
    const struct {
        const char *key, *arena;
    } cases[] = {
        {"KEY", "KEY="},                   // nothing after the operator
        {"KEY", "KEY=  \t\n"},             // only white space after it
        {"KEY", "KEY value"},              // no operator anywhere after the key
        {"KEY", "KEY"},        {"", "=1"}, // the empty key's occurrence starts with an operator
        {"=K", "x=K=1"},                   // so does this key's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.arena);
        Area value(8, "old");
        EXPECT_EQ(GetKeyValue(c.key, c.arena, value.get()), value.get());
        EXPECT_EQ(value.str(), "old");
    }
}

TEST(GetKeyValue, NullArgumentEndsTheProgramWithTheFirstFailingCheck) {
    // K, A, V: "-" for a null key, arena or value area.
    const struct {
        const char* nulls;
        const char* condition;
        int line;
    } cases[] = {
        {"++-", "pszValue != NULL", 88}, {"+-+", "pszArena != NULL", 89},
        {"-++", "pszKey != NULL", 90},   {"---", "pszValue != NULL", 88},
        {"--+", "pszArena != NULL", 89}, {"-+-", "pszValue != NULL", 88},
        {"+--", "pszValue != NULL", 88},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nulls);
        const hltest::RunResult run = hltest::Run({CSTRING_PROBE, "assert", c.nulls});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.out, "before"); // written before the check, and not lost
        EXPECT_EQ(run.err, "cstring_probe: CSTRING:" + std::to_string(c.line) +
                               ": char* GetKeyValue(const char*, const char*, char*): "
                               "Assertion `" +
                               c.condition + "' failed.\n");
    }
}

TEST(GetKeyValue, ValidArgumentsPassTheChecks) {
    const hltest::RunResult run = hltest::Run({CSTRING_PROBE, "assert", "+++"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "beforereturned 1");
    EXPECT_EQ(run.err, "");
}

} // namespace
