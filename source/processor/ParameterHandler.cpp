// The parameter handler: every host parameter change applied to the engine, the tape switches and their
// fade, the reported latency, and the enable switches of the thirteen switchable controls.

#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"

#include <cmath>

namespace
{
/** The switchable controls, in the order of controlEnabled. */
enum Control
{
    wowControl,
    flutterControl,
    loFiRangeControl,
    delayHighPassControl,
    delayLowPassControl,
    delayFeedbackControl,
    delayOffsetControl,
    delayBlendControl,
    lowShelfGainControl,
    highShelfGainControl,
    biasLowControl,
    biasHighControl,
    hissControl,
    numControls
};

const juce::String& controlIdentifier (int control)
{
    switch (control)
    {
        case wowControl: return Identifiers::wow;
        case flutterControl: return Identifiers::flutter;
        case loFiRangeControl: return Identifiers::loFiRange;
        case delayHighPassControl: return Identifiers::delayHighPass;
        case delayLowPassControl: return Identifiers::delayLowPass;
        case delayFeedbackControl: return Identifiers::delayFeedback;
        case delayOffsetControl: return Identifiers::delayOffset;
        case delayBlendControl: return Identifiers::delayBlend;
        case lowShelfGainControl: return Identifiers::lowShelfGain;
        case highShelfGainControl: return Identifiers::highShelfGain;
        case biasLowControl: return Identifiers::lowBias;
        case biasHighControl: return Identifiers::highBias;
        default: return Identifiers::hiss;
    }
}

/** The control's index for an identifier compared ignoring case, or -1. */
int findControl (const juce::String& identifier)
{
    for (int control = 0; control < numControls; ++control)
        if (identifier.equalsIgnoreCase (controlIdentifier (control)))
            return control;
    return -1;
}

/** A switch value truncated toward zero; values that are no usable number give 0. */
inline int truncatedSetting (float value) noexcept
{
    if (! std::isfinite (value) || std::abs (value) > 1.0e9f)
        return 0;
    return (int) value;
}

/** 1 when x > 0, else -1: the Bias gains follow the sign of x. */
inline float signOf (float x) noexcept { return x > 0.0f ? 1.0f : -1.0f; }
} // namespace

