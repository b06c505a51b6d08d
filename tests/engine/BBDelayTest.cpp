#include "engine/BBDelay.h"

#include "engine/stk/DSPContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
juce::dsp::ProcessSpec specFor (double rate)
{
    return { rate, 512, 1 };
}

/** A context at the rate plus one echo prepared for it, configured the way the tape-delay stage runs it. */
struct Echo
{
    explicit Echo (double rate, double seconds, float depth = 0.0f, float lfoHz = 0.0f)
    {
        context.setSampleRate (rate);
        echo = std::make_unique<stk::BBDelay> (&context);
        // The time is set before prepare, which starts the time smoother from the current setting.
        // Set afterwards, it would first have to come down from the constructor's very long delay.
        echo->setDelayTime (seconds);
        echo->setFeedback (0.0);
        echo->setSaturation (0.0f);
        echo->setLfoRate (lfoHz);
        echo->setLfoDepth (depth);
        echo->prepare (specFor (rate));
        // A mix of 1 leaves the dry signal out, so what tick returns comes from the delay line.
        echo->setMix (1.0);
    }

    void run (int samples, double value = 0.0)
    {
        for (int i = 0; i < samples; ++i)
            echo->tick (value);
    }

    // The echo keeps a pointer to the context. Members are destroyed in reverse order, so
    // declaring the context first lets it outlive the echo.
    stk::DSPContext context;
    std::unique_ptr<stk::BBDelay> echo;
};
} // namespace

TEST (BBDelay, ConstructionValues)
{
    stk::DSPContext context;
    stk::BBDelay echo (&context);

    // 793800 samples are 18 s at 44.1 kHz. The line needs at least one slot more than its longest
    // delay.
    EXPECT_DOUBLE_EQ (echo.getMaximumDelaySamples(), 793800.0);
    EXPECT_FLOAT_EQ (echo.getDelayTime(), 793800.0f); // the maximum in samples, taken as seconds
    EXPECT_DOUBLE_EQ (echo.getMix(), 0.5);
    EXPECT_DOUBLE_EQ (echo.getFeedback(), 0.2);
    EXPECT_DOUBLE_EQ (echo.getSaturation(), 1.0);
    EXPECT_GE (echo.getDelayLineLength(), 793801u);
    EXPECT_NEAR (stk::BBDelay::detectorCoefficient(), 0.0027577, 1.0e-6);
}

TEST (BBDelay, SettersStoreTheirValues)
{
    stk::DSPContext context;
    context.setSampleRate (48000.0);
    stk::BBDelay echo (&context);

    echo.setFeedback (0.7);
    // The setter stores a quarter of what it is given, so 0.7 is read back as 0.175.
    EXPECT_DOUBLE_EQ (echo.getFeedback(), 0.7 * 0.25);

    // Depth is limited to 1, so 3.0 is stored as 1.0.
    echo.setLfoDepth (3.0f);
    EXPECT_DOUBLE_EQ (echo.getLfoDepth(), 1.0);
    echo.setLfoDepth (0.25f);
    EXPECT_DOUBLE_EQ (echo.getLfoDepth(), 0.25);

    // The LFO takes a new rate at the next sample step: 2048 table steps per cycle at the context's rate.
    echo.setLfoRate (440.0f);
    echo.tick (0.0);
    EXPECT_NEAR (echo.getLfoRate(), 440.0 * 2048.0 / 48000.0, 1.0e-12);

    // Not-a-number settings are ignored.
    echo.setFeedback (std::numeric_limits<double>::quiet_NaN());
    echo.setDelayTime (std::numeric_limits<double>::quiet_NaN());
    echo.setLfoDepth (std::numeric_limits<float>::quiet_NaN());
    EXPECT_DOUBLE_EQ (echo.getFeedback(), 0.7 * 0.25);
    // No valid time has been set in this test, so the constructor's value must still be there.
    EXPECT_FLOAT_EQ (echo.getDelayTime(), 793800.0f);
    EXPECT_DOUBLE_EQ (echo.getLfoDepth(), 0.25);
}

