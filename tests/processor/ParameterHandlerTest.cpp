/*
 * Sends parameter changes to the processor's handler and checks what they leave behind: raw and
 * effective values, filter and delay settings, latched tape switches, reported latency, the
 * preset-modified flag and the Hiss Dim option in preset files. Changes come through the parameter
 * tree, on the test's thread or a second one, or by calling the handler directly. Deferred work is
 * then driven by hand before its result is read: played silence runs the fade, a direct timer
 * callback reports latency, and a flush or single steps write files. Hiss Dim state belongs to the
 * process, so tests reset it to stay independent.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "common/StateBlob.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/ChainTestSupport.h"
#include "support/TemporaryDocumentsFolder.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using chain_test::processorOf;
using chain_test::setParameter; // as a host or an editor control does: through the tree, which calls the handler

/** The same change made from a thread other than the message thread (host automation). */
void setParameterOnOtherThread (PluginProcessor& p, const juce::String& id, float value)
{
    // The join makes the change complete before this function returns, so callers can check its
    // effect at once, and it keeps the captured references valid for the life of the thread.
    std::thread automation ([&] { setParameter (p, id, value); });
    automation.join();
}

// Amplitude gain, 20 dB per factor of ten: 0 dB gives 1, 6 dB gives about 1.995 and -6 dB about
// 0.501.
double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

/** One step of the tape-switch fade at 44.1 kHz: 30 ms of audio. */
constexpr int fadeStep = 1323;

/** Plays numSamples of silence in blocks of at most blockSize; the tape-switch fade runs in the audio played. */
void play (HostLayer& host, int numSamples, int blockSize = 512)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int done = 0; done < numSamples;)
    {
        // The last piece is cut short so that exactly numSamples are played, which the fade tests
        // count on: 1323 samples in blocks of 512 become 512, 512 and 299.
        const int n = juce::jmin (blockSize, numSamples - done);
        // Refers to the memory of the larger block instead of allocating, so block has to outlive
        // it.
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, n);
        // Processing happens in place and leaves the last output in the shared memory; without
        // clearing, it would be fed back in as input.
        piece.clear();
        host.process (piece);
        done += n;
    }
}

/** The lowest gain of the tape-switch fade while numSamples are played in blocks of 64. */
float lowestGainWhilePlaying (HostLayer& host, int numSamples)
{
    // Starts from the gain before any audio, so a fade that is already under way counts as well.
    auto& p = processorOf (host);
    float lowest = p.dimGain.load();
    // Rounds up to whole blocks: 13230 samples take 207 blocks, or 13248 samples. The gain is read
    // between blocks, and a fade step lasts about 20 of them, so no step is passed over.
    for (int done = 0; done < numSamples; done += 64)
    {
        play (host, 64);
        lowest = juce::jmin (lowest, p.dimGain.load());
    }
    return lowest;
}

/** A prepared processor under the VST3 wrapper type (so the Gain Reduction meter parameter exists). */
class ParameterHandler : public ::testing::Test
{
protected:
    // The rate is the one fadeStep is worked out for; a fixture test that prepares at another rate
    // has steps of a different length in samples.
    void SetUp() override { ASSERT_TRUE (host.prepare (44100.0, 512, 2)); }

    // Hiss Dim is shared by the whole process, so a value left behind would reach the next test.
    // Writes still queued are finished while the processor exists.
    void TearDown() override
    {
        ProcessWideValues::hissDim.store (0.0f);
        p.flushPendingPresetOptionWrites();
    }

    // Declared ahead of p, because members are initialised in this order and p refers to the
    // processor inside host.
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    PluginProcessor& p = processorOf (host);
};

//==============================================================================
struct SwitchableControl
{
    // Held by reference, so a row has to name a string that outlives the table, as the Identifiers
    // do; a temporary would dangle.
    const juce::String& id;
    float value;
    std::vector<double> enabledState;
    std::vector<double> neutralState;
    std::function<std::vector<double> (PluginProcessor&)> probe;
};

