/*
 * Checks what preparing the plugin for a sample rate, block size and channel count leaves in the
 * engine, and that audio then renders repeatably and finitely. Each test builds its own HostLayer,
 * prepares it through that layer, and then either reads the processor's members directly or pushes
 * a generated signal through the host block by block. Parameters are set before the prepare call
 * whose result is checked, because the tests look at the state preparation derives from them.
 * Random sources are seeded after preparation, just before rendering.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "engine/RandomDeviation.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/ChainTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
using chain_test::processorOf;
using chain_test::setParameter;

/** Number of steps a linear ramp takes to a new target. */
template <typename Ramp>
int rampLength (Ramp ramp)
{
    // The ramp is passed by value, so the processor's own ramp does not move. Adding 1 makes the
    // target differ from the present one, since a JUCE smoother ignores a target it already has
    // and would report no steps.
    ramp.setTargetValue (ramp.getTargetValue() + 1);
    int steps = 0;
    // The cap ends the loop for a ramp that never settles; it is far above the longest length
    // expected here, 96000 steps.
    while (ramp.isSmoothing() && steps < 10000000)
    {
        ramp.skip (1);
        ++steps;
    }
    return steps;
}

/** Every random source the engine draws from, seeded; the drift clock stands still. */
void seedEverything (PluginProcessor& p)
{
    // Call this after the last prepare, so that anything preparation draws or resets cannot shift
    // the sequences the render then uses.
    p.hiss.seed (101u, 202u);
    p.channelEngine.seedRandomSources (303u);
    p.channelEngine.setMillisecondClock ([] { return 0u; });
    seedRandomDeviation (404);
}

/** A block signal with a slow level change, so that the tape model moves through its zones. */
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    juce::Random random (55);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            // The level climbs linearly from 0.05 to just under 0.65; halfway through it is 0.35.
            const double level = 0.05 + 0.6 * (double) i / numSamples;
            // Channel 1 runs at twice the frequency of channel 0 and takes later draws from the
            // same generator, so the two channels differ and a mix-up between them would show. The
            // fixed seed makes every call with the same sizes return the same signal.
            signal.setSample (ch, i,
                              (float) (level * std::sin (0.031 * i * (ch + 1)) + 0.02 * (random.nextFloat() - 0.5f)));
        }
    return signal;
}

juce::AudioBuffer<float> render (HostLayer& host, const juce::AudioBuffer<float>& input, int blockSize)
{
    // Works on a copy, so the caller can render the same input again through another host.
    auto output = input;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 8192 samples in blocks of 33 leave 8 after 248 full
        // blocks.
        const int n = juce::jmin (blockSize, input.getNumSamples() - start);
        // This buffer refers to the memory of output instead of owning samples, so processing in
        // place writes the result straight into output.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        host.process (block);
    }
    return output;
}
} // namespace

TEST (EnginePreparation, RampLengthsFollowTheSampleRate)
{
    HostLayer host;
    auto& p = processorOf (host);
    ASSERT_TRUE (host.prepare (48000.0, 512, 2));
    // 720 steps at 48 kHz are 15 ms, and the 96000 below are 2 s.
    EXPECT_EQ (rampLength (p.tapeFxCrossfade), 720);
    EXPECT_EQ (rampLength (p.gainReductionRamp), 96000);
    EXPECT_EQ (p.gainReductionRamp.getCurrentValue(), 0.0);

    ASSERT_TRUE (host.prepare (44100.0, 512, 2));
    // 15 ms at 44.1 kHz is 661.5 samples, which is cut to 661. Preparing the same host again also
    // shows that the lengths are recomputed, not kept from 48 kHz.
    EXPECT_EQ (rampLength (p.tapeFxCrossfade), 661);
    EXPECT_EQ (rampLength (p.gainReductionRamp), 88200);
}

TEST (EnginePreparation, ModulationCrossfadeStartsAtTheSelectedUnit)
{
    HostLayer host;
    auto& p = processorOf (host);
    // Going back to 0 on the same host shows that a repeated prepare jumps the crossfade to its
    // end value in both directions, with no fade left running.
    for (float mode : { 0.0f, 1.0f, 0.0f })
    {
        setParameter (p, Identifiers::modulationMode, mode);
        ASSERT_TRUE (host.prepare (44100.0, 256, 2));
        EXPECT_EQ (p.tapeFxCrossfade.getCurrentValue(), mode == 0.0f ? 1.0f : 0.0f) << mode;
        EXPECT_FALSE (p.tapeFxCrossfade.isSmoothing());
    }
}

