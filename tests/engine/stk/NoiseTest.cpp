/*
 * Checks the range, distribution and seeding of a noise source that yields 32768 evenly spaced
 * levels. Each source keeps its own generator state and last output, so sources sharing a context
 * can be drawn in any interleaving, and equal seeds give equal sequences through both the
 * single-sample and the frames form of tick.
 */
#include <gtest/gtest.h>

#include "engine/stk/DSPContext.h"
#include "engine/stk/Noise.h"

#include <cmath>
#include <vector>

TEST (Noise, FifteenBitDistributionOverManyDraws)
{
    stk::DSPContext context;
    stk::Noise noise (&context);
    noise.seed (20240611u);

    constexpr int draws = 100000;
    double sum = 0.0, sumSquares = 0.0, lowest = 1.0, highest = -1.0;

    for (int i = 0; i < draws; ++i)
    {
        const double v = noise.tick();
        ASSERT_GE (v, -1.0);
        ASSERT_LE (v, 1.0 - 1.0 / 16384.0);

        // Scaling by a power of two is exact in a double, so the equality test is valid: -1 maps
        // to 0 and the top level 1 - 1/16384 maps to 32767.
        const double steps = (v + 1.0) * 16384.0; // on the 1/16384 grid
        ASSERT_EQ (steps, std::floor (steps)) << v;

        sum += v;
        sumSquares += v * v;
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    const double mean = sum / draws;
    EXPECT_NEAR (mean, 0.0, 0.01);                   // a 31-bit source would sit far from 0
    EXPECT_NEAR (sumSquares / draws, 1.0 / 3.0, 0.01); // uniform over [-1, 1)
    EXPECT_LT (lowest, -0.999);
    EXPECT_GT (highest, 0.999);
}

TEST (Noise, SeededSourcesAreReproducibleAndIndependent)
{
    stk::DSPContext context;
    stk::Noise a (&context), b (&context), c (&context);
    a.seed (7u);
    b.seed (7u);
    c.seed (8u);

    std::vector<double> first, second;
    int sameAsOther = 0;
    for (int i = 0; i < 1000; ++i)
    {
        first.push_back (a.tick());
        c.tick(); // drawing from another source does not disturb b
        second.push_back (b.tick());
        sameAsOther += (c.lastOut() == a.lastOut()) ? 1 : 0;
    }

    EXPECT_EQ (first, second);
    // Chance matches are expected at about 1000 / 32768, or 0.03 per run, so 10 leaves ample room.
    EXPECT_LT (sameAsOther, 10);

    // The frames form continues the same sequence.
    stk::StkFrames frames;
    frames.resize (32, 1);
    a.tick (frames);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ (frames[i], b.tick());
    EXPECT_EQ (a.lastOut(), b.lastOut());
}

TEST (Noise, UnseededSourcesDiffer)
{
    stk::DSPContext context;
    stk::Noise a (&context), b (&context);
    int equal = 0;
    for (int i = 0; i < 200; ++i)
        equal += (a.tick() == b.tick()) ? 1 : 0;
    EXPECT_LT (equal, 10);

    b.reseed();
    EXPECT_GE (b.tick(), -1.0);
}
