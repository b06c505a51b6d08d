/*
 * Checks a fractional delay line that works in place, one value at a time or in blocks with a
 * delay time per sample. A request is clamped to the ring, the delay in use glides towards it, and
 * the output is read between two stored samples. The first tests set the smoothing factor to 1 so
 * that the glide drops out and exact delays can be compared. The last two take the per-sample path
 * as the reference for the block form, and the block form as the reference for the pair form.
 */
#include "engine/SmoothedDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
SmoothedDelayLine makeLine (double rate = 44100.0, double seconds = 0.2)
{
    SmoothedDelayLine line;
    line.prepare ({ rate, 512, 1 }, seconds);
    line.setSmoothingFactor (1.0f); // the delay in use follows the request at once
    return line;
}

// Feeds a single 1 followed by zeros, so the index of a non-zero output is the delay in samples
// and its value is the interpolation weight.
std::vector<double> impulseResponse (SmoothedDelayLine& line, int length)
{
    std::vector<double> out ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double x = i == 0 ? 1.0 : 0.0;
        line.process (&x);
        out[(size_t) i] = x;
    }
    return out;
}
} // namespace

TEST (SmoothedDelayLine, RingIsSizedForTheMaximum)
{
    auto line = makeLine();
    // 0.2 s at 44.1 kHz is 8820 samples. The ring holds one more, because at the longest delay it
    // must keep the newest sample as well as the one 8820 back.
    EXPECT_EQ (line.getRingSize(), 8821u);

    line.setDelayMs (500.0f);
    EXPECT_FLOAT_EQ (line.getDelayMs(), 200.0f);
    EXPECT_FLOAT_EQ (line.getDelaySamples(), 8820.0f);

    line.setDelayMs (-3.0f);
    EXPECT_FLOAT_EQ (line.getDelayMs(), 0.0f);
    EXPECT_FLOAT_EQ (line.getDelaySamples(), 0.0f);

    line.setDelayMs (1.1f);
    // NaN must leave the last valid request in place, here 1.1 ms.
    line.setDelayMs (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (line.getDelayMs(), 1.1f);
}

TEST (SmoothedDelayLine, ImpulseTable)
{
    struct Case
    {
        double delay;
        std::vector<std::pair<int, double>> expected; // (index, value); every other index is 0
    };

    // A fractional delay splits the impulse linearly over its two neighbours: 100.25 gives 1 -
    // 0.25 = 0.75 at index 100 and 0.25 at 101. The last case uses the full length of the ring.
    const std::vector<Case> cases {
        { 0.0, { { 0, 1.0 } } },
        { 1.0, { { 1, 1.0 } } },
        { 1.5, { { 1, 0.5 }, { 2, 0.5 } } },
        { 100.25, { { 100, 0.75 }, { 101, 0.25 } } },
        { 8820.0, { { 8820, 1.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        auto line = makeLine();
        line.setDelaySamples (c.delay);
        // 8821 outputs are just enough to see the impulse of the longest delay, which arrives at
        // index 8820.
        const auto out = impulseResponse (line, 8821);

        std::vector<double> expected (out.size(), 0.0);
        for (const auto& [index, value] : c.expected)
            expected[(size_t) index] = value;

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], expected[i], 1.0e-7) << "index " << i;
    }
}

TEST (SmoothedDelayLine, ReadStaysInsideTheRingForAnyRequest)
{
    // A ring of 11 samples holding 1, 2, 3, ...: the longest possible delay is 10 samples.
    struct Case
    {
        double request;
        double expectedDelay;
    };

    // 10.5 is cut to 10 and not interpolated, since its second neighbour would lie 11 samples
    // back, outside the ring.
    for (const auto& c : { Case { 1.0e9, 10.0 }, Case { 10.5, 10.0 }, Case { -50.0, 0.0 },
                           Case { std::numeric_limits<double>::infinity(), 10.0 },
                           Case { -std::numeric_limits<double>::infinity(), 0.0 } })
    {
        SCOPED_TRACE (c.request);
        auto line = makeLine (1000.0, 0.01);
        ASSERT_EQ (line.getRingSize(), 11u);
        line.setDelaySamples (c.request);

        for (int i = 1; i <= 40; ++i)
        {
            double x = i;
            line.process (&x);
            // The input counts up by 1, so input minus output is the delay: at i = 12 a delay of
            // 10 returns 2. Earlier outputs can still come from the silence before the count and
            // are only checked for being finite.
            if (i > 11)
                ASSERT_DOUBLE_EQ (x, i - c.expectedDelay) << "sample " << i;
            ASSERT_TRUE (std::isfinite (x));
        }
    }
}

TEST (SmoothedDelayLine, DelayGlidesTowardTheRequest)
{
    auto line = makeLine();
    line.setSmoothingFactor (0.0008317f);
    line.setDelaySamples (48.51);

    double x = 0.0;
    line.process (&x);
    // The delay starts at 0 and each sample covers the fraction 0.0008317 of the remaining
    // distance, so the first step is about 0.0403 samples.
    EXPECT_NEAR (line.getCurrentDelay(), 48.51 * 0.0008317, 1.0e-5);

    for (int n = 2; n <= 2000; ++n)
        line.process (&x);

    // The distance left shrinks by the factor 1 - 0.0008317 per sample. After 2000 samples about
    // 19 % of it remains, which puts the delay near 39.3.
    const double expected = 48.51 * (1.0 - std::pow (1.0 - 0.0008317, 2000.0));
    EXPECT_NEAR (line.getCurrentDelay(), expected, 1.0e-3);
}

TEST (SmoothedDelayLine, SmoothingPercentMapping)
{
    SmoothedDelayLine line;
    // The scale runs backwards: more percent means a smaller factor and so a slower glide.
    line.setSmoothing (0.0f);
    EXPECT_NEAR (line.getSmoothingFactor(), 0.001f, 1.0e-9f);
    line.setSmoothing (100.0f);
    EXPECT_NEAR (line.getSmoothingFactor(), 0.00001f, 1.0e-9f);
}

TEST (SmoothedDelayLine, UnpreparedLinePassesSamples)
{
    SmoothedDelayLine line;
    line.setDelaySamples (10.0);
    double x = 0.25;
    line.process (&x);
    EXPECT_EQ (x, 0.25);
}

TEST (SmoothedDelayLine, ModulatedBlockEqualsSetAndProcessPerSample)
{
    // Delay times that glide, jump past the ring, go negative and are NaN: the block form matches exactly.
    SmoothedDelayLine perSample, block;
    for (auto* line : { &perSample, &block })
    {
        line->prepare ({ 48000.0, 512, 1 }, 0.01);
        line->setSmoothingFactor (0.01f);
    }

    std::vector<double> expected (3000), actual;
    std::vector<float> delays (expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        expected[i] = std::sin (0.02 * (double) i);
        // 10 ms is the longest delay here, so 50 ms gets clamped. In the last third -1 ms clamps
        // to 0, and a NaN keeps the request before it.
        delays[i] = i < 1000 ? 2.0f + std::sin (0.001f * (float) i) : i < 2000 ? 50.0f : i % 7 == 0 ? NAN : -1.0f;
    }
    // Copy the input before the loop below overwrites expected in place.
    actual = expected;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        perSample.setDelayMs (delays[i]);
        perSample.process (&expected[i]);
    }
    // 3000 is a multiple of 300, so the last block ends with the data. The glide and the ring
    // position must carry over from call to call.
    for (size_t start = 0; start < actual.size(); start += 300)
        block.processModulated (&actual[start], &delays[start], 300);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (actual[i], expected[i]) << i;
    EXPECT_EQ (block.getCurrentDelay(), perSample.getCurrentDelay());
    EXPECT_EQ (block.getDelayMs(), perSample.getDelayMs());
}

TEST (SmoothedDelayLine, PairEqualsEachLineOnItsOwn)
{
    // Two lines of different lengths and smoothing fed the same delay times (gliding, past either ring, NaN).
    SmoothedDelayLine a, b, referenceA, referenceB;
    for (auto* line : { &a, &referenceA })
        line->prepare ({ 48000.0, 512, 1 }, 0.01);
    for (auto* line : { &b, &referenceB })
    {
        line->prepare ({ 44100.0, 512, 1 }, 0.02);
        line->setSmoothingFactor (0.002f);
    }

    std::vector<double> x (2000), y (2000);
    std::vector<float> delays (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = std::sin (0.03 * (double) i);
        y[i] = std::cos (0.011 * (double) i);
        // From sample 1000 on, 15 ms is past the 10 ms of a but fits the 20 ms of b, so the two
        // lines settle on different delays.
        delays[i] = i % 500 == 7 ? NAN : i < 1000 ? 1.0f + 0.5f * std::sin (0.002f * (float) i) : 15.0f;
    }
    auto expectedX = x, expectedY = y;
    referenceA.processModulated (expectedX.data(), delays.data(), (int) x.size());
    referenceB.processModulated (expectedY.data(), delays.data(), (int) y.size());
    SmoothedDelayLine::processModulatedPair (a, x.data(), b, y.data(), delays.data(), (int) x.size());

    EXPECT_EQ (x, expectedX);
    EXPECT_EQ (y, expectedY);
    EXPECT_EQ (a.getCurrentDelay(), referenceA.getCurrentDelay());
    EXPECT_EQ (b.getCurrentDelay(), referenceB.getCurrentDelay());

    // Two lines in step (the two channels of a unit, which share their read positions): the same, in pieces,
    // and still in step afterwards.
    SmoothedDelayLine c, d, referenceC, referenceD;
    for (auto* line : { &c, &d, &referenceC, &referenceD })
        line->prepare ({ 48000.0, 512, 1 }, 0.01);
    // The pair call above wrote its output over x and y, so the input has to be built again.
    x.assign (x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = std::sin (0.03 * (double) i);
        y[i] = std::cos (0.011 * (double) i);
    }
    expectedX = x;
    expectedY = y;
    referenceC.processModulated (expectedX.data(), delays.data(), (int) x.size());
    referenceD.processModulated (expectedY.data(), delays.data(), (int) y.size());
    for (int start = 0; start < (int) x.size(); start += 333)
    {
        // 2000 is six pieces of 333 and a last one of 2.
        const int n = std::min (333, (int) x.size() - start);
        SmoothedDelayLine::processModulatedPair (c, x.data() + start, d, y.data() + start, delays.data() + start, n);
    }
    EXPECT_EQ (x, expectedX);
    EXPECT_EQ (y, expectedY);
    // Sharing read positions must not leave the second line behind: d needs its own delay and both
    // indices advanced as if it had run alone.
    EXPECT_EQ (d.getCurrentDelay(), referenceD.getCurrentDelay());
    EXPECT_EQ (d.getWriteIndex(), referenceD.getWriteIndex());
    EXPECT_EQ (d.getReadIndex(), referenceD.getReadIndex());
}
