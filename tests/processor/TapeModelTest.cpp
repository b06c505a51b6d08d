#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "support/ChainTestSupport.h"

#include <climits>
#include <cmath>
#include <thread>
#include <vector>

using namespace chain_test;

namespace
{
/** The level window of the tape model, in samples. */
constexpr int windowLength = PluginProcessor::levelHistoryLength * PluginProcessor::levelSegmentLength;

/** A block whose channels all have the given RMS level in dB (a sine over whole periods); by default it
    fills the whole level window. */
juce::AudioBuffer<double> levelBlock (double levelDb, int numChannels = 2, int numSamples = windowLength)
{
    juce::AudioBuffer<double> block (numChannels, numSamples);
    fillSine (block, levelDb);
    return block;
}

std::function<void (PluginProcessor&)> group (float formula, float ips)
{
    return [formula, ips] (PluginProcessor& p)
    {
        setParameter (p, Identifiers::tapeModel, formula);
        setParameter (p, Identifiers::tapeIps, ips);
    };
}

/** Every slot of the value block, in order. */
std::vector<float> slotsOf (const ParameterValueBlock& block)
{
    static_assert (sizeof (ParameterValueBlock) % sizeof (std::atomic<float>) == 0);
    const auto* slots = reinterpret_cast<const std::atomic<float>*> (&block);
    std::vector<float> values;
    for (size_t i = 0; i < sizeof (ParameterValueBlock) / sizeof (std::atomic<float>); ++i)
        values.push_back (slots[i].load());
    return values;
}
} // namespace

//==============================================================================
TEST (TapeModel, ZonesOfThe900_15GroupSetTheLimiterCeiling)
{
    // Each block fills the whole level window, so the average is the level itself.
    Instance a (48000.0, 512, 2, group (1.0f, 0.0f));
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();
    ASSERT_EQ (p.latchedFormula.load(), 1);
    ASSERT_EQ (p.latchedIps.load(), 0);

    // Thresholds -14.9, -18.9, -22.6, -50 dB; ceiling anchors -7.1, -4.6, -2.8, 0 dB. Index 65 (modulation
    // depth: 10, 9, 10, 10) is sent only where its two anchors differ, or outside the blend zones.
    struct Case
    {
        double level;
        float ceiling;
        bool depthSent;
    };
    const Case cases[] = {
        { -6.0, 0.0f, true },     // above T0: anchor 3
        { -14.9, 0.0f, true },    // at T0: anchor 3 in full
        { -16.9, -1.4f, false },  // halfway between T1 and T0
        { -18.9, -2.8f, false },  // at T1: t = 0, the anchor-2 value
        { -20.75, -3.7f, true },  // halfway between T2 and T1
        { -22.6, -4.6f, true },   // at T2
        { -36.3, -5.85f, true },  // halfway between T3 and T2
        { -50.0, -7.1f, true },   // at T3
        { -80.0, -7.1f, true },   // below T3: anchor 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        p.params.modDepthBase = -1.0f;
        p.applyTapeModel (levelBlock (c.level));

        EXPECT_NEAR (p.params.limiterCeiling.load(), c.ceiling, 1.0e-4f);
        EXPECT_NEAR (p.outputLimiter->ceilingDb.load(), c.ceiling, 1.0e-4);
        EXPECT_EQ (p.params.modDepthBase.load() != -1.0f, c.depthSent);
        EXPECT_EQ (p.levelZoneThresholds[0], -14.9f);
        EXPECT_EQ (p.levelZoneThresholds[3], -50.0f);
    }

    // Between T1 and T0 index 1 is 26.49 Hz in both anchors: coming from anchor 0 (24.12 Hz) it takes that
    // value, whatever the zones before, and once it holds it, it is not sent again.
    p.applyTapeModel (levelBlock (-80.0));
    ASSERT_EQ (p.params.DynamicBandValues[1].load(), 24.12f);
    p.applyTapeModel (levelBlock (-17.5));
    EXPECT_EQ (p.params.DynamicBandValues[1].load(), 26.49f);
    p.params.DynamicBandValues[1] = -1.0f;
    p.applyTapeModel (levelBlock (-16.0));
    EXPECT_EQ (p.params.DynamicBandValues[1].load(), -1.0f) << "sent again";
    p.applyTapeModel (levelBlock (-10.0));
    EXPECT_EQ (p.params.DynamicBandValues[1].load(), 26.49f);
}