TEST (BBDelay, SilenceInGivesSilenceOut)
{
    struct Case
    {
        double rate;
        float saturation;
        float depth;
    };

    // Also with the constructor's full waveshaper and a running modulation: the shaper maps 0 to 0.
    for (const auto& c : { Case { 22050.0, 0.0f, 0.0f }, Case { 44100.0, 1.0f, 0.0f }, Case { 96000.0, 1.0f, 1.0f },
                           Case { 192000.0, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.rate);
        stk::DSPContext context;
        context.setSampleRate (c.rate);
        stk::BBDelay echo (&context);
        echo.setLfoDepth (c.depth);
        echo.setLfoRate (3.0f);
        echo.setDelayTime (0.01);
        echo.prepare (specFor (c.rate));
        echo.setSaturation (c.saturation);

        const int samples = static_cast<int> (c.rate); // one second
        // The comparison is with exact zero, so even a tiny offset or residue from the shaper, the
        // modulation or the filters is counted.
        int nonZero = 0;
        for (int i = 0; i < samples; ++i)
            if (echo.tick (0.0) != 0.0)
                ++nonZero;

        EXPECT_EQ (nonZero, 0);
    }
}

TEST (BBDelay, DelayTimeIsClampedToTheLine)
{
    struct Case
    {
        double seconds;
        double expectedSeconds;
    };

    const double rate = 44100.0;

    // Times below 1 ms, zero and negative ones included, are raised to 1 ms, and 30 s is cut to
    // the 18 s the line can hold.
    for (const auto& c : { Case { 0.0, 0.001 }, Case { -1.0, 0.001 }, Case { 0.25, 0.25 }, Case { 18.0, 18.0 },
                           Case { 30.0, 18.0 } })
    {
        SCOPED_TRACE (c.seconds);
        Echo e (rate, c.seconds);
        e.run (static_cast<int> (2.0 * rate)); // lets the 2 Hz time filter settle

        EXPECT_NEAR (e.echo->getCurrentDelay(), c.expectedSeconds, 1.0e-9);

        const double expectedSamples = static_cast<double> (static_cast<float> (c.expectedSeconds * rate));
        EXPECT_NEAR (e.echo->getDelayInSamples(), expectedSamples, 1.0e-3);
        EXPECT_LE (e.echo->getDelayInSamples(), e.echo->getMaximumDelaySamples());
    }
}

TEST (BBDelay, ModulatedDelayNeverLeavesTheLine)
{
    // At the longest delay a full modulation would ask for 1.7 x 18 s; the line holds 18 s.
    const double rate = 22050.0;
    Echo e (rate, 18.0, 1.0f, 20.0f);

    // The extremes start out of range on purpose, so the first sample replaces both.
    double longest = 0.0, shortest = 1.0e30;
    for (int i = 0; i < static_cast<int> (3.0 * rate); ++i)
    {
        e.echo->tick (0.1);
        longest = std::max (longest, e.echo->getDelayInSamples());
        shortest = std::min (shortest, e.echo->getDelayInSamples());
    }

    // The peak must sit exactly on the limit, which shows that the excess is clamped and not
    // wrapped round to a short delay.
    EXPECT_DOUBLE_EQ (longest, e.echo->getMaximumDelaySamples());
    EXPECT_GE (shortest, 1.0);
    EXPECT_GE (static_cast<double> (e.echo->getDelayLineLength()), e.echo->getMaximumDelaySamples() + 1.0);
}

TEST (BBDelay, EchoArrivesAfterTheDelayTime)
{
    const double rate = 44100.0;
    const int delaySamples = 4410; // 0.1 s
    Echo e (rate, 0.1);
    // Two seconds of silence settle the time filter, so the delay stands still when the impulse
    // goes in.
    e.run (static_cast<int> (2.0 * rate));

    std::vector<double> out (static_cast<size_t> (delaySamples + 400));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = e.echo->tick (i == 0 ? 1.0 : 0.0);

    // Nothing may come out early: samples 0 to 4409 are exactly zero and the first response is at
    // 4410. The wet path spreads the impulse, so its peak comes later, but within 200 samples.
    for (int i = 0; i < delaySamples; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0) << "sample " << i;

    EXPECT_NE (out[(size_t) delaySamples], 0.0);

    const auto peak = std::max_element (out.begin(), out.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
    const auto peakIndex = static_cast<int> (peak - out.begin());
    EXPECT_GT (peakIndex, delaySamples);
    EXPECT_LT (peakIndex, delaySamples + 200);
}

TEST (BBDelay, ModulationSwingsTheDelayAtTheLfoRate)
{
    struct Case
    {
        double rate;
        float lfoHz;
        float depth;
    };

    for (const auto& c : { Case { 44100.0, 2.0f, 1.0f }, Case { 96000.0, 5.0f, 0.5f } })
    {
        SCOPED_TRACE (c.rate);
        const double centre = static_cast<double> (static_cast<float> (0.1 * c.rate));
        Echo e (c.rate, 0.1, c.depth, c.lfoHz);
        e.run (static_cast<int> (4.0 * c.rate)); // depth smoother and time filter settle

        double longest = 0.0, shortest = 1.0e30;
        std::vector<int> upwardCrossings;
        double previous = e.echo->getDelayInSamples();
        const int samples = static_cast<int> (2.0 * c.rate);

        for (int i = 0; i < samples; ++i)
        {
            e.echo->tick (0.0);
            const double d = e.echo->getDelayInSamples();
            longest = std::max (longest, d);
            shortest = std::min (shortest, d);
            // The delay passes its centre upwards once per LFO cycle, so the distance between such
            // crossings is the period.
            if (previous < centre && d >= centre)
                upwardCrossings.push_back (i);
            previous = d;
        }

        // Full depth moves the delay by 70 % either way: around 4410 samples the swing is 3087, so
        // it runs from 1323 to 7497.
        const double swing = 0.7 * static_cast<double> (c.depth) * centre;
        EXPECT_NEAR (longest, centre + swing, 0.01 * swing);
        EXPECT_NEAR (shortest, centre - swing, 0.01 * swing);

        ASSERT_GE (upwardCrossings.size(), 3u);
        // Averaging from the first crossing to the last spreads the one-sample rounding over
        // several cycles. At 2 Hz and 44.1 kHz the period is 22050 samples.
        const double period = static_cast<double> (upwardCrossings.back() - upwardCrossings.front())
                              / static_cast<double> (upwardCrossings.size() - 1);
        EXPECT_NEAR (period, c.rate / static_cast<double> (c.lfoHz), 2.0);
    }
}

TEST (BBDelay, NonFiniteInputIsTakenAsSilence)
{
    const double rate = 44100.0;
    Echo withNaN (rate, 0.05), reference (rate, 0.05);
    // Feedback is on so that a bad value let into the line would keep coming back and spoil the
    // later output too.
    withNaN.echo->setFeedback (0.7);
    reference.echo->setFeedback (0.7);

    for (int i = 0; i < static_cast<int> (0.5 * rate); ++i)
    {
        // The tone ends at sample 3000 while the bad stretch, 2205 samples late, leaves the line
        // from about 3205 on. The loop therefore goes on to 22050, well into the echoes.
        const double x = std::sin (0.05 * i) * (i < 3000 ? 1.0 : 0.0);
        const bool bad = i >= 1000 && i < 1100;
        const double inWith = bad ? (i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                                : std::numeric_limits<double>::infinity())
                                  : x;
        const double a = withNaN.echo->tick (inWith);
        const double b = reference.echo->tick (bad ? 0.0 : x);
        ASSERT_TRUE (std::isfinite (a)) << "sample " << i;
        ASSERT_EQ (a, b) << "sample " << i;
    }
}

TEST (BBDelay, FirstPrepareStartsTheTimeSmootherAtTheLongestDelay)
{
    // After construction the delay time is the maximum in samples; the first prepare starts the smoother
    // there, so a time set afterwards arrives only once the smoother has come down to 18 s (about 2.4 s).
    const double rate = 44100.0;
    stk::DSPContext context;
    stk::BBDelay echo (&context);
    echo.prepare (specFor (rate));
    echo.setDelayTime (0.25);

    int held = 0;
    // The reported delay is held at 18 s while the smoother is above it, so the first smaller
    // value marks the end of the wait. The limit of 5 s stops the loop if that never happens.
    while (held < (int) (5.0 * rate))
    {
        echo.tick (0.0);
        if (echo.getCurrentDelay() < 18.0)
            break;
        ++held;
    }
    EXPECT_NEAR (held / rate, 2.43, 0.05);

    for (int i = 0; i < (int) (3.0 * rate); ++i)
        echo.tick (0.0);
    EXPECT_NEAR (echo.getCurrentDelay(), 0.25, 1.0e-3);

    // A later prepare starts from the current setting: no wait.
    echo.setDelayTime (0.125);
    echo.prepare (specFor (rate));
    echo.tick (0.0);
    EXPECT_NEAR (echo.getCurrentDelay(), 0.125, 1.0e-9);
}

TEST (BBDelay, PairGivesEachLineItsOwnOutput)
{
    // Two lines of different settings run side by side give, bit for bit, what each gives on its own, over
    // blocks of every kind of length (0 and 1 included) and across a restart of one line from silence (an
    // input so large that the line's state overflows) while the other runs on.
    const double rate = 48000.0;
    Echo pairLeft (rate, 0.011, 0.4f, 2.5f), pairRight (rate, 0.0273, 0.9f, 0.7f);
    Echo aloneLeft (rate, 0.011, 0.4f, 2.5f), aloneRight (rate, 0.0273, 0.9f, 0.7f);
    for (auto* e : { &pairLeft, &aloneLeft })
    {
        e->echo->setFeedback (0.9);
        e->echo->setSaturation (0.6f);
        e->echo->setMix (0.7);
    }
    for (auto* e : { &pairRight, &aloneRight })
    {
        e->echo->setFeedback (0.5);
        e->echo->setSaturation (1.0f);
    }

    const int lengths[] { 0, 1, 7, 64, 512, 3, 1, 301, 0, 2048 };
    const int leftRestart = 700, rightRestart = 2600;
    juce::Random random (38);
    std::vector<double> left, right, leftAlone, rightAlone;
    int at = 0, leftRestarts = 0, rightRestarts = 0;
    for (int round = 0; round < 3; ++round)
        for (const int length : lengths)
        {
            left.resize ((size_t) length);
            right.resize ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                left[(size_t) i] = at + i == leftRestart ? 1.0e308 : 2.0 * random.nextDouble() - 1.0;
                right[(size_t) i] = at + i == rightRestart ? -1.0e308 : 0.5 * random.nextDouble() - 0.25;
            }
            leftAlone = left;
            rightAlone = right;

            stk::BBDelay::processPair (*pairLeft.echo, left.data(), *pairRight.echo, right.data(), length);
            aloneLeft.echo->process (leftAlone.data(), length);
            aloneRight.echo->process (rightAlone.data(), length);

            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (left[(size_t) i], leftAlone[(size_t) i]) << "left, sample " << at + i;
                ASSERT_EQ (right[(size_t) i], rightAlone[(size_t) i]) << "right, sample " << at + i;
                // A line that starts again gives exactly 0 at that sample (noise through the echo never does).
                leftRestarts += left[(size_t) i] == 0.0 ? 1 : 0;
                rightRestarts += right[(size_t) i] == 0.0 ? 1 : 0;
            }
            at += length;
        }
    EXPECT_GT (at, rightRestart);
    EXPECT_GE (leftRestarts, 1);
    EXPECT_GE (rightRestarts, 1);
}

