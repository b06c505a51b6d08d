// The processing chain of one piece, stage by stage, with its modulation, mid/side, hiss, output dynamics
// and parallel saturation stages and the channel operations they share.

#include "processor/PluginProcessor.h"

#include "common/ProcessWideValues.h"

#include <cmath>

//==============================================================================
// Processing chain

namespace
{
/** A switch or mode slot as a whole number (truncated); a value that is no finite number counts as 0. */
inline int slotAsInt (float value) noexcept
{
    return std::isfinite (value) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, value) : 0;
}

/** Multiplies every channel by factor; a buffer marked clear is left alone. */
void multiplyBuffer (juce::AudioBuffer<double>& buffer, double factor) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), factor, numSamples);
}

/** destination becomes a copy of source: the same channel and sample counts (storage reused), every sample
    copied, or cleared when source is marked clear. */
void copyBuffer (juce::AudioBuffer<double>& destination, const juce::AudioBuffer<double>& source)
{
    if (&destination == &source)
        return;

    const int numChannels = source.getNumChannels();
    const int numSamples = source.getNumSamples();
    destination.setSize (numChannels, numSamples, false, false, true);

    if (source.hasBeenCleared())
    {
        destination.clear();
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        destination.copyFrom (ch, 0, source, ch, 0, numSamples);
}

/** Mean over the channels of each channel's RMS level (channel levels summed in single precision); 0 for a
    buffer marked clear or without samples. */
float meanChannelRms (const juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0)
        return 0.0f;

    float sum = 0.0f;
    if (numSamples >= 1 && ! buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* data = buffer.getReadPointer (ch);
            double squares = 0.0;
            for (int i = 0; i < numSamples; ++i)
                squares += data[i] * data[i];
            sum += (float) std::sqrt (squares / numSamples);
        }
    }
    return sum / (float) numChannels;
}

/** 20 log10 (level) in single precision, not below -100 dB; -100 dB for 0 or less (and NaN). */
inline float levelToDecibels (float level) noexcept
{
    return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -100.0f;
}

/** Input and output compensation factors of the tape section by latched formula and speed (1 = none). */
double inputCompensation (int formula, int ips) noexcept
{
    if (formula == 0 && ips == 1)
        return (double) std::pow (10.0f, -0.045f);
    if (formula == 1 && ips == 0)
        return (double) std::pow (10.0f, -0.015f);
    if (formula == 1 && ips == 1)
        return (double) std::pow (10.0f, -0.045f);
    return 1.0;
}

double outputCompensation (int formula, int ips) noexcept
{
    if (formula == 0 && ips == 1)
        return (double) std::pow (10.0f, 0.0225f);
    if ((formula == 0 || formula == 1) && (ips == 0 || ips == 1))
        return (double) std::pow (10.0f, -0.015f);
    return 1.0;
}

/** Runs a juce::dsp processor in place on the first maxChannels channels of the buffer (the channels it was
    prepared for; any further ones pass unchanged). */
template <typename Processor>
void processReplacing (Processor& processor, juce::AudioBuffer<double>& buffer, int maxChannels)
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
    if (numChannels <= 0)
        return;
    juce::dsp::AudioBlock<double> block (buffer);
    auto channels = block.getSubsetChannelBlock (0, (size_t) numChannels);
    processor.process (juce::dsp::ProcessContextReplacing<double> (channels));
}
} // namespace

