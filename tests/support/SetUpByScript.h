#pragma once

// What scripts/setup.sh installs for a test that cannot run without it (the X test extension library, an icon theme,
// a locale). scripts/test.sh and scripts/test-sanitizers.sh run the setup first and say so (VORNEK_SET_UP=1): there
// a test that finds it missing fails, for the setup should have installed it; elsewhere the test is skipped, naming
// what is missing.

#include <gtest/gtest.h>

#include <cstdlib>

#define VORNEK_SKIP_UNLESS_SET_UP(missing)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        if (std::getenv("VORNEK_SET_UP"))                                                                              \
            GTEST_FAIL() << missing << ", which scripts/setup.sh installs";                                            \
        GTEST_SKIP() << missing;                                                                                       \
    } while (false)
