#include <gtest/gtest.h>

#include "engine/stk/DSPContext.h"
#include "engine/stk/DelayL.h"
#include "support/CerrCapture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
const char* const tooBig = "\nDelayL::setDelay: argument too big ... setting to maximum!\n\n";
const char* const belowZero = "\nDelayL::setDelay: argument less than zero ... setting to zero!\n\n";

// Starts from whatever the delay line already holds and does not clear it, so leftover contents
// add to the result. Callers use this to show that the ring is silent.
std::vector<double> impulseResponse (stk::DelayL& delay, int length)
{
    std::vector<double> out;
    for (int i = 0; i < length; ++i)
        out.push_back (delay.tick (i == 0 ? 1.0 : 0.0));
    return out;
}
} // namespace

TEST (DelayL, ImpulseResponseTable)
{
    struct Case
    {
        double requested;
        double effective; // delay in use afterwards
        const char* warning;
    };

    // The largest usable delay is the maximum itself: 4095.5 is already too big and becomes 4095,
    // losing its fraction. Out-of-range requests are clamped with a warning rather than rejected.
    const Case cases[] = {
        { 0.0, 0.0, "" },        { 1.0, 1.0, "" },       { 1.5, 1.5, "" },         { 100.25, 100.25, "" },
        { 4095.0, 4095.0, "" },  { 5000.0, 4095.0, tooBig }, { 4095.5, 4095.0, tooBig }, { -3.0, 0.0, belowZero },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.requested);
        stk::DSPContext context;
        stk::DelayL delay (&context, 0.0, 4095);

        // Fill the ring first, so that stale contents would show up in the response.
        for (int i = 0; i < 5000; ++i)
            delay.tick (0.0);

        // Capturing starts after construction and filling, so the text compared below comes from
        // setDelay alone.
        CerrCapture capture;
        delay.setDelay (tc.requested);
        EXPECT_EQ (capture.text(), tc.warning);
        EXPECT_EQ (delay.getDelay(), tc.effective);

        // 4200 samples leave room for the longest case, where the impulse emerges at sample 4095,
        // plus a tail that must stay zero.
        const auto out = impulseResponse (delay, 4200);
        // For 100.25 this gives whole = 100 and frac = 0.25, so 0.75 is expected at sample 100 and
        // 0.25 at sample 101. A whole delay has frac = 0 and yields a single 1.0.
        const auto whole = static_cast<int> (std::floor (tc.effective));
        const double frac = tc.effective - whole;

        for (int i = 0; i < 4200; ++i)
        {
            double expected = 0.0;
            if (i == whole)
                expected = 1.0 - frac;
            else if (i == whole + 1)
                expected = frac;
            ASSERT_NEAR (out[static_cast<size_t> (i)], expected, 1e-12) << "sample " << i;
        }
        EXPECT_EQ (delay.lastOut(), out.back());
    }
}

TEST (DelayL, DelayZeroReturnsCurrentInputAndFractionalMixesNeighbours)
{
    stk::DSPContext context;
    stk::DelayL zero (&context, 0.0, 4095);
    stk::DelayL half (&context, 1.5, 4095);

    const double input[] = { 3.0, 5.0, 11.0, -7.0 };
    std::vector<double> zeroOut, halfOut;
    for (double x : input)
    {
        zeroOut.push_back (zero.tick (x));
        halfOut.push_back (half.tick (x));
    }

    EXPECT_EQ (zeroOut, (std::vector<double> { 3.0, 5.0, 11.0, -7.0 }));
    // With 1.5 samples of delay the fourth output is (11 + 5) / 2 = 8, and the second is (3 + 0) /
    // 2 = 1.5 because the ring starts silent.
    EXPECT_EQ (halfOut, (std::vector<double> { 0.0, 1.5, 4.0, 8.0 })); // mean of the inputs 1 and 2 back
}