void PluginProcessor::parameterChanged (const juce::String& id, float v)
{
    auto& p = params;
    const auto enabled = [this] (int control) { return controlEnabled[control].load() != 0; };

    // Modified marking: every change but Bypass, InfoDump, the processor's own gain-reduction meter and the
    // replay of the prepare step, while the preset code watches.
    if (id != Identifiers::bypass && id != Identifiers::infoDump && id != Identifiers::gainReduction
        && ! isReplayingParameters() && isWatchingForChanges())
        presetModifiedPending.store (true);

    if (id == Identifiers::infoDump) { p.infoDump.store (v); return; }
    if (id == Identifiers::bypass) { p.bypass.store (v); return; }
    if (id == Identifiers::polarity) { p.polarityFlip.store (v); return; }
    if (id == Identifiers::widener) { p.stageFocus.store (v); return; }
    if (id == Identifiers::widenerStage) { p.centerSw.store (v); return; }

    if (id == Identifiers::modulationActive)
    {
        p.modulationSw.store (v);
        for (auto* unit : { &tapeFx1, &tapeFx2 })
        {
            unit->off.store (v == 0.0f);
            unit->updateParameters();
            unit->updateModulation();
        }
        updateLatency();
        return;
    }

    if (id == Identifiers::delayActive)
    {
        p.delaySw.store (v);
        updateLatency();
        return;
    }

    if (id == Identifiers::delayRate)
    {
        p.delayIps.store (v);
        const int n = truncatedSetting (v);
        const float t = n == 0 ? 0.25f : n == 1 ? 0.125f : n == 2 ? 0.0625f : 0.0f;
        tapeDelay1->setEchoTimes (t, t);
        return;
    }

    if (id == Identifiers::delayFeedback)
    {
        p.delayFeedback.store (v);
        tapeDelay1->setFeedback (enabled (delayFeedbackControl) ? v / 100.0f * 0.7f : 0.0f);
        return;
    }

    if (id == Identifiers::delayOffset)
    {
        p.delayOffset.store (v);
        if (enabled (delayOffsetControl))
            tapeDelay1->setDelayTimes (v / 100.0f, v / 100.0f);
        else
            tapeDelay1->setDelayTimes (0.0f, 0.0f);
        return;
    }

    if (id == Identifiers::delayBlend)
    {
        p.delayBlend.store (v);
        tapeDelay1->setBlend (enabled (delayBlendControl) ? v / 100.0f : 0.5f);
        return;
    }

    if (id == Identifiers::delayLowPass)
    {
        p.delayLowPass.store (v);
        tapeDelay1->setLowPassCutoff (enabled (delayLowPassControl) ? v : 21000.0f);
        return;
    }

    if (id == Identifiers::delayHighPass)
    {
        p.delayHighPass.store (v);
        tapeDelay1->setHighPassCutoff (enabled (delayHighPassControl) ? v : 1.0f);
        return;
    }

    if (id == Identifiers::input)
    {
        p.input.store (v);
        inputGain->setGain (decibelsToGain (v));
        return;
    }

    if (id == Identifiers::output)
    {
        p.output.store (v);
        outputGain->setGain (decibelsToGain (v));
        return;
    }

    if (id == Identifiers::hiss)
    {
        p.hiss.store (v);
        p.effectiveHiss.store (enabled (hissControl) ? v : 0.0f);
        return;
    }

    if (id == Identifiers::hissDim)
    {
        ProcessWideValues::hissDim.store (v);
        // The option in the preset files is written on the message thread, and only when it differs from
        // what the last writer of any instance handed to them: the replay of every prepare and each
        // automation point of the same value write nothing, while an instance whose value another instance
        // has overwritten in the files writes its own again. A change made on the message thread (a click
        // in the editor) is written a few files at a time, so that a large library never holds it up.
        const double option = (double) v + 1.0;
        if (ProcessWideValues::hissDimOptionWritten.exchange (option) != option)
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                setAllPresetsExtraValueInSteps (option, Identifiers::hissDim, Identifiers::extraTag, 0);
            else
                setAllPresetsExtraValue (option, Identifiers::hissDim, Identifiers::extraTag, 0);
        }
        return;
    }

    if (id == Identifiers::shelfPosition) { p.shelfPosSw.store (v); return; }
    if (id == Identifiers::lowShelfActive) { p.lowShelfSw.store (v); return; }

    if (id == Identifiers::lowShelfGain)
    {
        p.lowShelfGain.store (v);
        const float gain = enabled (lowShelfGainControl) ? decibelsToGain ((v + 10.0f) * 12.0f / 20.0f - 6.0f) : 1.0f;
        lowShelf.setGain (gain, gain);
        lowShelf.updateCoefficients();
        return;
    }

    if (id == Identifiers::highShelfActive) { p.highShelfSw.store (v); return; }

    if (id == Identifiers::highShelfGain)
    {
        p.highShelfGain.store (v);
        const float gain = enabled (highShelfGainControl) ? decibelsToGain ((v + 10.0f) * 13.8f / 20.0f - 6.9f)
                                                          : 1.0f;
        highShelf.setGain (gain, gain);
        highShelf.updateCoefficients();
        return;
    }

    if (id == Identifiers::tapeIps) { p.ipsSw.store (v); tapeSwitchChanged(); return; }
    if (id == Identifiers::tapeModel) { p.formulaSw.store (v); tapeSwitchChanged(); return; }
    if (id == Identifiers::tapeMode) { p.tapeSw.store (v); tapeSwitchChanged(); return; }

    if (id == Identifiers::loFi) { p.loFiSw.store (v); return; }

    if (id == Identifiers::loFiRange)
    {
        p.loFiRange.store (v);
        updateLoFiCutoffs (enabled (loFiRangeControl) ? v : 0.0f);
        return;
    }

    if (id == Identifiers::audioDimming) { audioDimmingTransition.store (v); return; }

    if (id == Identifiers::lowBiasActive)
    {
        p.biasLowSw.store (v);
        updateBiasBands (0.0f, -1.0f);
        return;
    }

    if (id == Identifiers::lowBias)
    {
        p.biasLowRange.store (v);
        const float x = enabled (biasLowControl) ? v : 0.0f;
        p.effectiveBiasLow.store (x);
        updateBiasBands (0.0f, -1.0f);
        const float s = signOf (x);
        const float gain1 = decibelsToGain (s * std::abs (x) / 10.0f);
        const float gain2 = decibelsToGain (s * std::abs (x) * 1.5f / 10.0f);
        biasLowShelf1.setGain (gain1, gain1);
        biasLowShelf1.updateCoefficients();
        biasLowShelf2.setGain (gain2, gain2);
        biasLowShelf2.updateCoefficients();
        return;
    }

    if (id == Identifiers::highBiasActive) { p.biasHighSw.store (v); return; }

    if (id == Identifiers::highBias)
    {
        p.biasHighRange.store (v);
        const float x = enabled (biasHighControl) ? v : 0.0f;
        p.effectiveBiasHigh.store (x);
        const float gain = decibelsToGain (signOf (x) * std::abs (x) * 1.5f / 10.0f);
        for (auto* band : { &biasHighShelf1, &biasHighShelf2 })
        {
            band->setGain (gain, gain);
            band->updateCoefficients();
        }
        return;
    }

    if (id == Identifiers::modulationMode) { p.modMode.store (v); return; }

    if (id == Identifiers::wow)
    {
        p.wow.store (v);
        p.effectiveWow.store (enabled (wowControl) ? v : 0.0f);
        tapeFx2.depthPercent.store (p.effectiveWow.load());
        tapeFx2.updateModulation();
        return;
    }

    if (id == Identifiers::flutter)
    {
        p.flutter.store (v);
        p.effectiveFlutter.store (enabled (flutterControl) ? v : 0.0f);
        tapeFx2.ratePercent.store (p.effectiveFlutter.load());
        tapeFx2.updateModulation();
        return;
    }

    if (id == Identifiers::flange)
    {
        p.flangeSw.store (v);
        for (auto* unit : { &tapeFx1, &tapeFx2 })
        {
            unit->mix.store (v == 0.0f ? 1.0 : 0.5);
            unit->updateParameters();
        }
        updateLatency();
        return;
    }

    // Any other identifier ("AAX", the Gain Reduction meter, among them) changes nothing more.
}

