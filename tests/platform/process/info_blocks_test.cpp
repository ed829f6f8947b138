// DosGetInfoBlocks (the process type) and DosScanEnv.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/platform/pty_child.h"
#include "tests/support/harness.h"
#include <hl/platform/os2.h>

namespace {

TEST(ProcessInfo, DetachedMeansNoControllingTerminal) {
    struct Case {
        bool withTerminal;
        ULONG type;
    };
    for (const Case& c : {Case{false, PT_DETACHED}, Case{true, PT_WINDOWABLEVIO}}) {
        SCOPED_TRACE(c.withTerminal);
        ForkResult r = RunForked(c.withTerminal, [] {
            PIB* pib = nullptr;
            TIB* tib = nullptr;
            if (DosGetInfoBlocks(&tib, &pib) != NO_ERROR || !pib || !tib) return 99;
            if (pib->pib_ulpid != static_cast<ULONG>(getpid())) return 98;
            if (pib->pib_ulppid != static_cast<ULONG>(getppid())) return 97;
            if (!tib->tib_ptib2 || tib->tib_ptib2->tib2_ultid != 1) return 96;
            return static_cast<int>(pib->pib_ultype);
        });
        if (r.noTerminalHere) GTEST_SKIP() << "no pseudo-terminals on this host";
        EXPECT_EQ(r.status, static_cast<int>(c.type));
    }
}

TEST(ProcessInfo, EitherBlockMayBeLeftOut) {
    PIB* pib = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(nullptr, &pib), NO_ERROR);
    ASSERT_NE(pib, nullptr);
    EXPECT_TRUE(pib->pib_ultype == PT_DETACHED || pib->pib_ultype == PT_WINDOWABLEVIO);
    TIB* tib = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(&tib, nullptr), NO_ERROR);
    EXPECT_NE(tib, nullptr);
}

TEST(ScanEnv, FindsTheValueInsideTheEnvironment) {
    hltest::ScopedEnv set("HL_SCAN_SET", "a value");
    hltest::ScopedEnv empty("HL_SCAN_EMPTY", "");
    hltest::ScopedEnv unset("HL_SCAN_UNSET", std::nullopt);
    hltest::ScopedEnv equals("HL_SCAN_EQ", "B=C"); // the entry "HL_SCAN_EQ=B=C"

    PCSZ value = nullptr;
    EXPECT_EQ(DosScanEnv("HL_SCAN_SET", &value), NO_ERROR);
    EXPECT_STREQ(value, "a value");
    EXPECT_EQ(value, std::getenv("HL_SCAN_SET")); // not a copy

    EXPECT_EQ(DosScanEnv("HL_SCAN_EMPTY", &value), NO_ERROR);
    EXPECT_STREQ(value, "");

    PCSZ kept = "kept";
    value = kept;
    for (PCSZ name :
         {"HL_SCAN_UNSET", "", "HL_SCAN_SET=a value", "HL_SCAN_EQ=B", "HL_SCAN_EQ=", "="}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DosScanEnv(name, &value), ERROR_ENVVAR_NOT_FOUND);
        EXPECT_EQ(value, kept);
    }
    EXPECT_EQ(DosScanEnv(nullptr, &value), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosScanEnv("HL_SCAN_SET", nullptr), ERROR_INVALID_PARAMETER);
}

} // namespace