void PluginProcessor::processChain (juce::AudioBuffer<double>& block, juce::MidiBuffer&)
{
    auto& w = workBuffer;
    auto& p = params;

    const bool tapeSection = chainTapeMode == 0;
    const int formula = latchedFormula.load();
    const int ips = latchedIps.load();
    const int liveFormula = slotAsInt (p.formulaSw.load (std::memory_order_relaxed));
    const int shelfPosition = slotAsInt (p.shelfPosSw.load (std::memory_order_relaxed));

    // 1 to 3: work copy, input gain, input peaks.
    copyBuffer (w, block);
    const bool stereoInput = processSpec.numChannels > 1 && w.getNumChannels() > 1;
    inputGain->process (w);
    updatePeakLevel (w, 0, meters.peakLevel[0]);
    updatePeakLevel (w, 1, meters.peakLevel[1]);

    // 4: shelves before the tape.
    if (shelfPosition == 1)
        processShelves (w, false, true);

    // 5: input meters behind the input gain and the pre shelves.
    if (ProcessWideValues::meterRawInput.load (std::memory_order_relaxed) != 0.0f)
    {
        updateRmsMeter (w, 0, meters.rmsLevel[0], meters.rmsHistory[0], meters.rmsNewData[0]);
        updateRmsMeter (w, 1, meters.rmsLevel[1], meters.rmsHistory[1], meters.rmsNewData[1]);
    }

    // 6, 7: pre compensation and the side chain of the dynamic bands.
    if (tapeSection && liveFormula == 0)
        preGain->process (w);
    copyBuffer (sideChainBuffer, w);

    // 8: tape section.
    if (tapeSection)
    {
        if (p.loFiSw.load (std::memory_order_relaxed) != 0.0f)
        {
            for (auto& section : loFiSections)
                section.process (w);
            multiplyBuffer (w, (double) std::pow (10.0f, -0.15f));
        }

        if (const double factor = inputCompensation (formula, ips); factor != 1.0)
            multiplyBuffer (w, factor);

        // Each band copies the side chain into storage of its own, prepared with it, and filters it there,
        // so every band gets the same untouched side chain.
        SubProcessor::processBands (dynamicBands, (int) std::size (dynamicBands), w, sideChainBuffer);

        applyTapeModel (w);

        if (p.biasHighSw.load (std::memory_order_relaxed) != 0.0f)
            FilterBand::processInSeries (biasHighShelf1, biasHighShelf2, w);

        if (p.channelEngineOn.load (std::memory_order_relaxed) != 0.0f)
            channelEngine.process (w);

        processModulationUnits (w);

        if (p.delaySw.load (std::memory_order_relaxed) != 0.0f)
            tapeDelay1->process (w);
        tapeDelay2->process (w);
    }

    // 9, 10: parallel stages (switched on by the tape model).
    if (p.parallelSaturationMode.load (std::memory_order_relaxed) > 2.0f)
        processParallelSaturation (w);
    if (p.parallelStereoOn.load (std::memory_order_relaxed) != 0.0f)
        processParallelStereo (w);

    // 11: bias section.
    if (tapeSection)
    {
        // The filters of the bias section in series, from the low shelves to the low cut.
        FilterBand* bands[12];
        int count = 0;
        if (p.biasLowSw.load (std::memory_order_relaxed) != 0.0f)
        {
            bands[count++] = &biasLowShelf1;
            bands[count++] = &biasLowShelf2;
        }
        bands[count++] = peakBand.get();
        count += lowBandGroup1->bandsInUse (bands + count);
        if (! peakBand->isBypassed() && p.biasBandAmount.load (std::memory_order_relaxed) != 0.0f)
            count += lowBandGroup2->bandsInUse (bands + count);
        bands[count++] = lowCut.get();
        FilterBand::processInSeries (bands, count, w);
        saturators.process (w);
        toneBand.process (w);

        updateSideGainTarget();
        if (p.midSideMode.load (std::memory_order_relaxed) == 0.0f && stereoInput)
            processMidSide (w);
    }

    // 12: without the tape the output limiter returns to 0 dB, once after each switch.
    if (! tapeSection && p.limiterCeiling.load (std::memory_order_relaxed) != 0.0f)
        setInternalParameter (75, 0.0f);

    // 13: output dynamics.
    if (p.outputDynamicsOn.load (std::memory_order_relaxed) != 0.0f)
        processOutputDynamics (w);

    // 14, 15: tape high shelf, then the shelves after the tape (the same two filters as in step 4; exactly one
    // position applies).
    processShelves (w, tapeSection, shelfPosition == 0);

    // 16 to 19: second mid/side placement, hiss, post compensation, output compensation.
    if (tapeSection)
    {
        if (p.midSideMode.load (std::memory_order_relaxed) == 1.0f && stereoInput)
            processMidSide (w);

        if (p.effectiveHiss.load (std::memory_order_relaxed) > 0.0f)
            processHiss (w);

        if (liveFormula == 0)
            postGain->process (w);

        if (const double factor = outputCompensation (formula, ips); factor != 1.0)
            multiplyBuffer (w, factor);
    }

    // 20: output gain and the final mix into the block (dry = the block, still holding the chain's input).
    outputGain->process (w);
    const bool silentMix = w.hasBeenCleared() && block.hasBeenCleared();
    dryWet->setWetSignal (w);
    dryWet->process (block);
    if (silentMix)
        block.clear(); // silence mixed with silence stays marked clear

    // 21: the tape-switch fade, in both tape modes, so that a switch happens inside the dip; offline as in real
    // time, since the fade runs in audio time (at the bottom the switches latch, for the next piece).
    advanceTapeSwitchFade (&block, block.getNumSamples());

    // 22: polarity.
    if (p.polarityFlip.load (std::memory_order_relaxed) != 0.0f)
        invertPolarity (block);
}

