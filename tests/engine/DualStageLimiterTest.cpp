/*
 * Drives the two stages of a DualStageLimiter in series with loud and quiet signals and checks the
 * output level. updateParameters hands the limiter's ceiling and release to the stages, so the
 * processing tests set the ceiling first and then call prepareLimiter. run sends the audio through
 * stage1 and then stage2 in place, with envelopes that live on from block to block until reset.
 */
#include <gtest/gtest.h>

#include "engine/DualStageLimiter.h"
#include "support/ToneMeasure.h"

#include <cmath>

namespace
{
// The stages get the sample rate before updateParameters hands them their times, and reset comes
// last so that processing starts from silent envelopes.
void prepareLimiter (DualStageLimiter& limiter, const juce::dsp::ProcessSpec& spec)
{
    limiter.sampleRate = spec.sampleRate;
    limiter.stage1.prepare (spec);
    limiter.stage2.prepare (spec);
    limiter.updateParameters();
    limiter.reset();
}

void run (DualStageLimiter& limiter, juce::AudioBuffer<double>& buffer)
{
    juce::dsp::AudioBlock<double> block (buffer);
    juce::dsp::ProcessContextReplacing<double> context (block);
    limiter.stage1.process (context);
    limiter.stage2.process (context);
}
} // namespace

TEST (DualStageLimiter, ParametersOfBothStages)
{
    DualStageLimiter limiter;
    limiter.ceilingDb = -3.0;
    limiter.releaseTime = 10.0;
    limiter.updateParameters();

    // The ceiling of -3 and the release of 10 land in stage2 only; stage1 has a threshold and
    // times of its own.
    EXPECT_EQ (limiter.stage1.thresholdDb.load(), -1.0);
    EXPECT_EQ (limiter.stage1.ratio.load(), 4.0);
    EXPECT_EQ (limiter.stage1.attackTime.load(), 2.0);
    EXPECT_EQ (limiter.stage1.releaseTime.load(), 200.0);
    EXPECT_EQ (limiter.stage2.thresholdDb.load(), -3.0);
    EXPECT_EQ (limiter.stage2.ratio.load(), 1000.0);
    EXPECT_EQ (limiter.stage2.attackTime.load(), 0.001);
    EXPECT_EQ (limiter.stage2.releaseTime.load(), 10.0);
}

TEST (DualStageLimiter, CeilingIsHeld)
{
    for (double fs : { 44100.0, 96000.0 })
        for (double ceiling : { 0.0, -6.0, -12.0 })
        {
            auto limiter = std::make_unique<DualStageLimiter>();
            limiter->ceilingDb = ceiling;
            prepareLimiter (*limiter, { fs, 512, 2 });

            const int total = static_cast<int> (fs);
            const auto loud = tone::sine (1000.0, fs, total, 2.0); // +6 dBFS
            juce::AudioBuffer<double> buffer (2, 512);
            double peak = 0.0;

            // Only whole blocks run: at 44.1 kHz, 86 blocks cover 44032 of the 44100 samples. The
            // peak includes the first block, so the onset of the tone counts too.
            for (int start = 0; start + 512 <= total; start += 512)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, loud.data() + start, 512);
                run (*limiter, buffer);

                for (int c = 0; c < 2; ++c)
                    peak = std::max (peak, buffer.getMagnitude (c, 0, 512));
            }

            // the near-brickwall stage leaves at most a few hundredths of a dB above the ceiling
            EXPECT_LT (tone::toDb (peak), ceiling + 0.05) << fs << " " << ceiling;
            // The lower bound catches a limiter that would hold the ceiling simply by crushing the
            // signal.
            EXPECT_GT (tone::toDb (peak), ceiling - 3.0) << fs << " " << ceiling;
        }
}

TEST (DualStageLimiter, ResetClearsTheEnvelopes)
{
    auto limiter = std::make_unique<DualStageLimiter>();
    limiter->ceilingDb = -6.0;
    prepareLimiter (*limiter, { 44100.0, 256, 1 });

    juce::AudioBuffer<double> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 1.0);
    run (*limiter, buffer);

    limiter->reset();
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.01);
    run (*limiter, buffer);
    // 0.01 is -40 dB, far below the -6 dB ceiling, so only an envelope left over from the loud
    // block could reduce it.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.01, 1e-12); // starts from silent envelopes

    // without a reset the release of the loud block still reduces the quiet one
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 1.0);
    run (*limiter, buffer);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.01);
    run (*limiter, buffer);
    EXPECT_LT (buffer.getSample (0, 0), 0.01 * 0.9);
}