TEST (BBDelay, NoDepthOrSaturationGivesWhatTheSmallestValueGives)
{
    // At no LFO depth the modulation's swing is left out, at no saturation the waveshaper's curve: the
    // smallest depth's swing and the smallest amount's share of the curve round away, so an echo at 0 gives
    // the samples of one at the smallest value, alone and as a stereo pair, before, while and after both take
    // a real value (gliding up and back down to rest). The LFO keeps its phase meanwhile, and signed zeros
    // enter too (a block of silence from a line at rest, -0 inputs).
    struct Case
    {
        const char* name;
        void (stk::BBDelay::*set) (float);
        float real;
    };
    const float smallest = std::numeric_limits<float>::denorm_min();
    for (const auto& c : { Case { "depth", &stk::BBDelay::setLfoDepth, 0.6f },
                           Case { "saturation", &stk::BBDelay::setSaturation, 0.8f } })
    {
        SCOPED_TRACE (c.name);
        const double rate = 48000.0;
        Echo none (rate, 0.02, 0.0f, 3.0f), tiny (rate, 0.02, 0.0f, 3.0f);
        Echo noneRight (rate, 0.031, 0.0f, 1.3f), tinyRight (rate, 0.031, 0.0f, 1.3f);
        const auto setAll = [&] (float noneValue, float tinyValue)
        {
            for (auto* e : { &none, &noneRight })
                (e->echo.get()->*c.set) (noneValue);
            for (auto* e : { &tiny, &tinyRight })
                (e->echo.get()->*c.set) (tinyValue);
        };
        for (auto* e : { &none, &tiny, &noneRight, &tinyRight })
            e->echo->setFeedback (0.8);
        setAll (0.0f, smallest);

        juce::Random random (307);
        std::vector<double> a, b, l, r;
        int at = 0;
        const auto play = [&] (int length, double scale)
        {
            a.resize ((size_t) length);
            l.resize ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                a[(size_t) i] = scale * (2.0 * random.nextDouble() - 1.0);
                l[(size_t) i] = i % 2 == 0 ? -0.0 : scale * (4.0 * random.nextDouble() - 2.0);
            }
            b = a;
            r = l;
            none.echo->process (a.data(), length);
            tiny.echo->process (b.data(), length);
            stk::BBDelay::processPair (*noneRight.echo, l.data(), *tinyRight.echo, r.data(), length);
            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "alone, sample " << at + i;
                ASSERT_EQ (l[(size_t) i], r[(size_t) i]) << "pair, sample " << at + i;
            }
            at += length;
        };

        play (64, 0.0);
        for (const int length : { 1, 0, 513, 4800 })
            play (length, 1.0);
        setAll (c.real, c.real);
        play (7, 3.0);
        play (24000, 3.0);
        setAll (0.0f, smallest);
        play (96000, 1.0); // glides down and rests
        setAll (0.5f, 0.5f);
        play (9600, 1.0);
        EXPECT_FALSE (HasFatalFailure());
    }
}