// One row for each control that can be switched off: the value to set, what the probe must read
// while the control is enabled, and what it must read while disabled. Neutral is not always zero:
// the blend rests at 0.5, the delay filters at cutoffs of 1 and 21000, and the shelves at a gain
// of 1. The probe returns its values in the order of the two expected lists.
std::vector<SwitchableControl> switchableControls()
{
    using P = PluginProcessor;
    return {
        { Identifiers::wow, 55.0f, { 55.0, 55.0 }, { 0.0, 0.0 },
          [] (P& p) { return std::vector<double> { p.params.effectiveWow.load(), p.tapeFx2.depthPercent.load() }; } },
        { Identifiers::flutter, 42.0f, { 42.0, 42.0 }, { 0.0, 0.0 },
          [] (P& p) { return std::vector<double> { p.params.effectiveFlutter.load(), p.tapeFx2.ratePercent.load() }; } },
        { Identifiers::loFiRange, -5.0f, { 95.0, 2750.0 }, { 96.0, 5000.0 },
          [] (P& p) { return std::vector<double> { p.loFiSections[0].frequency.load(), p.loFiSections[1].frequency.load() }; } },
        { Identifiers::delayHighPass, 800.0f, { 800.0 }, { 1.0 },
          [] (P& p) { return std::vector<double> { p.tapeDelay1->getHighPassCutoff() }; } },
        { Identifiers::delayLowPass, 3000.0f, { 3000.0 }, { 21000.0 },
          [] (P& p) { return std::vector<double> { p.tapeDelay1->getLowPassCutoff() }; } },
        { Identifiers::delayFeedback, 50.0f, { 0.35 }, { 0.0 },
          [] (P& p) { return std::vector<double> { p.tapeDelay1->getFeedbackSetting() }; } },
        { Identifiers::delayOffset, 4.0f, { 0.04, 0.04 }, { 0.0, 0.0 },
          [] (P& p) { return std::vector<double> { p.tapeDelay1->getOffsetSecondsLeft(), p.tapeDelay1->getOffsetSecondsRight() }; } },
        { Identifiers::delayBlend, 30.0f, { 0.3 }, { 0.5 },
          [] (P& p) { return std::vector<double> { p.tapeDelay1->getBlendTarget() }; } },
        { Identifiers::lowShelfGain, 10.0f, { gainOf (6.0), gainOf (6.0) }, { 1.0, 1.0 },
          [] (P& p) { return std::vector<double> { p.lowShelf.gain[0].load(), p.lowShelf.gain[1].load() }; } },
        { Identifiers::highShelfGain, -10.0f, { gainOf (-6.9), gainOf (-6.9) }, { 1.0, 1.0 },
          [] (P& p) { return std::vector<double> { p.highShelf.gain[0].load(), p.highShelf.gain[1].load() }; } },
        { Identifiers::lowBias, 5.0f, { 5.0, gainOf (0.5), gainOf (0.75) }, { 0.0, 1.0, 1.0 },
          [] (P& p)
          {
              // Reads channel 0 of the first shelf and channel 1 of the second, so a change that
              // reached one channel alone would show. A range of 5 gives 0.5 dB on the first and
              // 0.75 dB on the second.
              return std::vector<double> { p.params.effectiveBiasLow.load(), p.biasLowShelf1.gain[0].load(),
                                           p.biasLowShelf2.gain[1].load() };
          } },
        { Identifiers::highBias, -5.0f, { -5.0, gainOf (-0.75), gainOf (-0.75) }, { 0.0, 1.0, 1.0 },
          [] (P& p)
          {
              // Here both shelves take the same gain: a range of -5 gives -0.75 dB on each, half
              // of the 1.5 dB that a range of 10 gives in the table of gains further down.
              return std::vector<double> { p.params.effectiveBiasHigh.load(), p.biasHighShelf1.gain[0].load(),
                                           p.biasHighShelf2.gain[1].load() };
          } },
        { Identifiers::hiss, 40.0f, { 40.0 }, { 0.0 },
          [] (P& p) { return std::vector<double> { p.params.effectiveHiss.load() }; } },
    };
}

// Returns void because the ASSERT macros need it. A failed size check leaves this helper before
// the loop could index past the shorter list, but the calling test carries on.
void expectState (const std::vector<double>& actual, const std::vector<double>& expected, const std::string& label)
{
    ASSERT_EQ (actual.size(), expected.size()) << label;
    // The tolerance is relative for values above 1 and absolute below: 0.21 for a cutoff of 21000,
    // but 0.00001 for an offset of 0.04.
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5 * std::max (1.0, std::abs (expected[i])))
            << label << ", value " << i;
}

// Maps a control to the raw value the handler stores, as opposed to the effective value the audio
// uses. An identifier without a branch falls through to hiss, so a new row in switchableControls
// needs a branch here too.
const std::atomic<float>& slotOf (PluginProcessor& p, const juce::String& id)
{
    auto& v = p.params;
    if (id == Identifiers::wow) return v.wow;
    if (id == Identifiers::flutter) return v.flutter;
    if (id == Identifiers::loFiRange) return v.loFiRange;
    if (id == Identifiers::delayHighPass) return v.delayHighPass;
    if (id == Identifiers::delayLowPass) return v.delayLowPass;
    if (id == Identifiers::delayFeedback) return v.delayFeedback;
    if (id == Identifiers::delayOffset) return v.delayOffset;
    if (id == Identifiers::delayBlend) return v.delayBlend;
    if (id == Identifiers::lowShelfGain) return v.lowShelfGain;
    if (id == Identifiers::highShelfGain) return v.highShelfGain;
    if (id == Identifiers::lowBias) return v.biasLowRange;
    if (id == Identifiers::highBias) return v.biasHighRange;
    return v.hiss;
}
} // namespace

//==============================================================================
TEST_F (ParameterHandler, DisabledControlsApplyTheirNeutralValueAndKeepTheSlot)
{
    for (const auto& control : switchableControls())
    {
        const std::string label = control.id.toStdString();
        // The value is set once, while the control is enabled. The switching below sends no
        // further parameter change, so the last probe can match only if enabling applies the
        // stored value again.
        setParameter (p, control.id, control.value);
        expectState (control.probe (p), control.enabledState, label + " enabled");
        EXPECT_TRUE (p.isControlEnabled (control.id)) << label;

        p.setControlEnabled (control.id, 0);
        EXPECT_FALSE (p.isControlEnabled (control.id)) << label;
        expectState (control.probe (p), control.neutralState, label + " disabled");
        // The raw value survives the switch: hiss still holds 40 here while its effective value is
        // 0.
        EXPECT_FLOAT_EQ (slotOf (p, control.id).load(), control.value) << label;

        p.setControlEnabled (control.id, 1);
        EXPECT_TRUE (p.isControlEnabled (control.id)) << label;
        expectState (control.probe (p), control.enabledState, label + " enabled again");
    }
}

