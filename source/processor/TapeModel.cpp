// The tape model: the level-following driver that blends the calibration values of the latched formula
// and speed, and the internal setter that hands each value to its target.

#include "processor/PluginProcessor.h"

#include "engine/RandomDeviation.h"
#include "processor/TapeModelLookup.h"
#include "processor/TapeModelTables.h"

#include <cmath>


namespace
{
/** Level in dB of one channel of a block, in double precision: -100 dB for silence (and NaN). */
double channelLevelDb (const juce::AudioBuffer<double>& buffer, int channel) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const double rms = numSamples > 0 && ! buffer.hasBeenCleared() ? buffer.getRMSLevel (channel, 0, numSamples)
                                                                   : 0.0;
    return rms > 0.0 ? juce::jmax (20.0 * std::log10 (rms), -100.0) : -100.0;
}
} // namespace

void PluginProcessor::applyTapeModel (const juce::AudioBuffer<double>& buffer)
{
    // 1, 2: block level; a single channel is measured on its own, like each channel of a stereo block.
    float blockLevel = -100.0f;
    if (buffer.getNumChannels() >= 2)
        blockLevel = ((float) channelLevelDb (buffer, 0) + (float) channelLevelDb (buffer, 1)) * 0.5f;
    else if (buffer.getNumChannels() == 1)
        blockLevel = (float) channelLevelDb (buffer, 0);

    // 3, 4: moving average over the last N block levels (the history holds N entries from the prepare step).
    const int length = juce::jmax (1, levelHistoryLength);
    const int stored = juce::jmin (length, levelHistory.size());
    float sum = blockLevel;
    if (stored > 0)
    {
        float* history = levelHistory.getRawDataPointer();
        for (int i = 0; i < stored - 1; ++i)
            history[i] = history[i + 1];
        history[stored - 1] = blockLevel;

        sum = 0.0f;
        for (int i = 0; i < stored; ++i)
            sum += history[i];
    }
    const float average = sum / (float) length;

    // 5 to 7: zone of the average within the latched group; values sent in ascending index order.
    const int group = TapeModelLookup::groupIndex (latchedFormula.load(), latchedIps.load());
    for (int k = 0; k < tapeModelAnchorCount; ++k)
        levelZoneThresholds[k] = tapeModelThresholds[(size_t) group][(size_t) k];

    const auto zone = TapeModelLookup::selectZone (group, average);
    for (int index = 0; index < tapeModelTableSize; ++index)
    {
        float value = 0.0f;
        if (TapeModelLookup::valueToSend (zone, index, value))
            setInternalParameter (index, value);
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