TEST (DelayL, ConstructorRejectsImpossibleArguments)
{
    struct Case
    {
        double delay;
        unsigned long maximum;
        const char* message;
    };

    // A negative delay and a zero maximum share one message; a delay beyond the maximum, 20
    // against 10, has its own.
    const Case cases[] = {
        { -1.0, 10, "DelayL::DelayL: delay must be >= 0.0, maxDelay must be > 0!" },
        { 0.0, 0, "DelayL::DelayL: delay must be >= 0.0, maxDelay must be > 0!" },
        { 20.0, 10, "DelayL::DelayL: maxDelay must be > than delay argument!" },
    };

    for (const auto& tc : cases)
    {
        stk::DSPContext context;
        CerrCapture capture;
        try
        {
            stk::DelayL delay (&context, tc.delay, tc.maximum);
            // Reached only if the constructor returns. It records a failure without leaving the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << tc.delay << ", " << tc.maximum;
        }
        catch (stk::StkError& error)
        {
            EXPECT_EQ (error.getMessage(), tc.message);
            EXPECT_EQ (error.getType(), stk::StkError::FunctionArgument);
        }
        EXPECT_EQ (capture.text(), std::string ("\n") + tc.message + "\n\n");
    }
}

TEST (DelayL, SmoothedDelayGlidesExponentiallyTowardTarget)
{
    for (double rate : { 44100.0, 88200.0 })
    {
        SCOPED_TRACE (rate);
        stk::DSPContext context;
        stk::DelayL delay (&context, 0.0, 4095);
        delay.prepare ({ rate, 256, 1 });
        delay.smoothDelay = true;
        delay.setTargetDelay (100.0);
        EXPECT_EQ (delay.getDelay(), 0.0); // no jump: the glide happens in the ticks

        // The fraction of the remaining distance covered per tick, about 0.001 at 44.1 kHz and
        // 0.0005 at 88.2 kHz. Halving it at twice the rate keeps the glide equally long in
        // seconds. The product is formed in float, so its rounding is part of the expected value.
        const double c = static_cast<double> (0.001f * 44100.0f) / rate;
        delay.tick (0.0);
        EXPECT_NEAR (delay.getDelay(), 100.0 * c, 1e-9); // about 0.1 samples at 44.1 kHz

        for (int n = 2; n <= 3000; ++n)
        {
            delay.tick (0.0);
            if (n % 500 == 0)
            {
                // Each tick leaves 1 - c of the distance, hence the power of n. At 44.1 kHz, tick
                // 1000 gives 100 * (1 - 0.999^1000), about 63.2.
                ASSERT_NEAR (delay.getDelay(), 100.0 * (1.0 - std::pow (1.0 - c, n)), 1e-6) << "tick " << n;
            }
        }

        // After 43000 ticks at 88.2 kHz a pure exponential would still be about 5e-8 short of 100,
        // so the exact comparison below holds only if the glide ends by landing on its target.
        for (int n = 0; n < 40000; ++n)
            delay.tick (0.0);
        EXPECT_EQ (delay.getDelay(), 100.0); // snapped exactly
    }
}

TEST (DelayL, SmoothedTargetBeyondRingWarnsEveryTick)
{
    stk::DSPContext context;
    stk::DelayL delay (&context, 0.0, 100);
    delay.prepare ({ 44100.0, 256, 1 });
    delay.smoothDelay = true;
    delay.setTargetDelay (5000.0);

    CerrCapture capture;
    // The smoothed value heads for 5000 at 0.001 of the distance per tick, so it passes 100 at
    // about tick 21. The delay in use stays clamped at 100 from then on.
    for (int i = 0; i < 20000; ++i)
        delay.tick (0.0);
    EXPECT_EQ (delay.getDelay(), 100.0);

    // Only the ticks after the smoothed value passed the ring size warn, and each of those does.
    capture.clear();
    delay.tick (0.0);
    delay.tick (0.0);
    EXPECT_EQ (capture.text(), std::string (tooBig) + tooBig);
}