TEST_F (ParameterHandler, ChangesWhileDisabledReachTheSlotOnlyAndApplyOnEnabling)
{
    p.setControlEnabled (Identifiers::hiss, 0);
    setParameter (p, Identifiers::hiss, 70.0f);
    EXPECT_FLOAT_EQ (p.params.hiss.load(), 70.0f);
    // The new 70 has reached the slot but is held back from the audio until the control is enabled
    // again.
    EXPECT_EQ (p.params.effectiveHiss.load(), 0.0f);
    p.setControlEnabled (Identifiers::hiss, 1);
    EXPECT_FLOAT_EQ (p.params.effectiveHiss.load(), 70.0f);

    p.setControlEnabled (Identifiers::delayLowPass, 0);
    setParameter (p, Identifiers::delayLowPass, 2000.0f);
    // For a filter, holding back means staying at the neutral cutoff of 21000 instead of moving to
    // 2000.
    EXPECT_EQ (p.tapeDelay1->getLowPassCutoff(), 21000.0);
    p.setControlEnabled (Identifiers::delayLowPass, 1);
    EXPECT_NEAR (p.tapeDelay1->getLowPassCutoff(), 2000.0, 1.0e-3);
}

TEST_F (ParameterHandler, EnableSwitchesFindControlsInAnyLetterCaseOnly)
{
    setParameter (p, Identifiers::wow, 30.0f);
    // The switch is thrown with the upper-case name and read back with both spellings, which shows
    // that they reach the same entry.
    p.setControlEnabled (Identifiers::wow.toUpperCase(), 0);
    EXPECT_FALSE (p.isControlEnabled (Identifiers::wow));
    EXPECT_FALSE (p.isControlEnabled (Identifiers::wow.toUpperCase()));
    EXPECT_EQ (p.params.effectiveWow.load(), 0.0f);

    // The handler itself compares exactly: an upper-case identifier changes nothing.
    p.parameterChanged (Identifiers::hiss.toUpperCase(), 55.0f);
    // Hiss is not set earlier in this test, so it still has its starting value of 0; a match that
    // ignored case would have stored 55.
    EXPECT_EQ (p.params.hiss.load(), 0.0f);

    // Identifiers that are no switchable control: always enabled, and switching them does nothing.
    p.setControlEnabled (Identifiers::input, 0);
    // Still enabled although the line above asked for it to be off, so a misspelt name shows up as
    // a switch without effect, not as an error.
    EXPECT_TRUE (p.isControlEnabled (Identifiers::input));
    EXPECT_TRUE (p.isControlEnabled ("no such control"));
    // Undoes the upper-case switch with the normal spelling, and the 30 set at the start comes
    // back from the slot.
    p.setControlEnabled (Identifiers::wow, 1);
    EXPECT_FLOAT_EQ (p.params.effectiveWow.load(), 30.0f);
}

//==============================================================================
TEST_F (ParameterHandler, ShelfGainTables)
{
    // A control range of -10 to 10 is scaled to 6 dB either way for the low shelf and 6.9 dB for
    // the high shelf, with 0 as unity.
    const struct
    {
        const juce::String& id;
        float value;
        double decibels;
    } cases[] = {
        { Identifiers::lowShelfGain, -10.0f, -6.0 },  { Identifiers::lowShelfGain, 0.0f, 0.0 },
        { Identifiers::lowShelfGain, 10.0f, 6.0 },    { Identifiers::highShelfGain, -10.0f, -6.9 },
        { Identifiers::highShelfGain, 0.0f, 0.0 },    { Identifiers::highShelfGain, 10.0f, 6.9 },
    };
    for (const auto& c : cases)
    {
        setParameter (p, c.id, c.value);
        const auto& band = c.id == Identifiers::lowShelfGain ? p.lowShelf : p.highShelf;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (band.gain[ch].load(), gainOf (c.decibels), 1.0e-5) << c.id << " " << c.value;
    }
}

TEST_F (ParameterHandler, ShelfGainReachesTheFilterBeforeTheNextBlock)
{
    // The low shelf's gain at DC is its gain setting: a DC block shows the new design in use.
    setParameter (p, Identifiers::lowShelfGain, 10.0f);
    // One second at 44.1 kHz, so that the filter's start-up transient has died away by the last
    // sample, the one that is checked.
    juce::AudioBuffer<double> dc (2, 44100);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.25, dc.getNumSamples());
    // The filter is run directly and no host block comes in between, so the new gain has to be in
    // place already. The level expected is 0.25 times 1.995, about 0.499.
    p.lowShelf.process (dc);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (dc.getSample (ch, dc.getNumSamples() - 1), 0.25 * gainOf (6.0), 1.0e-4);
}