TEST (TapeModel, TheAverageFollowsTheLastBlocks)
{
    // 512-sample blocks: one segment each, 27 levels averaged; a step from a quiet to a loud level shows fully
    // after 27 blocks.
    Instance a (48000.0, 512, 2, group (1.0f, 0.0f));
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();
    ASSERT_EQ (p.levelHistoryLength, 27);

    for (int k = 0; k < 27; ++k)
        p.applyTapeModel (levelBlock (-80.0, 2, 512));
    EXPECT_NEAR (p.params.limiterCeiling.load(), -7.1f, 1.0e-5f);

    for (int k = 0; k < 26; ++k)
        p.applyTapeModel (levelBlock (-13.5, 2, 512));
    EXPECT_LT (p.params.limiterCeiling.load(), 0.0f) << "one quiet level still in the history";
    p.applyTapeModel (levelBlock (-13.5, 2, 512));
    EXPECT_EQ (p.params.limiterCeiling.load(), 0.0f);
    EXPECT_EQ (p.levelHistory.size(), 27);
}

TEST (TapeModel, FirstSilentBlockSwitchesTheInternalStagesOn)
{
    struct Case
    {
        float formula, ips, saturationMode;
    };
    const Case cases[] = { { 1, 0, 3 }, { 1, 1, 4 }, { 0, 0, 3 }, { 0, 1, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.formula) + " / " + std::to_string (c.ips));
        Instance a (48000.0, 512, 2, group (c.formula, c.ips));
        ASSERT_TRUE (a.prepared);
        auto& p = a.processor();
        for (auto* slot : { &p.params.channelEngineOn, &p.params.parallelStereoOn, &p.params.biasBandsOn,
                            &p.params.outputDynamicsOn, &p.params.parallelSaturationMode })
            ASSERT_EQ (slot->load(), 0.0f) << "off until the tables are first applied";

        juce::AudioBuffer<double> block (2, 512);
        block.clear();
        a.host.process (block);

        // -100 dB / 27 = -3.7 dB lies above every T0: anchor 3 of the group.
        EXPECT_EQ (p.levelHistory.getLast(), -100.0f);
        EXPECT_EQ (p.params.channelEngineOn.load(), 1.0f);
        EXPECT_EQ (p.params.parallelStereoOn.load(), 1.0f);
        EXPECT_EQ (p.params.biasBandsOn.load(), 1.0f);
        EXPECT_EQ (p.params.outputDynamicsOn.load(), 1.0f);
        EXPECT_EQ (p.params.parallelSaturationMode.load(), c.saturationMode);
        EXPECT_EQ (p.params.limiterCeiling.load(), 0.0f);
        EXPECT_EQ (p.params.DynamicBandValues[13 * 4 + 1].load(),
                   c.formula == 1 ? (c.ips == 1 ? 9561.79f : 9590.0f) : (c.ips == 1 ? 11000.0f : 9911.5f));
    }
}

TEST (TapeModel, MonoInstanceFollowsTheLevelOfItsChannel)
{
    Instance mono (48000.0, 512, 1), stereo (48000.0, 512, 2);
    ASSERT_TRUE (mono.prepared && stereo.prepared);

    for (int k = 0; k < 30; ++k)
    {
        mono.processor().applyTapeModel (levelBlock (-30.0, 1, 512));
        stereo.processor().applyTapeModel (levelBlock (-30.0, 2, 512));
    }
    // "456" / "15": -30 dB blends anchors 1 and 0 (T3 = -50, T2 = -22.6).
    const float t = (-30.0f + 50.0f) / (-22.6f + 50.0f);
    EXPECT_NEAR (mono.processor().params.limiterCeiling.load(), -6.2f + (-4.7f + 6.2f) * t, 1.0e-4f);
    EXPECT_EQ (mono.processor().params.limiterCeiling.load(), stereo.processor().params.limiterCeiling.load());
    EXPECT_EQ (mono.processor().levelHistory, stereo.processor().levelHistory);
}

