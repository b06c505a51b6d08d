#include <gtest/gtest.h>

#include "platform/HostLayer.h"
#include "common/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "support/TransparentChain.h"
#include "common/ProcessWideValues.h"

#include <cmath>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Wrapper = juce::AudioProcessor;

PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

/** A block of constant level: its RMS and its peak are both `db`. No value means silence. */
juce::AudioBuffer<double> levelBlock (std::optional<double> db, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<double> block (numChannels, numSamples);
    block.clear();
    if (db.has_value())
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), dbToGain (*db), numSamples);
    return block;
}

/** Silence with a single sample at the given peak level. */
juce::AudioBuffer<double> peakBlock (double db, int numSamples)
{
    auto block = levelBlock (std::nullopt, numSamples);
    block.setSample (0, numSamples / 2, dbToGain (db));
    block.setSample (1, numSamples / 3, -dbToGain (db));
    return block;
}

void play (HostLayer& host, std::optional<double> db, int numSamples)
{
    auto block = levelBlock (db, numSamples);
    host.process (block);
}
} // namespace

//==============================================================================
TEST (Meters, HistoryLengthFollowsTheMaximumBlockSize)
{
    const struct
    {
        int blockSize, length;
    } cases[] = { { 16, 4 },   { 32, 4 },   { 64, 3 },    { 128, 3 },   { 256, 2 },   { 512, 2 },
                  { 1024, 2 }, { 2048, 1 }, { 4096, 1 },  { 32768, 1 }, { 65536, 16 } };

    HostLayer host (Wrapper::wrapperType_VST3);
    auto& p = processorOf (host);
    for (const auto& c : cases)
    {
        p.resetMeters ({ 48000.0, (juce::uint32) c.blockSize, 2 });
        EXPECT_EQ (p.meters.rmsHistoryLength, c.length) << c.blockSize;
        for (const auto& history : p.meters.rmsHistory)
        {
            ASSERT_EQ (history.size(), c.length) << c.blockSize;
            for (auto v : history)
                EXPECT_EQ (v, 0.0f);
        }
    }
}

TEST (Meters, ResetLeavesTheLevelsAndPutsThePeaksAtTheFloor)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 2048));
    auto& p = processorOf (host);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ (p.meters.getPeak (m), -63.0) << m;

    play (host, -12.0, 2048);
    const auto level = p.meters.rmsLevel[2].load();
    p.resetMeters (p.processSpec);
    EXPECT_EQ (p.meters.rmsLevel[2].load(), level);
    EXPECT_TRUE (p.meters.rmsNewData[2].load());
    EXPECT_EQ (p.meters.getPeak (2), -63.0);
    EXPECT_EQ (p.meters.peakLevel[2].ramp.getTargetValue(), -63.0);
}

TEST (Meters, RmsReadsTheLoudestBlockSinceTheLastRead)
{
    // A maximum block size of 2048 averages one block, so every block's level is its own mean.
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 2048));
    auto& p = processorOf (host);
    ASSERT_EQ (p.meters.rmsHistoryLength, 1);

    const struct
    {
        std::vector<std::optional<double>> blocks;
        double expected;
    } steps[] = {
        { { -20.0, -6.0, -30.0 }, -6.0 },      // the loudest block since the last read
        { {}, -6.0 },                          // no block in between: the last read value again
        { { -40.0 }, -40.0 },                  // the previous maximum was reset by the read
        { { std::nullopt, std::nullopt }, -63.0 }, // -100 dB of silence never beats the floor
        { {}, -63.0 },
        { { -70.0, -50.0 }, -50.0 },
        { { -70.0 }, -63.0 },                  // below the floor reads as the floor
    };

    for (size_t s = 0; s < std::size (steps); ++s)
    {
        for (const auto& level : steps[s].blocks)
            play (host, level, 1000);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (p.getRmsLevel (1, channel), steps[s].expected, 1e-4) << "step " << s << " out " << channel;
            EXPECT_NEAR (p.getRmsLevel (0, channel), steps[s].expected, 1e-4) << "step " << s << " in " << channel;
        }
    }
}

TEST (Meters, RmsAveragesOverTheHistory)
{
    // 512 samples average two blocks; right after a prepare the history holds 0 dB entries.
    const struct
    {
        std::optional<double> first;
        double expected;
    } cases[] = { { std::nullopt, -50.0 }, { -20.0, -10.0 }, { 0.0, 0.0 } };

    for (const auto& c : cases)
    {
        HostLayer host (Wrapper::wrapperType_VST3);
        ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
        auto& p = processorOf (host);
        ASSERT_EQ (p.meters.rmsHistoryLength, 2);
        play (host, c.first, 512);
        EXPECT_NEAR (p.getRmsLevel (1, 0), c.expected, 1e-4);
    }

    // After N silent blocks and a read, every read shows the floor.
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
    auto& p = processorOf (host);
    play (host, std::nullopt, 512);
    play (host, std::nullopt, 512);
    EXPECT_NEAR (p.getRmsLevel (1, 1), -50.0, 1e-4);
    for (int i = 0; i < 3; ++i)
    {
        play (host, std::nullopt, 512);
        EXPECT_EQ (p.getRmsLevel (1, 1), -63.0f) << i;
    }
}