TEST_F (ParameterHandler, LoFiCutoffTable)
{
    // Each half of the range moves one cutoff in a straight line while the other stays put. Below
    // zero the upper one runs from 500 to 5000, so -5 gives 500 + 4500 / 2 = 2750; above zero the
    // lower one runs from 96 to 1000, so 5 gives 96 + 904 / 2 = 548.
    const struct
    {
        float range;
        double low, high;
    } cases[] = { { -10.0f, 95.0, 500.0 }, { -5.0f, 95.0, 2750.0 }, { 0.0f, 96.0, 5000.0 },
                  { 5.0f, 548.0, 5000.0 }, { 10.0f, 1000.0, 5000.0 } };
    for (const auto& c : cases)
    {
        setParameter (p, Identifiers::loFiRange, c.range);
        EXPECT_NEAR (p.loFiSections[0].frequency.load(), c.low, 1.0e-3) << c.range;
        EXPECT_NEAR (p.loFiSections[1].frequency.load(), c.high, 1.0e-3) << c.range;
        EXPECT_EQ (p.loFiSections[0].name, "lowShelf");
        EXPECT_EQ (p.loFiSections[1].name, "highShelf");
    }
}

TEST_F (ParameterHandler, DelaySpeedTable)
{
    // Each step up in speed halves the delay: 0.25 s at 0, 0.125 s at 1 and 0.0625 s at 2.
    const struct
    {
        float ips;
        float seconds;
    } cases[] = { { 1.0f, 0.125f }, { 2.0f, 0.0625f }, { 0.0f, 0.25f } };
    for (const auto& c : cases)
    {
        setParameter (p, Identifiers::delayRate, c.ips);
        EXPECT_FLOAT_EQ (p.tapeDelay1->getEchoLeft().getDelayTime(), c.seconds) << c.ips;
        EXPECT_FLOAT_EQ (p.tapeDelay1->getEchoRight().getDelayTime(), c.seconds) << c.ips;
    }

    // Values outside 0..2 (only callers other than the host pass them) give no echo delay.
    p.parameterChanged (Identifiers::delayRate, 3.0f);
    EXPECT_EQ (p.tapeDelay1->getEchoLeft().getDelayTime(), 0.0f);
}

TEST_F (ParameterHandler, TapeSpeedSetsCompensationGainsAndTheTapeHighShelf)
{
    // With the fade left on, the switches would latch after some audio had been played, and this
    // test plays none.
    p.parameterChanged (Identifiers::audioDimming, 0.0f); // latch at once

    // The speed alone sets the gains, and the two cancel: -9 dB before and 9 dB after at speed 1,
    // -4.5 and 4.5 at speed 0. The shelf depends on both switches and leaves unity in the last row
    // only. Each row changes one switch of the row before, so an effect can be traced to that
    // switch.
    const struct
    {
        float formula, ips;
        double preDb, postDb, shelf;
    } cases[] = { { 0.0f, 1.0f, -9.0, 9.0, 1.0 },
                  { 1.0f, 1.0f, -9.0, 9.0, 1.0 },
                  { 1.0f, 0.0f, -4.5, 4.5, 1.0 },
                  { 0.0f, 0.0f, -4.5, 4.5, 1.01601 } };
    for (const auto& c : cases)
    {
        setParameter (p, Identifiers::tapeModel, c.formula);
        setParameter (p, Identifiers::tapeIps, c.ips);
        EXPECT_EQ (p.latchedFormula.load(), (int) c.formula);
        EXPECT_EQ (p.latchedIps.load(), (int) c.ips);
        EXPECT_NEAR (p.preGain->target.load(), gainOf (c.preDb), 1.0e-6) << c.formula << "/" << c.ips;
        EXPECT_NEAR (p.postGain->target.load(), gainOf (c.postDb), 1.0e-5) << c.formula << "/" << c.ips;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (p.tapeHighShelf.gain[ch].load(), c.shelf, 1.0e-6) << c.formula << "/" << c.ips;
    }
}

TEST_F (ParameterHandler, GainsBiasAndModulationRows)
{
    setParameter (p, Identifiers::input, -12.0f);
    setParameter (p, Identifiers::output, 6.0f);
    EXPECT_NEAR (p.inputGain->target.load(), gainOf (-12.0), 1.0e-6);
    EXPECT_NEAR (p.outputGain->target.load(), gainOf (6.0), 1.0e-5);

    // Bias HI: both shelves follow the sign of the range; 0 gives unity.
    setParameter (p, Identifiers::highBias, 10.0f);
    // The full range of 10 gives 1.5 dB, a gain of about 1.189.
    EXPECT_NEAR (p.biasHighShelf1.gain[0].load(), gainOf (1.5), 1.0e-6);
    setParameter (p, Identifiers::highBias, 0.0f);
    EXPECT_NEAR (p.biasHighShelf2.gain[1].load(), 1.0, 1.0e-7);

    // Modulation SW switches both units off; Flange SW sets both mixes.
    setParameter (p, Identifiers::modulationActive, 0.0f);
    EXPECT_TRUE (p.tapeFx1.off.load());
    EXPECT_TRUE (p.tapeFx2.off.load());
    setParameter (p, Identifiers::modulationActive, 1.0f);
    EXPECT_FALSE (p.tapeFx1.off.load());
    setParameter (p, Identifiers::flange, 1.0f);
    // Flanging needs the direct and the delayed signal together, hence an even mix; with the
    // flange off the mix returns to 1.
    EXPECT_EQ (p.tapeFx1.mix.load(), 0.5);
    EXPECT_EQ (p.tapeFx2.mix.load(), 0.5);
    setParameter (p, Identifiers::flange, 0.0f);
    EXPECT_EQ (p.tapeFx2.mix.load(), 1.0);
}

