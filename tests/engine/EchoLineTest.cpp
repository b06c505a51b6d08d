#include "engine/EchoLine.h"

#include "engine/stk/DSPContext.h"
#include "engine/stk/DelayL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
/** A DelayL as the echo used it before: its whole ring, no smoothing. */
struct WholeRing
{
    explicit WholeRing (unsigned long maximumDelay) : line (&context, 0.0, maximumDelay) {}
    stk::DSPContext context;
    stk::DelayL line;
};

/** Delays that wander over 1 .. longest samples, with whole and fractional values, changing every few samples. */
double wanderingDelay (std::mt19937& random, double longest)
{
    std::uniform_real_distribution<double> delay (1.0, longest);
    const double d = delay (random);
    return (random() % 3 == 0) ? std::floor (d) : d;
}
} // namespace

// Given single-precision values (as the echo's waveshaper writes), the line gives the whole ring's output bit for
// bit: with every sample kept, and with only the samples its delays reach kept (the older ones read as the
// silence the ring held), also when the ring grows (silenced) or is asked for less (kept), and after a clear.
TEST (EchoLine, GivesTheWholeRingsOutputExactlyWhileItsDelaysStayWithinWhatItKeeps)
{
    struct Case
    {
        unsigned long keptDelay;
        double longestDelay;
    };
    const Case cases[] { { 4000, 4000.0 }, { 300, 300.0 }, { 1, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keptDelay);
        WholeRing reference (4001);
        stk::EchoLine line;
        line.setSize (4001, c.keptDelay);
        line.setDelay (4000.0);
        reference.line.setDelay (4000.0);

        std::mt19937 random (11);
        std::normal_distribution<double> signal (0.0, 0.5);
        for (int i = 0; i < 60000; ++i)
        {
            if (i == 20000)
            {
                // A longer ring: both silence it and keep the delay.
                reference.line.setMaximumDelay (6001);
                line.setSize (6001, c.keptDelay);
            }
            if (i == 30000)
            {
                // A shorter request changes nothing.
                reference.line.setMaximumDelay (2001);
                line.setSize (2001, c.keptDelay);
            }
            if (i == 45000)
            {
                reference.line.clear();
                line.clear();
            }
            if (i % 7 == 0 && i > 100)
            {
                const double d = wanderingDelay (random, c.longestDelay);
                reference.line.setDelay (d);
                line.setDelay (d);
            }

            const double x = static_cast<double> (static_cast<float> (signal (random)));
            const double expected = reference.line.tick (x);
            const double got = line.tick (x);
            ASSERT_EQ (std::memcmp (&expected, &got, sizeof (double)), 0) << "sample " << i << ": " << got
                                                                          << " instead of " << expected;
        }
        EXPECT_EQ (line.getKeptSamples(), std::min<std::size_t> (c.keptDelay + 2, 6002));
        EXPECT_EQ (line.getMaximumDelay(), 6001u);
    }
}

// Delays under two samples, down to 0 (which reads the sample just written and, as the next position, the oldest
// one of the ring), with every sample kept and with few kept: the whole ring's output bit for bit.
TEST (EchoLine, ShortestDelaysGiveTheWholeRingsOutput)
{
    for (const unsigned long keptDelay : { 63ul, 3ul, 1ul })
    {
        SCOPED_TRACE (keptDelay);
        WholeRing reference (63);
        stk::EchoLine line;
        line.setSize (63, keptDelay);

        std::mt19937 random (5);
        std::normal_distribution<double> signal (0.0, 0.5);
        std::uniform_real_distribution<double> delay (0.0, 2.0);
        for (int i = 0; i < 4000; ++i)
        {
            if (i % 3 == 0)
            {
                const double d = i % 9 == 0 ? std::floor (delay (random)) : delay (random);
                reference.line.setDelay (d);
                line.setDelay (d);
            }

            const double x = static_cast<double> (static_cast<float> (signal (random)));
            const double expected = reference.line.tick (x);
            const double got = line.tick (x);
            ASSERT_EQ (std::memcmp (&expected, &got, sizeof (double)), 0) << "sample " << i << ": " << got
                                                                          << " instead of " << expected;
        }
    }
}

// Right after the ring starts (or is silenced) every delay reads silence until the sample it reaches has been
// written, however long the delay and however little is kept.
TEST (EchoLine, ADelayBeyondWhatWasWrittenReadsSilence)
{
    stk::EchoLine line;
    line.setSize (864001, 100);
    line.setDelay (864000.0);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (line.tick (0.9), 0.0) << i;
}

// A new kept length at the same ring carries the newest samples across.
TEST (EchoLine, ANewKeptLengthCarriesTheNewestSamples)
{
    stk::EchoLine line;
    line.setSize (1000, 1000);
    line.setDelay (50.0);
    for (int i = 0; i < 400; ++i)
        line.tick (static_cast<double> (i));

    line.setSize (1000, 60);
    EXPECT_EQ (line.getKeptSamples(), 62u);
    // The sample written 50 steps before the next one: 400 - 50.
    EXPECT_EQ (line.tick (400.0), 350.0);
    line.setSize (1000, 1000);
    EXPECT_EQ (line.tick (401.0), 351.0);
    // The samples older than the 62 kept read as silence.
    line.setDelay (100.0);
    EXPECT_EQ (line.tick (402.0), 0.0);
}

// A delay left unchanged reads after every tick as if it were set again: for single-precision delays (whole,
// fractional, the shortest, the ring's longest and beyond it, held at its end), across the ring's wrap, with all
// and with few samples kept, a line given its delay only when it changes gives bit for bit what one given it
// before every sample gives.
TEST (EchoLine, AnUnchangedDelayNeedsNoNewReadPosition)
{
    for (const unsigned long keptDelay : { 300ul, 40ul })
    {
        SCOPED_TRACE (keptDelay);
        stk::EchoLine everySample, onChange;
        for (auto* line : { &everySample, &onChange })
            line->setSize (300, keptDelay);

        std::mt19937 random (38);
        std::normal_distribution<double> signal (0.0, 0.5);
        std::uniform_real_distribution<float> fraction (0.0f, 1.0f);
        const float held[] { 1.0f, 300.0f, 299.5f, 301.0f, 1.0e6f, 0.0f };
        double delay = 1.0;
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 97 == 0)
            {
                // A new delay that holds for 97 samples: a held one or a wandering one within what is kept.
                const int pick = static_cast<int> (random() % 9);
                const float wandering = 1.0f + fraction (random) * static_cast<float> (keptDelay - 2);
                delay = static_cast<double> (pick < 6 ? held[pick] : pick == 6 ? std::floor (wandering) : wandering);
            }

            everySample.setDelay (delay);
            if (! (delay == onChange.getDelay()))
                onChange.setDelay (delay);

            const double x = static_cast<double> (static_cast<float> (signal (random)));
            const double expected = everySample.tick (x);
            const double got = onChange.tick (x);
            ASSERT_EQ (std::memcmp (&expected, &got, sizeof (double)), 0) << "sample " << i << ", delay " << delay
                                                                          << ": " << got << " instead of " << expected;
        }
    }
}
