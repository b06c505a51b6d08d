/*
 * Checks a delay line for exact sample values: a rising test signal goes in block by block, and
 * each output sample must equal the input from the given number of samples earlier, or 0.0 before
 * the signal starts. The shared helper counts from position 0 on every call, so the delay it
 * receives must hold only silence, as after a prepare or after being switched back on from bypass.
 * The later tests cover delays given in seconds, the ways into and out of bypass, and the split of
 * one block into a write and a read step.
 */
#include <gtest/gtest.h>

#include "engine/LatencyDelay.h"

#include <vector>

namespace
{
// The lowest value is 1000.5, so a signal sample can't be mistaken for the 0.0 of a silent ring.
// Whole numbers plus a half are exact in a double, which lets the checks use equality instead of a
// tolerance.
double inputSample (int channel, int index)
{
    return (channel + 1) * 1000.0 + index + 0.5; // unique per channel and position
}

/** Runs a long signal through the delay in the given block sizes and checks every output sample. */
void expectDelayedExactly (LatencyDelay& delay, int latency, const std::vector<int>& blockSizes, int channels)
{
    int position = 0;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<double> block (channels, size);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                block.setSample (ch, i, inputSample (ch, position + i));

        delay.process (block);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
            {
                // Index in the endless input signal, not in this block. With latency 100 and
                // position 96, i = 3 gives -1 and expects silence, while i = 4 gives 0 and expects
                // the first input sample, 1000.5 on channel 0.
                const int source = position + i - latency;
                const double expected = source < 0 ? 0.0 : inputSample (ch, source);
                // A failed ASSERT returns from this helper only; the calling test goes on with its
                // next statement.
                ASSERT_EQ (block.getSample (ch, i), expected) << "channel " << ch << " sample " << position + i;
            }

        position += size;
    }
}
} // namespace

TEST (LatencyDelay, BitExactAcrossRingWrapWithRandomBlockSizes)
{
    const int maxBlock = 512;

    // 511, 512 and 513 lie on both sides of the block size, and 1500 spans several blocks.
    for (int latency : { 1, 48, 100, 511, 512, 513, 1500 })
    {
        SCOPED_TRACE (latency);
        LatencyDelay delay;
        delay.prepare ({ 48000.0, static_cast<juce::uint32> (maxBlock), 2 }, latency);
        delay.bypassed = false;
        EXPECT_EQ (delay.getDelaySamples(), static_cast<float> (latency));

        // Seeded with the latency, so each latency gets its own block sizes and a failing run can
        // be repeated.
        juce::Random random (latency);
        std::vector<int> sizes;
        for (int total = 0; total < 30000;)
        {
            sizes.push_back (random.nextInt (maxBlock + 1)); // 0 .. maximum
            total += sizes.back();
        }
        // The random sizes may miss the extremes, so a full block and a single sample are added.
        sizes.push_back (maxBlock);
        sizes.push_back (1);

        expectDelayedExactly (delay, latency, sizes, 2);
    }
}

TEST (LatencyDelay, FixedBlocksAndBlocksLongerThanPrepared)
{
    LatencyDelay delay;
    delay.prepare ({ 44100.0, 32, 2 }, 48);
    delay.bypassed = false;
    // The delay is longer than a block: the first 32 outputs and the first 16 of the second block
    // are silent.
    expectDelayedExactly (delay, 48, std::vector<int> (40, 32), 2);

    // Longer blocks than prepared are handled in pieces, with the same output.
    LatencyDelay longer;
    longer.prepare ({ 44100.0, 64, 1 }, 100);
    longer.bypassed = false;
    expectDelayedExactly (longer, 100, { 64, 1000, 7, 3000, 64 }, 1);
}

TEST (LatencyDelay, DelayInSecondsAndBypass)
{
    LatencyDelay delay; // owner's starting state: no rate, no delay, bypassed
    EXPECT_TRUE (delay.bypassed);

    juce::AudioBuffer<double> block (2, 16);
    for (int i = 0; i < 16; ++i)
        block.setSample (0, i, i + 1.0), block.setSample (1, i, -i - 1.0);
    delay.process (block); // never prepared and bypassed: unchanged
    EXPECT_EQ (block.getSample (0, 15), 16.0);

    delay.prepare ({ 44100.0, 512, 2 });
    // The delay is kept in seconds as well, which the second prepare below relies on.
    delay.setDelaySeconds (0.0011f); // 48.51 samples, truncated
    EXPECT_FALSE (delay.bypassed);
    EXPECT_EQ (delay.getDelaySamples(), 48.0f);
    expectDelayedExactly (delay, 48, { 30, 30, 30, 512 }, 2);

    // 0.0011 s x 96000 is 105.6 samples, truncated to 105. The ring must also come back silent, as
    // the helper starts again at position 0.
    delay.prepare ({ 96000.0, 256, 2 }); // a new rate rescales the seconds
    EXPECT_EQ (delay.getDelaySamples(), 105.0f);
    expectDelayedExactly (delay, 105, { 256, 256, 3 }, 2);

    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply) (LatencyDelay&);
    };
    const Case bypassCases[] = {
        { "setDelay 0", [] (LatencyDelay& d) { d.setDelay (0); } },
        { "setDelay -5", [] (LatencyDelay& d) { d.setDelay (-5); } },
        { "setDelaySeconds 0", [] (LatencyDelay& d) { d.setDelaySeconds (0.0f); } },
        { "setDelaySeconds -1", [] (LatencyDelay& d) { d.setDelaySeconds (-1.0f); } },
    };

    for (const auto& tc : bypassCases)
    {
        SCOPED_TRACE (tc.name);
        // The same delay serves all cases. Each case ends with the delay switched on again, so the
        // next one really has to change the bypass flag.
        tc.apply (delay);
        EXPECT_TRUE (delay.bypassed);
        juce::AudioBuffer<double> b (2, 8);
        for (int i = 0; i < 8; ++i)
            b.setSample (0, i, i * 2.0), b.setSample (1, i, 7.0);
        delay.process (b);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (b.getSample (0, i), i * 2.0);

        delay.setDelay (10); // back on: a silent ring of the new delay
        EXPECT_FALSE (delay.bypassed);
        expectDelayedExactly (delay, 10, { 3, 250, 256 }, 2);
    }
}

TEST (LatencyDelay, WriteAndReadHalvesMatchProcess)
{
    LatencyDelay halves, whole;
    halves.prepare ({ 48000.0, 64, 1 }, 5);
    whole.prepare ({ 48000.0, 64, 1 }, 5);
    halves.bypassed = whole.bypassed = false;

    juce::AudioBuffer<double> a (1, 8), b (1, 8);
    for (int i = 0; i < 8; ++i)
        a.setSample (0, i, i + 1.0), b.setSample (0, i, i + 1.0);

    // The write must come first: the read replaces the samples in the same buffer, so the other
    // order would store delayed output in the ring.
    halves.write (a, 8, 1);
    halves.read (a, 8, 1);
    EXPECT_EQ (halves.writeIndex, 0); // the halves do not move the write index
    whole.process (b);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (a.getSample (0, i), b.getSample (0, i));
    // With a delay of 5 in a block of 8, outputs 0 to 4 are silence and output 5 is the first
    // input, written in this same block.
    EXPECT_EQ (a.getSample (0, 4), 0.0);
    EXPECT_EQ (a.getSample (0, 5), 1.0);
}
