/*
 * Compares an EnvelopeFollower with JUCE's BallisticsFilter and checks when a changed time scale
 * takes hold. The tests give the follower one envelope per channel and call recomputeCoefficients
 * before they process. Later on, updateCoefficients only leaves a request that the next process
 * call carries out, so the coefficients change on the processing thread.
 */
#include <gtest/gtest.h>

#include "engine/EnvelopeFollower.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

TEST (EnvelopeFollower, BallisticsMatchJuceBallisticsFilterWithTheSameTimeScale)
{
    for (int levelType : { 0, 1 })
    {
        EnvelopeFollower follower;
        follower.levelType = levelType;
        follower.timeScale = 1000.0f; // times in ms, as the JUCE filter
        follower.sampleRate = 48000.0;
        follower.envelopes.assign (2, 0.0);
        follower.recomputeCoefficients();
        follower.setAttack (3.0);
        follower.setRelease (120.0);

        juce::dsp::BallisticsFilter<double> reference;
        reference.setLevelCalculationType (levelType == 1 ? juce::dsp::BallisticsFilterLevelCalculationType::RMS
                                                          : juce::dsp::BallisticsFilterLevelCalculationType::peak);
        reference.setAttackTime (3.0);
        reference.setReleaseTime (120.0);
        reference.prepare ({ 48000.0, 512, 2 });

        juce::Random random (23);
        for (int i = 0; i < 20000; ++i)
            for (int c = 0; c < 2; ++c)
            {
                // Loud and quiet stretches of 1500 samples, 31 ms at 48 kHz, alternate, so both
                // the attack and the much slower release come into play.
                const double x = ((i / 1500) % 2 == 0 ? 0.9 : 0.02) * (random.nextDouble() * 2.0 - 1.0);
                ASSERT_NEAR (follower.process (c, x), reference.processSample (c, x), 1e-12);
            }
    }
}

TEST (EnvelopeFollower, TimeScaleChangeTakesEffectOnTheNextSample)
{
    EnvelopeFollower follower;
    follower.envelopes.assign (1, 0.0);
    follower.recomputeCoefficients();
    follower.setAttack (10.0);
    const double before = follower.attackCoefficient;

    follower.timeScale = 500.0f;
    follower.updateCoefficients();
    EXPECT_EQ (follower.attackCoefficient, before); // not yet: taken over by the processing thread

    follower.process (0, 0.1);
    // With the follower's initial rate of 44100 Hz and an attack of 10 this is exp(-0.00712),
    // about 0.9929.
    EXPECT_NEAR (follower.attackCoefficient, std::exp (-2.0 * juce::MathConstants<double>::pi * 500.0 / 44100.0 / 10.0),
                 1e-12);
}
