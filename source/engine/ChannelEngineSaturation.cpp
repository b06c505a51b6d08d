// The channel engine's saturation: oversampling around the two saturation stages, the stages themselves,
// the drive stage and the harmonics stage.

#include "engine/ChannelEngine.h"

#include "engine/K_486.h"
#include "engine/stk/FirOversampler.h"

#include <algorithm>
#include <cmath>

//==============================================================================
// oversampling

bool ChannelEngine::isOversamplingOn() const noexcept
{
    // One test for every place that asks, so that the dry-path compensation always matches the main path.
    return p (39) > 0.5;
}

// The index is the exponent k of a factor 2^k, as createOversamplers builds them: 0 stands for 1x,
// 1 for 2x, 2 for 4x and 3 for 8x. It depends on p (39), p (40) and the sample rate, so it has to
// be chosen again when one of them changes.
void ChannelEngine::chooseOversamplingFactor()
{
    if (! isOversamplingOn())
    {
        oversamplingFactorIndex = 0;
        return;
    }

    const int mode = truncateSetting (p (40));

    if (mode == 1)
        oversamplingFactorIndex = 1;
    else if (mode == 2)
    {
        // 48000, 96000 and 192000 Hz all end at 384000 Hz, with 8x, 4x and 2x. Rates outside both
        // ranges get 2x, such as 64000 Hz.
        if (sampleRateHz <= 48000)
            oversamplingFactorIndex = 3;
        else if (sampleRateHz >= 88200 && sampleRateHz <= 96000)
            oversamplingFactorIndex = 2;
        else
            oversamplingFactorIndex = 1;
    }
    else
        oversamplingFactorIndex = 0;
}

void ChannelEngine::updateOversampling()
{
    // Must come first, since the latencies below are read from the oversamplers this index
    // selects.
    chooseOversamplingFactor();

    const int mode = truncateSetting (p (40));
    int delayA = 0, delayB = 0;

    if (isOversamplingOn())
    {
        if (mode == 1 || mode == 2)
        {
            const auto k = (size_t) oversamplingFactorIndex;

            // The oversamplers are built without integer latency, so the figure may have a
            // fraction, which the cast drops: 2.7 would give 2. A missing oversampler leaves the
            // delay at 0.
            if (oversamplersA[k] != nullptr)
                delayA = static_cast<int> (oversamplersA[k]->getLatencyInSamples());

            if (oversamplersB[k] != nullptr)
                delayB = static_cast<int> (oversamplersB[k]->getLatencyInSamples());
        }
        else if (mode == 0)
        {
            // Mode 0 runs the FIR oversamplers, which do not use the factor index, so the
            // compensation is a fixed count.
            delayA = firCompensationSamples;
            delayB = firCompensationSamples;
        }
        // any other mode runs the stages at the base rate: no compensation
    }

    // setDelay is called only when the length or the bypass state would change, so applying an
    // unrelated parameter does not disturb a running delay line.
    if (static_cast<int> (latencyDelayA.getDelaySamples()) != delayA || latencyDelayA.bypassed != (delayA <= 0))
        latencyDelayA.setDelay (delayA);

    if (static_cast<int> (latencyDelayB.getDelaySamples()) != delayB || latencyDelayB.bypassed != (delayB <= 0))
        latencyDelayB.setDelay (delayB);
}

// Null entries are skipped, so this may also be called before createOversamplers has run.
void ChannelEngine::resetOversamplers()
{
    for (auto* set : { &oversamplersA, &oversamplersB })
        for (auto& oversampler : *set)
            if (oversampler != nullptr)
                oversampler->reset();
}

// Builds all four factors for both stages in advance, so a later change of factor only moves an
// index and allocates nothing here. The stages have separate sets because the filters carry state
// from block to block.
void ChannelEngine::createOversamplers()
{
    // juce::dsp::Oversampling needs at least one channel, even if the spec names none.
    const auto channels = std::max<size_t> (1, spec.numChannels);

    for (size_t k = 0; k < 4; ++k)
        for (auto* set : { &oversamplersA, &oversamplersB })
            (*set)[k] = std::make_unique<juce::dsp::Oversampling<double>> (
                channels, k, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);

    resetOversamplers();
}