TEST_F (ParameterHandler, BiasLowMovesTheLowBandSectionTheOtherWay)
{
    // These are plain stores that run no handler; the Bias LO change made in the lambda below is
    // what brings them into the section's gain offset.
    p.params.biasBandFrequency.store (40.0f);
    p.params.biasBandAmount.store (20.0f);

    const auto gainOffsetFor = [this] (float range)
    {
        setParameter (p, Identifiers::lowBias, range);
        return p.lowBandGroup2->gainOffset.load();
    };

    // c = k + k m s with m = |x| 3.135 / 10 and s = -1 for x > 0; the group's offset is -c / 20 dB.
    EXPECT_NEAR (gainOffsetFor (0.0f), -1.0f, 1.0e-5);      // c = 20
    // The raw result of -42.7 would turn the offset positive; the floor of 0.001 keeps it just
    // below zero, at -0.001 / 20 = -0.00005.
    EXPECT_NEAR (gainOffsetFor (10.0f), -0.00005f, 1.0e-6); // c = 20 - 62.7, held at 0.001
    // c = 82.7, and 82.7 / 20 gives the 4.135.
    EXPECT_NEAR (gainOffsetFor (-10.0f), -4.135f, 1.0e-4);  // c = 20 + 62.7

    // Bias LO SW off: the section ignores the range.
    setParameter (p, Identifiers::lowBiasActive, 0.0f);
    // The range is still -10 from the step before, so an offset of -1 instead of -4.135 shows that
    // it no longer counts. The frequencies below follow the band frequency of 40: the peak sits on
    // it, the low cut is at 8, and the first group is at 40 times 1.618, or 64.72.
    EXPECT_NEAR (p.lowBandGroup2->gainOffset.load(), -1.0f, 1.0e-5);
    EXPECT_NEAR (p.peakBand->getFrequency (0), 40.0f, 1.0e-4);
    EXPECT_NEAR (p.lowCut->getFrequency (1), 8.0f, 1.0e-4);
    EXPECT_NEAR (p.lowBandGroup1->baseFrequency.load(), 40.0f * 1.618f, 1.0e-3);
}

//==============================================================================
// Tape-switch fade

TEST_F (ParameterHandler, FadeDimsLatchesAtTheBottomAndComesBack)
{
    // Steps of 30 ms of audio (1323 samples at 44.1 kHz), counted from the first sample after the change.
    ASSERT_NE (p.audioDimmingTransition.load(), 0.0f);
    // Only the request is made here. No audio has run yet, so the old switch value stays latched.
    setParameter (p, Identifiers::tapeMode, 1.0f);
    EXPECT_EQ (p.latchedTapeMode.load(), 0);

    const float down[] = { 0.9f, 0.8f, 0.7f, 0.6f, 0.5f };
    for (int step = 0; step < 5; ++step)
    {
        // Stops one sample short of the step and then plays that one sample, which pins each step
        // to its exact sample. Before the first step the gain is still 1.
        play (host, fadeStep - 1);
        EXPECT_EQ (p.latchedTapeMode.load(), 0) << "before step " << step + 1;
        EXPECT_NEAR (p.dimGain.load(), step == 0 ? 1.0f : down[step - 1], 1.0e-6) << "before step " << step + 1;
        play (host, 1);
        EXPECT_NEAR (p.dimGain.load(), down[step], 1.0e-6) << "step " << step + 1;
    }
    // The switch takes effect at the lowest gain, where the change in sound is least audible;
    // every check on the way down still saw 0.
    EXPECT_EQ (p.latchedTapeMode.load(), 1);

    // Four steps bring the gain from 0.5 to 0.9, and the fifth is checked apart from them because
    // it has to land on exactly 1, not merely near it.
    for (int step = 0; step < 4; ++step)
    {
        play (host, fadeStep);
        EXPECT_NEAR (p.dimGain.load(), 0.6f + 0.1f * (float) step, 1.0e-6) << "step " << step + 6;
    }
    play (host, fadeStep);
    EXPECT_EQ (p.dimGain.load(), 1.0f);
    EXPECT_EQ (lowestGainWhilePlaying (host, 10 * fadeStep), 1.0f) << "the fade is over";
}

TEST (ParameterHandlerFade, FadeToSilenceTakesTenSteps)
{
    // Each level gets a host of its own, so that each fade starts from full gain with the old
    // formula latched.
    for (float dimLevel : { -100.0f, -120.0f })
    {
        HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
        auto& p = processorOf (host);
        ASSERT_TRUE (host.prepare (44100.0, 512, 2));
        // Set before the switch changes, so that it governs the fade from its first step.
        p.dimLevelDb = dimLevel;
        setParameter (p, Identifiers::tapeModel, 1.0f);
        // Nine steps of 0.1 leave a gain of about 0.1, still above either dim level, so the
        // formula must not have latched yet.
        for (int step = 1; step <= 9; ++step)
        {
            play (host, fadeStep);
            EXPECT_EQ (p.latchedFormula.load(), 0) << dimLevel << " dB, step " << step;
            EXPECT_GT (p.dimGain.load(), 0.0f) << dimLevel << " dB, step " << step;
        }
        play (host, fadeStep);
        // An exact comparison: a small remainder left by rounding would fail, as the bottom of
        // this fade is true silence.
        EXPECT_EQ (p.dimGain.load(), 0.0f) << dimLevel;
        EXPECT_EQ (p.latchedFormula.load(), 1) << dimLevel;
        play (host, 10 * fadeStep);
        EXPECT_EQ (p.dimGain.load(), 1.0f) << dimLevel << ": back up in ten steps";
    }
}

