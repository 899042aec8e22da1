#pragma once
// For tests that need something scripts/setup.sh provides (the decimal-comma locale, Xvfb,
// openssl): on a developer's machine without it they are skipped with a note; in CI (CI set and
// not "false" or "0"), where the setup has run, a missing piece means a broken setup, and the
// test fails instead of passing unnoticed as skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vanta::test {

inline bool runningInCi()
{
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "false" && std::string(ci) != "0";
}

} // namespace vanta::test

// Ends the calling test (or SetUp): a failure in CI, a skip elsewhere. what: what is missing.
#define VANTA_MISSING_FROM_SETUP(what)                                                                 \
    do {                                                                                               \
        if (::vanta::test::runningInCi())                                                              \
            GTEST_FAIL() << (what) << " is missing although scripts/setup.sh provides it";             \
        GTEST_SKIP() << (what) << " is missing (scripts/setup.sh provides it)";                        \
    } while (0)
