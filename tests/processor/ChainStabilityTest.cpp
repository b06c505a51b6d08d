#include <gtest/gtest.h>

#include "support/ChainScenarios.h" // defines the allocation counter: included by this file only

#include <limits>

using namespace chain_test;

// Every sample rate, block size and channel count, each with two of the scenarios (the second one taking over
// halfway, half of the changes of tape switches going through the dimming fade), over pink noise, a loud sweep
// and a silent tail. The durations are kept short so that the executable runs in seconds; the long run is in
// ChainLongRunTest.
TEST (ChainStability, EveryRateBlockSizeAndLayoutStaysFiniteWithoutAllocating)
{
    ProcessWideValuesGuard guard;
    const auto& scenarios = stabilityScenarios();
    int configuration = 0;

    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int blockSize : { 1, 64, 512, 4096 })
            for (int numChannels : { 1, 2 })
            {
                const auto& first = scenarios[(size_t) configuration % scenarios.size()];
                const auto& second = scenarios[(size_t) (configuration + 3) % scenarios.size()];
                const bool dimmed = configuration % 2 == 1;
                ++configuration;

                SCOPED_TRACE (std::to_string ((int) sampleRate) + " Hz, block " + std::to_string (blockSize) + ", "
                              + std::to_string (numChannels) + " ch, " + first.name + " -> " + second.name);

                Instance instance (sampleRate, blockSize, numChannels);
                ASSERT_TRUE (instance.prepared);
                const double seconds = (blockSize == 1 ? 0.025 : 0.25) * durationScale;
                const auto result = runScenarios (instance.host, sampleRate, blockSize, numChannels, seconds, first,
                                                  second, dimmed);

                EXPECT_GT (result.samples, 0);
                EXPECT_EQ (result.nonFinite, 0);
                EXPECT_EQ (result.subnormal, 0);
                EXPECT_EQ (result.huge, 0) << "peak of the others " << result.peak;
                if (allocation_counter::available)
                {
                    EXPECT_EQ (result.allocations, 0);
                }
            }
}

TEST (ChainStability, TheAllocationCounterSeesAllocations)
{
    if (! allocation_counter::available)
        GTEST_SKIP() << "no allocation counting in this build";

    allocation_counter::Scope scope;
    juce::AudioBuffer<double> buffer (2, 4096);
    EXPECT_GT (scope.allocations(), 0);
}

TEST (ChainStability, OddRatesBlocksAndSamplesGiveADefinedOutcome)
{
    ProcessWideValuesGuard guard;
    const auto& scenarios = stabilityScenarios();

    for (double sampleRate : { 22050.0, 384000.0 })
        for (int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (std::to_string ((int) sampleRate) + " Hz, " + std::to_string (numChannels) + " ch");
            Instance instance (sampleRate, 512, numChannels);
            ASSERT_TRUE (instance.prepared);
            auto& p = processorOf (instance.host);
            applyScenario (p, scenarios[1]);

            // Blocks of every length, longer ones than prepared among them, some carrying NaN and infinities.
            PinkNoise noise;
            int allocations = 0;
            long bad = 0;
            int n = 0;
            for (int blockSize : { 0, 1, 700, 512, 2048, 3, 1300, 0, 512, 4096 })
            {
                juce::AudioBuffer<double> block (numChannels, blockSize);
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < numChannels; ++ch)
                        block.setSample (ch, i, noise.next() * 3.0);
                if (blockSize > 2)
                {
                    block.setSample (0, 1, std::numeric_limits<double>::quiet_NaN());
                    block.setSample (numChannels - 1, blockSize - 1, -std::numeric_limits<double>::infinity());
                }

                seedRandomDeviation (n++);
                {
                    allocation_counter::Scope scope;
                    instance.host.process (block);
                    allocations += scope.allocations();
                }
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        bad += std::isfinite (block.getSample (ch, i)) && std::abs (block.getSample (ch, i)) < 1000.0 ? 0 : 1;
            }
            EXPECT_EQ (bad, 0);
            if (allocation_counter::available)
            {
                EXPECT_EQ (allocations, 0);
            }
            EXPECT_TRUE (std::isfinite (p.meters.gainReduction.load()));
            for (const auto& level : p.levelHistory)
                ASSERT_TRUE (std::isfinite (level));
        }
}
