/*
 * Checks that a gain change reaches the audio as a linear ramp over one block. The tests set a
 * gain, run process on a buffer and compare the samples, or the previous and target values that
 * carry the gain between blocks. A block starts at previous, heads for target and leaves previous
 * equal to it, so the next block is flat unless the gain was set again.
 */
#include <gtest/gtest.h>

#include "engine/RampedGain.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// With ones as input, each output sample is the gain that was applied to it.
juce::AudioBuffer<double> ones (int channels, int samples)
{
    juce::AudioBuffer<double> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 1.0);
    return b;
}
} // namespace

TEST (RampedGain, RampTable)
{
    struct Case
    {
        const char* name;
        float previous, target, scale;
        int samples;
        std::vector<double> gains;
    };

    // A ramp starts on the old gain and stops one step short of the new one: 1 to 0.5 over 4
    // samples steps by -0.5 / 4 = -0.125 and ends on 0.625. The scale multiplies both ends, so 0.5
    // to 1 at scale 2 runs from 1 towards 2.
    const Case cases[] = {
        { "down to 0.5 over 4", 1.0f, 0.5f, 1.0f, 4, { 1.0, 0.875, 0.75, 0.625 } },
        { "up from 0 over 5", 0.0f, 1.0f, 1.0f, 5, { 0.0, 0.2, 0.4, 0.6, 0.8 } },
        { "flat", 0.25f, 0.25f, 1.0f, 3, { 0.25, 0.25, 0.25 } },
        { "scaled ends", 0.5f, 1.0f, 2.0f, 4, { 1.0, 1.25, 1.5, 1.75 } },
        { "single sample uses the start", 2.0f, 4.0f, 1.0f, 1, { 2.0 } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        RampedGain gain;
        // This moves previous and target together, so it has to come first; called after setGain
        // it would wipe out the ramp.
        gain.setGainImmediately (tc.previous);
        gain.setGain (tc.target);
        gain.scale = tc.scale;

        auto buffer = ones (2, tc.samples);
        gain.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < tc.samples; ++i)
                EXPECT_NEAR (buffer.getSample (ch, i), tc.gains[static_cast<size_t> (i)], 1e-12) << ch << "/" << i;

        // The next block runs flat at the (scaled) target.
        auto next = ones (1, 3);
        gain.process (next);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (next.getSample (0, i), static_cast<double> (tc.target * tc.scale), 1e-12);
    }
}

TEST (RampedGain, ClearBufferAndEmptyBlockStillAdvanceTheRamp)
{
    RampedGain gain;
    gain.setGain (0.5f);

    juce::AudioBuffer<double> cleared (2, 8);
    cleared.clear();
    gain.process (cleared);
    // JUCE drops this flag when a write pointer is requested, so its survival shows that process
    // left the silent samples alone.
    EXPECT_TRUE (cleared.hasBeenCleared());
    EXPECT_EQ (gain.previous.load(), 0.5);

    gain.setGain (0.25f);
    // With 0 samples there is no step to compute, yet the new gain must be taken over, or a later
    // block would ramp from a stale start.
    juce::AudioBuffer<double> empty (2, 0);
    gain.process (empty);
    EXPECT_EQ (gain.previous.load(), 0.25);
}

TEST (RampedGain, SetGainImmediatelyClampsAndNonFiniteIsIgnored)
{
    struct Case
    {
        float value;
        double stored;
    };

    const Case cases[] = { { 250.0f, 100.0 }, { -1.0f, 0.0 }, { INFINITY, 100.0 },
                           { 0.3f, static_cast<double> (0.3f) }, { NAN, static_cast<double> (0.3f) } };

    // One object runs through the cases, so their order matters: infinity follows a stored 0,
    // which tells clamping to 100 from ignoring, and NaN must keep the 0.3f set just before it.
    RampedGain gain;
    for (const auto& tc : cases)
    {
        gain.setGainImmediately (tc.value);
        EXPECT_EQ (gain.previous.load(), tc.stored) << tc.value;
        EXPECT_EQ (gain.target.load(), tc.stored) << tc.value;
    }

    gain.setGain (NAN);
    gain.setGain (INFINITY);
    EXPECT_EQ (gain.target.load(), static_cast<double> (0.3f));
}

TEST (RampedGain, GainChangesFromAnotherThreadKeepOutputBetweenTheGains)
{
    RampedGain gain;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            gain.setGain ((i % 2) == 0 ? 0.5f : 2.0f);
    });

    for (int block = 0; block < 2000; ++block)
    {
        auto buffer = ones (2, 16);
        gain.process (buffer);
        for (int i = 0; i < 16; ++i)
        {
            const double v = buffer.getSample (1, i);
            ASSERT_GE (v, 0.5 - 1e-12);
            ASSERT_LE (v, 2.0 + 1e-12);
        }
    }

    done = true;
    writer.join();
}

// A gain that rests scales by itself (unity leaves the samples as they are, also NaN, infinity and -0): the
// same bits as the ramp whose every step adds 0.
TEST (RampedGain, RestingGainGivesTheRampsBits)
{
    const double specials[] { -0.0, 0.0, std::nan (""), INFINITY, -1.0e-310, 0.7, -3.25 };
    // A gain of 0 is not the same as clearing: infinity times 0 is NaN, and -3.25 times 0 is -0.
    for (const float gain : { 1.0f, 0.5f, 37.0f, 0.0f })
    {
        RampedGain resting;
        resting.setGainImmediately (gain);

        juce::AudioBuffer<double> buffer (2, 7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 7; ++i)
                buffer.setSample (ch, i, specials[(size_t) ((i + ch) % 7)]);
        resting.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 7; ++i)
            {
                // The ramp: g starts at the gain and adds (end - start) / n = 0 per sample.
                double g = (double) gain;
                for (int j = 0; j < i; ++j)
                    g += 0.0;
                const double expected = specials[(size_t) ((i + ch) % 7)] * g;
                const double got = buffer.getSample (ch, i);
                // memcmp tells -0 from 0, which == does not. Two NaNs count as equal whatever
                // their bits.
                EXPECT_TRUE (std::memcmp (&expected, &got, sizeof (double)) == 0 || (std::isnan (expected) && std::isnan (got)))
                    << gain << " " << ch << " " << i << ": " << got << " instead of " << expected;
            }
    }
}
