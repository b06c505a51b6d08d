/*
 * Compares DynamicsProcessor with a static curve written out again in this file, and its block sum
 * with its per-sample gains. Most tests take their processor from instant(), whose zero attack and
 * release times remove the detector's lag, so a single call shows the curve. Others leave the
 * default times or set longer ones and let the detector run. Mode 0 reduces levels above the
 * threshold; modes 1 and 2 reduce those below it, mode 2 five times as steeply.
 */
#include <gtest/gtest.h>

#include "engine/DynamicsProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** The static curve in dB, written out independently. */
double curve (int mode, double x, double ratio, double knee)
{
    // x is the level's distance from the threshold in dB. For ratios above 1 the slope s is
    // negative: ratio 4 gives -0.75, so 10 dB over in mode 0 yields -7.5 dB.
    const double s = 1.0 / ratio - 1.0, h = knee / 2.0;

    // The parabola meets both straight parts at the knee's ends: at x = h it equals s * h. With a
    // knee of 0 the first two tests cover each side, so the division by knee is never reached.
    if (mode == 0)
        return x <= -h ? 0.0 : (x <= h ? (x + h) * (x + h) * s / 2.0 / knee : s * x);

    const double k = mode == 1 ? 1.0 : 5.0;
    // Below the threshold x and s are both negative, so the result is positive: an amount of
    // reduction, not a gain.
    return x >= h ? 0.0 : (x >= -h ? (x - h) * (x - h) * (-k * s / 2.0) / knee : k * s * x);
}

/** A processor whose detector follows the input at once, so computeGain reads the curve directly. */
DynamicsProcessor instant (int mode, double threshold, double ratio, double knee)
{
    DynamicsProcessor p;
    p.detector.prepare ({ 44100.0, 512, 1 });
    p.mode = mode;
    p.thresholdDb = threshold;
    p.ratio = ratio;
    p.kneeDb = knee;
    p.attackTime = 0.0;
    p.releaseTime = 0.0;
    // Comes after the times are set; a caller that changes them later calls it again, as the block
    // test does.
    p.updateCoefficients();
    return p;
}
} // namespace

TEST (DynamicsProcessor, StaticCurveTable)
{
    for (int mode : { 0, 1, 2 })
        for (double ratio : { 2.0, 4.0 })
            for (double knee : { 0.0, 6.0 })
                for (double level : { -40.0, -24.0, -22.0, -20.0, -18.5, -16.0, -10.0, 0.0 })
                {
                    // A new processor for each level keeps the detector from carrying anything
                    // over from the level before.
                    auto p = instant (mode, -20.0, ratio, knee);
                    const double g = p.computeGain (std::pow (10.0, level / 20.0));
                    const double y = curve (mode, level + 20.0, ratio, knee);

                    EXPECT_NEAR (p.gainChangeDb, y, 2e-4) << mode << " " << ratio << " " << knee << " " << level;
                    // Modes 1 and 2 report their reduction as a positive number, hence the
                    // reciprocal: 7.5 dB becomes a factor of about 0.42.
                    const double expectedFactor = mode == 0 ? std::pow (10.0, y / 20.0) : 1.0 / std::pow (10.0, y / 20.0);
                    EXPECT_NEAR (g, expectedFactor, 1e-5);
                    EXPECT_LE (g, 1.0 + 1e-6); // every mode attenuates for ratios above 1
                    // The first argument drives the gain and the second is the sample it scales.
                    EXPECT_NEAR (p.processSample (std::pow (10.0, level / 20.0), 0.5), 0.5 * expectedFactor, 1e-5);
                }
}

TEST (DynamicsProcessor, KneeIsContinuous)
{
    for (int mode : { 0, 1, 2 })
    {
        auto p = instant (mode, -20.0, 4.0, 8.0);
        double previous = 0.0;
        bool first = true;

        for (double level = -35.0; level <= -5.0; level += 0.01)
        {
            p.computeGain (std::pow (10.0, level / 20.0));
            // The steepest slope is mode 2's, 5 * 0.75 = 3.75 dB per dB, so a step of 0.01 dB may
            // move the result by 0.0375 dB plus a small slack. The first level has no predecessor;
            // mode 2 already gives 56.25 dB there.
            if (! first)
                ASSERT_LT (std::abs (p.gainChangeDb - previous), 5.0 * 0.75 * 0.01 + 1e-3) << mode << " " << level;
            previous = p.gainChangeDb;
            first = false;
        }
    }
}

