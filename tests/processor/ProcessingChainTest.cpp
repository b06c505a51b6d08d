#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "support/ChainTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace chain_test;

namespace
{
// Depends only on the channel and the absolute index, so the input of any earlier sample can be
// computed again without storing it. The two sines stay within 0.35 in total, and the channels
// differ, so a channel swap would show.
double signalAt (int channel, int index)
{
    return 0.3 * std::sin (0.0123 * (index + 1) * (channel + 1)) + 0.05 * std::sin (0.31 * index + channel);
}

// The offset is the absolute index of the block's first sample. Passing block number times block
// length keeps the signal continuous: with 512 samples, block 2 starts at index 1024.
void fillSignal (juce::AudioBuffer<double>& block, int offset)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, signalAt (ch, offset + i));
}

// Draws one new value per channel for each sample, so the channels carry different noise, the
// second one at 0.8 of the level. Each call advances the generator; twins therefore need a copy of
// the filled block, not a second fill.
void fillNoise (juce::AudioBuffer<double>& block, PinkNoise& noise)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.setSample (ch, i, noise.next() * (ch == 0 ? 1.0 : 0.8));
}

/** The gain a RampedGain applies for a dB value once its ramp is over. */
double rampedGainOf (float decibels) { return (double) std::pow (10.0f, decibels * 0.05f); }

/** Sets meterRawInput for the life of the object (it is shared by every instance in the process). */
struct RawInputMetering
{
    // The destructor writes 0 instead of the earlier value, so where two of these objects overlap,
    // the first to end turns the setting off for both.
    explicit RawInputMetering (float value) { ProcessWideValues::meterRawInput = value; }
    ~RawInputMetering() { ProcessWideValues::meterRawInput = 0.0f; }
};

/** Tape SW "ON": the tape section is skipped. */
void tapeSwOn (PluginProcessor& p) { setParameter (p, Identifiers::tapeMode, 1.0f); }

/** The gain of the tape-switch fade `samples` after it began: a step every 30 ms of audio, 0.1 down to 0.5
    (where the switches latch, after five steps) and back up, as the fade computes it. */
float fadeGainAfter (long samples, long stepLength)
{
    float gain = 1.0f;
    for (long step = 1; step <= 10 && step * stepLength <= samples; ++step)
        gain = juce::jlimit (0.0f, 1.0f, step <= 5 ? gain - 0.1f : gain + 0.1f);
    return gain;
}

/** Blocks of 512 samples, except that the block holding sample `cut` is cut in two there. */
std::vector<int> blocksCutAt (long total, long cut)
{
    std::vector<int> sizes;
    for (long position = 0; position < total; position += 512)
    {
        const long n = std::min (512L, total - position);
        if (position < cut && cut < position + n)
        {
            sizes.push_back ((int) (cut - position));
            sizes.push_back ((int) (position + n - cut));
        }
        else
        {
            sizes.push_back ((int) n);
        }
    }
    return sizes;
}
} // namespace

//==============================================================================
TEST (ProcessingChain, TapeSwOnGivesTheInputTimesInputAndOutputGainDelayedByTheLatency)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        Instance a (48000.0, 512, numChannels,
                    [] (PluginProcessor& p)
                    {
                        // Hiss and lo-fi are turned on as well, so the exact comparison below also
                        // shows that neither reaches the output while the tape section is skipped.
                        tapeSwOn (p);
                        setParameter (p, Identifiers::input, 6.0f);
                        setParameter (p, Identifiers::output, -3.0f);
                        setParameter (p, Identifiers::hiss, 100.0f);
                        setParameter (p, Identifiers::loFi, 1.0f);
                    });
        ASSERT_TRUE (a.prepared);
        auto& p = a.processor();
        // Settings passed to Instance must already be latched here, before the first block, or the
        // early blocks would still run the tape section.
        ASSERT_EQ (p.latchedTapeMode.load(), 1);
        const int latency = p.getLatencySamples();
        ASSERT_EQ (latency, 52) << "the modulation units' latency, reported whatever the tape switch says";
        // The delay starts out empty: with a latency of 52, output samples 0 to 51 are zero and
        // sample 52 carries input sample 0.
        const auto delayedSignal = [latency] (int ch, int index)
        { return index >= latency ? signalAt (ch, index - latency) : 0.0; };

        juce::AudioBuffer<double> block (numChannels, 512);
        for (int b = 0; b < 12; ++b)
        {
            if (b == 4)
                setParameter (p, Identifiers::input, -9.0f); // one block of ramp, then flat again
            // Input and output gain multiply, so their dB values add: 6 - 3 = 3 dB is a factor of
            // about 1.413, and -9 - 3 = -12 dB one of about 0.251.
            const double expectedGain = rampedGainOf (b < 4 ? 6.0f : -9.0f) * rampedGainOf (-3.0f);

            fillSignal (block, b * 512);
            processNumbered (a.host, block, b);
            // The ramping block is still processed, because the blocks after it need its input in
            // the delay and a finished ramp.
            if (b == 4)
                continue;

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_NEAR (block.getSample (ch, i), delayedSignal (ch, b * 512 + i) * expectedGain, 1.0e-9)
                        << "block " << b << " channel " << ch << " sample " << i;
        }
        EXPECT_EQ (p.params.outputDynamicsOn.load(), 0.0f) << "the tape model never ran";
    }
}