void PluginProcessor::processShelves (juce::AudioBuffer<double>& w, bool withTapeHighShelf, bool withShelves)
{
    const auto& p = params;
    FilterBand* bands[3];
    int count = 0;
    if (withTapeHighShelf)
        bands[count++] = &tapeHighShelf;
    if (withShelves && p.lowShelfSw.load (std::memory_order_relaxed) != 0.0f)
        bands[count++] = &lowShelf;
    if (withShelves && p.highShelfSw.load (std::memory_order_relaxed) != 0.0f)
        bands[count++] = &highShelf;
    FilterBand::processInSeries (bands, count, w);
}

void PluginProcessor::processModulationUnits (juce::AudioBuffer<double>& w)
{
    const int numSamples = w.getNumSamples();

    tapeFxCrossfade.setTargetValue (slotAsInt (params.modMode.load (std::memory_order_relaxed)) == 0 ? 1.0f
                                                                                                      : 0.0f);

    tapeFxBuffer1.setSize (tapeFxBuffer1.getNumChannels(), numSamples, false, false, true);
    tapeFxBuffer2.setSize (tapeFxBuffer2.getNumChannels(), numSamples, false, false, true);
    const int c = juce::jmin (tapeFxBuffer1.getNumChannels(), tapeFxBuffer2.getNumChannels(), w.getNumChannels());

    for (auto* unitInput : { &tapeFxBuffer1, &tapeFxBuffer2 })
    {
        if (w.hasBeenCleared())
            unitInput->clear();
        else
            for (int ch = 0; ch < c; ++ch)
                unitInput->copyFrom (ch, 0, w, ch, 0, numSamples);
    }

    // Both units always run, so either one can take over without a jump in its state.
    tapeFx1.process (tapeFxBuffer1);
    tapeFx2.process (tapeFxBuffer2);

    if (tapeFxCrossfade.isSmoothing())
    {
        // Equal-power cross-fade: x runs 0 (first unit) .. 1 (second unit).
        const double* const* first = tapeFxBuffer1.getArrayOfReadPointers();
        const double* const* second = tapeFxBuffer2.getArrayOfReadPointers();
        double* const* out = c > 0 ? w.getArrayOfWritePointers() : nullptr;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = tapeFxCrossfade.getNextValue();
            const float angle = x * juce::MathConstants<float>::halfPi;
            const double firstWeight = (double) std::cos (angle);
            const double secondWeight = (double) std::sin (angle);

            for (int ch = 0; ch < c; ++ch)
                out[ch][i] = firstWeight * first[ch][i] + secondWeight * second[ch][i];
        }
        return;
    }

    const auto& selected = tapeFxCrossfade.getTargetValue() > 0.5f ? tapeFxBuffer2 : tapeFxBuffer1;
    for (int ch = 0; ch < c; ++ch)
        w.copyFrom (ch, 0, selected, ch, 0, numSamples); // cleared instead when the unit's buffer is clear
}

void PluginProcessor::updateSideGainTarget()
{
    const float reduction = (float) meters.gainReduction.load (std::memory_order_relaxed);
    const float trim = params.sideTrim.load (std::memory_order_relaxed);

    float t = trim;
    if (params.trimFollowsReduction.load (std::memory_order_relaxed) != 0.0f)
    {
        const float m = reduction > 0.0f ? juce::jmin (reduction, 2.0f) : 0.0f;
        t = trim + 0.5f * m * (trim / 1.618f);
    }

    sideGain->setGain (decibelsToGain (t));
}

void PluginProcessor::processMidSide (juce::AudioBuffer<double>& w)
{
    copyBuffer (midBuffer, w);
    copyBuffer (sideBuffer, w);
    toMid (midBuffer);
    toSide (sideBuffer);
    sideGain->process (sideBuffer);
    combineMidSide (midBuffer, sideBuffer, w);
}

