/*
 * Checks a smoother that closes a fixed fraction of the remaining distance to its target on each
 * step. The tests follow the speed as it becomes a coefficient scaled by 44100 / rate, the limits
 * on that coefficient, the exact landing on the target and the handling of non-finite values. A
 * getNextValue call both stores a finite target and advances the value, so the order of calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include "engine/stk/MSmoother.h"

#include <cmath>
#include <limits>

TEST (MSmoother, FirstStepScalesWithSampleRate)
{
    struct Case
    {
        double rate, speed, firstStep;
    };

    const Case cases[] = {
        { 44100.0, 0.001, 0.001 }, { 88200.0, 0.001, 0.0005 }, { 22050.0, 0.001, 0.002 },
        { 384000.0, 0.1, 0.1 * 44100.0 / 384000.0 }, { 48000.0, 0.0001, 0.0001 * 44100.0 / 48000.0 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (std::to_string (tc.rate) + " Hz, speed " + std::to_string (tc.speed));
        MSmoother smoother;
        smoother.prepare ({ tc.rate, 256, 1 });
        smoother.setSpeed (tc.speed);
        // A fresh smoother stands at 0, so with a target of 1 the first output equals the
        // coefficient: 0.001 * 44100 / 88200 = 0.0005.
        EXPECT_NEAR (smoother.getNextValue (1.0), tc.firstStep, tc.firstStep * 1e-6);
        EXPECT_EQ (smoother.target, 1.0);
    }
}

TEST (MSmoother, SpeedIsClampedAndNonPositiveSpeedKeepsTheOld)
{
    struct Case
    {
        double speed;
        double expectedSpeed;       // the stored speed afterwards
        double expectedCoefficient; // at 44.1 kHz
    };

    const Case cases[] = {
        { 0.01, 0.01, 0.01 },
        { 0.0, 0.01, 0.01 },       // kept
        { -3.0, 0.01, 0.01 },      // kept
        { 1e-9, 1e-9, static_cast<double> (1e-6f) }, // acts as the lower bound
        { 0.5, 0.5, 0.5 },
        { 50.0, 50.0, 1.0 },       // acts as 10, which covers the whole distance in one step
    };

    // One smoother runs through the rows in order: the 0.0 and -3.0 rows expect the 0.01 left by
    // the first row.
    MSmoother smoother;
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.speed);
        smoother.setSpeed (tc.speed);
        EXPECT_EQ (smoother.speed, tc.expectedSpeed);
        EXPECT_NEAR (smoother.coefficient, tc.expectedCoefficient, tc.expectedCoefficient * 1e-6);
    }
}

TEST (MSmoother, TopSpeedNeverOvershootsAtAnyRate)
{
    for (double rate : { 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        MSmoother smoother;
        smoother.prepare ({ rate, 256, 1 });
        // Even at 384 kHz the scaled value is 10 * 44100 / 384000, about 1.148, so without a cap
        // at 1 the first step would pass the target.
        smoother.setSpeed (10.0);
        smoother.setCurrentValue (0.0);
        for (int i = 0; i < 8; ++i)
        {
            const double v = smoother.getNextValue (1.0);
            ASSERT_GE (v, 0.0);
            ASSERT_LE (v, 1.0) << "rate " << rate;
        }
        EXPECT_EQ (smoother.getNextValue (1.0), 1.0);
    }
}

TEST (MSmoother, SnapsExactlyOntoTarget)
{
    MSmoother smoother;
    smoother.prepare ({ 44100.0, 256, 1 });

    double v = 0.0;
    int steps = 0;
    // The step limit ends the loop if the value never lands exactly.
    while (v != 0.75 && steps < 100000)
    {
        const double before = v;
        v = smoother.getNextValue (0.75);
        ++steps;
        if (v != 0.75)
        {
            ASSERT_GT (std::abs (0.75 - v), static_cast<double> (1e-6f) * 0.999) << "snap threshold missed";
        }
        ASSERT_GE (v, before); // monotonic
    }
    EXPECT_EQ (v, 0.75);
    EXPECT_LT (steps, 20000); // about 13.8 time constants of 1000 samples

    // The snap threshold scales with snapScale.
    MSmoother wide;
    // 1e5 * 1e-6 gives a threshold of 0.1, so a distance of 0.05 is closed in one call.
    wide.snapScale = 1.0e5; // 0.1
    wide.setCurrentValue (0.0);
    EXPECT_EQ (wide.getNextValue (0.05), 0.05);

    smoother.setCurrentValue (-2.0);
    EXPECT_NEAR (smoother.getNextValue (0.75), -2.0 + 2.75 * 0.001, 1e-9);
}

TEST (MSmoother, NonFiniteTargetIsIgnored)
{
    MSmoother smoother;
    smoother.prepare ({ 48000.0, 256, 1 });
    smoother.setCurrentValue (0.5);
    smoother.getNextValue (1.0);

    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() })
    {
        const double v = smoother.getNextValue (bad);
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_EQ (smoother.target, 1.0); // still heading for the last finite target
    }

    // A NaN target still advances the value: at about 0.00092 per step, closing 0.5 down to 1e-6
    // takes some 14,300 calls, well within this loop.
    for (int i = 0; i < 30000; ++i)
        smoother.getNextValue (std::nan (""));
    EXPECT_EQ (smoother.getNextValue (std::nan ("")), 1.0);

    // A non-finite current value recovers onto the target instead of latching.
    smoother.setCurrentValue (std::nan (""));
    EXPECT_EQ (smoother.getNextValue (0.25), 0.25);
}