TEST (EnginePreparation, SharedDcBlockerCutoffEndsAt15Hz)
{
    HostLayer host;
    ASSERT_TRUE (host.prepare (44100.0, 256, 2));
    EXPECT_EQ (K_486::getSharedDcBlockerCutoff(), 15.0f);
    // A second prepare with another rate, block size and layout must end at the same value, which
    // is read through a static call and not from one processor.
    ASSERT_TRUE (host.prepare (96000.0, 64, 1));
    EXPECT_EQ (K_486::getSharedDcBlockerCutoff(), 15.0f);
}

TEST (EnginePreparation, FixedSettingsOfTheEngineObjects)
{
    HostLayer host;
    auto& p = processorOf (host);
    setParameter (p, Identifiers::input, 6.0f);
    setParameter (p, Identifiers::output, -6.0f);
    ASSERT_TRUE (host.prepare (48000.0, 512, 2));

    // Gains start flat at their parameter values.
    EXPECT_NEAR (p.inputGain->previous.load(), std::pow (10.0, 0.3), 1.0e-5);
    EXPECT_NEAR (p.inputGain->target.load(), std::pow (10.0, 0.3), 1.0e-5);
    EXPECT_NEAR (p.outputGain->previous.load(), std::pow (10.0, -0.3), 1.0e-6);
    // The side gain follows the output parameter too: -6 dB gives about 0.501.
    EXPECT_NEAR (p.sideGain->previous.load(), std::pow (10.0, -0.3), 1.0e-6);

    // The second tape-delay stage is parked; the first takes the DLY parameters.
    EXPECT_EQ (p.tapeDelay2->getBlendTarget(), 0.0);
    EXPECT_EQ (p.tapeDelay2->getLowPassCutoff(), 21000.0);
    EXPECT_EQ (p.tapeDelay2->getHighPassCutoff(), 1.0);
    EXPECT_EQ (p.tapeDelay2->getFeedbackSetting(), 0.0f);
    // No delay parameter is set in this test, so these values come from the parameters' defaults.
    EXPECT_NEAR (p.tapeDelay1->getBlendTarget(), 0.5, 1.0e-7);
    EXPECT_FLOAT_EQ (p.tapeDelay1->getEchoLeft().getDelayTime(), 0.25f);

    // Modulation units: the second flanges, both centred on 1.1 ms.
    EXPECT_FALSE (p.tapeFx1.flangeMode.load());
    EXPECT_TRUE (p.tapeFx2.flangeMode.load());
    EXPECT_EQ (p.tapeFxBuffer1.getNumChannels(), 2);
    EXPECT_EQ (p.tapeFxBuffer2.getNumSamples(), 512);

    // Fixed bands.
    EXPECT_FLOAT_EQ (p.toneBand.getFrequency (1), 647.8f);
    EXPECT_FLOAT_EQ (p.toneBand.getQ (1), 0.85f);
    // 10^-0.0605 is about 0.870, or -1.21 dB as an amplitude.
    EXPECT_NEAR (p.toneBand.gain[1].load(), std::pow (10.0, -0.0605), 1.0e-6);
    const struct
    {
        // A reference, so the loop reads the processor's own bands and not copies of them.
        const FilterBand& band;
        float q, frequency;
    } shelves[] = { { p.lowShelf, 0.15f, 65.406f },      { p.highShelf, 0.6f, 2637.02f },
                    { p.tapeHighShelf, 0.6f, 2637.02f }, { p.biasLowShelf1, 0.5f, 150.0f },
                    { p.biasLowShelf2, 0.4f, 80.0f },    { p.biasHighShelf1, 0.4f, 8000.0f },
                    { p.biasHighShelf2, 0.4f, 12000.0f } };
    for (const auto& s : shelves)
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ (s.band.getQ (ch), s.q) << s.frequency;
            EXPECT_FLOAT_EQ (s.band.getFrequency (ch), s.frequency);
        }
    EXPECT_FLOAT_EQ (p.peakBand->getQ (0), 0.55f);
    EXPECT_FLOAT_EQ (p.lowCut->getQ (1), 0.707f);
    EXPECT_FLOAT_EQ (p.parallelSaturationHighPass->getFrequency (0), 60.0f);
    EXPECT_NEAR (p.parallelStereoFilter->getCutoffFrequency(), 38.52, 1.0e-9);
    EXPECT_NEAR (p.parallelStereoFilter->getResonance(), 0.55, 1.0e-12);
    EXPECT_EQ (p.parallelSaturationSvf->getCutoffFrequency(), 60.0);

    // Lo-fi sections: low shelf, high shelf and peak; the range replay moves the first cut-off to 96 Hz.
    const int types[] = { 2, 3, 5 };
    const double frequencies[] = { 96.0, 5000.0, 800.0 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (p.loFiSections[i].type.load(), types[i]);
        EXPECT_NEAR (p.loFiSections[i].frequency.load(), frequencies[i], 1.0e-9);
        EXPECT_EQ (p.loFiSections[i].q.load(), 0.5);
        EXPECT_TRUE (p.loFiSections[i].useSmoothedGain.load());
    }
    EXPECT_NEAR (p.loFiSections[2].baseGain.load(), 0.63, 1.0e-12);

    // Output limiter: release 10, the ceiling from its slot.
    EXPECT_EQ (p.outputLimiter->releaseTime.load(), 10.0);
    EXPECT_EQ (p.outputLimiter->sampleRate, 48000.0);
    EXPECT_EQ (p.dspContext.sampleRate, 48000.0);
}