//==============================================================================
TEST (TapeModel, ModulationScalingFollowsWowAndFlutter)
{
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();
    constexpr float base = 16.0f;

    struct Case
    {
        float control, depthFactor, rateFactor;
    };
    // At 10 % the table value itself; linear to 0 below; up to 3.8 (depth) and 4 (rate) times at 100 %.
    const Case cases[] = { { 0, 0, 0 },           { 5, 0.5f, 0.5f }, { 10, 1, 1 },
                           { 55, 2.4f, 2.5f },    { 100, 3.8f, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        setParameter (p, Identifiers::wow, c.control);
        setParameter (p, Identifiers::flutter, c.control);
        p.setInternalParameter (65, base);
        p.setInternalParameter (66, base);
        EXPECT_EQ (p.params.modDepthBase.load(), base);
        EXPECT_EQ (p.params.modRateBase.load(), base);
        EXPECT_NEAR (p.tapeFx1.depthPercent.load(), base * c.depthFactor, 1.0e-4f);
        EXPECT_NEAR (p.tapeFx1.ratePercent.load(), base * c.rateFactor, 1.0e-4f);
    }

    // A disabled Wow control counts as 0 %.
    setParameter (p, Identifiers::wow, 100.0f);
    p.setControlEnabled (Identifiers::wow, 0);
    p.setInternalParameter (65, base);
    EXPECT_EQ (p.tapeFx1.depthPercent.load(), 0.0f);
    p.setControlEnabled (Identifiers::wow, 1);

    // Lo-fi adds a random boost of up to 61.8 %: of the whole depth, of the rate's increment only.
    setParameter (p, Identifiers::loFi, 1.0f);
    setParameter (p, Identifiers::flutter, 100.0f);
    seedRandomDeviation (99);
    std::vector<float> depths, rates;
    for (int k = 0; k < 20; ++k)
    {
        p.setInternalParameter (65, base);
        p.setInternalParameter (66, base);
        depths.push_back (p.tapeFx1.depthPercent.load());
        rates.push_back (p.tapeFx1.ratePercent.load());
        EXPECT_GE (depths.back(), 3.8f * base * 0.99999f);
        EXPECT_LT (depths.back(), 3.8f * base * 1.618f);
        EXPECT_GE (rates.back(), 4.0f * base * 0.99999f);
        EXPECT_LT (rates.back(), (1.0f + 3.0f * 1.618f) * base);
    }
    EXPECT_NE (depths.front(), depths.back()) << "a new draw for every send";
    EXPECT_NE (rates.front(), rates.back());
}

TEST (TapeModel, SideTrimIsDividedByPhiToTheStageFocusPower)
{
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();
    constexpr double phi = 1.618034;
    constexpr float value = 2.24f;

    struct Case
    {
        float focus, center;
        int k;
    };
    const Case cases[] = { { 2, 0, 0 }, { 1, 0, 1 }, { 0, 0, 2 }, { 2, 1, 3 }, { 1, 1, 4 }, { 0, 1, 5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.focus) + " / " + std::to_string (c.center));
        setParameter (p, Identifiers::widener, c.focus);
        setParameter (p, Identifiers::widenerStage, c.center);
        p.setInternalParameter (78, value);
        EXPECT_NEAR (p.params.sideTrim.load(), value / std::pow (phi, c.k), 1.0e-6);
    }

    // A focus other than 0, 1 or 2 stores nothing.
    p.params.sideTrim = -3.0f;
    p.params.stageFocus = 1.5f;
    p.setInternalParameter (78, value);
    EXPECT_EQ (p.params.sideTrim.load(), -3.0f);
}

TEST (TapeModel, IndicesOutsideTheMapChangeNothing)
{
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();

    const auto slots = slotsOf (p.params);
    const auto ceiling = p.outputLimiter->ceilingDb.load();
    const auto depth = p.tapeFx1.depthPercent.load();
    std::vector<float> bandSettings;
    for (auto& band : p.dynamicBands)
        for (auto& parameter : band.parameters)
            bandSettings.push_back (parameter.load());

    for (int index : { -1, 81, 82, INT_MIN, INT_MAX })
        p.setInternalParameter (index, 123.0f);

    EXPECT_EQ (slotsOf (p.params), slots);
    EXPECT_EQ (p.outputLimiter->ceilingDb.load(), ceiling);
    EXPECT_EQ (p.tapeFx1.depthPercent.load(), depth);
    std::vector<float> after;
    for (auto& band : p.dynamicBands)
        for (auto& parameter : band.parameters)
            after.push_back (parameter.load());
    EXPECT_EQ (after, bandSettings);
}