TEST (DynamicsProcessor, SettledDetectorGivesTheDocumentedReductions)
{
    struct Case
    {
        int mode;
        double level, expectedFactorDb;
    };

    // Each level lies 10 dB from the threshold: 10 * 0.75 = 7.5 dB, and five times that, 37.5 dB,
    // in mode 2.
    const Case cases[] { { 0, -10.0, -7.5 }, { 0, -30.0, 0.0 }, { 1, -10.0, 0.0 }, { 1, -30.0, -7.5 }, { 2, -30.0, -37.5 } };

    for (const auto& c : cases)
    {
        DynamicsProcessor p;
        p.detector.prepare ({ 44100.0, 512, 1 });
        p.mode = c.mode;
        p.thresholdDb = -20.0;
        p.ratio = 4.0;
        p.updateCoefficients();

        double g = 1.0;
        // One second of a constant level lets the detector settle with the default times.
        for (int i = 0; i < 44100; ++i)
            g = p.computeGain (std::pow (10.0, c.level / 20.0));

        EXPECT_NEAR (20.0 * std::log10 (g), c.expectedFactorDb, 1e-3) << c.mode << " " << c.level;
    }
}

TEST (DynamicsProcessor, RatioOneIsTransparent)
{
    for (int mode : { 0, 1, 2 })
    {
        auto p = instant (mode, -30.0, 1.0, 0.0);
        juce::Random random (2);
        for (int i = 0; i < 2000; ++i)
        {
            const double x = random.nextDouble() * 2.0 - 1.0;
            // Exact equality needs a gain of exactly 1.0, on both sides of the threshold and for
            // negative samples too.
            ASSERT_EQ (p.processSample (x, x), x);
        }
    }
}

TEST (DynamicsProcessor, BlockSumOfGainsEqualsThePerSampleSum)
{
    // Levels sweep through and around the knee of each setting (also where the threshold lies near the -100 dB
    // floor), with silence, a jump and a sample that is no number: the block form skips the logarithm where
    // the curve rests, and must still give the per-sample sum bit for bit.
    struct Setting
    {
        int mode;
        double threshold, ratio, knee;
    };
    const Setting settings[] { { 0, -20.0, 4.0, 6.0 }, { 0, -20.0, 4.0, 0.0 }, { 0, 0.0, 4.11, 0.04 },
                               { 0, -99.0, 2.0, 3.0 }, { 1, -20.0, 2.0, 6.0 }, { 1, -101.0, 2.0, 0.5 },
                               { 2, -30.0, 3.0, 0.0 }, { 2, -40.0, 3.0, 10.0 } };

    std::vector<double> signal;
    // Climbs from -110 dB to just under +10 dB in steps of 0.03 dB, with alternating signs.
    for (int i = 0; i < 4000; ++i)
        signal.push_back (std::pow (10.0, (-110.0 + 0.03 * i) / 20.0) * (i % 2 == 0 ? 1.0 : -1.0));
    signal.insert (signal.end(), 200, 0.0);
    signal.push_back (0.9);
    signal.push_back (std::nan (""));
    for (int i = 0; i < 300; ++i)
        signal.push_back (0.3 * std::sin (0.05 * i));

    // Gains of zero, and those that are no number, fail both comparisons and count as -100 dB.
    const auto toDb = [] (double gain)
    { return gain == 1.0 ? 0.0 : gain > 0.0 ? std::max (-100.0, 20.0 * std::log10 (gain)) : -100.0; };

    for (const auto& setting : settings)
    {
        for (double attack : { 0.0, 1.0 })
        {
            auto perSample = instant (setting.mode, setting.threshold, setting.ratio, setting.knee);
            perSample.attackTime = attack;
            perSample.releaseTime = 30.0;
            perSample.updateCoefficients();
            // Copied after the coefficients are updated, so both processors start from the same
            // state.
            auto block = perSample;

            // Blocks of an odd length, so that the last samples of a chunk also take the form for one sample.
            for (size_t start = 0; start < signal.size(); start += 509)
            {
                const int n = (int) std::min<size_t> (509, signal.size() - start);
                double expected = 0.0;
                for (int i = 0; i < n; ++i)
                    expected += toDb (perSample.computeGain (signal[start + (size_t) i]));

                const double sum = block.sumOfGainsDb (signal.data() + start, n);
                ASSERT_EQ (std::memcmp (&sum, &expected, sizeof (double)), 0)
                    << setting.mode << " " << setting.threshold << " " << setting.knee << " at " << start << ": "
                    << sum << " vs " << expected;
                // The state left behind must match as well, since the next block continues from
                // it. A NaN never equals itself, so this also demands that the envelope is a
                // number again by the end of the block holding the NaN sample.
                ASSERT_EQ (block.detector.envelope, perSample.detector.envelope);
                ASSERT_EQ (block.gainChangeDb, perSample.gainChangeDb);
            }
        }
    }
}
