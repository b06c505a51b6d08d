/*
 * Checks a table-lookup sine oscillator against std::sin, along with its shared table, its
 * response to sample rate changes and its reset. The context broadcasts a new rate to the
 * oscillators registered with it, and each one rescales its table step, so the tests depend on the
 * order of setFrequency and setSampleRate.
 */
#include <gtest/gtest.h>

#include "engine/stk/DSPContext.h"
#include "engine/stk/SineWave.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

TEST (SineWave, FollowsStdSinAcrossFrequenciesAndRates)
{
    struct Case
    {
        double rate, frequency;
    };

    const Case cases[] = { { 44100.0, 1.0 },     { 44100.0, 440.0 },  { 44100.0, 10000.0 },
                           { 48000.0, 20000.0 }, { 96000.0, -1000.0 }, { 22050.0, 5512.5 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (std::to_string (tc.frequency) + " Hz at " + std::to_string (tc.rate));
        stk::DSPContext context;
        context.setSampleRate (tc.rate);
        stk::SineWave sine (&context);
        sine.setFrequency (tc.frequency);

        for (int n = 0; n < 20000; ++n)
        {
            // The phase is computed afresh from n, so drift in the oscillator's running phase
            // shows up as error. Interpolation alone accounts for up to (2 pi / 2048)^2 / 8, about
            // 1.2e-6, of the tolerance.
            const double expected = std::sin (twoPi * tc.frequency * n / tc.rate);
            ASSERT_NEAR (sine.tick(), expected, 2.5e-6) << "sample " << n; // linear interpolation of 2048 points
        }
    }
}

TEST (SineWave, SharedTableHoldsOneTurnPlusGuardPoint)
{
    const double* table = stk::SineWave::getTable();
    EXPECT_EQ (table[0], 0.0);
    // A quarter turn is 2048 / 4 = 512 points.
    EXPECT_NEAR (table[512], 1.0, 1e-15);
    EXPECT_NEAR (table[1536], -1.0, 1e-15);
    EXPECT_NEAR (table[2048], 0.0, 1e-13);

    stk::DSPContext a, b;
    stk::SineWave first (&a), second (&b);
    EXPECT_EQ (stk::SineWave::getTable(), table); // one table for every oscillator
}

TEST (SineWave, RateBroadcastKeepsFrequencyUnlessIgnored)
{
    stk::DSPContext context;
    stk::SineWave sine (&context), other (&context);
    sine.setFrequency (440.0);
    other.setFrequency (1.0);
    // The rate is in table points per sample: 2048 * 440 / 44100.
    EXPECT_NEAR (sine.getRate(), 20.4336, 1e-4);

    context.setSampleRate (88200.0);
    EXPECT_NEAR (sine.getRate(), 2048.0 * 440.0 / 88200.0, 1e-12);
    EXPECT_NEAR (other.getRate(), 2048.0 / 88200.0, 1e-15);

    context.ignoreSampleRateChange = true;
    context.setSampleRate (44100.0);
    EXPECT_NEAR (sine.getRate(), 2048.0 * 440.0 / 88200.0, 1e-12);

    // A destroyed oscillator has left the context: a later broadcast only reaches the living ones.
    context.ignoreSampleRateChange = false;
    {
        auto temporary = std::make_unique<stk::SineWave> (&context);
        temporary->setFrequency (100.0);
    }
    context.setSampleRate (22050.0);
    // The ignored change is not made up for: the step of 10.2168 is scaled by 44100 / 22050 to
    // 20.4336, not set to the 40.867 that 440 Hz would need at 22050 Hz.
    EXPECT_NEAR (sine.getRate(), 2048.0 * 440.0 / 44100.0, 1e-12);
}

TEST (SineWave, ResetAndFramesForm)
{
    stk::DSPContext context;
    stk::SineWave sine (&context), reference (&context);
    sine.setFrequency (1000.0);
    reference.setFrequency (1000.0);

    stk::StkFrames frames;
    frames.resize (64, 2, 5.0);
    // Writes only channel 1 of the interleaved pair; channel 0 must keep its fill value of 5.0.
    sine.tick (frames, 1);
    for (size_t f = 0; f < 64; ++f)
    {
        EXPECT_EQ (frames[f * 2 + 1], reference.tick());
        EXPECT_EQ (frames[f * 2], 5.0);
    }
    EXPECT_EQ (sine.lastOut(), reference.lastOut());

    sine.reset();
    EXPECT_EQ (sine.lastOut(), 0.0);
    EXPECT_EQ (sine.tick(), 0.0); // back at the start of the table

    stk::StkFrames empty;
    empty.resize (0, 1);
    sine.tick (empty);
    EXPECT_EQ (sine.lastOut(), 0.0);
}

TEST (SineWave, NonFiniteFrequencyGivesDefinedOutput)
{
    stk::DSPContext context;
    stk::SineWave sine (&context);
    sine.setFrequency (std::nan (""));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (sine.tick()));

    // Finite, but the step is about 4.6e298 points, where subtracting 2048 no longer changes a
    // double, so wrapping one turn at a time would never finish.
    sine.setFrequency (1.0e300);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (sine.tick()));
}