TEST (TapeModel, IndicesReachTheirTargets)
{
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();

    // Band settings: slot i takes the value; release/attack and knee/ratio swap places in the band.
    struct BandCase
    {
        int index, band, parameter;
    };
    const BandCase bands[] = { { 0, 0, 0 },  { 14, 1, 1 }, { 32, 2, 7 }, { 33, 2, 6 },
                               { 47, 3, 9 }, { 48, 3, 8 }, { 62, 4, 10 }, { 64, 4, 12 } };
    for (const auto& c : bands)
    {
        const float value = 0.5f + (float) c.index;
        p.setInternalParameter (c.index, value);
        EXPECT_EQ (p.params.DynamicBandValues[c.index].load(), value) << c.index;
        EXPECT_EQ (p.dynamicBands[c.band].parameters[c.parameter].load(), value) << c.index;
    }

    // Parallel saturation level and drive by mode.
    p.setInternalParameter (69, 3.0f);
    EXPECT_EQ (p.parallelSaturationGainDb, -89.9);
    EXPECT_EQ (p.parallelSaturator->getAmount(), (float) (0.04 / 1.618));
    p.setInternalParameter (69, 4.0f);
    EXPECT_EQ (p.parallelSaturationGainDb, -91.9);
    EXPECT_EQ (p.parallelSaturator->getAmount(), 0.04f);
    p.setInternalParameter (69, 2.0f);
    EXPECT_EQ (p.params.parallelSaturationMode.load(), 2.0f);
    EXPECT_EQ (p.parallelSaturationGainDb, -91.9) << "other modes change nothing more";

    // Low-band switch, limiter, saturator pair.
    p.setInternalParameter (71, 0.0f);
    EXPECT_TRUE (p.peakBand->isBypassed());
    EXPECT_TRUE (p.lowCut->isBypassed());
    p.setInternalParameter (71, 1.0f);
    EXPECT_FALSE (p.peakBand->isBypassed());
    EXPECT_FALSE (p.lowCut->isBypassed());

    p.setInternalParameter (75, -4.6f);
    EXPECT_EQ (p.outputLimiter->ceilingDb.load(), (double) -4.6f);
    p.setInternalParameter (76, 3.1f);
    EXPECT_EQ (p.outputLimiter->releaseTime.load(), (double) 3.1f);
    p.setInternalParameter (77, 14.7f);
    EXPECT_EQ (p.params.saturationDrive.load(), 14.7f);
    EXPECT_NEAR (p.saturators.getFirstStage().getAmount(), 0.147f, 1.0e-6f);

    for (int index : { 67, 68, 74, 79, 80 })
    {
        p.setInternalParameter (index, 1.0f);
        p.setInternalParameter (index, 0.25f);
    }
    EXPECT_EQ (p.params.channelEngineOn.load(), 0.25f);
    EXPECT_EQ (p.params.parallelStereoOn.load(), 0.25f);
    EXPECT_EQ (p.params.outputDynamicsOn.load(), 0.25f);
    EXPECT_EQ (p.params.midSideMode.load(), 0.25f);
    EXPECT_EQ (p.params.trimFollowsReduction.load(), 0.25f);
}

TEST (TapeModel, ASteadyProgrammeRequestsNoLatencyReports)
{
    // The tape model sends the bands' on switches with every block. From the audio thread a latency report
    // is only requested (timer 8 carries it out), and only when a band is switched on or off.
    Instance a;
    ASSERT_TRUE (a.prepared);
    auto& p = a.processor();
    const int reported = p.getLatencySamples();
    ASSERT_EQ (reported, 52);

    const auto playOnAudioThread = [&a] (int numBlocks)
    {
        std::thread audio (
            [&]
            {
                auto block = levelBlock (-70.0, 2, 512); // below every zone: each block sends every value
                for (int b = 0; b < numBlocks; ++b)
                    processNumbered (a.host, block, b);
            });
        audio.join();
    };

    playOnAudioThread (4);
    p.timerCallback (ProcessorTimer::handlerRequests); // carries out what the first blocks requested

    // A report that timer 8 would overwrite shows whether anything was requested since.
    p.setLatencySamples (7);
    playOnAudioThread (20);
    p.timerCallback (ProcessorTimer::handlerRequests);
    EXPECT_EQ (p.getLatencySamples(), 7) << "the same band switches, sent again, requested a report";

    // A band whose on switch changes requests one (whichever of the bands the level's zone sends).
    for (int band = 0; band < 5; ++band)
        p.params.DynamicBandValues[band * 13].store (-1.0f);
    playOnAudioThread (1);
    p.timerCallback (ProcessorTimer::handlerRequests);
    EXPECT_EQ (p.getLatencySamples(), reported);
}