TEST (Meters, RmsEdgeCases)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 2048));
    auto& p = processorOf (host);
    auto& m = p.meters;

    // A channel the buffer does not have, and a buffer marked clear, both measure -100 dB.
    auto mono = levelBlock (-6.0, 64, 1);
    p.updateRmsMeter (mono, 1, m.rmsLevel[3], m.rmsHistory[3], m.rmsNewData[3]);
    EXPECT_EQ (m.rmsHistory[3][0], -100.0f);

    auto cleared = levelBlock (-6.0, 64);
    cleared.clear();
    p.updateRmsMeter (cleared, 0, m.rmsLevel[2], m.rmsHistory[2], m.rmsNewData[2]);
    EXPECT_EQ (m.rmsHistory[2][0], -100.0f);
    EXPECT_TRUE (m.rmsNewData[2].load());

    // Invalid meter or channel numbers read the floor.
    EXPECT_EQ (p.getRmsLevel (2, 0), -63.0f);
    EXPECT_EQ (p.getRmsLevel (0, 2), -63.0f);
    EXPECT_EQ (p.getPeakLevel (-1, 0), -63.0f);
}

TEST (Meters, MonoMetersReadChannelZero)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 2048, 1));
    auto& p = processorOf (host);

    auto block = levelBlock (-12.0, 1000, 1);
    host.process (block);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_NEAR (p.getRmsLevel (0, channel), -12.0, 1e-4) << channel;
        EXPECT_NEAR (p.getRmsLevel (1, channel), -12.0, 1e-4) << channel;
    }

    // The right peak ramps get the floor and stay there; channel 1 reads the left ramp.
    EXPECT_NEAR (p.getPeakLevel (1, 0), -12.0, 1e-4);
    EXPECT_EQ (p.getPeakLevel (1, 1), p.getPeakLevel (1, 0));
    EXPECT_EQ (p.meters.getPeak (3), -63.0);
    EXPECT_EQ (p.meters.getPeak (1), -63.0);
}

TEST (Meters, InputMetersMoveIntoTheChainWithRawInputMetering)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    auto& p = processorOf (host);
    auto* input = dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (Identifiers::input));
    ASSERT_NE (input, nullptr);
    input->setValueNotifyingHost (input->convertTo0to1 (6.0f));
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 2048));

    ProcessWideValues::meterRawInput = 1.0f;
    play (host, -6.0, 1000);
    ProcessWideValues::meterRawInput = 0.0f;

    // The frame leaves the input meters to the chain, which measures behind the input gain (+6 dB); the output
    // meters still measure.
    EXPECT_NEAR (p.meters.rmsHistory[0].getLast(), 0.0f, 1e-4f);
    EXPECT_NEAR (p.getRmsLevel (0, 0), 0.0, 1e-4);
    EXPECT_NEAR (p.getRmsLevel (1, 0), 0.0, 1e-4);
}

//==============================================================================
TEST (Meters, PeakRisesAtOnceAndFallsInFiveTicks)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
    auto& p = processorOf (host);

    auto loud = peakBlock (-10.0, 512);
    host.process (loud);
    EXPECT_FLOAT_EQ (p.getPeakLevel (1, 0), -10.0f);
    EXPECT_FLOAT_EQ (p.getPeakLevel (1, 1), -10.0f);

    play (host, std::nullopt, 512); // the fall starts, but only the timer moves it
    EXPECT_FLOAT_EQ (p.getPeakLevel (1, 0), -10.0f);

    // 4410 of 22050 samples per tick: 53 dB / 5 = 10.6 dB per tick.
    for (int tick = 1; tick <= 5; ++tick)
    {
        p.timerCallback (ProcessorTimer::peakFall);
        EXPECT_EQ (p.meters.getPendingPeakFalls(), 1);
        play (host, std::nullopt, 512);
        EXPECT_EQ (p.meters.getPendingPeakFalls(), 0);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (p.getPeakLevel (1, channel), -10.0 - 10.6 * tick, 1e-5) << "tick " << tick;
    }
    EXPECT_EQ (p.getPeakLevel (1, 0), -63.0f);

    p.timerCallback (ProcessorTimer::peakFall);
    play (host, std::nullopt, 512);
    EXPECT_EQ (p.getPeakLevel (1, 0), -63.0f);
}