TEST (DelayL, SetMaximumDelayGrowsSilentRingAndKeepsTheDelay)
{
    stk::DSPContext context;
    stk::DelayL delay (&context, 100.0, 4095);

    for (int i = 0; i < 50; ++i)
        delay.tick (1.0);

    delay.setMaximumDelay (2000); // below the ring size: nothing changes
    EXPECT_EQ (delay.getMaximumDelay(), 4095u);
    delay.tick (1.0); // sample 51 (the ring holds 51 ones now)

    delay.setMaximumDelay (8000);
    EXPECT_EQ (delay.getMaximumDelay(), 8000u);
    EXPECT_EQ (delay.getDelay(), 100.0);

    // The ring is silent and the impulse still comes out exactly 100 samples later.
    const auto out = impulseResponse (delay, 8100);
    // Had the 51 ones survived the growth, they would come out at samples 49 to 99. Exact equality
    // is possible because a whole delay involves no interpolation between samples.
    for (int i = 0; i < 8100; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], i == 100 ? 1.0 : 0.0) << "sample " << i;
}

TEST (DelayL, TinyDelayAtRingStartDoesNotBlowUp)
{
    // 4096 - 1e-14 rounds to 4096: the read position must wrap to 0, not interpolate by a factor of 4096.
    stk::DSPContext context;
    stk::DelayL delay (&context, 0.0, 4095);
    delay.setDelay (1e-14);
    EXPECT_NEAR (delay.tick (1.0), 1.0, 1e-12);
    EXPECT_NEAR (delay.tick (0.5), 0.5, 1e-12);
}

