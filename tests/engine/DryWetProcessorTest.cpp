/*
 * Mixes known dry and wet signals through a DryWetProcessor and compares the output with gains
 * worked out by hand. setWetSignal stores the wet side, then process blends it into the block in
 * place, where the dry signal already lies. Changed settings arrive through a 50 ms gain ramp,
 * while prepare jumps straight to the current targets. Checks of a settled mix therefore set their
 * values before prepare or first run enough blocks to pass the ramp.
 */
#include <gtest/gtest.h>

#include "engine/DryWetProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
const juce::dsp::ProcessSpec spec44 { 44100.0, 512, 2 };

void fill (juce::AudioBuffer<double>& buffer, double value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, value);
}

// Runs one block with constant dry and wet values and returns the block.
juce::AudioBuffer<double> mixConstant (DryWetProcessor& mixer, double dry, double wet, int numSamples = 512,
                                       int numChannels = 2)
{
    // The block holds the dry signal on entry and the mix on return. The wet signal goes in first
    // because process reads it from the mixer.
    juce::AudioBuffer<double> block (numChannels, numSamples);
    fill (block, dry);
    juce::AudioBuffer<double> wetSignal (numChannels, numSamples);
    fill (wetSignal, wet);
    mixer.setWetSignal (wetSignal);
    mixer.process (block);
    return block;
}
} // namespace

TEST (DryWetProcessor, DryAmountGivesClampedWetProportion)
{
    struct Case
    {
        float dry;
        double wet;
    };

    // The wet share is 1 minus the dry amount clamped to 0..1: 0.25 gives 0.75, -0.5 counts as 0
    // and gives 1, 1.5 counts as 1 and gives 0.
    const std::vector<Case> cases { { 0.0f, 1.0 }, { 1.0f, 0.0 }, { -0.5f, 1.0 }, { 1.5f, 0.0 }, { 0.25f, 0.75 } };

    for (const auto& c : cases)
    {
        DryWetProcessor mixer;
        mixer.setDryAmount (c.dry);
        EXPECT_DOUBLE_EQ (mixer.getWetProportion(), c.wet) << "dry " << c.dry;
    }
}

TEST (DryWetProcessor, StartsFullyWet)
{
    DryWetProcessor mixer;
    mixer.prepare (spec44);
    EXPECT_EQ (mixer.getWetProportion(), 1.0);

    const auto out = mixConstant (mixer, 0.3, -0.6);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (ch, i), -0.6);
}

TEST (DryWetProcessor, LinearAtWetZeroIsTheIdentityOnceTheRampHasSettled)
{
    DryWetProcessor mixer;
    mixer.prepare (spec44);
    mixer.setDryAmount (1.0f);

    // 50 ms of ramp at 44.1 kHz is 2205 samples: five blocks of 512 cover it.
    for (int b = 0; b < 5; ++b)
        mixConstant (mixer, 0.1, 0.9);

    juce::AudioBuffer<double> block (2, 512);
    juce::Random random (1234);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, random.nextDouble() * 2.0 - 1.0);
    juce::AudioBuffer<double> original (block);

    juce::AudioBuffer<double> wetSignal (2, 512);
    fill (wetSignal, 0.77);
    mixer.setWetSignal (wetSignal);
    mixer.process (block);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i)) << ch << ", " << i;
}

TEST (DryWetProcessor, ChangeRampsLinearlyOver50Milliseconds)
{
    DryWetProcessor mixer;
    mixer.prepare ({ 44100.0, 4096, 1 });
    mixer.setDryAmount (1.0f); // wet 1 -> 0

    // dry 0, wet 1: the output is the wet gain.
    const auto out = mixConstant (mixer, 0.0, 1.0, 4096, 1);
    // 0.05 s x 44100 Hz = 2205 steps, so the whole ramp fits into the one block of 4096.
    const int rampSamples = 2205;

    // The ramp moves before a sample is written, so index n carries n + 1 steps: index 0 is at 1 -
    // 1/2205, index 1101 at 1 - 1102/2205 (about 0.5002), and index 2204 reaches 0.
    EXPECT_NEAR (out.getSample (0, 0), 1.0 - 1.0 / rampSamples, 1e-9);
    EXPECT_NEAR (out.getSample (0, rampSamples / 2 - 1), 1.0 - (rampSamples / 2) / double (rampSamples), 1e-9);
    EXPECT_NEAR (out.getSample (0, rampSamples - 1), 0.0, 1e-9);
    EXPECT_EQ (out.getSample (0, 3000), 0.0);
}