TEST_F (ParameterHandler, WithoutTheDimmingTransitionSwitchesLatchAtOnce)
{
    p.parameterChanged (Identifiers::audioDimming, 0.0f);
    EXPECT_EQ (p.audioDimmingTransition.load(), 0.0f);
    setParameter (p, Identifiers::tapeMode, 1.0f);
    EXPECT_EQ (p.latchedTapeMode.load(), 1);
    // Ten steps is as long as a full fade down to half gain and up again, so one that had started
    // would show.
    EXPECT_EQ (lowestGainWhilePlaying (host, 10 * fadeStep), 1.0f) << "no fade";
}

TEST_F (ParameterHandler, ChangeToTheLatchedValueStartsNoFade)
{
    setParameter (p, Identifiers::tapeIps, 1.0f);
    // The fade takes ten steps; two more leave a margin, so it is over before the value is sent
    // again.
    play (host, 12 * fadeStep);
    ASSERT_EQ (p.latchedIps.load(), 1);
    ASSERT_EQ (p.dimGain.load(), 1.0f);

    // Calling the handler directly makes sure it sees the value a second time, although the
    // parameter has not changed.
    p.parameterChanged (Identifiers::tapeIps, 1.0f); // a host sending the latched value again
    EXPECT_EQ (lowestGainWhilePlaying (host, 10 * fadeStep), 1.0f);
    EXPECT_EQ (p.latchedIps.load(), 1);
}

TEST_F (ParameterHandler, AFadeAskedForOnAnyThreadRunsInTheAudio)
{
    // Host automation on a thread of its own: no timer and no message thread is involved; the audio played
    // carries the fade through.
    setParameterOnOtherThread (p, Identifiers::tapeMode, 1.0f);
    EXPECT_EQ (p.latchedTapeMode.load(), 0);
    // Five steps reach the bottom of the fade, where the switch latches and the gain is 0.5.
    play (host, 5 * fadeStep);
    EXPECT_EQ (p.latchedTapeMode.load(), 1);
    EXPECT_NEAR (p.dimGain.load(), 0.5f, 1.0e-6);
}

TEST_F (ParameterHandler, PrepareLatchesTheSwitchesWithoutAFade)
{
    setParameter (p, Identifiers::tapeMode, 1.0f);
    setParameter (p, Identifiers::tapeModel, 1.0f);
    // 512 samples are less than one step of 1323, so the fade is pending with the gain not yet
    // lowered and neither switch latched.
    play (host, 512); // the fade has begun
    ASSERT_EQ (p.latchedTapeMode.load(), 0);

    ASSERT_TRUE (host.prepare (48000.0, 512, 2));
    EXPECT_EQ (p.latchedTapeMode.load(), 1);
    EXPECT_EQ (p.latchedFormula.load(), 1);
    EXPECT_EQ (p.dimGain.load(), 1.0f);
    // At 48 kHz a step of 30 ms is 1440 samples, so these 15876 samples cover about 11 steps,
    // still more than a whole fade.
    EXPECT_EQ (lowestGainWhilePlaying (host, 12 * fadeStep), 1.0f) << "no fade after the prepare step";
}

//==============================================================================
// Latency

TEST (ParameterHandlerLatency, ModulationLatencyTable)
{
    // The centre delay of 1.1 ms is cut down to whole samples, not rounded: 48.51 becomes 48, 52.8
    // becomes 52 and 105.6 becomes 105.
    const struct
    {
        double rate;
        int modulationSamples;
    } rates[] = { { 44100.0, 48 }, { 48000.0, 52 }, { 96000.0, 105 } };

    for (const auto& r : rates)
    {
        HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
        auto& p = processorOf (host);
        ASSERT_TRUE (host.prepare (r.rate, 512, 2));

        for (float modulation : { 0.0f, 1.0f })
            for (float flange : { 0.0f, 1.0f })
            {
                setParameter (p, Identifiers::modulationActive, modulation);
                setParameter (p, Identifiers::flange, flange);
                // The delay is reported only while the units run unflanged. With modulation off,
                // or with the flange on, the latency is 0.
                const int expected = modulation != 0.0f && flange == 0.0f ? r.modulationSamples : 0;
                EXPECT_EQ (p.getLatencySamples(), expected)
                    << r.rate << " Hz, modulation " << modulation << ", flange " << flange;
            }
    }
}

TEST (ParameterHandlerLatency, NothingBeforeTheFirstPrepare)
{
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    auto& p = processorOf (host);
    setParameter (p, Identifiers::modulationActive, 0.0f);
    // Ends with modulation on, the state that reports 48 samples once prepared, so the 0 below
    // comes from the lack of a prepare and not from the switch.
    setParameter (p, Identifiers::modulationActive, 1.0f);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The prepare step's replay reports it.
    ASSERT_TRUE (host.prepare (44100.0, 256, 2));
    EXPECT_EQ (p.getLatencySamples(), 48);
}