void PluginProcessor::replayParameters()
{
    // The replay runs on the preparing thread; the handler recognises it by that thread.
    replayThread.store (juce::Thread::getCurrentThreadId());
    for (const auto& id : parameterIds)
        if (auto* raw = apvts.getRawParameterValue (id))
            parameterChanged (id, raw->load());
    replayThread.store (nullptr);
}

bool PluginProcessor::isReplayingParameters() const noexcept
{
    return replayThread.load() == juce::Thread::getCurrentThreadId();
}

void PluginProcessor::startPresetChangeWatch()
{
    startTimer (ProcessorTimer::presetChangeWatch, 1000);
}

void PluginProcessor::stopPresetChangeWatch()
{
    stopTimer (ProcessorTimer::presetChangeWatch);
}

bool PluginProcessor::isWatchingForChanges()
{
    // The timer's own query takes the timer list's lock: only the message thread asks it directly.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const bool running = isTimerRunning (ProcessorTimer::presetChangeWatch);
        watchingForChanges.store (running);
        return running;
    }
    return watchingForChanges.load();
}

void PluginProcessor::tapeSwitchChanged()
{
    // The prepare step's replay, and an instance without the dimming transition, latch at once.
    if (isReplayingParameters() || audioDimmingTransition.load() == 0.0f)
    {
        applyTapeSwitches();
        return;
    }

    // A change back to what is latched already needs no fade (a fade under way still ends as it would).
    const auto& p = params;
    const bool differs = (float) latchedTapeMode.load() != p.tapeSw.load()
                      || (float) latchedFormula.load() != p.formulaSw.load()
                      || (float) latchedIps.load() != p.ipsSw.load();
    if (differs)
        startTapeSwitchFade();
}

void PluginProcessor::applyTapeSwitches()
{
    auto& p = params;
    const auto latch = [] (std::atomic<int>& latched, const std::atomic<float>& slot)
    {
        const float value = slot.load();
        if ((float) latched.load() != value)
            latched.store (truncatedSetting (value));
    };
    latch (latchedTapeMode, p.tapeSw);
    latch (latchedFormula, p.formulaSw);
    latch (latchedIps, p.ipsSw);

    // The level history belongs to the audio thread: it is cleared there, before the next piece.
    levelHistoryClearRequested.store (true);

    switch (truncatedSetting (p.ipsSw.load()))
    {
        case 1:
            preGain->setGain (std::pow (10.0f, -0.45f));
            postGain->setGain (std::pow (10.0f, 0.45f));
            break;
        case 0:
            preGain->setGain (std::pow (10.0f, -0.225f));
            postGain->setGain (std::pow (10.0f, 0.225f));
            break;
        default: break;
    }

    const float shelfGain = (latchedFormula.load() != 0 || latchedIps.load() != 0) ? 1.0f : 1.01601f;
    tapeHighShelf.setGain (shelfGain, shelfGain);
    tapeHighShelf.updateCoefficients();
}

