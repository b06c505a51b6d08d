/*
 * Feeds a level detector one sample at a time and checks its settled level, its attack and release
 * curve against JUCE's BallisticsFilter, and its behaviour with near-zero times and non-finite
 * input. Times are in milliseconds, as in the JUCE filter it is compared with.
 */
#include <gtest/gtest.h>

#include "engine/LevelDetector.h"

#include <cmath>
#include <limits>

TEST (LevelDetector, SettlesOnConstantAndAlternatingInput)
{
    LevelDetector rms;
    rms.prepare ({ 44100.0, 512, 1 });
    double out = 0.0;
    // One second of input, long enough for the output to settle to within 1e-6.
    for (int i = 0; i < 44100; ++i)
        out = rms.process (0.5);
    EXPECT_NEAR (out, 0.5, 1e-6);

    LevelDetector peak;
    peak.levelType = 0;
    peak.prepare ({ 44100.0, 512, 1 });
    // The sign flips on every sample, so a level of 0.5 is reached only if the detector works on
    // the magnitude.
    for (int i = 0; i < 44100; ++i)
        out = peak.process (i % 2 == 0 ? 0.5 : -0.5);
    EXPECT_NEAR (out, 0.5, 1e-6);
}

TEST (LevelDetector, BallisticsMatchJuceBallisticsFilter)
{
    for (int levelType : { 0, 1 })
        for (double fs : { 44100.0, 96000.0 })
        {
            LevelDetector detector;
            detector.levelType = levelType;
            detector.attackTime = 5.0;
            detector.releaseTime = 80.0;
            detector.prepare ({ fs, 512, 1 });

            juce::dsp::BallisticsFilter<double> reference;
            reference.setLevelCalculationType (levelType == 1 ? juce::dsp::BallisticsFilterLevelCalculationType::RMS
                                                              : juce::dsp::BallisticsFilterLevelCalculationType::peak);
            reference.setAttackTime (5.0);
            reference.setReleaseTime (80.0);
            reference.prepare ({ fs, 512, 1 });

            juce::Random random (17);
            for (int i = 0; i < 20000; ++i)
            {
                // Loud and quiet stretches of 2000 samples alternate, about 45 ms at 44.1 kHz, so
                // both the attack and the release are exercised.
                const double burst = (i / 2000) % 2 == 0 ? 0.8 : 0.05;
                const double x = burst * (random.nextDouble() * 2.0 - 1.0);
                const double a = detector.process (x);
                const double b = reference.processSample (0, x);
                // The tolerance is absolute for levels up to 1 and relative above.
                ASSERT_NEAR (a, b, 1e-6 * std::max (1.0, std::abs (b))) << i;
            }
        }
}

TEST (LevelDetector, TimesBelowLimitFollowAtOnceAndNonFiniteInputRecovers)
{
    LevelDetector detector;
    detector.prepare ({ 48000.0, 512, 1 });
    detector.setAttackTime (0.0005);
    detector.setReleaseTime (0.0);
    // A coefficient of 0 keeps nothing of the previous level, so the output follows a rise and a
    // fall within one sample.
    EXPECT_EQ (detector.attackCoefficient, 0.0);
    EXPECT_NEAR (detector.process (0.25), 0.25, 1e-7);
    EXPECT_NEAR (detector.process (0.125), 0.125, 1e-7);

    // The detector feeds its last level back into the next one, so a NaN kept there would spoil
    // all later output.
    detector.process (std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (detector.process (0.5), 0.5, 1e-7);
    detector.process (std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isfinite (detector.process (0.5)));
}
