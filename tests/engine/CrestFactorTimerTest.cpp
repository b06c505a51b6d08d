/*
 * Checks the crest statistics and the automatic attack and release times that CrestFactorTimer
 * derives from blocks of samples. The first tests use signals whose results can be worked out by
 * hand or bounded. The last one runs the timer beside SampleBySample, a plain loop that works on
 * the fields of a second timer. Both carry their statistics from block to block, so they must get
 * the same blocks in the same order.
 */
#include <gtest/gtest.h>

#include "engine/CrestFactorTimer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <limits>
#include <vector>

TEST (CrestFactorTimer, ConstantSignalHasCrestOne)
{
    CrestFactorTimer timer;
    timer.prepare (44100.0);
    const std::vector<double> block (512, 0.5);
    timer.process (block.data(), 512);

    // Seeded with 0.25 and fed only 0.25, peak and mean square stay equal, so the crest is 1. The
    // attack is then 2 * maxAttack = 0.002, and the release is 2 * maxRelease less that attack,
    // 2.0 - 0.002 = 1.998.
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
    // Both start from the same seed, and the peak is never smoothed below the current square, so
    // it cannot fall under the mean.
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
    // With a mean square of 0 the crest counts as 0, and such samples add no time to the averages.
    EXPECT_EQ (timer.averageAttack, 0.0);
    EXPECT_EQ (timer.averageRelease, 0.0);

    timer.process (silence.data(), 0); // nothing to do

    // The odd values count as 0. One of them comes first, so it also reaches the seeding; a NaN
    // let into the smoothed statistics would stay there, which the ordinary block afterwards would
    // reveal.
    std::vector<double> odd { std::numeric_limits<double>::quiet_NaN(), 0.5, std::numeric_limits<double>::infinity(), 0.5 };
    timer.process (odd.data(), 4);
    const std::vector<double> block (64, 0.25);
    timer.process (block.data(), 64);
    EXPECT_TRUE (std::isfinite (timer.averageRelease));
    EXPECT_GT (timer.averageRelease, 0.0);
}

namespace
{
/** The timer's statistics and times one sample after the other, as the block form must give them. */
struct SampleBySample
{
    CrestFactorTimer t;

    // Needs at least one sample: it reads samples[0] and divides by numSamples.
    void process (const double* samples, int numSamples)
    {
        const auto finiteOrZero = [] (double x) { return std::isfinite (x) ? x : 0.0; };
        const double firstSquared = finiteOrZero (samples[0]) * finiteOrZero (samples[0]);
        // Zero doubles as the mark for not started, so a block that follows emptied statistics is
        // seeded anew from its first sample.
        if (t.peakSquared == 0.0)
            t.peakSquared = firstSquared;
        if (t.meanSquared == 0.0)
            t.meanSquared = firstSquared;
        t.averageAttack = 0.0;
        t.averageRelease = 0.0;
        const double a = t.smoothing;
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = finiteOrZero (samples[i]);
            const double q = x * x;
            t.meanSquared = a * t.meanSquared + (1.0 - a) * q;
            // The peak jumps to a larger square at once and only falls smoothly.
            t.peakSquared = std::max (a * t.peakSquared + (1.0 - a) * q, q);
            // A finite sample can still overflow when squared: 1e200 gives 1e400, which is
            // infinity. Both statistics then restart from 0, and that sample adds no time.
            if (! std::isfinite (t.meanSquared) || ! std::isfinite (t.peakSquared))
                t.meanSquared = t.peakSquared = 0.0;
            const double ratio = t.meanSquared > 0.0 ? t.peakSquared / t.meanSquared : 0.0;
            t.crestSquared = std::max (ratio, 0.0);
            if (t.crestSquared > 0.0)
            {
                // With a crest of 4, maxAttack 0.001 and maxRelease 1.0, the attack is 0.0005 and
                // the release 0.5 - 0.0005 = 0.4995.
                t.attackTime = 2.0 * t.maxAttack / t.crestSquared;
                t.releaseTime = 2.0 * t.maxRelease / t.crestSquared - t.attackTime;
                t.averageAttack += t.attackTime;
                t.averageRelease += t.releaseTime;
            }
        }
        // Samples without a crest still count in the divisor, so silence pulls the averages down.
        t.averageAttack /= numSamples;
        t.averageRelease /= numSamples;
    }
};
} // namespace

TEST (CrestFactorTimer, BlockFormGivesTheSampleBySampleBits)
{
    // Noise, silence that empties the statistics, a huge sample whose square overflows, NaN and infinity, blocks
    // of odd and even lengths (also one sample): the two-at-a-time divisions give the same bits.
    CrestFactorTimer block;
    SampleBySample reference;
    block.prepare (48000.0);
    reference.t.prepare (48000.0);

    std::vector<double> signal (6000);
    juce::Random random (3);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = i >= 2000 && i < 2600 ? 0.0 : (random.nextDouble() * 2.0 - 1.0) * (i % 700 < 20 ? 1.0 : 0.1);
    signal[3001] = 1.0e200;
    signal[3500] = std::numeric_limits<double>::quiet_NaN();
    signal[4200] = -std::numeric_limits<double>::infinity();

    const int lengths[] { 1, 64, 37, 512, 2, 255 };
    size_t start = 0;
    for (int b = 0; start < signal.size(); ++b)
    {
        // The six lengths add up to 871, so block borders shift against the signal's 700-sample
        // pattern; the last block is cut to the 158 samples left.
        const int n = (int) std::min<size_t> ((size_t) lengths[b % 6], signal.size() - start);
        block.process (signal.data() + start, n);
        reference.process (signal.data() + start, n);
        start += (size_t) n;

        // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 for equal.
        for (auto [x, y] : { std::pair { block.meanSquared, reference.t.meanSquared },
                             std::pair { block.peakSquared, reference.t.peakSquared },
                             std::pair { block.crestSquared, reference.t.crestSquared },
                             std::pair { block.attackTime, reference.t.attackTime },
                             std::pair { block.releaseTime, reference.t.releaseTime },
                             std::pair { block.averageAttack, reference.t.averageAttack },
                             std::pair { block.averageRelease, reference.t.averageRelease } })
            ASSERT_EQ (std::memcmp (&x, &y, sizeof (double)), 0) << "block " << b << ": " << x << " vs " << y;
    }
}
