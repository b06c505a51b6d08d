// The processor's timers (preset-change watch, hand-off from the handler, peak fall, gain-reduction report to
// the host) and the meter updates and reads. None of them changes the sound: what does runs in audio time.

#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"

#include <cmath>

//==============================================================================
// Timers

void PluginProcessor::timerCallback (int timerID)
{
    // Counted, so that a teardown on another thread can tell whether a callback is under way.
    struct Running
    {
        explicit Running (std::atomic<int>& c) : count (c) { ++count; }
        ~Running() { --count; }
        std::atomic<int>& count;
    } running { timerCallbacksRunning };

    switch (timerID)
    {
        case 0:
            // The exchange reads and clears the flag in one atomic step, so a change flagged while
            // this one is handled stays set for the next tick.
            if (presetModifiedPending.exchange (false))
            {
                setExtraValue (1, Identifiers::presetModifiedState, Identifiers::extraTag);
                presetModified = true;
            }
            break;
        case 8: serviceHandlerRequests(); break;
        case 17: meters.requestPeakFall(); break;
        case 19: reportGainReduction(); break;
        default: break;
    }
}

void PluginProcessor::serviceHandlerRequests()
{
    // Copies the timer's state into an atomic, refreshed on each tick of this timer.
    watchingForChanges.store (isTimerRunning (ProcessorTimer::presetChangeWatch));

    // The request is cleared before the latency is computed; one that arrives during the
    // computation is served on the next tick instead of being lost.
    if (latencyUpdateRequested.exchange (false))
        setLatencySamples (computeLatencySamples());
}

// Publishes one clamped reading twice: as positive dB for the extension, and as a 0..1 value for
// the parameter. While bypassed it reports 0.
void PluginProcessor::reportGainReduction()
{
    float reduction = 0.0f;
    if (! (params.bypass.load() > 0.5f))
    {
        reduction = (float) meters.gainReduction.load();
        // The finite check comes first because jlimit lets a NaN through. The 35 dB limit also
        // keeps the division by 35 below within 0..1.
        reduction = std::isfinite (reduction) ? juce::jlimit (0.0f, 35.0f, reduction) : 0.0f;
    }

    // Stored before the parameter lookup, so the extension is updated even when that parameter
    // does not exist.
    gainReductionExtension.gainReductionDb.store (reduction);

    auto* parameter = apvts.getParameter (Identifiers::gainReduction);
    if (parameter == nullptr)
        return;

    // VST3 gets one minus the linear gain: 20 dB gives 1 - 0.1 = 0.9. Other formats get a skewed
    // share of 35 dB: 17.5 dB gives 0.5^0.43, about 0.74.
    float value;
    if (wrapperTypeName.equalsIgnoreCase ("VST3"))
        value = juce::jlimit (0.0f, 1.0f, 1.0f - std::pow (10.0f, -reduction / 20.0f));
    else
        value = juce::NormalisableRange<float> (0.0f, 1.0f, 0.00001f, 0.43f).convertTo0to1 (reduction / 35.0f);

    // setValue alone notifies no listener, so the message follows once the new value is in place.
    parameter->setValue (value);
    parameter->sendValueChangedMessageToListeners (value);
}

//==============================================================================
// Meters

void PluginProcessor::resetMeters (const juce::dsp::ProcessSpec& spec)
{
    meters.reset (spec);
}

void PluginProcessor::updateRmsMeter (const juce::AudioBuffer<double>& buffer, int channel,
                                      std::atomic<double>& level, juce::Array<float>& history,
                                      std::atomic<bool>& newData) noexcept
{
    // Mono: both meters of a pair measure channel 0.
    meters.updateRms (buffer, processSpec.numChannels < 2 ? 0 : channel, level, history, newData);
}

void PluginProcessor::updatePeakLevel (const juce::AudioBuffer<double>& buffer, int channel, PeakRamp& ramp) noexcept
{
    meters.updatePeak (buffer, channel, channel >= 0 && channel < (int) processSpec.numChannels, ramp);
}

float PluginProcessor::getRmsLevel (int meter, int channel) noexcept
{
    // Valid pairs map to slots 0 to 3, two per meter: meter 1, channel 0 reads slot 2.
    if ((meter != 0 && meter != 1) || (channel != 0 && channel != 1))
        return meters.meterFloor;
    return (float) meters.readRms (meter * 2 + channel);
}

float PluginProcessor::getPeakLevel (int meter, int channel) const
{
    if (meter != 0 && meter != 1)
        return meters.meterFloor;
    // Unlike the RMS read, an unexpected channel, or the right one on a mono input, falls back to
    // the meter's left slot.
    const bool right = channel == 1 && getMainBusNumInputChannels() > 1;
    return (float) meters.getPeak (meter * 2 + (right ? 1 : 0));
}