// Works in place on mainBuffer. The branches must agree with updateOversampling, which sets the
// delays for the same modes; a new mode has to be added in both.
void ChannelEngine::runSaturationStage (Stage stage)
{
    auto& d = mainBuffer;
    const bool first = stage == Stage::first;

    if (! isOversamplingOn())
    {
        first ? firstDriveStage (d) : secondDriveStage (d);
        return;
    }

    const int mode = truncateSetting (p (40));

    if (mode == 1 || mode == 2)
    {
        auto& set = first ? oversamplersA : oversamplersB;
        auto* oversampler = set[(size_t) oversamplingFactorIndex].get();

        // Leaves before the gain is applied, so the block passes unchanged.
        if (oversampler == nullptr || d.getNumChannels() == 0)
            return;

        // saturateFirstStage and saturateSecondStage apply no gain, so it is done here. The other
        // branches get it inside firstDriveStage or secondDriveStage, and adding it there as well
        // would count it twice.
        d.applyGain (decibelsToGain (p (first ? 2 : 1)));

        // The block refers to mainBuffer's own samples, so processSamplesDown writes the result
        // straight back. The block named up lies in the oversampler's memory and is used before
        // that call.
        juce::dsp::AudioBlock<double> block (d);
        auto up = oversampler->processSamplesUp (block);
        first ? saturateFirstStage (up) : saturateSecondStage (up);
        oversampler->processSamplesDown (block);
    }
    else if (mode == 0)
    {
        auto& fir = first ? *firOversampler1 : *firOversampler2;
        auto& work = first ? firWorkBuffer1 : firWorkBuffer2;

        // Despite the name baseRateStage, gain and saturation run on the work buffer between the
        // two FIR passes here.
        fir.processUp (d, work);
        first ? firstDriveStage (work) : secondDriveStage (work);
        fir.processDown (d, work);
    }
    else
    {
        first ? firstDriveStage (d) : secondDriveStage (d);
    }
}

//==============================================================================
// saturation stages

void ChannelEngine::firstDriveStage (juce::AudioBuffer<double>& buffer)
{
    baseRateStage (buffer, p (2), static_cast<float> (p (22)), *stage1Sine, *stage1SoftClip);
}

void ChannelEngine::secondDriveStage (juce::AudioBuffer<double>& buffer)
{
    baseRateStage (buffer, p (1), static_cast<float> (p (23)), *stage2Sine, *stage2SoftClip);
}

void ChannelEngine::baseRateStage (juce::AudioBuffer<double>& buffer, double preGainDb, float selector,
                                   K_486& sine, K_486& softClip)
{
    // The gain is applied even when the selector names no saturator, so such a stage still changes
    // the level.
    buffer.applyGain (decibelsToGain (preGainDb));

    // 1 picks the sine shaper and 2 the soft clip; saturateFirstStage and saturateSecondStage
    // repeat this choice and have to match it.
    K_486* saturator = selector == 1.0f ? &sine : (selector == 2.0f ? &softClip : nullptr);

    if (saturator == nullptr)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        saturator->processBlock (buffer.getWritePointer (c), buffer.getNumSamples(), c);
}

void ChannelEngine::saturateBlock (juce::dsp::AudioBlock<double>& block, K_486* saturator)
{
    if (saturator == nullptr)
        return;

    // The stage keeps its state per channel: channel by channel gives the sample-by-sample result.
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        saturator->processBlock (block.getChannelPointer (c), static_cast<int> (block.getNumSamples()),
                                 static_cast<int> (c));
}

void ChannelEngine::saturateFirstStage (juce::dsp::AudioBlock<double>& block)
{
    const auto selector = static_cast<float> (p (22));
    saturateBlock (block, selector == 1.0f ? stage1Sine.get() : (selector == 2.0f ? stage1SoftClip.get() : nullptr));
}

void ChannelEngine::saturateSecondStage (juce::dsp::AudioBlock<double>& block)
{
    const auto selector = static_cast<float> (p (23));
    saturateBlock (block, selector == 1.0f ? stage2Sine.get() : (selector == 2.0f ? stage2SoftClip.get() : nullptr));
}

float ChannelEngine::driveCurve (float x)
{
    // The constant is 0.1 / sqrt (6), so the curve starts at practically 0 for x = 0; at x = 0.6
    // it gives about 0.079.
    return std::pow (6.0f, x - 0.5f) * 0.1f - 0.0408248f;
}

// Both saturators of the stage get their amounts whichever is selected, so a change of selector
// needs no new calculation. The sine shaper takes x directly, the soft clip takes it through
// driveCurve.
void ChannelEngine::setStageDrive (Stage stage, float driveDb)
{
    const bool first = stage == Stage::first;
    // The first stage reaches 0.6 at 12 dB, the second at 24 dB.
    float x = first ? driveDb * 0.6f / 12.0f : driveDb * 0.6f / 24.0f;

    // Written as a negated comparison so that NaN ends at 0 too, along with negative and tiny
    // values.
    if (! (x >= 0.001f))
        x = 0.0f;

    (first ? *stage1Sine : *stage2Sine).setAmount (x);
    (first ? *stage1SoftClip : *stage2SoftClip).setAmount (driveCurve (x));
}

//==============================================================================
// drive and harmonics

