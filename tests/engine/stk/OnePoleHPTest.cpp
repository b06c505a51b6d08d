/*
 * Checks that OnePoleHP outputs its input minus a low-passed state, so a constant input decays
 * towards zero.
 */
#include <gtest/gtest.h>

#include "engine/stk/DSPContext.h"
#include "engine/stk/OnePoleHP.h"

#include <cmath>

TEST (OnePoleHP, RemovesDcInSinglePrecision)
{
    stk::DSPContext context;
    OnePoleHP hp (&context);
    EXPECT_EQ (hp.a, 1.0f);
    EXPECT_EQ (hp.z, 0.0f);
    EXPECT_EQ (hp.tick (0.5), 0.5f); // a = 1: passes the input

    hp.a = 0.99f;
    hp.z = 0.0f;
    float z = 0.0f;
    for (int n = 0; n < 2000; ++n)
    {
        const float out = hp.tick (1.0);
        // Mirrors the state in float; the exact comparison depends on this order of operations.
        z = (1.0f - 0.99f) * 1.0f + 0.99f * z;
        ASSERT_EQ (out, 1.0f - z) << n;
    }
    EXPECT_LT (std::abs (hp.tick (1.0)), 1e-5f);
}