TEST (DelayL, NaNDelayIsIgnoredAndFramesTickMatchesSampleTick)
{
    stk::DSPContext context;
    stk::DelayL bySample (&context, 2.5, 64);
    stk::DelayL byFrames (&context, 2.5, 64);

    bySample.setDelay (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (bySample.getDelay(), 2.5);

    stk::StkFrames frames;
    frames.resize (16, 3, 9.0); // channel 1 carries the signal, the others must stay untouched
    std::vector<double> expected;
    for (size_t f = 0; f < 16; ++f)
    {
        // Squares make neighbouring samples differ by varying amounts, so an offset of one sample
        // shows. At f = 5 the output is the mean of 9 and 4, which is 6.5.
        frames[f * 3 + 1] = static_cast<double> (f * f);
        expected.push_back (bySample.tick (static_cast<double> (f * f)));
    }

    // Works in place: channel 1 is read as input and overwritten with the delayed signal.
    byFrames.tick (frames, 1);
    for (size_t f = 0; f < 16; ++f)
    {
        EXPECT_EQ (frames[f * 3 + 1], expected[f]);
        EXPECT_EQ (frames[f * 3], 9.0);
        EXPECT_EQ (frames[f * 3 + 2], 9.0);
    }
    EXPECT_EQ (byFrames.lastOut(), expected.back());

    byFrames.clear();
    EXPECT_EQ (byFrames.lastOut(), 0.0);
    EXPECT_EQ (byFrames.tick (0.0), 0.0);
    EXPECT_EQ (byFrames.tick (0.0), 0.0);
    // Three ticks are needed to prove the ring was cleared. With a delay of 2.5, the third still
    // reads three samples back, where the last input was 225, and would return 112.5.
    EXPECT_EQ (byFrames.tick (0.0), 0.0);
}

TEST (DelayL, BlockProcessMatchesSampleTicks)
{
    // process() gives tick()'s output bit for bit and leaves the line where the ticks leave it: gliding and
    // fixed delays, targets changed between blocks (fractional, beyond the ring with its warning), a NaN input,
    // and blocks of 0, 1 and odd lengths.
    for (const bool glide : { true, false })
    {
        SCOPED_TRACE (glide);
        stk::DSPContext context;
        stk::DelayL byBlock (&context, 0.0, 300), bySample (&context, 0.0, 300);
        for (auto* line : { &byBlock, &bySample })
        {
            line->prepare ({ 48000.0, 512, 1 });
            line->smoothDelay = glide;
            line->setMaximumDelay (300);
        }

        const int lengths[] { 0, 1, 7, 64, 513, 3, 0, 1, 256, 1000 };
        const double targets[] { 17.25, 1.0, 299.5, 4000.0, 0.3, 120.0, 64.0, 1.5, 250.125, 33.0 };
        CerrCapture blockWarnings;
        std::vector<double> block, samples;
        int at = 0;
        for (size_t k = 0; k < std::size (lengths); ++k)
        {
            byBlock.setTargetDelay (targets[k]);
            bySample.setTargetDelay (targets[k]);

            block.resize ((size_t) lengths[k]);
            for (int i = 0; i < lengths[k]; ++i)
                block[(size_t) i] = at + i == 900 ? std::numeric_limits<double>::quiet_NaN() : std::sin (0.01 * (at + i));
            samples = block;

            blockWarnings.clear();
            byBlock.process (block.data(), lengths[k]);
            const std::string fromBlock = blockWarnings.text();
            blockWarnings.clear();
            for (auto& x : samples)
                x = bySample.tick (x);
            EXPECT_EQ (fromBlock, blockWarnings.text()) << "block " << k;

            for (int i = 0; i < lengths[k]; ++i)
            {
                const double a = block[(size_t) i], b = samples[(size_t) i];
                ASSERT_TRUE ((std::isnan (a) && std::isnan (b)) || a == b) << "sample " << at + i << ": " << a << " " << b;
            }
            ASSERT_EQ (byBlock.getDelay(), bySample.getDelay()) << "block " << k;
            ASSERT_EQ (byBlock.lastOut(), bySample.lastOut()) << "block " << k;
            at += lengths[k];
        }
    }
}

TEST (DelayL, BlockProcessMatchesSampleTicksWithTheDelayAtRest)
{
    // A gliding line whose smoother has come to rest on its target (in the first, long block) gives tick()'s
    // output bit for bit through whole blocks at rest:
    // delays whose positions are exact (whole, binary fractions, 0 and the ring's longest) and others (a third,
    // a tenth), over many wraps of the ring, with blocks of 1 and odd lengths, and a new target that starts a
    // glide in the middle of the run.
    for (const double target : { 1.0, 17.25, 0.0, 99.0, 64.0 + 1.0 / 1024.0, 100.0 / 3.0, 0.1, 98.5 })
    {
        SCOPED_TRACE (target);
        stk::DSPContext context;
        stk::DelayL byBlock (&context, 0.0, 99), bySample (&context, 0.0, 99);
        for (auto* line : { &byBlock, &bySample })
        {
            line->prepare ({ 48000.0, 512, 1 });
            line->smoothDelay = true;
            line->setTargetDelay (target);
            line->setDelay (target);
        }

        std::vector<double> block, samples;
        int at = 0;
        int blocks = 0;
        for (const int length : { 30000, 1, 7, 300, 1, 513, 64, 0, 999, 30000, 5, 3 })
        {
            if (++blocks == 10)
            {
                byBlock.setTargetDelay (40.5);
                bySample.setTargetDelay (40.5);
            }
            block.resize ((size_t) length);
            for (int i = 0; i < length; ++i)
                block[(size_t) i] = std::sin (0.37 * (at + i)) + 0.001 * (at + i);
            samples = block;

            byBlock.process (block.data(), length);
            for (auto& x : samples)
                x = bySample.tick (x);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (std::memcmp (&block[(size_t) i], &samples[(size_t) i], sizeof (double)), 0)
                    << "sample " << at + i << ": " << block[(size_t) i] << " " << samples[(size_t) i];
            ASSERT_EQ (byBlock.getDelay(), bySample.getDelay()) << "after sample " << at;
            at += length;
        }
    }
}