void PluginProcessor::processHiss (juce::AudioBuffer<double>& w)
{
    const int formula = slotAsInt (params.formulaSw.load (std::memory_order_relaxed));
    const int ips = slotAsInt (params.ipsSw.load (std::memory_order_relaxed));

    if (formula == 0 && ips == 0)
        hiss.setGain ((double) std::pow (10.0f, 0.0f));
    else if (formula == 0 && ips == 1)
        hiss.setGain ((double) std::pow (10.0f, -0.5f));
    else if (formula == 1 && ips == 0)
        hiss.setGain ((double) std::pow (10.0f, 0.1f));
    else if (formula == 1 && ips == 1)
        hiss.setGain ((double) std::pow (10.0f, -0.1f));

    if (formula == 1)
        hiss.setFifthFilterEnabled (true);
    else if (formula == 0)
        hiss.setFifthFilterEnabled (false);

    // Hiss Dim silences the hiss while the transport stands (a NaN setting counts as on).
    float level = params.effectiveHiss.load (std::memory_order_relaxed);
    if (ProcessWideValues::hissDim.load (std::memory_order_relaxed) != 0.0f)
        level *= isPlaying.load (std::memory_order_relaxed) ? 1.0f : 0.0f;

    hiss.setLevel ((double) level);
    hiss.process (w);
}

void PluginProcessor::processOutputDynamics (juce::AudioBuffer<double>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const float levelIn = meanChannelRms (buffer);

    outputLimiter->process (buffer);

    const float levelOut = meanChannelRms (buffer);
    float reduction = levelToDecibels (levelIn) - levelToDecibels (levelOut);
    if (! std::isfinite (reduction))
        reduction = 0.0f;

    // The meter ramp first moves on by this block, then rises at once or falls linearly over 2 s.
    auto& ramp = gainReductionRamp;
    ramp.skip (juce::jmax (0, numSamples));
    if ((double) reduction > ramp.getCurrentValue())
        ramp.setCurrentAndTargetValue ((double) reduction);
    else
        ramp.setTargetValue ((double) reduction);

    meters.gainReduction.store (ramp.getCurrentValue());
}

void PluginProcessor::processParallelSaturation (juce::AudioBuffer<double>& w)
{
    auto& path = parallelSaturationBuffer;
    copyBuffer (path, w);

    if (processSpec.numChannels < 2 || w.getNumChannels() < 2)
        return;

    // The saturator keeps its state per channel: a channel at a time gives the sample-by-sample result.
    const int numSamples = path.getNumSamples();
    const int numChannels = path.getNumChannels();
    double* const* data = path.getArrayOfWritePointers();
    for (int ch = 0; ch < numChannels; ++ch)
        parallelSaturator->processBlock (data[ch], numSamples, ch);

    const float mode = params.parallelSaturationMode.load (std::memory_order_relaxed);
    if (mode == 1.0f || mode == 2.0f || mode == 3.0f || mode == 4.0f)
        parallelSaturationHighPass->process (path);
    else if (mode == 5.0f)
        processReplacing (*parallelSaturationSvf, path, juce::jmax (1, (int) processSpec.numChannels));

    const double gain =
        parallelSaturationGainDb > -100.0 ? std::pow (10.0, parallelSaturationGainDb * 0.05) : 0.0;
    multiplyBuffer (path, gain);

    if (path.hasBeenCleared())
        return;

    // Cross-feed: the left output receives the processed right channel and the right output the left one.
    const bool workClear = w.hasBeenCleared();
    for (int ch = 0; ch < 2; ++ch)
    {
        if (workClear)
            w.copyFrom (1 - ch, 0, path, ch, 0, numSamples);
        else
            w.addFrom (1 - ch, 0, path, ch, 0, numSamples);
    }
}