void PluginProcessor::startTapeSwitchFade()
{
    // The fade is counted in audio: the audio thread starts it (or starts its fall again from where it stands)
    // before the next piece it processes, whichever thread asked.
    tapeSwitchFadeRequested.store (true);
}

int PluginProcessor::computeLatencySamples() const
{
    const auto& p = params;
    if (p.flangeSw.load() != 0.0f)
        return 0;
    const double samples = (double) (p.modulationSw.load() * modulationLatencyMs / 1000.0f) * getSampleRate();
    return std::isfinite (samples) ? (int) juce::jlimit (0.0, 1.0e7, samples) : 0;
}

void PluginProcessor::updateLatency()
{
    // Reporting a new latency notifies the host at once (listener lock, host calls): on the message thread
    // and inside the prepare step it happens here, from other threads the handler-requests
    // timer reports the current value.
    if (juce::MessageManager::existsAndIsCurrentThread() || isReplayingParameters())
        setLatencySamples (computeLatencySamples());
    else
        latencyUpdateRequested.store (true);
}

PluginProcessor::LatencyPublisher::LatencyPublisher (juce::AudioProcessor& owner) : processor (owner)
{
    latency.store (processor.getLatencySamples());
    processor.addListener (this);
}

PluginProcessor::LatencyPublisher::~LatencyPublisher()
{
    processor.removeListener (this);
}

void PluginProcessor::LatencyPublisher::audioProcessorChanged (juce::AudioProcessor* changed,
                                                               const ChangeDetails& details)
{
    // Runs on the thread that reported the new latency, right after the processor stored it.
    if (changed == &processor && details.latencyChanged)
        latency.store (processor.getLatencySamples());
}

void PluginProcessor::updateLoFiCutoffs (float r)
{
    const float lowCutoff = r >= 0.0f ? 96.0f + (r - 0.0f) * 904.0f / 10.0f : 95.0f;
    const float highCutoff = r <= 0.0f ? 500.0f + (r + 10.0f) * 4500.0f / 10.0f : 5000.0f;

    // Sections 0 and 1 are the ones named "lowShelf" and "highShelf"; each recomputes its coefficients from
    // its own rate and Q before its next sample.
    loFiSections[0].frequency.store ((double) lowCutoff);
    loFiSections[0].updateCoefficients();
    loFiSections[1].frequency.store ((double) highCutoff);
    loFiSections[1].updateCoefficients();
}

void PluginProcessor::setControlEnabled (juce::String identifier, int shouldBeEnabled)
{
    const int control = findControl (identifier);
    if (control < 0)
        return;

    controlEnabled[control].store (shouldBeEnabled);
    const auto& id = controlIdentifier (control);
    const std::atomic<float>* slot = nullptr;
    switch (control)
    {
        case wowControl: slot = &params.wow; break;
        case flutterControl: slot = &params.flutter; break;
        case loFiRangeControl: slot = &params.loFiRange; break;
        case delayHighPassControl: slot = &params.delayHighPass; break;
        case delayLowPassControl: slot = &params.delayLowPass; break;
        case delayFeedbackControl: slot = &params.delayFeedback; break;
        case delayOffsetControl: slot = &params.delayOffset; break;
        case delayBlendControl: slot = &params.delayBlend; break;
        case lowShelfGainControl: slot = &params.lowShelfGain; break;
        case highShelfGainControl: slot = &params.highShelfGain; break;
        case biasLowControl: slot = &params.biasLowRange; break;
        case biasHighControl: slot = &params.biasHighRange; break;
        default: slot = &params.hiss; break;
    }
    parameterChanged (id, slot->load());
}

bool PluginProcessor::isControlEnabled (juce::String identifier)
{
    const int control = findControl (identifier);
    return control < 0 || controlEnabled[control].load() != 0;
}
