// The tape model: the level-following driver that blends the calibration values of the latched formula
// and speed, and the internal setter that hands each value to its target.

#include "processor/PluginProcessor.h"

#include "engine/RandomDeviation.h"
#include "processor/TapeModelLookup.h"
#include "processor/TapeModelTables.h"

#include <cmath>


namespace
{
/** Level in dB of one channel of a segment from its sum of squares, in double precision: -100 dB for silence
    (and NaN). */
double segmentLevelDb (double sumOfSquares, int numSamples) noexcept
{
    const double rms = std::sqrt (sumOfSquares / numSamples);
    return rms > 0.0 ? juce::jmax (20.0 * std::log10 (rms), -100.0) : -100.0;
}
} // namespace

void PluginProcessor::applyTapeModel (const juce::AudioBuffer<double>& buffer)
{
    // 1, 2: level of every segment of levelSegmentLength samples the block completes (a segment may begin in
    // an earlier block); a single channel is measured on its own, two channels give the mean of their levels.
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const bool silent = buffer.hasBeenCleared();
    bool segmentCompleted = false;

    for (int start = 0; start < numSamples;)
    {
        const int length = juce::jmin (levelSegmentLength - levelSegmentFill, numSamples - start);
        if (! silent)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double* data = buffer.getReadPointer (ch, start);
                double sum = levelSegmentSquares[ch];
                for (int i = 0; i < length; ++i)
                    sum += data[i] * data[i];
                levelSegmentSquares[ch] = sum;
            }
        }
        start += length;
        levelSegmentFill += length;
        if (levelSegmentFill < levelSegmentLength)
            break;

        float segmentLevel = -100.0f;
        if (numChannels == 2)
            segmentLevel = ((float) segmentLevelDb (levelSegmentSquares[0], levelSegmentLength)
                            + (float) segmentLevelDb (levelSegmentSquares[1], levelSegmentLength))
                         * 0.5f;
        else if (numChannels == 1)
            segmentLevel = (float) segmentLevelDb (levelSegmentSquares[0], levelSegmentLength);
        levelSegmentSquares[0] = levelSegmentSquares[1] = 0.0;
        levelSegmentFill = 0;

        // 3: the history moves on by one segment.
        float* history = levelHistory.getRawDataPointer();
        for (int i = 0; i < levelHistoryLength - 1; ++i)
            history[i] = history[i + 1];
        history[levelHistoryLength - 1] = segmentLevel;
        segmentCompleted = true;
    }

    // The values follow the window: they are sent when it has moved on (and once after it was restarted).
    if (! segmentCompleted && ! tapeModelSendPending)
        return;
    tapeModelSendPending = false;

    // 4: moving average over the window.
    float sum = 0.0f;
    for (int i = 0; i < levelHistoryLength; ++i)
        sum += levelHistory.getUnchecked (i);
    const float average = sum / (float) levelHistoryLength;

    // 5 to 7: zone of the average within the latched group; values sent in ascending index order. Inside a
    // blend zone an index whose two anchors agree takes that value too (sent only when it holds another one),
    // so that what the tape model sets depends on the level alone, never on the zones it passed before.
    const int group = TapeModelLookup::groupIndex (latchedFormula.load(), latchedIps.load());
    for (int k = 0; k < tapeModelAnchorCount; ++k)
        levelZoneThresholds[k] = tapeModelThresholds[(size_t) group][(size_t) k];

    const auto zone = TapeModelLookup::selectZone (group, average);
    const auto& upper = TapeModelLookup::anchorTable (zone.group, zone.upperAnchor);
    for (int index = 0; index < tapeModelTableSize; ++index)
    {
        float value = 0.0f;
        if (TapeModelLookup::valueToSend (zone, index, value))
            setInternalParameter (index, value);
        else if (const float agreed = upper.getUnchecked (index); ! (tapeModelSentValues[index] == agreed))
            setInternalParameter (index, agreed);
    }
}