void PluginProcessor::processParallelStereo (juce::AudioBuffer<double>& w)
{
    if (processSpec.numChannels <= 1 || w.getNumChannels() < 2)
        return;

    static const double down = std::pow (10.0, -1.2);
    static const double up = std::pow (10.0, 1.2);
    const double lift = (double) std::pow (10.0f, 0.3f);
    const double into = std::pow (10.0, 0.0) + std::pow (10.0, -0.95) + std::pow (10.0, 0.0);
    const double outOf = std::pow (10.0, 0.95) - std::pow (10.0, 0.0) - std::pow (10.0, 0.0);

    // The stage in passes over the block, each sample with the arithmetic of its buffer operations: S1 = W
    // x down; S2 = mid of S1 (single precision); S3 = side of S1, high-passed; S1 = (S2 +- S3) x up;
    // S4 = -W x down x up; S5 = (S1 + S4) x lift; S6 = mid of S5 x into, saturated; W += -(S6 x outOf).
    // A block marked clear holds zeros and runs the same way.
    const int numSamples = w.getNumSamples();
    double* left = w.getWritePointer (0);
    double* right = w.getWritePointer (1);
    auto& mids = parallelStereoBuffers[1];
    auto& sides = parallelStereoBuffers[2];
    auto& saturated = parallelStereoBuffers[5];
    for (auto* buffer : { &mids, &sides, &saturated })
        buffer->setSize (2, numSamples, false, false, true);
    double* mid = mids.getWritePointer (0);
    double* side = sides.getWritePointer (0);
    double* filtered = sides.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i] * down;
        const double r = right[i] * down;
        mid[i] = (double) (float) ((l + r) * 0.5);
        side[i] = (l - r) * 0.5;
    }

    // The filter's two channels both take the side signal and only the left one's output is used: the right
    // channel, whose output nothing reads, is left out.
    auto& filter = *parallelStereoFilter;
    for (int i = 0; i < numSamples; ++i)
        filtered[i] = filter.processSample (0, side[i]);
    filter.snapToZero();

    double* toSaturateLeft = saturated.getWritePointer (0);
    double* toSaturateRight = saturated.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = (mid[i] + filtered[i]) * up + ((-left[i]) * down) * up;
        const double r = (mid[i] - filtered[i]) * up + ((-right[i]) * down) * up;
        const double m = (double) (float) ((l * lift + r * lift) * 0.5) * into;
        toSaturateLeft[i] = m;
        toSaturateRight[i] = m;
    }

    K_486* const stages[] { parallelStereoSaturators[1].get(), parallelStereoSaturators[0].get() };
    for (int ch = 0; ch < 2; ++ch)
        K_486::processInSeries (stages, 2, saturated.getWritePointer (ch), numSamples, ch);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += -(toSaturateLeft[i] * outOf);
        right[i] += -(toSaturateRight[i] * outOf);
    }

    // Further channels take no part in the mid and side: their recombined share is silence.
    for (int ch = 2; ch < w.getNumChannels(); ++ch)
    {
        double* x = w.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            x[i] += -(((((-x[i]) * down) * up) * lift) * into * outOf);
    }
}

//==============================================================================
// Buffer operations

void PluginProcessor::toMid (juce::AudioBuffer<double>& buffer) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    double* left = buffer.getWritePointer (0);
    double* right = buffer.getWritePointer (1);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double mid = (double) (float) ((left[i] + right[i]) * 0.5);
        left[i] = mid;
        right[i] = mid;
    }
}

void PluginProcessor::toSide (juce::AudioBuffer<double>& buffer) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    double* left = buffer.getWritePointer (0);
    double* right = buffer.getWritePointer (1);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double side = (left[i] - right[i]) * 0.5;
        left[i] = side;
        right[i] = side;
    }
}

void PluginProcessor::combineMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side,
                                      juce::AudioBuffer<double>& out) noexcept
{
    out.clear();
    if (out.getNumChannels() < 1 || mid.getNumChannels() < 1 || side.getNumChannels() < 1)
        return;

    const int numSamples = juce::jmin (out.getNumSamples(), mid.getNumSamples(), side.getNumSamples());
    const double* m = mid.getReadPointer (0);
    const double* s = side.getReadPointer (0);
    double* left = out.getWritePointer (0);
    double* right = out.getNumChannels() > 1 ? out.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = m[i] + s[i];
        if (right != nullptr)
            right[i] = m[i] - s[i];
    }
}

void PluginProcessor::addAndCopy (juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b,
                                  juce::AudioBuffer<double>& out) noexcept
{
    if (! b.hasBeenCleared())
    {
        const bool aClear = a.hasBeenCleared();
        const int numChannels = juce::jmin (out.getNumChannels(), a.getNumChannels(), b.getNumChannels());
        const int numSamples = juce::jmin (a.getNumSamples(), b.getNumSamples());

        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (aClear)
                a.copyFrom (ch, 0, b, ch, 0, numSamples);
            else
                a.addFrom (ch, 0, b, ch, 0, numSamples);
        }
    }

    copyBuffer (out, a);
}

void PluginProcessor::invertPolarity (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        double* data = buffer.getWritePointer (ch);
        juce::FloatVectorOperations::negate (data, data, numSamples);
    }
}