TEST (Meters, LouderPeakDuringAFallJumpsUpAndEndsIt)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
    auto& p = processorOf (host);

    auto loud = peakBlock (-10.0, 512);
    host.process (loud);
    play (host, std::nullopt, 512);
    for (int tick = 0; tick < 2; ++tick)
    {
        p.timerCallback (ProcessorTimer::peakFall);
        play (host, std::nullopt, 512);
    }
    EXPECT_NEAR (p.getPeakLevel (1, 0), -31.2, 1e-5);

    // -40 dB is below the falling ramp: no jump. -3 dB is above it: at once.
    auto quiet = peakBlock (-40.0, 512);
    host.process (quiet);
    EXPECT_NEAR (p.getPeakLevel (1, 0), -31.2, 1e-5);
    auto louder = peakBlock (-3.0, 512);
    host.process (louder);
    EXPECT_FLOAT_EQ (p.getPeakLevel (1, 0), -3.0f);

    // The new fall covers the whole ramp length from the new peak.
    play (host, std::nullopt, 512);
    p.timerCallback (ProcessorTimer::peakFall);
    play (host, std::nullopt, 512);
    EXPECT_NEAR (p.getPeakLevel (1, 0), -3.0 - 60.0 / 5.0, 1e-6);
}

TEST (Meters, TicksWithoutAudioAreAppliedByTheNextBlock)
{
    // The audio thread owns the ramps: the timer only asks, the next block moves them.
    for (int ticks : { 1, 3, 5, 2000 })
    {
        HostLayer host (Wrapper::wrapperType_VST3);
        ASSERT_TRUE (prepareTransparent (host, 48000.0, 480));
        auto& p = processorOf (host);
        auto loud = peakBlock (-20.0, 480);
        host.process (loud);
        play (host, std::nullopt, 480);

        for (int t = 0; t < ticks; ++t)
            p.timerCallback (ProcessorTimer::peakFall);
        EXPECT_FLOAT_EQ (p.getPeakLevel (1, 0), -20.0f) << "nothing moves without audio";

        play (host, std::nullopt, 480);
        const double expected = ticks >= 5 ? -63.0 : -20.0 - 43.0 / 5.0 * ticks;
        EXPECT_NEAR (p.getPeakLevel (1, 0), expected, 1e-5) << ticks;
    }
}

TEST (Meters, HostBypassKeepsThePeaksFalling)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
    auto& p = processorOf (host);
    auto loud = peakBlock (-10.0, 512);
    host.process (loud);
    play (host, std::nullopt, 512);

    p.timerCallback (ProcessorTimer::peakFall);
    auto bypassed = levelBlock (-6.0, 512);
    host.processBypassed (bypassed);
    EXPECT_NEAR (p.getPeakLevel (1, 0), -20.6, 1e-5);
}

TEST (Meters, PeakOfTheInputRampsIsLeftToTheChain)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
    auto& p = processorOf (host);

    // The chain measures the input peaks through the same update; called directly here.
    auto block = peakBlock (-8.0, 256);
    p.updatePeakLevel (block, 0, p.meters.peakLevel[0]);
    p.updatePeakLevel (block, 1, p.meters.peakLevel[1]);
    p.updatePeakLevel (block, 2, p.meters.peakLevel[2]); // only channels 0 and 1 are metered
    EXPECT_FLOAT_EQ (p.getPeakLevel (0, 0), -8.0f);
    EXPECT_FLOAT_EQ (p.getPeakLevel (0, 1), -8.0f);
    EXPECT_EQ (p.getPeakLevel (1, 0), -63.0f);
}

TEST (Meters, ReadersAndTheTimerRunBesideTheAudioThread)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 256));
    auto& p = processorOf (host);

    std::atomic<bool> done { false };
    std::thread audio ([&]
                       {
                           for (int b = 0; b < 400; ++b)
                           {
                               auto block = levelBlock (-1.0 - (b % 40), 256);
                               host.process (block);
                           }
                           done = true;
                       });

    int reads = 0;
    while (! done.load() || reads < 10)
    {
        p.timerCallback (ProcessorTimer::peakFall);
        for (int meter = 0; meter < 2; ++meter)
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto rms = p.getRmsLevel (meter, channel);
                const auto peak = p.getPeakLevel (meter, channel);
                EXPECT_TRUE (rms >= -100.0f && rms <= 0.0f) << rms;
                EXPECT_TRUE (peak >= -100.0f && peak <= 0.0f) << peak;
            }
        ++reads;
        std::this_thread::yield();
    }
    audio.join();
}
