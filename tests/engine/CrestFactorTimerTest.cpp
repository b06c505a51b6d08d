/*
 * Feeds short blocks to a CrestFactorTimer and reads its public fields. Each test calls prepare
 * before process, which updates the squared peak and mean. The checks pin down how the crest and
 * the average attack and release times come out for constant, alternating, silent and non-finite
 * input.
 */
#include <gtest/gtest.h>

#include "engine/CrestFactorTimer.h"

#include <cmath>
#include <limits>
#include <vector>

TEST (CrestFactorTimer, ConstantSignalHasCrestOne)
{
    CrestFactorTimer timer;
    timer.prepare (44100.0);
    const std::vector<double> block (512, 0.5);
    timer.process (block.data(), 512);

    // Peak and mean square are both 0.5 x 0.5 = 0.25, so their ratio is 1; at that crest the two
    // times add up to 2.
    EXPECT_NEAR (timer.crestSquared, 1.0, 1e-12);
    EXPECT_NEAR (timer.averageAttack, 0.002, 1e-12);
    EXPECT_NEAR (timer.averageRelease, 1.998, 1e-12);
}

TEST (CrestFactorTimer, NegativeFirstSampleSeedsWithItsSquare)
{
    // The statistics start from the first sample's square; a negative seed would make the mean square negative
    // and the automatic times collapse to 0.
    CrestFactorTimer timer;
    timer.prepare (44100.0);
    std::vector<double> block (256);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = i % 2 == 0 ? -0.5 : 0.3;

    timer.process (block.data(), 256);

    EXPECT_GT (timer.meanSquared, 0.0);
    EXPECT_GE (timer.peakSquared, timer.meanSquared);
    EXPECT_GT (timer.averageAttack, 0.0);
    EXPECT_GT (timer.averageRelease, 0.0);
}

TEST (CrestFactorTimer, SilentBlockAddsNothingAndOddInputIsSafe)
{
    CrestFactorTimer timer;
    timer.prepare (48000.0);
    const std::vector<double> silence (128, 0.0);
    timer.process (silence.data(), 128);
    EXPECT_EQ (timer.averageAttack, 0.0);
    EXPECT_EQ (timer.averageRelease, 0.0);

    timer.process (silence.data(), 0); // nothing to do

    std::vector<double> odd { std::numeric_limits<double>::quiet_NaN(), 0.5, std::numeric_limits<double>::infinity(), 0.5 };
    timer.process (odd.data(), 4);
    // An ordinary block after the odd one must give a finite, positive release again. A NaN kept
    // in the statistics would reach this average too.
    const std::vector<double> block (64, 0.25);
    timer.process (block.data(), 64);
    EXPECT_TRUE (std::isfinite (timer.averageRelease));
    EXPECT_GT (timer.averageRelease, 0.0);
}