TEST (ProcessingChain, TapeSwOnReturnsTheLimiterCeilingToZeroOnce)
{
    // The tape section runs first here, unlike in the test above, so that there are tape-model
    // values for the switch to reset or keep.
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();

    juce::AudioBuffer<double> block (2, 512);
    // One quiet block is not relied on; the ceiling gets 40 blocks to come down before it is read.
    for (int b = 0; b < 40; ++b)
    {
        fillSine (block, -40.0);
        processNumbered (a.host, block, b);
    }
    ASSERT_LT (p.params.limiterCeiling.load(), -1.0f) << "a quiet programme lowers the ceiling";
    // The ceiling exists twice, as a parameter value and inside the limiter. Both are checked
    // before and after the switch, so a reset that reaches only one of them fails.
    ASSERT_LT (p.outputLimiter->ceilingDb.load(), -1.0);
    const float saturationMode = p.params.parallelSaturationMode.load();

    // The switch has to act by the next block; audioDimmingTransition is not set here, as it is in
    // the dim-fade test, where the switch waits for a fade.
    tapeSwOn (p);
    fillSine (block, -40.0);
    processNumbered (a.host, block, 40);
    EXPECT_EQ (p.params.limiterCeiling.load(), 0.0f);
    EXPECT_EQ (p.outputLimiter->ceilingDb.load(), 0.0);
    // The other tape-model values keep what they had.
    EXPECT_EQ (p.params.parallelSaturationMode.load(), saturationMode);
    // Still 1 from the blocks before the switch. An instance that starts with the tape skipped
    // keeps 0 instead, as the first test checks.
    EXPECT_EQ (p.params.outputDynamicsOn.load(), 1.0f);
}