TEST (DryWetProcessor, MixingRuleTable)
{
    struct Case
    {
        int rule;
        double wet;
        double expectedDryGain, expectedWetGain;
    };

    const double r = std::sqrt (0.5);
    // Rule numbers are those of juce::dsp::DryWetMixingRule. At wet 0.5, balanced keeps both sides
    // at 2 x 0.5 = 1, sin6dB squares the sine to 0.5, and the 4.5 dB square root rule gives 0.5 to
    // the power 0.75, about 0.595.
    const std::vector<Case> cases {
        { 0, 0.5, 0.5, 0.5 },     // linear
        { 0, 0.25, 0.75, 0.25 },
        { 1, 0.5, 1.0, 1.0 },     // balanced
        { 2, 0.5, r, r },         // sin3dB: 0.7071 each
        { 2, 1.0, 0.0, 1.0 },
        { 5, 0.5, r, r },         // squareRoot3dB
        { 4, 0.5, 0.5, 0.5 },     // sin6dB
        { 6, 0.5, std::pow (0.5, 0.75), std::pow (0.5, 0.75) }, // squareRoot4p5dB
    };

    for (const auto& c : cases)
    {
        DryWetProcessor mixer;
        mixer.setMixingRule (c.rule);
        mixer.setWetProportion (c.wet);
        mixer.prepare (spec44); // settles the gains at once

        EXPECT_EQ (mixer.getMixingRule(), c.rule);

        // With one side at 1 and the other at 0 the output is the gain itself. The first sample of
        // channel 0 and the last of channel 1 also show that no ramp is running.
        const auto dryOnly = mixConstant (mixer, 1.0, 0.0);
        EXPECT_NEAR (dryOnly.getSample (0, 0), c.expectedDryGain, 1e-12) << "rule " << c.rule << " wet " << c.wet;
        EXPECT_NEAR (dryOnly.getSample (1, 511), c.expectedDryGain, 1e-12) << "rule " << c.rule << " wet " << c.wet;

        const auto wetOnly = mixConstant (mixer, 0.0, 1.0);
        EXPECT_NEAR (wetOnly.getSample (0, 0), c.expectedWetGain, 1e-12) << "rule " << c.rule << " wet " << c.wet;
        EXPECT_NEAR (wetOnly.getSample (1, 511), c.expectedWetGain, 1e-12) << "rule " << c.rule << " wet " << c.wet;
    }
}

TEST (DryWetProcessor, RuleChangeAfterPrepareTakesEffectOnTheNextBlock)
{
    DryWetProcessor mixer;
    mixer.prepare (spec44);
    mixer.setWetProportion (0.5);
    mixer.setMixingRule (static_cast<int> (juce::dsp::DryWetMixingRule::sin3dB));

    // Both settings changed after prepare, so the gains have to ramp. Six blocks are 3072 samples,
    // more than the 2205 needed.
    for (int b = 0; b < 6; ++b)
        mixConstant (mixer, 0.0, 1.0);

    const auto out = mixConstant (mixer, 0.0, 1.0);
    EXPECT_NEAR (out.getSample (0, 100), 0.70710678, 1e-7);
}

TEST (DryWetProcessor, UnknownRuleAndNaNAreIgnored)
{
    DryWetProcessor mixer;
    mixer.setMixingRule (2);
    mixer.setMixingRule (42);
    mixer.setMixingRule (-1);
    EXPECT_EQ (mixer.getMixingRule(), 2);

    mixer.setWetProportion (0.3);
    // Comparisons with NaN are false, so an ordinary clamp can't be relied on to catch it. Both
    // setters have to drop it and keep 0.3.
    mixer.setDryAmount (std::nanf (""));
    mixer.setWetProportion (std::nan (""));
    EXPECT_DOUBLE_EQ (mixer.getWetProportion(), 0.3);
}

TEST (DryWetProcessor, WorksBeforePrepare)
{
    DryWetProcessor mixer;
    EXPECT_EQ (mixer.getWetBuffer().getNumChannels(), 2);
    EXPECT_EQ (mixer.getWetBuffer().getNumSamples(), 4096);

    const auto out = mixConstant (mixer, 0.2, 0.4, 256);
    EXPECT_EQ (out.getSample (0, 0), 0.4);
    EXPECT_EQ (out.getSample (1, 255), 0.4);
}