TEST (ParameterHandlerLatency, ChangesFromTheAudioThreadAreReportedByTheMessageThread)
{
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    auto& p = processorOf (host);
    ASSERT_TRUE (host.prepare (44100.0, 256, 2));
    ASSERT_EQ (p.getLatencySamples(), 48);

    setParameterOnOtherThread (p, Identifiers::flange, 1.0f);
    // The other thread has finished, yet the old latency stands: the change is only noted there,
    // and the report waits for the callback below, made here on the test's own thread.
    EXPECT_EQ (p.getLatencySamples(), 48);
    p.timerCallback (ProcessorTimer::handlerRequests);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The bypass path follows the reported latency: the dry copy comes out undelayed now.
    setParameter (p, Identifiers::bypass, 1.0f);
    juce::AudioBuffer<double> block (2, 64);
    // A rising ramp from 0.01 to 0.64 gives each sample a different value, so a delay of even one
    // sample shows up.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            block.setSample (ch, i, 0.01 * (i + 1));
    // Copied first because the host writes its output over the input.
    auto expected = block;
    host.process (block);
    for (int i = 0; i < 64; ++i)
        EXPECT_DOUBLE_EQ (block.getSample (0, i), expected.getSample (0, i)) << i;
}

//==============================================================================
// Modified marking and Hiss Dim

TEST_F (ParameterHandler, ModifiedMarkingWhileThePresetCodeWatches)
{
    setParameter (p, Identifiers::input, 3.0f);
    EXPECT_FALSE (p.presetModifiedPending.load()); // timer 0 not running

    // What counts is that this timer is running; the test does not wait for a tick. Changes to
    // Bypass and the info dump still leave the flag alone.
    p.startTimer (ProcessorTimer::presetChangeWatch, 1000);
    setParameter (p, Identifiers::bypass, 1.0f);
    setParameter (p, Identifiers::infoDump, 1.0f);
    EXPECT_FALSE (p.presetModifiedPending.load());

    // The processor's own gain-reduction meter updates are no user change.
    p.meters.gainReduction.store (6.0);
    setParameter (p, Identifiers::bypass, 0.0f);
    p.presetModifiedPending.store (false);
    p.timerCallback (ProcessorTimer::gainReductionReport);
    // Shows that the report really did move the parameter; otherwise the unset flag below would
    // prove nothing.
    EXPECT_GT (p.apvts.getParameter (Identifiers::gainReduction)->getValue(), 0.4f);
    EXPECT_FALSE (p.presetModifiedPending.load());

    setParameter (p, Identifiers::wow, 20.0f);
    EXPECT_TRUE (p.presetModifiedPending.load());
    p.presetModifiedPending.store (false);

    // Unknown identifiers mark too.
    p.parameterChanged ("something else", 1.0f);
    EXPECT_TRUE (p.presetModifiedPending.load());
    p.presetModifiedPending.store (false);

    // Automation from another thread relies on the watch state kept by timer 8.
    p.timerCallback (ProcessorTimer::handlerRequests);
    setParameterOnOtherThread (p, Identifiers::output, -2.0f);
    EXPECT_TRUE (p.presetModifiedPending.load());
    p.presetModifiedPending.store (false);

    // The prepare step's replay re-applies values; it changes nothing the user made.
    ASSERT_TRUE (host.prepare (44100.0, 512, 2));
    EXPECT_FALSE (p.presetModifiedPending.load());

    p.stopTimer (ProcessorTimer::presetChangeWatch);
    // Stopping the timer does not update the state that other threads consult; this callback does.
    // Without it, the change below could still be marked as modified.
    p.timerCallback (ProcessorTimer::handlerRequests);
    setParameterOnOtherThread (p, Identifiers::output, 2.0f);
    EXPECT_FALSE (p.presetModifiedPending.load());
}

namespace
{
/** A preset file holding only stored settings (no Hiss Dim parameter), with the Hiss Dim option when given. */
void writePresetFile (const juce::File& file, const juce::String& hissDimOption)
{
    juce::XmlElement root (Identifiers::productCode);
    auto* name = root.createNewChildElement (Identifiers::extraTag);
    name->setAttribute ("id", Identifiers::presetName);
    name->setAttribute ("value", "Other");
    // An empty text leaves the option out entirely, which lets a test see whether the processor
    // adds it.
    if (hissDimOption.isNotEmpty())
    {
        auto* option = root.createNewChildElement (Identifiers::extraTag);
        option->setAttribute ("id", Identifiers::hissDim);
        option->setAttribute ("value", hissDimOption);
    }
    juce::MemoryBlock blob;
    StateBlob::encode (root, blob);
    ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
}

/** The Hiss Dim option's text in a preset file, or "missing". */
juce::String readHissDimOption (const juce::File& file)
{
    // A file that cannot be read or decoded gives the same answer as one without the option. As a
    // number that text reads as 0, so it cannot pass for the 1 or 2 the tests expect.
    juce::MemoryBlock blob;
    if (! file.loadFileAsData (blob))
        return "missing";
    const auto root = StateBlob::decode (blob.getData(), (int) blob.getSize());
    if (root == nullptr)
        return "missing";
    for (auto* child : root->getChildIterator())
        if (child->getTagName() == Identifiers::extraTag && child->getStringAttribute ("id") == Identifiers::hissDim)
            return child->getStringAttribute ("value");
    return "missing";
}
} // namespace