TEST (EnginePreparation, PreparingTwiceGivesTheSameOutputAsPreparingOnce)
{
    // One second at 48 kHz; in blocks of 256 it ends with a partial block of 128.
    const auto input = testSignal (2, 48000);

    const auto run = [&] (int prepares)
    {
        HostLayer host;
        auto& p = processorOf (host);
        setParameter (p, Identifiers::hiss, 40.0f);
        setParameter (p, Identifiers::delayActive, 1.0f);
        setParameter (p, Identifiers::delayFeedback, 60.0f);
        setParameter (p, Identifiers::wow, 70.0f);
        setParameter (p, Identifiers::loFi, 1.0f);
        setParameter (p, Identifiers::loFiRange, 3.0f);
        setParameter (p, Identifiers::tapeIps, 1.0f);
        host.setPlaying (true);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a lambda that returns
        // a value.
        for (int i = 0; i < prepares; ++i)
            EXPECT_TRUE (host.prepare (48000.0, 256, 2));
        seedEverything (p);
        return render (host, input, 256);
    };

    const auto once = run (1);
    const auto twice = run (2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (once.getSample (ch, i)));
            // Exact equality is intended: state left over from the first prepare, such as a filter
            // memory or a delay line, would show as a difference. The finite check comes first
            // because NaN never equals itself.
            ASSERT_EQ (once.getSample (ch, i), twice.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
}

TEST (EnginePreparation, OddRatesChannelsAndBlockSizesProcessFinitely)
{
    const struct
    {
        double rate;
        int block, channels;
    } cases[] = { { 22050.0, 1, 2 }, { 384000.0, 4096, 2 }, { 44100.0, 64, 1 }, { 192000.0, 33, 1 } };

    for (const auto& c : cases)
    {
        HostLayer host;
        auto& p = processorOf (host);
        ASSERT_TRUE (host.prepare (c.rate, c.block, c.channels));
        EXPECT_EQ (p.tapeFxBuffer1.getNumChannels(), c.channels);
        // The latency is 1.1 ms cut to whole samples, not rounded: 44100 Hz gives 48.51 and so 48,
        // 384000 Hz gives 422.4 and so 422.
        EXPECT_EQ (p.getLatencySamples(), (int) (0.0011f * (float) c.rate)) << c.rate;

        const auto input = testSignal (c.channels, 8192);
        const auto output = render (host, input, c.block);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << c.rate << " Hz, sample " << i;
    }
}