//==============================================================================
TEST (ProcessingChain, ShelvesApplyExactlyOnceAtTheChosenPlace)
{
    constexpr int blockSize = 512;
    RawInputMetering rawInput (1.0f); // the input meters measure behind the pre shelves

    for (float position : { 0.0f, 1.0f })
        for (float lsGain : { -10.0f, 0.0f, 10.0f })
        {
            SCOPED_TRACE ("SHLF Pos " + std::to_string (position) + ", LS Gain " + std::to_string (lsGain));
            Instance a (48000.0, blockSize, 2,
                        [&] (PluginProcessor& p)
                        {
                            tapeSwOn (p);
                            // No latency, so that the output lines up with the reference shelf.
                            setParameter (p, Identifiers::modulationActive, 0.0f);
                            setParameter (p, Identifiers::shelfPosition, position);
                            // With the high shelf off, the low shelf is the only filter left, and
                            // a single reference band can stand for the whole chain.
                            setParameter (p, Identifiers::highShelfActive, 0.0f);
                            setParameter (p, Identifiers::lowShelfGain, lsGain);
                        });
            ASSERT_TRUE (a.prepared);
            auto& p = a.processor();

            // The same shelf on its own, prepared and set as the processor's.
            FilterBand reference (FilterBand::lowShelf);
            reference.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
            reference.setQ (0.15f);
            reference.setFrequency (65.406f);
            // Maps the setting from -10..10 to -6..6 dB: -10 gives 0 - 6 = -6, 0 gives 6 - 6 = 0,
            // and 10 gives 12 - 6 = 6 dB, a factor of about 1.995. The comparison below is exact,
            // so the arithmetic must stay in float and in this order.
            reference.setGain (std::pow (10.0f, ((lsGain + 10.0f) * 12.0f / 20.0f - 6.0f) * 0.05f));
            reference.updateCoefficients();

            juce::AudioBuffer<double> block (2, blockSize), expected (2, blockSize);
            for (int b = 0; b < 8; ++b)
            {
                fillSignal (block, b * blockSize);
                expected.makeCopyOf (block);
                // The host overwrites the block, so the unfiltered input is kept here for the
                // meter check.
                const auto inputCopy = block;
                // Runs once per block over the same lengths as the processor, so both filters
                // carry the same state into the next block.
                reference.process (expected);
                processNumbered (a.host, block, b);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i))
                            << "block " << b << " channel " << ch << " sample " << i;

                // The input meter sees the shelf only when it sits before the tape.
                const auto& measured = position == 1.0f ? expected : inputCopy;
                // The newest history entry belongs to the block just processed. It is compared
                // exactly, so the RMS goes through the same dB conversion and is cut to float only
                // at the end.
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (p.meters.rmsHistory[ch].getLast(),
                               (float) MeterValues::gainToDb (measured.getRMSLevel (ch, 0, blockSize)));
            }

            // At 0 dB the shelf is flat, so no pass, one pass and two passes would look alike and
            // the check could not tell them apart.
            if (lsGain != 0.0f)
            {
                // Applied once means not the identity and not twice.
                juce::AudioBuffer<double> twice (expected);
                // This moves the reference filter's state on, so it has to come after the last
                // block comparison.
                reference.process (twice);
                // The block still holds the last round, b = 7, so its sample 100 has the absolute
                // index 7 * 512 + 100 = 3684.
                EXPECT_GT (std::abs (block.getSample (0, 100) - signalAt (0, 7 * blockSize + 100)), 1.0e-4);
                EXPECT_GT (std::abs (block.getSample (0, 100) - twice.getSample (0, 100)), 1.0e-4);
            }
        }
}

//==============================================================================
TEST (ProcessingChain, PolarityFlipNegatesTheOutputOfATwin)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        // Returns a setter that holds its own copy of flip, so both instances get equal settings
        // except for the polarity.
        const auto setUp = [] (bool flip)
        {
            return [flip] (PluginProcessor& p)
            {
                setParameter (p, Identifiers::tapeModel, 1.0f);
                // Hiss is added whatever the input is, and the delay feeds its output back. The
                // outputs are exact negatives only if the flip comes after both and the twins
                // produce identical hiss.
                setParameter (p, Identifiers::hiss, 40.0f);
                setParameter (p, Identifiers::delayActive, 1.0f);
                setParameter (p, Identifiers::delayFeedback, 60.0f);
                setParameter (p, Identifiers::polarity, flip ? 1.0f : 0.0f);
            };
        };
        Instance plain (48000.0, 256, numChannels, setUp (false));
        Instance flipped (48000.0, 256, numChannels, setUp (true));
        ASSERT_TRUE (plain.prepared && flipped.prepared);

        PinkNoise noise;
        juce::AudioBuffer<double> a (numChannels, 256), b (numChannels, 256);
        for (int n = 0; n < 60; ++n)
        {
            fillNoise (a, noise);
            // Copied before processing, as the next call overwrites the first block with its
            // output.
            b.makeCopyOf (a);
            processNumbered (plain.host, a, n);
            processNumbered (flipped.host, b, n);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (b.getSample (ch, i), -a.getSample (ch, i)) << n << " " << ch << " " << i;
        }
    }
}