TEST (DryWetProcessor, PrepareSizesAndClearsTheWetBuffer)
{
    DryWetProcessor mixer;
    // Audio left in the buffer before prepare must not reach a later mix. The size drops here from
    // 2 x 4096 to 1 x 128, and the remaining samples must read 0.
    fill (mixer.getWetBuffer(), 0.5);
    mixer.prepare ({ 48000.0, 128, 1 });

    auto& wet = mixer.getWetBuffer();
    EXPECT_EQ (wet.getNumChannels(), 1);
    EXPECT_EQ (wet.getNumSamples(), 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (wet.getSample (0, i), 0.0);
}

TEST (DryWetProcessor, BlockLongerThanPreparedIsMixedCompletely)
{
    DryWetProcessor mixer;
    // Set before prepare, so the gains start at 0.5 each. All 300 samples must be 0.5 x 1 + 0.5 x
    // 3 = 2, also those past the 64 prepared.
    mixer.setWetProportion (0.5);
    mixer.prepare ({ 44100.0, 64, 2 });

    const auto out = mixConstant (mixer, 1.0, 3.0, 300);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_DOUBLE_EQ (out.getSample (ch, i), 2.0) << ch << ", " << i;
}

TEST (DryWetProcessor, ExtraBlockChannelsAndSamplesKeepTheirDrySignal)
{
    DryWetProcessor mixer;
    mixer.prepare ({ 44100.0, 512, 2 });

    // Three-channel block, two-channel wet signal of fewer samples.
    juce::AudioBuffer<double> block (3, 64);
    fill (block, 0.25);
    juce::AudioBuffer<double> wetSignal (2, 32);
    fill (wetSignal, 0.75);
    mixer.setWetSignal (wetSignal);
    mixer.process (block);

    // The mix covers only channels 0 and 1 and samples 0 to 31, where a wet sample exists.
    // Elsewhere the dry value stays at full level, although the mixer is fully wet.
    EXPECT_EQ (block.getSample (0, 0), 0.75);
    EXPECT_EQ (block.getSample (1, 31), 0.75);
    EXPECT_EQ (block.getSample (1, 32), 0.25);
    EXPECT_EQ (block.getSample (2, 0), 0.25);
}

TEST (DryWetProcessor, WetSignalMarkedClearGivesSilenceWhenFullyWet)
{
    DryWetProcessor mixer;
    mixer.prepare (spec44);

    juce::AudioBuffer<double> wetSignal (2, 512);
    fill (wetSignal, 0.9);
    // clear() zeroes the samples and sets the buffer's clear flag, which setWetSignal has to carry
    // over to the internal wet buffer.
    wetSignal.clear();
    mixer.setWetSignal (wetSignal);
    EXPECT_TRUE (mixer.getWetBuffer().hasBeenCleared());

    juce::AudioBuffer<double> block (2, 512);
    fill (block, 0.4);
    mixer.process (block);

    EXPECT_FALSE (block.hasBeenCleared());
    EXPECT_EQ (block.getSample (0, 10), 0.0);
    EXPECT_EQ (block.getSample (1, 500), 0.0);
}

TEST (DryWetProcessor, EmptyBlocksAreAccepted)
{
    DryWetProcessor mixer;
    mixer.prepare (spec44);

    juce::AudioBuffer<double> empty (2, 0);
    mixer.setWetSignal (empty);
    mixer.process (empty);

    // The next regular block still mixes.
    const auto out = mixConstant (mixer, 0.0, 0.5);
    EXPECT_EQ (out.getSample (0, 0), 0.5);
}

TEST (DryWetProcessor, SettingsFromAnotherThreadWhileProcessing)
{
    DryWetProcessor mixer;
    mixer.prepare ({ 44100.0, 256, 2 });

    std::atomic<bool> done { false };
    std::thread setter ([&] {
        for (int i = 0; i < 5000; ++i)
        {
            mixer.setDryAmount (static_cast<float> (i % 11) / 10.0f);
            mixer.setMixingRule (i % 7);
        }
        // The last requests are linear and fully wet, made before done is raised, so the final
        // state is known whatever the loop left behind.
        mixer.setMixingRule (0);
        mixer.setDryAmount (0.0f);
        done = true;
    });

    int blocks = 0;
    while (! done || blocks < 10)
    {
        const auto out = mixConstant (mixer, 0.5, 0.5, 256);
        ASSERT_TRUE (std::isfinite (out.getSample (0, 255)));
        // With 0.5 on both sides and gains of at most 1 the mix can't exceed 0.5 + 0.5 = 1, which
        // the balanced rule reaches at the middle.
        ASSERT_LE (std::abs (out.getSample (1, 0)), 1.0);
        ++blocks;
    }
    // The thread uses mixer and done by reference, so it has to end before they go out of scope.
    setter.join();

    // Fully wet again once the last request has been applied and the ramp has settled.
    for (int b = 0; b < 10; ++b)
        mixConstant (mixer, 0.5, 0.25, 256);
    EXPECT_EQ (mixConstant (mixer, 0.5, 0.25, 256).getSample (0, 100), 0.25);
}