float PluginProcessor::scaleModulation (float base, float control, float slope, bool scaleIncrement)
{
    const float knee = params.modulationFloor.load (std::memory_order_relaxed);
    const float r = (control >= knee && knee < 100.0f) ? (control - knee) * 100.0f / (100.0f - knee) : 0.0f;

    float d = ((base * slope) * r) / 100.0f + base;

    if (params.loFiSw.load (std::memory_order_relaxed) != 0.0f)
    {
        const double boost = 1.0 + 0.618 * randomDeviation (100.0);
        if (scaleIncrement)
        {
            const float increment = r * slope / 100.0f;
            d = (float) (boost * (double) increment * (double) base + (double) base);
        }
        else
        {
            d = (float) (boost * (double) d);
        }
    }

    if (control < knee && knee > 0.0f)
        d = d * (control / knee);

    return d;
}

void PluginProcessor::setInternalParameter (int index, float value)
{
    auto& p = params;

    if (index >= 0 && index < tapeModelTableSize)
        tapeModelSentValues[index] = value;

    if (index >= 0 && index < TapeModelLookup::numBandIndices)
    {
        const float previous = p.DynamicBandValues[index].exchange (value);

        // A band switched on or off asks for the latency to be reported again; the same value sent again
        // (every block) asks for nothing, so the message thread is not kept re-reporting it.
        auto& band = dynamicBands[TapeModelLookup::bandOfIndex (index)];
        const int parameter = TapeModelLookup::bandParameterOfIndex (index);
        if (parameter == 0 && ! (previous == value))
            updateLatency();
        band.setParameter (parameter, value);
        return;
    }

    switch (index)
    {
        case 65:
            p.modDepthBase.exchange (value);
            tapeFx1.depthPercent = scaleModulation (value, p.effectiveWow.load(), 2.8f, false);
            tapeFx1.updateModulation();
            break;

        case 66:
            p.modRateBase.exchange (value);
            tapeFx1.ratePercent = scaleModulation (value, p.effectiveFlutter.load(), 3.0f, true);
            tapeFx1.updateModulation();
            break;

        case 67: p.channelEngineOn.exchange (value); break;
        case 68: p.parallelStereoOn.exchange (value); break;

        case 69:
            p.parallelSaturationMode.exchange (value);
            if (value == 3.0f)
            {
                parallelSaturationGainDb = -89.9;
                parallelSaturator->setAmount ((float) (parallelSaturationDrive / 1.618));
            }
            else if (value == 4.0f)
            {
                parallelSaturator->setAmount ((float) parallelSaturationDrive);
                parallelSaturationGainDb = -91.9;
            }
            break;

        case 70:
        {
            p.channelEngineAmount.exchange (value);
            const float g = p.biasHighSw.load() != 0.0f ? decibelsToGain (std::abs (p.effectiveBiasHigh.load()))
                                                        : 1.0f;
            channelEngine.setParameter (35, juce::jlimit (0.001f, 100.0f, (value / 100.0f) * g));
            break;
        }

        case 71:
            p.biasBandsOn.exchange (value);
            peakBand->setBypassed (value == 0.0f);
            lowCut->setBypassed (value == 0.0f);
            updateBiasBands (0.0f, -1.0f);
            break;

        case 72:
            p.biasBandFrequency.exchange (value);
            updateBiasBands (0.0f, -1.0f);
            break;

        case 73:
            p.biasBandAmount.exchange (value);
            updateBiasBands (0.0f, -1.0f);
            break;

        case 74: p.outputDynamicsOn.exchange (value); break;

        case 75:
            p.limiterCeiling.exchange (value);
            outputLimiter->ceilingDb = (double) value;
            outputLimiter->updateParameters();
            break;

        case 76:
            p.limiterRelease.exchange (value);
            outputLimiter->releaseTime = (double) value;
            outputLimiter->updateParameters();
            break;

        case 77:
            p.saturationDrive.exchange (value);
            saturators.setAmount (value / 100.0f);
            break;

        case 78:
        {
            // The side trim shrinks with the stage focus (and further with Center SW): value / phi^k.
            const float focus = p.stageFocus.load();
            if (focus != 0.0f && focus != 1.0f && focus != 2.0f)
                break;

            constexpr float phi = 1.618034f;
            const int k = (2 - (int) focus) + (p.centerSw.load() != 0.0f ? 3 : 0);
            float trim = value;
            if (k == 1)
                trim = value / phi;
            else if (k >= 2)
                trim = (float) ((double) value / std::pow ((double) phi, (double) k));
            p.sideTrim.exchange (trim);
            break;
        }

        case 79: p.midSideMode.exchange (value); break;
        case 80: p.trimFollowsReduction.exchange (value); break;
        default: break;
    }
}