void ChannelEngine::applyDriveStage()
{
    auto& d = mainBuffer;
    // The choice also decides the compensation below, so saturator and formula have to change
    // together.
    const bool useSine = p (14) == 0.0;
    auto& saturator = useSine ? *driveSine : *driveSoftClip;

    for (int c = 0; c < d.getNumChannels(); ++c)
        saturator.processBlock (d.getWritePointer (c), d.getNumSamples(), c);

    const double amount = p (51);
    // With the sine shaper the correction runs from +0.1 dB at 0 to -0.2 dB at 100, with the soft
    // clip from -0.3 dB to -1 dB. It uses the stored amount, without the random drift.
    const double compensationDb = useSine ? -(amount * 0.3 / 100.0 - 0.1) : -(amount * 0.7 / 100.0 + 0.3);
    const double gain = decibelsToGain (compensationDb);

    if (! d.hasBeenCleared())
        for (int c = 0; c < std::min (d.getNumChannels(), static_cast<int> (spec.numChannels)); ++c)
            d.applyGain (c, 0, d.getNumSamples(), gain);
}

// 100 percent gives the sine shaper 0.1 and the soft clip 0.08. setHarmonicsDrive copies these
// amounts, so it has to run again afterwards for the harmonics to follow.
void ChannelEngine::setDriveAmount (double percent)
{
    driveSine->setAmount (static_cast<float> (percent * 0.1 / 100.0));
    driveSoftClip->setAmount (static_cast<float> (percent * 0.08 / 100.0));
}

void ChannelEngine::resetDriveStages()
{
    driveSine->resetOutputEnvelopes();
    driveSoftClip->resetOutputEnvelopes();
    driveSine->setMode (1);
    driveSoftClip->setMode (0);
}

// The base pair copies the drive stages, and the driven pair gets 0.22 * amount on top. At amount
// 0 the pairs have equal settings, which leaves applyHarmonics no difference in drive to bring
// out.
void ChannelEngine::setHarmonicsDrive (float amount)
{
    const float softClipAmount = driveSoftClip->getAmount();
    const float sineAmount = driveSine->getAmount();

    harmonicsSoftClipBase->setAmount (softClipAmount);
    harmonicsSineBase->setAmount (sineAmount);
    harmonicsSoftClipDriven->setAmount (softClipAmount + 0.22f * amount);
    harmonicsSineDriven->setAmount (sineAmount + 0.22f * amount);
}

void ChannelEngine::applyHarmonicsParameter (float value)
{
    setHarmonicsDrive (value);

    // A value of 1 gives -2.5 dB, a gain of about 0.75; from 40 upwards the level reaches -100 dB
    // and the gain becomes exactly 0. updateRandomDrift calls setHarmonicsDrive directly and so
    // leaves this gain alone.
    const float db = -2.5f * value;
    harmonicsGain = db <= -100.0f ? 0.0f : static_cast<float> (std::pow (10.0, static_cast<double> (db) / 20.0));
}

// Runs two copies of the input through the driven and the base pair, then adds their scaled
// difference to the input. What both pairs have in common cancels, and the original signal stays
// in b at full level.
void ChannelEngine::applyHarmonics (juce::AudioBuffer<double>& b)
{
    auto& a = harmonicsBufferA;
    auto& base = harmonicsBufferB;
    copyInto (a, b);
    copyInto (base, b);

    const int channels = a.getNumChannels();
    const int n = a.getNumSamples();

    // Every stage keeps its state per channel, so each stage over a whole channel gives the sample-by-sample
    // result of the soft clip followed by the sine shaper.
    K_486* const driven[] { harmonicsSoftClipDriven.get(), harmonicsSineDriven.get() };
    K_486* const based[] { harmonicsSoftClipBase.get(), harmonicsSineBase.get() };
    if (channels == 2)
    {
        K_486::processInSeriesStereo (driven, 2, a.getWritePointer (0), a.getWritePointer (1), n);
        K_486::processInSeriesStereo (based, 2, base.getWritePointer (0), base.getWritePointer (1), n);
    }
    else
        for (int c = 0; c < channels; ++c)
        {
            // Passing c selects the channel's own state in each stage; a fixed number would mix
            // the histories of different channels.
            K_486::processInSeries (driven, 2, a.getWritePointer (c), n, c);
            K_486::processInSeries (based, 2, base.getWritePointer (c), n, c);
        }

    // The factor -1 turns the addition into a subtraction: a becomes driven minus base.
    for (int c = 0; c < channels; ++c)
        a.addFrom (c, 0, base, c, 0, n, -1.0);

    a.applyGain (static_cast<double> (harmonicsGain));

    for (int c = 0; c < std::min (channels, b.getNumChannels()); ++c)
        b.addFrom (c, 0, a, c, 0, std::min (n, b.getNumSamples()));
}

// Mode 0 goes to the soft clips and mode 1 to the sine shapers, as in resetDriveStages. The pairs
// need the same modes, or their difference would contain more than the added drive.
void ChannelEngine::resetHarmonicsStages()
{
    harmonicsSoftClipBase->setMode (0);
    harmonicsSoftClipDriven->setMode (0);
    harmonicsSineBase->setMode (1);
    harmonicsSineDriven->setMode (1);
}
