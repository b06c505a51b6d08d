#include <gtest/gtest.h>

#include "support/ChainScenarios.h" // defines the allocation counter: included by this file only

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define K307_TEST_HAS_MXCSR 1
#else
 #define K307_TEST_HAS_MXCSR 0
#endif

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
                EXPECT_EQ (result.huge, 0) << "peak " << result.peak << ", " << result.peakToBound << " x the bound";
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
            double inputPeak = 0.01;
            for (int blockSize : { 0, 1, 700, 512, 2048, 3, 1300, 0, 512, 4096 })
            {
                juce::AudioBuffer<double> block (numChannels, blockSize);
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        block.setSample (ch, i, noise.next() * 3.0);
                        inputPeak = std::max (inputPeak, std::abs (block.getSample (ch, i)));
                    }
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
                    {
                        const double x = block.getSample (ch, i);
                        bad += std::isfinite (x) && std::abs (x) <= inputPeak * chainHeadroom ? 0 : 1;
                    }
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

#if K307_TEST_HAS_MXCSR
namespace
{
double threadCpuMicros()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec / 1000.0;
}

/** Subnormal samples in the buffers the chain keeps from block to block. */
long subnormalsInChainState (PluginProcessor& p)
{
    long count = 0;
    const auto scan = [&count] (const juce::AudioBuffer<double>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (std::fpclassify (buffer.getSample (ch, i)) == FP_SUBNORMAL)
                    ++count;
    };
    for (const auto* buffer : { &p.workBuffer, &p.dryBuffer, &p.sideChainBuffer, &p.tapeFxBuffer1, &p.tapeFxBuffer2,
                                &p.midBuffer, &p.sideBuffer, &p.parallelSaturationBuffer, &p.latencyDelay->ring })
        scan (*buffer);
    for (const auto& buffer : p.parallelStereoBuffers)
        scan (buffer);
    return count;
}
} // namespace

// Filter states decaying in silence reach the subnormal range, where arithmetic is many times slower. The chain
// flushes them whatever the host's own setting: with the host's flush-to-zero off, a silent tail costs no more
// than twice what it costs with it on, and no subnormal sits in the chain's buffers or its output.
TEST (ChainStability, SubnormalsNeitherStayInTheChainNorSlowItDown)
{
    ProcessWideValuesGuard guard;
    constexpr unsigned int ftzDaz = 0x8040;
    const auto original = _mm_getcsr();
    double medianMicros[2] {};
    constexpr int numBlocks = 600;

    for (int hostFlushes = 0; hostFlushes < 2; ++hostFlushes)
    {
        SCOPED_TRACE (hostFlushes ? "host flushes to zero" : "host keeps subnormals");
        Instance instance (48000.0, 512, 2);
        ASSERT_TRUE (instance.prepared);
        auto& p = processorOf (instance.host);

        _mm_setcsr (hostFlushes ? (original | ftzDaz) : (original & ~ftzDaz));
        PinkNoise noise (99u, 0.9);
        juce::AudioBuffer<double> block (2, 512);
        std::vector<double> silentBlockMicros;
        long subnormalOutput = 0;
        long subnormalState = 0;
        for (int b = 0; b < numBlocks; ++b) // 1 s of noise, then 5.4 s of silence
        {
            for (int i = 0; i < 512; ++i)
            {
                const double v = b < 94 ? noise.next() : 0.0;
                block.setSample (0, i, v);
                block.setSample (1, i, 0.7 * v);
            }
            const double start = threadCpuMicros();
            processNumbered (instance.host, block, b);
            if (b >= 200)
                silentBlockMicros.push_back (threadCpuMicros() - start);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    subnormalOutput += std::fpclassify (block.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;
            subnormalState += subnormalsInChainState (p);
        }
        _mm_setcsr (original);

        EXPECT_EQ (subnormalOutput, 0);
        EXPECT_EQ (subnormalState, 0);
        std::nth_element (silentBlockMicros.begin(), silentBlockMicros.begin() + (long) silentBlockMicros.size() / 2,
                          silentBlockMicros.end());
        medianMicros[hostFlushes] = silentBlockMicros[silentBlockMicros.size() / 2];
    }
    EXPECT_LT (medianMicros[0], 2.0 * medianMicros[1])
        << "median CPU time of a silent block: " << medianMicros[0] << " us without the host's flushing, "
        << medianMicros[1] << " us with it";
}
#endif
