/*
 * Checks OnePoleLP's defaults and compares its step response with the closed form 1 - 0.9^n.
 */
#include <gtest/gtest.h>

#include "engine/stk/DSPContext.h"
#include "engine/stk/OnePoleLP.h"

#include <cmath>

TEST (OnePoleLP, StepResponseAndDefaults)
{
    stk::DSPContext context;
    OnePoleLP lp (&context);
    EXPECT_EQ (lp.a, 1.0);
    EXPECT_EQ (lp.getContext(), &context);
    EXPECT_EQ (lp.tick (5.0), 0.0); // a = 1 holds the state

    lp.a = 0.9;
    lp.z = 0.0;
    // n = 1 gives 0.1, n = 2 gives 0.19.
    for (int n = 1; n <= 50; ++n)
        ASSERT_NEAR (lp.tick (1.0), 1.0 - std::pow (0.9, n), 1e-12) << n;
}
