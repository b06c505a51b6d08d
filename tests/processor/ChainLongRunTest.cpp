#include <gtest/gtest.h>

#include "support/ChainScenarios.h" // defines the allocation counter: included by this file only

using namespace chain_test;

// One minute of audio through the whole chain at every sample rate, in one layout (mono, 4096-sample blocks): 30 s
// of pink noise with lo-fi, bias, flange and full wow and flutter on "900" / "15", then 30 s of a loud sweep
// with hot gains on "456" / "30" (switched through the dimming fade); tape delay at full feedback and hiss at 100
// throughout. The output stays finite and within what the chain can produce, and the audio callback never
// allocates.
TEST (ChainLongRun, OneMinuteOfNoiseAndSweepAtEveryRateStaysFiniteWithoutAllocating)
{
    ProcessWideValuesGuard guard;
    const auto& scenarios = stabilityScenarios();

    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) sampleRate) + " Hz");
        Instance instance (sampleRate, 4096, 1);
        ASSERT_TRUE (instance.prepared);

        const double seconds = 60.0 * durationScale; // 12 s in the (slower) sanitizer builds
        const auto result = runScenarios (instance.host, sampleRate, 4096, 1, seconds, scenarios[1], scenarios[3], true);

        EXPECT_EQ (result.samples, (long) (seconds * sampleRate) + (long) (0.05 * sampleRate));
        EXPECT_EQ (result.nonFinite, 0);
        EXPECT_EQ (result.subnormal, 0);
        EXPECT_EQ (result.huge, 0) << "peak " << result.peak << ", " << result.peakToBound << " x the bound";
        EXPECT_GT (result.peak, 0.01);
        if (allocation_counter::available)
        {
            EXPECT_EQ (result.allocations, 0);
        }
    }
}