// A JUCE buffer remembers that it was cleared until something asks to write to it. A flip that
// writes must drop that mark, even though the samples remain zero.
TEST (ProcessingChain, PolarityFlipMarksASilentBlockNotClear)
{
    Instance a (48000.0, 512, 2,
                [] (PluginProcessor& p)
                {
                    tapeSwOn (p);
                    setParameter (p, Identifiers::polarity, 1.0f);
                });
    ASSERT_TRUE (a.prepared);

    juce::AudioBuffer<double> block (2, 512);
    block.clear();
    a.host.process (block);
    EXPECT_FALSE (block.hasBeenCleared());
    // Negating zero gives -0.0, which compares equal to 0.0, so this holds with or without the
    // sign.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (ch, i), 0.0);

    // Without the flip (and without the shelves, which write their filtered silence) it stays marked clear.
    setParameter (a.processor(), Identifiers::polarity, 0.0f);
    setParameter (a.processor(), Identifiers::lowShelfActive, 0.0f);
    setParameter (a.processor(), Identifiers::highShelfActive, 0.0f);
    // Clearing again sets the mark anew; the first pass had removed it.
    block.clear();
    a.host.process (block);
    EXPECT_TRUE (block.hasBeenCleared());
}

//==============================================================================
TEST (ProcessingChain, ModModeSwitchCrossFadesIntoTheTwinOfTheNewMode)
{
    constexpr int blockSize = 512;
    // 0.015 * 48000 = 720 samples, about 1.4 blocks, so the fade is still running after the first
    // block and over after the second.
    constexpr int fadeLength = 720; // 15 ms at 48 kHz

    const auto mode = [] (float value)
    {
        return [value] (PluginProcessor& p)
        {
            setParameter (p, Identifiers::modulationMode, value);
            setParameter (p, Identifiers::wow, 60.0f);
            setParameter (p, Identifiers::flutter, 40.0f);
        };
    };
    Instance switching (48000.0, blockSize, 2, mode (1.0f));
    Instance twin (48000.0, blockSize, 2, mode (0.0f));
    ASSERT_TRUE (switching.prepared && twin.prepared);
    auto& s = switching.processor();
    auto& t = twin.processor();
    // The crossfade value is 0 in mode 1 and 1 in mode 0. Right after the set-up it already sits
    // at its end point, with no fade from a default.
    EXPECT_EQ (s.tapeFxCrossfade.getCurrentValue(), 0.0f);
    EXPECT_EQ (t.tapeFxCrossfade.getCurrentValue(), 1.0f);

    juce::AudioBuffer<double> a (2, blockSize), b (2, blockSize);
    int n = 0;
    // Both hosts get the same block number, and the counter moves on only after both have run,
    // which keeps the twins in step.
    const auto silentBlock = [&]
    {
        a.clear();
        b.clear();
        processNumbered (switching.host, a, n);
        processNumbered (twin.host, b, n);
        ++n;
    };

    // Silence before and during the switch leaves no programme in either instance that could make
    // them differ once the fade is over.
    for (int i = 0; i < 6; ++i)
        silentBlock();

    setParameter (s, Identifiers::modulationMode, 0.0f);
    silentBlock();
    EXPECT_TRUE (s.tapeFxCrossfade.isSmoothing());
    // After one block the fade has covered 512 of 720 samples, about 0.711. The remaining 208 fall
    // into the next block.
    EXPECT_NEAR (s.tapeFxCrossfade.getCurrentValue(), (float) blockSize / fadeLength, 1.0e-5f);
    silentBlock();
    EXPECT_FALSE (s.tapeFxCrossfade.isSmoothing()) << "the fade lasts 720 samples";
    EXPECT_EQ (s.tapeFxCrossfade.getCurrentValue(), 1.0f);
    EXPECT_FALSE (t.tapeFxCrossfade.isSmoothing()) << "no fade without a change";

    // From here the switched instance runs the flange unit exactly like its twin.
    PinkNoise noise;
    // Here n goes on from the silent blocks, so the block numbers continue without a gap.
    for (int k = 0; k < 40; ++k, ++n)
    {
        fillNoise (a, noise);
        b.makeCopyOf (a);
        processNumbered (switching.host, a, n);
        processNumbered (twin.host, b, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << k << " " << ch << " " << i;
    }
}

// Compares a switching instance with one that stays in the first mode: equal up to the switch,
// different from then on.
TEST (ProcessingChain, ModModeSwitchMixesBothUnitsDuringTheFade)
{
    // With programme running, the block of the switch is neither unit's output alone.
    constexpr int blockSize = 256;
    const auto mode = [] (float value) { return [value] (PluginProcessor& p)
                                         { setParameter (p, Identifiers::modulationMode, value);
                                           setParameter (p, Identifiers::wow, 80.0f); }; };
    Instance switching (48000.0, blockSize, 2, mode (1.0f));
    // Never switched, so it shows what the first unit alone would give for the same input.
    Instance slow (48000.0, blockSize, 2, mode (1.0f));
    ASSERT_TRUE (switching.prepared && slow.prepared);

    juce::AudioBuffer<double> a (2, blockSize), b (2, blockSize);
    for (int n = 0; n < 20; ++n)
    {
        fillSignal (a, n * blockSize);
        b.makeCopyOf (a);
        // A fade of 720 samples spans 2.8 blocks of 256: blocks 10 and 11 entirely and the first
        // 208 samples of block 12.
        if (n == 10)
            setParameter (switching.processor(), Identifiers::modulationMode, 0.0f);
        processNumbered (switching.host, a, n);
        processNumbered (slow.host, b, n);

        double difference = 0.0;
        for (int i = 0; i < blockSize; ++i)
            difference = std::max (difference, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        // Equality is exact before the switch, so any later difference comes from the mode change
        // and not from drift between the instances.
        if (n < 10)
            ASSERT_EQ (difference, 0.0) << n;
        else
            EXPECT_GT (difference, 1.0e-6) << n;

        // The first sample of the fade still carries the first unit almost alone.
        if (n == 10)
            EXPECT_NEAR (a.getSample (0, 0), b.getSample (0, 0), 5.0e-3);
    }
}

//==============================================================================
TEST (ProcessingChain, GainReductionRisesAtOnceAndFallsLinearlyOverTwoSeconds)
{
    // 96000 / 480 = 200, so the two-second fall ends exactly on a block boundary and reaches 0 at
    // index 200.
    constexpr int blockSize = 480;
    Instance a (48000.0, blockSize);
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();
    EXPECT_EQ (p.meters.gainReduction.load(), 0.0);

    // Averages the two channels' RMS values instead of measuring them together, and does so in
    // float. It needs two channels.
    const auto meanRms = [] (const juce::AudioBuffer<double>& b)
    { return ((float) b.getRMSLevel (0, 0, b.getNumSamples()) + (float) b.getRMSLevel (1, 0, b.getNumSamples())) / 2; };

    juce::AudioBuffer<double> loud (2, blockSize), louder (2, blockSize);
    fillSine (loud, 12.0, 48);
    fillSine (louder, 18.0, 48);
    // Calls the output stage directly, without the rest of the chain. It works in place, so each
    // round starts from a fresh copy of the sine.
    for (int i = 0; i < 4; ++i)
    {
        juce::AudioBuffer<double> block (loud);
        p.processOutputDynamics (block);
    }
    const double before = p.meters.gainReduction.load();
    ASSERT_GT (before, 3.0) << "the limiter reduces a +12 dB sine";

    // A larger reduction shows at once: the mean channel RMS in and out, in dB.
    juce::AudioBuffer<double> block (louder);
    // Has to be measured before the call, which replaces the block with the reduced signal.
    const float in = meanRms (block);
    p.processOutputDynamics (block);
    const float out = meanRms (block);
    const double start = p.meters.gainReduction.load();
    // The reduction is the level in minus the level out: a mean RMS of 2.0 going in and 0.5 coming
    // out would read about 12.04 dB.
    EXPECT_NEAR (start, (double) (20.0f * std::log10 (in) - 20.0f * std::log10 (out)), 1.0e-5);
    ASSERT_GT (start, before);

    // Silence reduces nothing: a linear fall to 0 over 96000 samples, from the first quiet block on.
    juce::AudioBuffer<double> silence (2, blockSize);
    std::vector<double> values;
    for (int k = 0; k < 205; ++k)
    {
        silence.clear();
        p.processOutputDynamics (silence);
        values.push_back (p.meters.gainReduction.load());
    }
    // The first quiet block starts the fall but still reports the full value; the drop shows from
    // the second one on.
    EXPECT_EQ (values[0], start);
    // Each block takes off 480 / 96000 = 0.005 of the start value, so index 50 reads 0.75 of it
    // and index 150 reads 0.25.
    for (int k : { 1, 50, 100, 150, 199 })
        EXPECT_NEAR (values[(size_t) k], start * (1.0 - (double) k * blockSize / 96000.0), 1.0e-9) << k;
    EXPECT_EQ (values[200], 0.0);
    EXPECT_EQ (values[204], 0.0);

    // A reduction during a fall shows at once too.
    for (int k = 0; k < 50; ++k)
    {
        juce::AudioBuffer<double> b (louder);
        p.processOutputDynamics (b);
    }
    const double high = p.meters.gainReduction.load();
    // 150 quiet blocks end at index 149 of such a fall, about 0.255 of the high value, so the
    // meter is still moving when the loud block arrives.
    for (int k = 0; k < 150; ++k)
    {
        silence.clear();
        p.processOutputDynamics (silence);
    }
    const double falling = p.meters.gainReduction.load();
    ASSERT_LT (falling, high - 1.0);
    juce::AudioBuffer<double> again (louder);
    p.processOutputDynamics (again);
    EXPECT_GT (p.meters.gainReduction.load(), falling + 3.0);
}

//==============================================================================
TEST (ProcessingChain, DimFadeActsInBothTapeModesAndOffline)
{
    // The twin latches at the bottom of the fade without dimming: the dimmed output is the twin's times the
    // fade's gain, sample by sample, before and after the switch; offline the fade is the same.
    constexpr long stepLength = 1440; // 30 ms at 48 kHz
    constexpr long switchAt = 4 * 512, bottom = switchAt + 5 * stepLength, total = switchAt + 12 * stepLength;
    Instance dimmed, offline, twin;
    ASSERT_TRUE (dimmed.prepared && offline.prepared && twin.prepared);
    auto& d = dimmed.processor();
    auto& o = offline.processor();
    auto& t = twin.processor();
    d.audioDimmingTransition = o.audioDimmingTransition = 1.0f;
    o.setNonRealtime (true);

    // The twin needs a block boundary where it latches; all three play the same blocks.
    const auto sizes = blocksCutAt (total, bottom);
    long position = 0;
    for (size_t b = 0; b < sizes.size(); ++b)
    {
        if (position == switchAt)
            for (auto* p : { &d, &o })
                setParameter (*p, Identifiers::tapeMode, 1.0f);
        if (position == bottom)
        {
            EXPECT_EQ (d.latchedTapeMode.load(), 1) << "latched at the bottom of the fade";
            EXPECT_EQ (o.latchedTapeMode.load(), 1);
            setParameter (t, Identifiers::tapeMode, 1.0f); // latches at once
        }
        if (position < bottom)
            ASSERT_EQ (d.latchedTapeMode.load(), 0) << position;

        const int n = sizes[b];
        juce::AudioBuffer<double> a (2, n), c (2, n), e (2, n);
        fillSignal (a, (int) position);
        c.makeCopyOf (a);
        e.makeCopyOf (a);
        processNumbered (dimmed.host, a, (int) b);
        processNumbered (offline.host, c, (int) b);
        processNumbered (twin.host, e, (int) b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const long s = position + i;
                const double gain = s < switchAt ? 1.0 : (double) fadeGainAfter (s - switchAt, stepLength);
                ASSERT_EQ (a.getSample (ch, i), e.getSample (ch, i) * gain) << "sample " << s << ", channel " << ch;
                ASSERT_EQ (c.getSample (ch, i), a.getSample (ch, i)) << "offline, sample " << s;
            }
        position += n;
    }
    EXPECT_EQ (d.dimGain.load(), 1.0f);
    EXPECT_EQ (t.dimGain.load(), 1.0f);
}

TEST (ProcessingChain, TheSwitchesLatchOnTheSampleOfTheFadesBottom)
{
    // Played in blocks of 512, the bottom of the fade falls inside a block: the processor cuts it there, so
    // the output is the one of a host that cut the block itself.
    constexpr long stepLength = 1440;
    constexpr long switchAt = 48 * 512, bottom = switchAt + 5 * stepLength, total = switchAt + 12 * stepLength;
    static_assert (bottom % 512 != 0);
    Instance whole, cut;
    ASSERT_TRUE (whole.prepared && cut.prepared);
    for (auto* instance : { &whole, &cut })
        instance->processor().audioDimmingTransition = 1.0f;

    const auto render = [&] (Instance& instance, const std::vector<int>& sizes)
    {
        // One seed for the whole render: the pieces draw the same numbers in the same order either way.
        seedRandomDeviation (11);
        std::vector<double> out;
        long position = 0;
        for (size_t b = 0; b < sizes.size(); ++b)
        {
            if (position == switchAt)
                setParameter (instance.processor(), Identifiers::tapeModel, 1.0f);
            juce::AudioBuffer<double> block (2, sizes[b]);
            fillSignal (block, (int) position);
            instance.host.process (block);
            for (int i = 0; i < sizes[b]; ++i)
                out.push_back (block.getSample (0, i));
            position += sizes[b];
        }
        return out;
    };
    const auto a = render (whole, blocksCutAt (total, total));
    const auto b = render (cut, blocksCutAt (total, bottom));
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
    EXPECT_EQ (whole.processor().latchedFormula.load(), 1);
}

//==============================================================================
TEST (ProcessingChain, EveryDynamicBandGetsTheUntouchedSideChain)
{
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();

    juce::AudioBuffer<double> block (2, 512);
    for (int n = 0; n < 3; ++n)
    {
        fillSignal (block, n * 512);
        processNumbered (a.host, block, n);
    }

    // After the bands ran, the shared side chain still holds the block as it entered them (input gain 0 dB,
    // pre compensation of "456" / "15").
    const double preGain = (double) std::pow (10.0f, -0.225f);
    // The last of the three blocks starts at index 2 * 512 = 1024. The gain 10^-0.225 is about
    // 0.596, or -4.5 dB. A band that wrote to the shared buffer would break the equality.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (p.sideChainBuffer.getSample (ch, i), signalAt (ch, 2 * 512 + i) * preGain) << ch << " " << i;
}

TEST (ProcessingChain, SideTrimFollowsTheGainReduction)
{
    // "456" / "30": the side trim (2.84 dB) and its rule agree in all four anchors, so the blend zones never
    // re-send them and the values set here stay.
    Instance a (48000.0, 512, 2,
                [] (PluginProcessor& p)
                {
                    setParameter (p, Identifiers::tapeModel, 0.0f);
                    setParameter (p, Identifiers::tapeIps, 1.0f);
                });
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();

    juce::AudioBuffer<double> block (2, 512);
    block.clear();
    a.host.process (block); // the tables switch the stages on

    struct Case
    {
        // All but the follow flag are in dB; the flag is on at 1 and off at 0.
        float trim, follows;
        double reduction, expectedDb;
    };
    // The expected value is trim + 0.5 * r * trim / 1.618, with the reduction r held between 0 and
    // 2. For a trim of 2.84 and r = 1 that is about 3.718 dB. A negative trim moves further down:
    // -1.5 with r = 2 gives about -2.427 dB.
    const Case cases[] = {
        { 2.84f, 1.0f, 3.0, 2.84 + 0.5 * 2.0 * 2.84 / 1.618 }, // limited to 2 dB: about 4.595 dB
        { 2.84f, 1.0f, 1.0, 2.84 + 0.5 * 1.0 * 2.84 / 1.618 },
        { 2.84f, 1.0f, -1.0, 2.84 },
        { 2.84f, 0.0f, 3.0, 2.84 },
        { -1.5f, 1.0f, 2.0, -1.5 + 0.5 * 2.0 * -1.5 / 1.618 },
        { -120.0f, 0.0f, 0.0, -1000.0 }, // the side is silenced
    };
    for (const auto& c : cases)
    {
        // Refilled for each case, since every case also processes a block.
        for (auto& entry : p.levelHistory)
            entry = -30.0f; // a blend zone of the group
        p.params.sideTrim = c.trim;
        p.params.trimFollowsReduction = c.follows;
        // Written before the block runs, because the side trim takes the reduction from this meter
        // while processing.
        p.meters.gainReduction = c.reduction;
        block.clear();
        a.host.process (block);
        // If the tables had replaced the trim, the gain check below would test a different value
        // from the one in the case.
        ASSERT_EQ (p.params.sideTrim.load(), c.trim) << "not re-sent";
        // The -1000 entry is a marker for a gain of exactly 0, not a level to convert. The other
        // entries use 10^(dB / 20), so 4.595 dB becomes about 1.697.
        const double expected = c.expectedDb < -100.0 ? 0.0 : std::pow (10.0, c.expectedDb / 20.0);
        EXPECT_NEAR (p.sideGain->target.load(), expected, 1.0e-5) << c.trim << " " << c.reduction;
    }
}
