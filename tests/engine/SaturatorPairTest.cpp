/*
 * Checks two saturator stages in series that are driven by one amount from 0 to 2: the first stage
 * takes the part up to 1 and the second takes the rest. Preparing the pair sets both amounts back
 * to 0, so an amount has to be set after prepare to be heard. The tests compare the pair with two
 * single stages run one after the other, and check that silence, an amount of 0 and a third
 * channel come through unchanged.
 */
#include <gtest/gtest.h>

#include "engine/SaturatorPair.h"
#include "engine/stk/DSPContext.h"
#include "support/SharedDcCutoffGuard.h"

#include <cmath>
#include <limits>
#include <vector>

TEST (SaturatorPair, AmountIsSplitOverTheTwoStages)
{
    struct Case
    {
        float amount, first, second;
    };

    // Each share is limited to 0 to 1: 1.5 splits into 1 and 0.5, while 2.5 fills both stages and
    // the excess is dropped. Negative amounts and NaN count as 0.
    const std::vector<Case> cases {
        { 1.5f, 1.0f, 0.5f }, { 0.7f, 0.7f, 0.0f }, { 1.0f, 1.0f, 0.0f }, { 2.0f, 1.0f, 1.0f },
        { 2.5f, 1.0f, 1.0f }, { 0.0f, 0.0f, 0.0f }, { -1.0f, 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
    };

    // Declared before the pairs that hold its address, so it outlives them.
    stk::DSPContext context;

    for (const auto& c : cases)
    {
        SaturatorPair pair (&context);
        pair.setAmount (c.amount);
        EXPECT_FLOAT_EQ (pair.getFirstStage().getAmount(), c.first) << c.amount;
        EXPECT_FLOAT_EQ (pair.getSecondStage().getAmount(), c.second) << c.amount;
    }
}

TEST (SaturatorPair, PrepareSetsSoftClipZeroAmountAndThe15HzCutoff)
{
    SharedDcCutoffGuard guard;
    stk::DSPContext context;
    SaturatorPair pair (&context);
    EXPECT_EQ (pair.getCutoff(), 15.0f);

    // Values that differ from what prepare should leave behind; without them, the checks for mode
    // 0 and amount 0 would prove nothing.
    pair.getFirstStage().setMode (1);
    pair.setAmount (1.8f);
    pair.prepare ({ 44100.0, 512, 2 });

    // Read through the class rather than through a stage: this cutoff is shared, not kept by one
    // pair.
    EXPECT_EQ (K_486::getSharedDcBlockerCutoff(), 15.0f);
    EXPECT_EQ (pair.getFirstStage().getMode(), 0);
    EXPECT_EQ (pair.getSecondStage().getMode(), 0);
    EXPECT_EQ (pair.getFirstStage().getAmount(), 0.0f);
    EXPECT_EQ (pair.getSecondStage().getAmount(), 0.0f);

    // One-pole coefficient exp(-2 pi fc / fs), about 0.99787 for 15 Hz at 44.1 kHz.
    const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * 15.0 / 44100.0);
    EXPECT_NEAR (pair.getFirstStage().getDcBlockerCoefficient(), a, 1e-12);
    EXPECT_NEAR (pair.getSecondStage().getDcBlockerCoefficient(), a, 1e-12);

    // Amount 0 on the soft-clip curve is transparent, sample for sample.
    juce::AudioBuffer<double> buffer (2, 256);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, random.nextDouble() * 3.0 - 1.5);
    // process works in place, so the input is copied first for the comparison.
    juce::AudioBuffer<double> original (buffer);

    pair.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (SaturatorPair, ProcessRunsFirstThenSecondStagePerSample)
{
    SharedDcCutoffGuard guard;
    stk::DSPContext context;
    SaturatorPair pair (&context);
    const juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    pair.prepare (spec);
    pair.setAmount (1.6f);

    // The same chain built by hand.
    K_486 first (&context), second (&context);
    // Repeats the pair's setup, with the amounts raised only after prepare, so that both chains
    // start their ramps from 0.
    for (auto* stage : { &first, &second })
    {
        stage->prepare (spec);
        stage->setMode (0);
        stage->setDcBlockerCutoff (15.0f);
        stage->setAmount (0.0f);
    }
    first.setAmount (1.0f);
    // In float, 1.6 - 1.0 gives exactly 0.6f, which the sample-for-sample equality below needs.
    second.setAmount (0.6f);

    juce::AudioBuffer<double> buffer (3, 4096);
    // The phase differs per channel, so mixed-up channels would show.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4096; ++i)
            buffer.setSample (ch, i, 0.9 * std::sin (0.01 * i + ch));
    juce::AudioBuffer<double> original (buffer);

    pair.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 4096; ++i)
        {
            // Both stages change x in place, so the second one gets the output of the first.
            double x = original.getSample (ch, i);
            first.process (&x, ch);
            second.process (&x, ch);
            ASSERT_EQ (buffer.getSample (ch, i), x) << ch << ", " << i;
        }
    }

    // Fully driven at the end of the ramp: the output is bounded by the soft clip.
    EXPECT_LT (std::abs (buffer.getSample (0, 4000)), 0.9);

    // A third channel passes untouched.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i));
}

TEST (SaturatorPair, EmptyAndMonoBuffers)
{
    stk::DSPContext context;
    SaturatorPair pair (&context);
    pair.prepare ({ 48000.0, 64, 1 });
    // Fully driven stages must still turn silence into exact zeros, with no offset from the curve
    // or the DC blocker.
    pair.setAmount (2.0f);

    juce::AudioBuffer<double> empty (2, 0);
    pair.process (empty);

    juce::AudioBuffer<double> mono (1, 64);
    mono.clear();
    pair.process (mono);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (mono.getSample (0, i), 0.0);
}