TEST (BBDelay, PairTakesNonFiniteSamplesAndRestartsAsEachLineAlone)
{
    // NaN and infinities in one lane or both at once are silence, and both lines running away at the same
    // sample start both again: each line gives, bit for bit, what it gives on its own.
    const double rate = 44100.0;
    Echo pairLeft (rate, 0.004, 0.3f, 4.0f), pairRight (rate, 0.009);
    Echo aloneLeft (rate, 0.004, 0.3f, 4.0f), aloneRight (rate, 0.009);
    for (auto* e : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
        e->echo->setFeedback (0.95);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const int length = 3000;
    std::vector<double> left ((size_t) length), right ((size_t) length);
    juce::Random random (486);
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = 2.0 * random.nextDouble() - 1.0;
        right[(size_t) i] = 2.0 * random.nextDouble() - 1.0;
    }
    left[10] = nan;
    right[11] = inf;
    left[500] = right[500] = -inf;
    left[501] = nan;
    right[501] = nan;
    left[1200] = right[1200] = 1.0e308; // both run away
    right[2100] = -1.0e308;
    std::vector<double> leftAlone = left, rightAlone = right;

    for (int start = 0; start < length; start += 750)
    {
        const int n = std::min (750, length - start);
        stk::BBDelay::processPair (*pairLeft.echo, left.data() + start, *pairRight.echo, right.data() + start, n);
    }
    aloneLeft.echo->process (leftAlone.data(), length);
    aloneRight.echo->process (rightAlone.data(), length);

    int zeros = 0;
    for (int i = 0; i < length; ++i)
    {
        ASSERT_EQ (left[(size_t) i], leftAlone[(size_t) i]) << "left, sample " << i;
        ASSERT_EQ (right[(size_t) i], rightAlone[(size_t) i]) << "right, sample " << i;
        ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << i;
        zeros += (left[(size_t) i] == 0.0 ? 1 : 0) + (right[(size_t) i] == 0.0 ? 1 : 0);
    }
    EXPECT_GE (zeros, 3);
}
