#include <gtest/gtest.h>

#include "engine/PeakHolder.h"

#include <cmath>
#include <thread>

namespace
{
/** 44.1 kHz, blocks of 441 samples (10 ms), 100 ms ramp, 20 ms hold. */
void setUp (PeakHolder& holder)
{
    holder.setRampTime (100.0f);
    holder.setHoldTime (20.0f);
    holder.prepare ({ 44100.0, 441, 1 });
}
} // namespace

TEST (PeakHolder, HoldsThenFallsLinearly)
{
    PeakHolder holder;
    setUp (holder);

    holder.pushValue (3.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 3.0);

    holder.pushValue (1.0); // 10 ms held
    EXPECT_DOUBLE_EQ (holder.getValue(), 3.0);
    holder.pushValue (1.0); // 20 ms: the hold runs out, the fall starts from here
    EXPECT_DOUBLE_EQ (holder.getValue(), 3.0);

    for (int k = 1; k <= 10; ++k)
    {
        holder.pushValue (0.0);
        EXPECT_NEAR (holder.getValue(), 3.0 - 0.3 * k, 1e-9) << k;
    }

    holder.pushValue (0.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 0.0);

    // while falling, a value above the falling display is a new extreme again
    holder.pushValue (3.0);
    holder.pushValue (1.0);
    holder.pushValue (1.0);
    holder.pushValue (1.0);
    EXPECT_NEAR (holder.getValue(), 2.7, 1e-9);
}

TEST (PeakHolder, NewExtremeDuringTheFallJumpsAndRestartsTheHold)
{
    PeakHolder holder;
    setUp (holder);

    holder.pushValue (3.0);
    for (int i = 0; i < 5; ++i)
        holder.pushValue (0.5);
    const double falling = holder.getValue();
    EXPECT_LT (falling, 3.0);

    holder.pushValue (4.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 4.0);
    holder.pushValue (0.5);
    holder.pushValue (0.5);
    EXPECT_DOUBLE_EQ (holder.getValue(), 4.0); // held again
    holder.pushValue (0.5);
    EXPECT_LT (holder.getValue(), 4.0);

    // negative extremes are held the same way; a less negative value is no new extreme
    PeakHolder negative;
    setUp (negative);
    negative.pushValue (-2.0);
    negative.pushValue (-1.0);
    EXPECT_DOUBLE_EQ (negative.getValue(), -2.0);
}

TEST (PeakHolder, HoldIsCountedInTheSamplesPushed)
{
    PeakHolder holder;
    holder.setRampTime (0.0f);
    holder.setHoldTime (10.0f); // 441 samples
    holder.prepare ({ 44100.0, 512, 1 });

    holder.pushValue (2.0, 64);
    for (int i = 0; i < 6; ++i) // 384 samples
        holder.pushValue (1.0, 64);
    EXPECT_DOUBLE_EQ (holder.getValue(), 2.0);
    holder.pushValue (1.0, 64); // 448 samples >= 441: drops at once with a ramp of 0
    EXPECT_DOUBLE_EQ (holder.getValue(), 0.0);
}

TEST (PeakHolder, NeverPreparedDropsInTheFirstPushAfterTheHold)
{
    PeakHolder holder; // 44.1 kHz, blocks of 256, ramp length 0
    holder.setHoldTime (10.0f);
    holder.pushValue (3.0);
    holder.pushValue (1.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 3.0);
    holder.pushValue (1.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 0.0);
}

TEST (PeakHolder, ResetFromAnotherThreadShowsRestAtOnce)
{
    PeakHolder holder;
    setUp (holder);
    holder.pushValue (5.0);

    std::thread t ([&] { holder.reset(); });
    t.join();
    EXPECT_DOUBLE_EQ (holder.getValue(), 0.0);

    holder.pushValue (0.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 0.0); // the audio side took the reset over
    holder.pushValue (1.0);
    EXPECT_DOUBLE_EQ (holder.getValue(), 1.0);

    holder.pushValue (std::numeric_limits<double>::infinity());
    holder.pushValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (holder.getValue()));
}