/** Starts a test from a process that has written no Hiss Dim option yet. */
void forgetHissDimOptionWrites()
{
    // NaN compares unequal to every number, itself included, so the first value that comes along
    // counts as new. The record is kept for the process, and without this an earlier test could
    // suppress the first write.
    ProcessWideValues::hissDimOptionWritten.store (std::numeric_limits<double>::quiet_NaN());
}

TEST (ParameterHandlerHissDim, OptionIsWrittenOnceForEachNewValue)
{
    // Has to exist before the host, whose constructor already writes a preset, and being declared
    // first it is also destroyed last.
    TemporaryDocumentsFolder documents;
    forgetHissDimOptionWrites();
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 }; // writes the Default preset
    auto& p = processorOf (host);
    const auto other = documents.getPresetRoot().getChildFile ("Other" + Identifiers::presetExtension);
    writePresetFile (other, {});

    ASSERT_TRUE (host.prepare (44100.0, 512, 2));
    p.flushPendingPresetOptionWrites();
    // The file stores the parameter plus one: off is 1 and on is 2. Comparing as numbers leaves
    // the way the number is written open.
    EXPECT_EQ (readHissDimOption (other).getDoubleValue(), 1.0);

    // Another writer changes the file: preparing again, or the same value once more, requests no write.
    writePresetFile (other, "7");
    ASSERT_TRUE (host.prepare (44100.0, 512, 2));
    ASSERT_TRUE (host.prepare (48000.0, 256, 2));
    p.parameterChanged (Identifiers::hissDim, 0.0f);
    EXPECT_EQ (readHissDimOption (other), "7");
    // Writes are deferred, so an unchanged file alone could mean one that is still waiting; an
    // empty queue rules that out.
    EXPECT_FALSE (p.presetOptionHandOff.hasPendingWrites());

    // Automation from another thread is written by the message thread: the last value of a burst only.
    std::thread automation (
        [&]
        {
            // Each value differs from the one before, starting from the 0 already applied, so
            // every call is a real change. The burst ends with 1, which must come out as 2 in the
            // file.
            for (float v : { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f })
                p.parameterChanged (Identifiers::hissDim, v);
        });
    automation.join();
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 1.0f);
    EXPECT_EQ (readHissDimOption (other), "7");
    EXPECT_TRUE (p.presetOptionHandOff.hasPendingWrites());
    p.flushPendingPresetOptionWrites();
    EXPECT_EQ (readHissDimOption (other).getDoubleValue(), 2.0);

    // A change on the message thread (a click in the editor) is written a few files at a time on the
    // message thread's timer: nothing at once, every file once the steps are done.
    p.parameterChanged (Identifiers::hissDim, 0.0f);
    // The running value changes at once and only the files lag behind: they still hold the 2 from
    // the burst.
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 0.0f);
    EXPECT_EQ (readHissDimOption (other).getDoubleValue(), 2.0);
    EXPECT_TRUE (p.presetOptionHandOff.hasPendingWrites());
    // Each call does one portion of the work and returns false when nothing is left, so the loop
    // needs no body.
    while (p.presetOptionHandOff.performStep())
    {
    }
    EXPECT_EQ (readHissDimOption (other).getDoubleValue(), 1.0);
}

TEST (ParameterHandlerHissDim, TwoInstancesShareThePresetFiles)
{
    // The files belong to every instance: B writes on, A writes off, and B's next prepare writes its own
    // value again, so the files end with B's value as the Hiss Dim of the running process does.
    TemporaryDocumentsFolder documents;
    forgetHissDimOptionWrites();
    HostLayer a { juce::AudioProcessor::wrapperType_VST3 }, b { juce::AudioProcessor::wrapperType_VST3 };
    const auto other = documents.getPresetRoot().getChildFile ("Other" + Identifiers::presetExtension);
    writePresetFile (other, {});

    // Changes on the message thread are written in steps: each instance's steps are done before the next.
    const auto written = [&other] (HostLayer& host)
    {
        // Flushes the queue of this instance alone, so the value read back is the one this
        // instance wrote last.
        processorOf (host).flushPendingPresetOptionWrites();
        return readHissDimOption (other).getDoubleValue();
    };
    setParameter (processorOf (b), Identifiers::hissDim, 1.0f);
    EXPECT_EQ (written (b), 2.0);
    setParameter (processorOf (a), Identifiers::hissDim, 0.0f);
    EXPECT_EQ (written (a), 1.0);
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 0.0f);

    // Preparing applies B's own parameter again. The last value written was A's, so B's counts as
    // new and is written, whereas a lone instance preparing twice writes nothing.
    ASSERT_TRUE (b.prepare (44100.0, 512, 2));
    EXPECT_EQ (written (b), 2.0);
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 1.0f);

    // And A's prepare puts A's value back, as the last writer.
    ASSERT_TRUE (a.prepare (44100.0, 512, 2));
    EXPECT_EQ (written (a), 1.0);
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 0.0f);
    // This test has no fixture to tidy up after it, so the shared value is put back by hand, even
    // if a check above has failed.
    ProcessWideValues::hissDim.store (0.0f);
}
