#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/Identifiers.h"
#include "processor/NumberParser.h"
#include "processor/ProcessWideValues.h"
#include "processor/RestoredStateValues.h"
#include "processor/StateBlob.h"
#include "processor/TapeModelLookup.h"
#include "processor/TapeModelTables.h"
#include "engine/RandomDeviation.h"
#include "presets/PresetOptionStore.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::String plainNumber (float value) { return juce::String ((double) value, 0); }
juce::String fixed (float value, int decimals) { return juce::String ((double) value, decimals); }

juce::String onOffText (float value, int) { return value > 0.5f ? "ON" : "OFF"; }
juce::String emptyText (float, int) { return {}; }
juce::String plainText (float value, int) { return plainNumber (value); }
juce::String fixed1Text (float value, int) { return fixed (value, 1); }
juce::String fixed2Text (float value, int) { return fixed (value, 2); }

PluginProcessor::ValueToText pairText (const char* onText, const char* offText)
{
    return [onText, offText] (float value, int) { return juce::String (value > 0.5f ? onText : offText); };
}

juce::String tapeSpeedText (float value, int)
{
    if (value == 0.0f)
        return "7.5 Ips";
    if (value == 1.0f)
        return "15 Ips";
    return "30 Ips";
}

juce::String frequencyText (float value, int)
{
    if (value < 1000.0f)
        return fixed (value, 1) + " Hz";
    return fixed (value / 1000.0f, 1) + " kHz";
}

juce::String gainText (float value, int)
{
    const auto truncated = (float) (int) (value * 1000.0f) / 1000.0f;
    return fixed (truncated, 2);
}

juce::String hissText (float value, int)
{
    if (value < 1.0f)
        return "OFF";
    return plainNumber (value) + "%";
}

// Typed text is read by our own bounded parser; the result stays within what a float holds.
float typedNumber (const juce::String& text, double scale = 1.0)
{
    const auto limit = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-limit, limit, NumberParser::parseLeading (text) * scale);
}

float numberFromText (const juce::String& text) { return typedNumber (text); }

float frequencyFromText (const juce::String& text)
{
    if (text.endsWithChar ('k') || text.endsWithChar ('K'))
        return typedNumber (text.dropLastCharacters (1), 1000.0);
    return typedNumber (text);
}
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, Identifiers::productCode, createParameterLayout()),
      abSlots (apvts)
{
    updateHostInfo();

    for (const auto& id : parameterIds)
        if (apvts.getParameter (id) != nullptr)
            apvts.addParameterListener (id, this);

    if (! wrapperTypeName.equalsIgnoreCase ("AAX"))
    {
        defaultPresetLoader.apvts = &apvts;
        defaultPresetLoader.undoManager = &undoManager;
        defaultPresetLoader.loadDefaultPreset (*this);
    }

    startTimer (8, 30);

    setProcessingPrecision (doublePrecision);
}

PluginProcessor::~PluginProcessor()
{
    // No timer callback of the processor or of its members may run while they are destroyed.
    hold();
    for (const int timerId : { 0, 8, 15, 16, 17, 19 })
        stopTimer (timerId);

    for (const auto& id : parameterIds)
        apvts.removeParameterListener (id, this);
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return Identifiers::productName;
}

const juce::String PluginProcessor::getProgramName (int index)
{
    // Hosts and validators reject a program without a name.
    return index == 0 ? Identifiers::productName : juce::String();
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return apvts.getParameter (Identifiers::bypass);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

bool PluginProcessor::hostShowsGainReduction() const noexcept
{
    return wrapperType == wrapperType_AAX || wrapperType == wrapperType_VST3
        || wrapperType == wrapperType_AudioUnit || wrapperType == wrapperType_AudioUnitv3;
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    Layout layout;
    auto& p = params;

    addBoolParameter (layout, Identifiers::infoDump, "InfoDump", &p.infoDump, emptyText, numberFromText);
    addBoolParameter (layout, Identifiers::bypass, "Bypass", &p.bypass, onOffText, numberFromText);
    addBoolParameter (layout, Identifiers::polarity, "Polarity Flip", &p.polarityFlip, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::widener, "Stage Focus", &p.stageFocus, 0.0f, 2.0f, 1.0f, 1.0f, false,
                       plainText, numberFromText);
    addBoolParameter (layout, Identifiers::widenerStage, "Center SW", &p.centerSw, onOffText, numberFromText);
    addBoolParameter (layout, Identifiers::delayActive, "DLY SW", &p.delaySw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::delayRate, "DLY Ips", &p.delayIps, 0.0f, 2.0f, 1.0f, 1.0f, false,
                       tapeSpeedText, numberFromText);
    addFloatParameter (layout, Identifiers::delayFeedback, "DLY FB", &p.delayFeedback, 0.0f, 100.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addFloatParameter (layout, Identifiers::delayOffset, "DLY Offset", &p.delayOffset, 0.0f, 10.0f, 0.01f, 1.0f,
                       false, fixed2Text, numberFromText);
    addFloatParameter (layout, Identifiers::delayBlend, "DLY Blend", &p.delayBlend, 0.0f, 100.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addFloatParameter (layout, Identifiers::delayLowPass, "DLY LP", &p.delayLowPass, 500.0f, 21000.0f, 0.1f, 1.0f,
                       false, frequencyText, frequencyFromText);
    addFloatParameter (layout, Identifiers::delayHighPass, "DLY HP", &p.delayHighPass, 1.0f, 2000.0f, 0.1f, 1.0f,
                       false, frequencyText, frequencyFromText);
    addFloatParameter (layout, Identifiers::input, "Input", &p.input, -18.0f, 18.0f, 0.01f, 0.8f, true, gainText,
                       numberFromText);
    addFloatParameter (layout, Identifiers::output, "Output", &p.output, -18.0f, 18.0f, 0.01f, 0.8f, true, gainText,
                       numberFromText);
    addFloatParameter (layout, Identifiers::hiss, "Hiss", &p.hiss, 0.0f, 100.0f, 1.0f, 2.0f, false, hissText,
                       numberFromText);
    addBoolParameter (layout, Identifiers::hissDim, "Hiss Dim", &ProcessWideValues::hissDim, onOffText,
                      numberFromText);
    addBoolParameter (layout, Identifiers::shelfPosition, "SHLF Pos SW", &p.shelfPosSw, onOffText, numberFromText);
    addBoolParameter (layout, Identifiers::lowShelfActive, "LS SW", &p.lowShelfSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::lowShelfGain, "LS Gain", &p.lowShelfGain, -10.0f, 10.0f, 0.01f, 1.0f,
                       false, gainText, numberFromText);
    addBoolParameter (layout, Identifiers::highShelfActive, "HS SW", &p.highShelfSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::highShelfGain, "HS Gain", &p.highShelfGain, -10.0f, 10.0f, 0.01f, 1.0f,
                       false, gainText, numberFromText);
    addBoolParameter (layout, Identifiers::tapeIps, "IPS SW", &p.ipsSw, pairText ("30", "15"), numberFromText);
    addBoolParameter (layout, Identifiers::tapeModel, "Formula SW", &p.formulaSw, pairText ("900", "456"),
                      numberFromText);
    addBoolParameter (layout, Identifiers::tapeMode, "Tape SW", &p.tapeSw, pairText ("ON", "THRU"), numberFromText);
    addBoolParameter (layout, Identifiers::loFi, "Lo-fi SW", &p.loFiSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::loFiRange, "Lo-fi Range", &p.loFiRange, -10.0f, 10.0f, 0.1f, 1.0f, false,
                       fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::lowBiasActive, "Bias LO SW", &p.biasLowSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::lowBias, "Bias LO Range", &p.biasLowRange, -10.0f, 10.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::highBiasActive, "Bias HI SW", &p.biasHighSw, onOffText, numberFromText);
    addFloatParameter (layout, Identifiers::highBias, "Bias HI Range", &p.biasHighRange, -10.0f, 10.0f, 0.1f, 1.0f,
                       false, fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::modulationActive, "Modulation SW", &p.modulationSw, onOffText,
                      numberFromText);
    addBoolParameter (layout, Identifiers::modulationMode, "Mod. Mode", &p.modMode, pairText ("Slow", "Fast"),
                      numberFromText);
    addFloatParameter (layout, Identifiers::wow, "Wow", &p.wow, 0.0f, 100.0f, 0.1f, 1.0f, false, fixed1Text,
                       numberFromText);
    addFloatParameter (layout, Identifiers::flutter, "Flutter", &p.flutter, 0.0f, 100.0f, 0.1f, 1.0f, false,
                       fixed1Text, numberFromText);
    addBoolParameter (layout, Identifiers::flange, "Flange SW", &p.flangeSw, onOffText, numberFromText);

    if (hostShowsGainReduction())
        addFloatParameter (layout, Identifiers::gainReduction, "Gain Reduction", &p.gainReduction, 0.0f, 1.0f,
                           0.001f, 1.0f, false, plainText, numberFromText);

    return layout;
}

void PluginProcessor::addBoolParameter (Layout& layout, const juce::String& identifier, const juce::String& name,
                                        const std::atomic<float>* defaultSlot, ValueToText valueToText,
                                        TextToValue textToValue)
{
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([valueToText] (bool on, int maximumLength)
                                                        { return valueToText (on ? 1.0f : 0.0f, maximumLength); })
                          .withValueFromStringFunction ([textToValue] (const juce::String& text)
                                                        { return textToValue (text) != 0.0f; });
    parameterIds.add (identifier);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID (identifier, 1),
                                                            juce::translate (name),
                                                            defaultSlot->load() != 0.0f, attributes));
}

void PluginProcessor::addFloatParameter (Layout& layout, const juce::String& identifier, const juce::String& name,
                                         const std::atomic<float>* defaultSlot, float minimum, float maximum,
                                         float interval, float skew, bool symmetricSkew, ValueToText valueToText,
                                         TextToValue textToValue)
{
    parameterIds.add (identifier);
    const bool isMeter = identifier == Identifiers::gainReduction;
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withCategory (isMeter ? juce::AudioProcessorParameter::compressorLimiterGainReductionMeter
                                                 : juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction (std::move (valueToText))
                          .withValueFromStringFunction (std::move (textToValue));
    if (isMeter)
        attributes = attributes.withAutomatable (false);

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID (identifier, 1), juce::translate (name),
        juce::NormalisableRange<float> (minimum, maximum, interval, skew, symmetricSkew), defaultSlot->load(),
        attributes));
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that announces no block size still gets buffers of one sample.
    samplesPerBlock = juce::jmax (1, samplesPerBlock);

    const auto* inputBus = getBus (true, 0);
    const auto numChannels = inputBus != nullptr ? inputBus->getNumberOfChannels() : 0;
    processSpec = { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    const int bufferChannels = juce::jmax (1, numChannels);
    for (auto* buffer : { &dryBuffer, &workBuffer, &midBuffer, &sideBuffer, &parallelSaturationBuffer,
                          &conversionBuffer, &sideChainBuffer })
        buffer->setSize (bufferChannels, samplesPerBlock, false, false, true);
    for (auto& buffer : parallelStereoBuffers)
        buffer.setSize (bufferChannels, samplesPerBlock, false, false, true);

    levelHistoryLength = (int) (16.0 * std::pow (1024.0 / (double) samplesPerBlock, 0.8));
    levelHistory.clear();
    levelHistory.minimiseStorageOverheads();
    levelHistory.insertMultiple (0, 0.0f, levelHistoryLength);

    resetMeters (processSpec);

    startTimer (17, 50);
    if (hostShowsGainReduction())
        startTimer (19, 50);

    prepareLatencyDelay();
    prepareEngine();

    {
        // An option text that is no number reads like a missing option (-1).
        const auto option = getDefaultPresetExtraValue (Identifiers::audioDimming, Identifiers::extraTag);
        auto v = juce::jlimit (-1000000, 1000000, NumberParser::toInt (option, -1)) - 1;
        if (v == -1)
            v = audioDimmingTransitionDefault;
        audioDimmingTransition = (float) v;
    }
    {
        const auto option = getDefaultPresetExtraValue (Identifiers::colourBlind, Identifiers::extraTag);
        auto x = (float) juce::jlimit (-1.0e6, 1.0e6, NumberParser::toDouble (option, -1.0) - 1.0);
        if (x < -1.0f)
            x = 0.0f;
        ProcessWideValues::colourBlindMode = x;
    }

    replayParameters();
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::prepareLatencyDelay()
{
    // The ring has room for the longest latency the processor reports (the 1.1 ms modulation delay, or what
    // is reported right now when that is longer) plus one block, so the bypass delay can follow every later
    // change of the reported latency on the audio thread without touching the ring's storage.
    const auto modulationLatency = (int) (0.0011 * processSpec.sampleRate);
    const auto capacity = juce::jmax (0, modulationLatency + 1, getLatencySamples());

    latencyDelay->delaySeconds = 0.0011f;
    latencyDelay->bypassed = false;
    latencyDelay->prepare (processSpec, capacity);
    followReportedLatency();
}

namespace
{
/** Gain factor of d decibels: 10^(d / 20) in single precision, 0 at -100 dB or below. */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

/** Cut-off and resonance of a state-variable filter, kept inside the range the filter accepts. */
void setStateVariableFilter (juce::dsp::StateVariableTPTFilter<double>& filter, double sampleRate, double cutoff,
                             double resonance)
{
    if (sampleRate > 0.0)
        cutoff = juce::jlimit (1.0, 0.49 * sampleRate, cutoff);
    filter.setCutoffFrequency (cutoff);
    filter.setResonance (resonance);
}
} // namespace

void PluginProcessor::prepareEngine()
{
    const auto& spec = processSpec;
    const double sampleRate = spec.sampleRate;
    const int numChannels = (int) spec.numChannels;
    const int maximumBlock = (int) spec.maximumBlockSize;
    // The JUCE filters need at least one channel, also in a host without an input bus.
    const juce::dsp::ProcessSpec filterSpec { sampleRate, spec.maximumBlockSize,
                                              (juce::uint32) juce::jmax (1, numChannels) };

    // Every setting is brought up to date first: the objects below start their smoothers at their current
    // settings (instead of gliding there from what they held before), so one prepare leaves the same state
    // as several. The prepare step replays the parameters again afterwards, on the prepared objects.
    replayParameters();

    // 1 to 4: mixer, dynamic bands, channel engine, modulation units (the second one flanges).
    dryWet->prepare (spec);
    for (auto& band : dynamicBands)
        band.prepare (spec);
    channelEngine.initialise();
    channelEngine.prepare (spec);
    tapeFx1.prepare (spec);
    tapeFx2.setFlangeMode();
    tapeFx2.prepare (spec);
    // A unit's prepare leaves its comb feedback gliding from the previous setting: start both at their own.
    tapeFx1.reset();
    tapeFx2.reset();

    // 5, 6: the modulation units' inputs and their 15 ms equal-power cross-fade.
    tapeFxBuffer1.setSize (numChannels, maximumBlock, false, false, true);
    tapeFxBuffer2.setSize (numChannels, maximumBlock, false, false, true);
    tapeFxCrossfade.reset ((int) std::floor (sampleRate * 0.015));
    tapeFxCrossfade.setCurrentAndTargetValue ((int) params.modMode.load() == 0 ? 1.0f : 0.0f);

    // 7: every registered DSP client learns the rate.
    dspContext.setSampleRate (sampleRate);

    // 8, 9: tape-delay stages. The first one's times, feedback, filters and blend come from the DLY parameters.
    // Their fixed settings are also given before they prepare, so that the stages start from them (their
    // smoothers and LFOs take the settings held at prepare time) whether this is the first prepare or not.
    configureTapeDelays();
    tapeDelay1->prepare (spec);
    tapeDelay2->prepare (spec);
    configureTapeDelays();

    // 10: input, output and side gains start flat at the current Input and Output values.
    {
        const auto* inputValue = apvts.getRawParameterValue (Identifiers::input);
        const auto* outputValue = apvts.getRawParameterValue (Identifiers::output);
        const float inputDb = inputValue != nullptr ? inputValue->load() : params.input.load();
        const float outputDb = outputValue != nullptr ? outputValue->load() : params.output.load();
        inputGain->setGainImmediately (decibelsToGain (inputDb));
        outputGain->setGainImmediately (decibelsToGain (outputDb));
        sideGain->setGainImmediately (decibelsToGain (outputDb));
    }

    // 11: parallel saturation path.
    parallelSaturationSvf->reset();
    parallelSaturationSvf->prepare (filterSpec);
    parallelSaturationSvf->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    setStateVariableFilter (*parallelSaturationSvf, sampleRate, parallelSaturationCutoffHz,
                            parallelSaturationSvf->getResonance());
    parallelSaturationHighPass->prepare (spec);
    parallelSaturationHighPass->setQ (0.707f);
    parallelSaturationHighPass->setGain (1.0f);
    parallelSaturationHighPass->setFrequency (parallelSaturationCutoffHz > 0.0 ? (float) parallelSaturationCutoffHz
                                                                                : 5.0f);
    parallelSaturationHighPass->applyPendingDesign();
    parallelSaturator->prepare (spec);
    parallelSaturator->setAmount ((float) parallelSaturationDrive);
    parallelSaturator->setMode (1);
    parallelSaturator->setMode (0);

    // 12: parallel stereo stage.
    prepareParallelStereo();

    // 13: low-band section.
    peakBand->prepare (spec);
    lowCut->prepare (spec);
    peakBand->setQ (0.55f);
    lowCut->setQ (0.707f);
    lowBandGroup1->prepare (spec);
    lowBandGroup2->prepare (spec);
    updateBiasBands (0.0f, -1.0f);

    // 14: output limiter and the gain-reduction ramp (2 s fall).
    outputLimiter->reset();
    outputLimiter->ceilingDb = (double) params.limiterCeiling.load();
    outputLimiter->updateParameters();
    outputLimiter->releaseTime = 10.0;
    outputLimiter->updateParameters();
    outputLimiter->sampleRate = sampleRate;
    outputLimiter->stage1.prepare (spec);
    outputLimiter->stage2.prepare (spec);
    outputLimiter->updateParameters();
    outputLimiter->reset();
    outputLimiter->stage1.applyPendingUpdate();
    outputLimiter->stage2.applyPendingUpdate();
    gainReductionRamp.reset ((int) std::floor (2.0 * sampleRate));
    gainReductionRamp.setCurrentAndTargetValue (0.0);
    meters.gainReduction.store (0.0);

    // 15 to 17: saturator pair (makes 15 Hz the shared DC-blocker cut-off), hiss, fixed tone band.
    saturators.prepare (spec);
    hiss.prepare (spec);
    hiss.selectAdditiveMode();
    toneBand.prepare (spec);
    toneBand.setFrequency (647.8f);
    toneBand.updateCoefficients();
    toneBand.setGain (std::pow (10.0f, -0.0605f));
    toneBand.updateCoefficients();
    toneBand.setQ (0.85f);
    toneBand.updateCoefficients();
    toneBand.applyPendingDesign();

    // 18: shelves and bias bands.
    prepareShelfAndBiasBands();

    // 19: lo-fi band limiter: low shelf, high shelf, peak.
    {
        static constexpr int types[3] { 2, 3, 5 };
        static constexpr double frequencies[3] { 95.0, 5000.0, 800.0 };
        static constexpr double gains[3] { -0.5, -0.5, 0.63 };
        for (int i = 0; i < 3; ++i)
        {
            auto& section = loFiSections[i];
            section.type = types[i];
            section.prepare (spec);
            section.useSmoothedGain = true;
            section.frequency = frequencies[i];
            section.updateCoefficients();
        }
        for (int i = 0; i < 3; ++i)
            loFiSections[i].setGain (gains[i]);
        loFiSections[2].q = 0.5;
        loFiSections[2].updateCoefficients();
    }

    // 20: compensation gains.
    preGain->setGainImmediately (std::pow (10.0f, -0.45f));
    postGain->setGainImmediately (std::pow (10.0f, 0.45f));
}

void PluginProcessor::configureTapeDelays()
{
    tapeDelay1->setLfoRate (0.0f);
    tapeDelay1->setLfoDepth (0.0f);
    tapeDelay1->setSaturation (0.0f);
    tapeDelay1->setSaturatorAmount (0.0f);
    tapeDelay1->setInputGain (std::pow (10.0f, 0.6f));
    tapeDelay1->setOutputGain (std::pow (10.0f, -0.3f));
    tapeDelay1->useSin3dBBlend();

    tapeDelay2->setDelayTimes (0.0f, 0.0f);
    tapeDelay2->setFeedback (0.0f);
    tapeDelay2->setLowPassCutoff (21000.0f);
    tapeDelay2->setHighPassCutoff (1.0f);
    tapeDelay2->setLfoRate (0.0f);
    tapeDelay2->setLfoDepth (0.0f);
    tapeDelay2->setSaturation (0.0f);
    tapeDelay2->setSaturatorAmount (0.0f);
    tapeDelay2->setInputGain (std::pow (10.0f, 0.15f));
    tapeDelay2->setOutputGain (1.0f);
    tapeDelay2->setEchoSnapScale (30.0);
    tapeDelay2->setBlend (0.0f);
}

void PluginProcessor::prepareParallelStereo()
{
    const double sampleRate = processSpec.sampleRate;
    const juce::dsp::ProcessSpec filterSpec { sampleRate, processSpec.maximumBlockSize,
                                              (juce::uint32) juce::jmax (1, (int) processSpec.numChannels) };

    parallelStereoFilter->prepare (filterSpec);
    parallelStereoFilter->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    for (auto& saturator : parallelStereoSaturators)
    {
        saturator->prepare (processSpec);
        saturator->setDcBlockerCutoff (3.0f);
        saturator->setAmount (0.0f);
    }
    setStateVariableFilter (*parallelStereoFilter, sampleRate, 38.0 + 52.0 * (double) parallelStereoTune / 100.0,
                            0.55);
}

void PluginProcessor::prepareShelfAndBiasBands()
{
    struct Setting
    {
        FilterBand& band;
        float q, frequency;
    };

    const Setting settings[] { { lowShelf, 0.15f, 65.406f },       { highShelf, 0.6f, 2637.02f },
                               { tapeHighShelf, 0.6f, 2637.02f },  { biasLowShelf1, 0.5f, 150.0f },
                               { biasLowShelf2, 0.4f, 80.0f },     { biasHighShelf1, 0.4f, 8000.0f },
                               { biasHighShelf2, 0.4f, 12000.0f } };

    for (const auto& setting : settings)
    {
        setting.band.prepare (processSpec);
        setting.band.setQ (setting.q);
        setting.band.updateCoefficients();
        setting.band.setFrequency (setting.frequency);
        setting.band.updateCoefficients();
        setting.band.applyPendingDesign();
    }
}

void PluginProcessor::updateBiasBands (float a, float b)
{
    const float f = params.biasBandFrequency.load();
    const float k = params.biasBandAmount.load();
    const float x = params.effectiveBiasLow.load();

    // The low bands follow the opposite sign of the Bias LO shelves.
    const float m = params.biasLowSw.load() != 0.0f ? std::abs (x) * 3.135f / 10.0f : 0.0f;
    const float s = x > 0.0f ? -1.0f : 1.0f;
    const float c = juce::jlimit (0.001f, 100.0f, k + k * m * s);

    auto& group2 = *lowBandGroup2;
    group2.baseFrequency = f / 1.618f;
    group2.update (0.0f, -1.0f);
    group2.qIndex = 0.0f;
    group2.update (0.0f, -1.0f);
    group2.gainStep = 0.0f;
    group2.update (0.0f, -1.0f);
    group2.gainOffset = -5.0f - ((c - 0.0f) * 5.0f / 100.0f - 5.0f);
    group2.update (0.0f, -1.0f);

    peakBand->setFrequency ((a + 1.0f) * f, (b + 1.0f) * f);
    peakBand->updateCoefficients();
    const float G = 2.914f - ((f - 10.0f) * 0.486f / 35.0f + 1.214f);
    peakBand->setGain (G * (a + 1.0f), G * (b + 1.0f));
    peakBand->updateCoefficients();

    lowCut->setFrequency ((a + 1.0f) * 0.2f * f, (b + 1.0f) * 0.2f * f);
    lowCut->updateCoefficients();

    lowBandGroup1->baseFrequency = peakBand->isBypassed() ? 16.18f : f * 1.618f;
    lowBandGroup1->update (0.0f, -1.0f);
}

//==============================================================================
// Processing frame

namespace
{
/** True for NaN and both infinities; a bit test, so no compiler setting can optimise it away. */
inline bool isNonFinite (double sample) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return (bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull;
}

/** One bad host sample must never reach the filter states: NaN and infinities become silence. */
void replaceNonFiniteWithSilence (juce::AudioBuffer<double>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const double* read = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (isNonFinite (read[i]))
            {
                double* write = buffer.getWritePointer (ch);
                for (int j = i; j < numSamples; ++j)
                    if (isNonFinite (write[j]))
                        write[j] = 0.0;
                break;
            }
        }
    }
}

/** Samples by which one meter-timer tick moves a peak ramp: 0.1 s. */
inline int peakFallSamplesPerTick (double sampleRate) noexcept
{
    return (int) (float) (sampleRate * 0.1);
}

/** Runs a single-precision host block through the double conversion buffer. The conversion buffer holds one
    prepared block, so a longer host block goes through in pieces of that size (the pieces processInternal
    would cut); process receives each piece and whether it is the first. */
template <typename Process>
void processAsDouble (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<double>& conversion, int pieceLength,
                      Process&& process)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const bool inputClear = buffer.hasBeenCleared();
    pieceLength = juce::jmax (1, pieceLength);
    bool outputClear = true;

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = juce::jmin (pieceLength, numSamples - start);
        conversion.setSize (numChannels, n, false, false, true);

        if (inputClear)
        {
            conversion.clear();
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* src = buffer.getReadPointer (ch, start);
                double* dst = conversion.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    dst[i] = (double) src[i];
            }
        }

        process (conversion, start == 0);

        if (conversion.hasBeenCleared())
        {
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), n);
        }
        else
        {
            outputClear = false;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double* src = conversion.getReadPointer (ch);
                float* dst = buffer.getWritePointer (ch, start);
                for (int i = 0; i < n; ++i)
                    dst[i] = (float) src[i];
            }
        }
    }

    if (outputClear)
        buffer.clear();
}
} // namespace

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    engineBlockStep (buffer.getNumSamples());
    juce::ScopedNoDenormals noDenormals;
    updatePlayState();

    if (buffer.getNumSamples() > 0)
        processInternal (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    engineBlockStep (buffer.getNumSamples());
    juce::ScopedNoDenormals noDenormals;
    updatePlayState();

    if (buffer.getNumSamples() <= 0)
        return;

    processAsDouble (buffer, conversionBuffer, (int) processSpec.maximumBlockSize,
                     [this, &midi] (juce::AudioBuffer<double>& piece, bool first)
                     {
                         juce::MidiBuffer noMidi;
                         processInternal (piece, first ? midi : noMidi);
                     });
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    const int maximum = juce::jmax (1, (int) processSpec.maximumBlockSize);
    if (numSamples <= maximum)
    {
        processBypassedPiece (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += maximum)
    {
        buffer.setNotClear();
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                         juce::jmin (maximum, numSamples - start));
        processBypassedPiece (piece);
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumSamples() <= 0)
        return;

    processAsDouble (buffer, conversionBuffer, (int) processSpec.maximumBlockSize,
                     [this] (juce::AudioBuffer<double>& piece, bool) { processBypassedPiece (piece); });
}

void PluginProcessor::processBypassedPiece (juce::AudioBuffer<double>& buffer)
{
    // The host's own bypass: the input comes out delayed by the latency reported to the host (unchanged
    // while none is reported). The meters keep falling meanwhile.
    meters.applyRequestedPeakFalls (peakFallSamplesPerTick (processSpec.sampleRate));
    replaceNonFiniteWithSilence (buffer);
    followReportedLatency();
    latencyDelay->process (buffer);
}

void PluginProcessor::processInternal (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int maximum = (int) processSpec.maximumBlockSize;

    // Blocks longer than the prepared maximum are processed completely in pieces that refer to the caller's
    // memory; only the first piece gets the caller's MIDI. When every piece comes back marked clear, so does
    // the block.
    if (maximum > 0 && numSamples > maximum)
    {
        const bool inputClear = buffer.hasBeenCleared();
        bool allClear = true;
        for (int start = 0; start < numSamples; start += maximum)
        {
            buffer.setNotClear();
            juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), numChannels, start,
                                             juce::jmin (maximum, numSamples - start));
            if (inputClear)
                piece.clear();
            juce::MidiBuffer noMidi;
            processInternal (piece, start == 0 ? midi : noMidi);
            allClear = allClear && piece.hasBeenCleared();
        }
        if (allClear)
            buffer.clear();
        return;
    }

    meters.applyRequestedPeakFalls (peakFallSamplesPerTick (processSpec.sampleRate));
    replaceNonFiniteWithSilence (buffer);

    // Dry copy.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    if (buffer.hasBeenCleared())
    {
        dryBuffer.clear();
    }
    else
    {
        dryBuffer.setNotClear();
        for (int ch = 0; ch < numChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }

    // Bypass: the chain keeps running, on silence (a NaN value counts as on).
    const bool bypassOn = params.bypass.load (std::memory_order_relaxed) != 0.0f;
    if (bypassOn && ! buffer.hasBeenCleared())
        buffer.clear();

    if (ProcessWideValues::meterRawInput.load (std::memory_order_relaxed) == 0.0f)
    {
        updateRmsMeter (buffer, 0, meters.rmsLevel[0], meters.rmsHistory[0], meters.rmsNewData[0]);
        updateRmsMeter (buffer, 1, meters.rmsLevel[1], meters.rmsHistory[1], meters.rmsNewData[1]);
    }

    if (pieceObserver)
        pieceObserver (buffer, midi);

    processChain (buffer, midi);

    updateRmsMeter (buffer, 0, meters.rmsLevel[2], meters.rmsHistory[2], meters.rmsNewData[2]);
    updateRmsMeter (buffer, 1, meters.rmsLevel[3], meters.rmsHistory[3], meters.rmsNewData[3]);
    updatePeakLevel (buffer, 0, meters.peakLevel[2]);
    updatePeakLevel (buffer, 1, meters.peakLevel[3]);

    // The ring is fed with every piece, so engaging Bypass continues the current signal.
    followReportedLatency();
    latencyDelay->process (dryBuffer);

    if (bypassOn)
    {
        if (dryBuffer.hasBeenCleared())
        {
            buffer.clear();
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
        }
    }
}

void PluginProcessor::followReportedLatency() noexcept
{
    // Only the read position moves: the ring keeps its length and content, so the dry signal runs on.
    auto& delay = *latencyDelay;
    const int capacity = delay.ringLength - juce::jmax (1, (int) delay.spec.maximumBlockSize);
    const int reported = latencyPublisher.latency.load (std::memory_order_relaxed);
    delay.delay = juce::jlimit (0, juce::jmax (0, capacity), reported);
}

void PluginProcessor::updatePlayState()
{
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            playing = position->getIsPlaying();
    isPlaying.store (playing);
}

void PluginProcessor::engineBlockStep (int numSamples)
{
    tapeDelay1->skipBlend (numSamples);
    tapeDelay2->skipBlend (numSamples);

    // A latch of the tape switches restarts the level history that the tape model averages.
    if (levelHistoryClearRequested.exchange (false))
    {
        const int length = levelHistoryLength;
        for (int i = 0; i < juce::jmin (length, levelHistory.size()); ++i)
            levelHistory.setUnchecked (i, 0.0f);
        while (levelHistory.size() < length) // only before the first prepare, which sizes the history
            levelHistory.add (0.0f);
    }
}

//==============================================================================
// Processing chain

namespace
{
/** A switch or mode slot as a whole number (truncated); a value that is no finite number counts as 0. */
inline int slotAsInt (float value) noexcept
{
    return std::isfinite (value) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, value) : 0;
}

/** dB to gain in single precision: 10^(d / 20), 0 at -100 dB or below. */
inline float gainOfDecibels (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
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

/** Level in dB of one channel of a block, in double precision: -100 dB for silence (and NaN). */
double channelLevelDb (const juce::AudioBuffer<double>& buffer, int channel) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const double rms = numSamples > 0 && ! buffer.hasBeenCleared() ? buffer.getRMSLevel (channel, 0, numSamples)
                                                                   : 0.0;
    return rms > 0.0 ? juce::jmax (20.0 * std::log10 (rms), -100.0) : -100.0;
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

    const bool tapeSection = latchedTapeMode.load() == 0;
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
    {
        if (p.lowShelfSw.load (std::memory_order_relaxed) != 0.0f)
            lowShelf.process (w);
        if (p.highShelfSw.load (std::memory_order_relaxed) != 0.0f)
            highShelf.process (w);
    }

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
        for (auto& band : dynamicBands)
            band.process (w, sideChainBuffer);

        applyTapeModel (w);

        if (p.biasHighSw.load (std::memory_order_relaxed) != 0.0f)
        {
            biasHighShelf1.process (w);
            biasHighShelf2.process (w);
        }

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
        if (p.biasLowSw.load (std::memory_order_relaxed) != 0.0f)
        {
            biasLowShelf1.process (w);
            biasLowShelf2.process (w);
        }

        peakBand->process (w);
        lowBandGroup1->process (w);
        if (! peakBand->isBypassed() && p.biasBandAmount.load (std::memory_order_relaxed) != 0.0f)
            lowBandGroup2->process (w);
        lowCut->process (w);
        saturators.process (w);
        toneBand.process (w);

        updateSideGainTarget();
        if (p.midSideMode.load (std::memory_order_relaxed) == 0.0f && stereoInput)
            processMidSide (w);
    }

    // 12: without the tape the output limiter returns to 0 dB, once after each switch.
    if (! tapeSection && p.limiterCeiling.load (std::memory_order_relaxed) != 0.0f)
        setInternalParameter (75, 0.0f);

    // 13, 14: output dynamics, tape high shelf.
    if (p.outputDynamicsOn.load (std::memory_order_relaxed) != 0.0f)
        processOutputDynamics (w);
    if (tapeSection)
        tapeHighShelf.process (w);

    // 15: shelves after the tape (the same two filters as in step 4; exactly one position applies).
    if (shelfPosition == 0)
    {
        if (p.lowShelfSw.load (std::memory_order_relaxed) != 0.0f)
            lowShelf.process (w);
        if (p.highShelfSw.load (std::memory_order_relaxed) != 0.0f)
            highShelf.process (w);
    }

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

    // 21: the tape-switch fade, in both tape modes, so that a switch happens inside the dip; not offline.
    if (! isNonRealtime() && ! block.hasBeenCleared())
    {
        const float dim = dimGain.load (std::memory_order_relaxed);
        if (dim != 1.0f)
            multiplyBuffer (block, (double) dim);
    }

    // 22: polarity.
    if (p.polarityFlip.load (std::memory_order_relaxed) != 0.0f)
        invertPolarity (block);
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

    sideGain->setGain (gainOfDecibels (t));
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

    processReplacing (outputLimiter->stage1, buffer, buffer.getNumChannels());
    processReplacing (outputLimiter->stage2, buffer, buffer.getNumChannels());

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

    const int numSamples = path.getNumSamples();
    const int numChannels = path.getNumChannels();
    double* const* data = path.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            parallelSaturator->process (data[ch] + i, ch);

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

    auto& s1 = parallelStereoBuffers[0];
    auto& s2 = parallelStereoBuffers[1];
    auto& s3 = parallelStereoBuffers[2];
    auto& s4 = parallelStereoBuffers[3];
    auto& s5 = parallelStereoBuffers[4];
    auto& s6 = parallelStereoBuffers[5];

    static const double down = std::pow (10.0, -1.2);
    static const double up = std::pow (10.0, 1.2);

    // The block recombined from its mid and its high-passed side, less the block itself.
    copyBuffer (s1, w);
    multiplyBuffer (s1, down);
    copyBuffer (s2, s1);
    copyBuffer (s3, s1);
    toMid (s2);
    toSide (s3);
    s3.setNotClear();
    processReplacing (*parallelStereoFilter, s3, juce::jmax (1, (int) processSpec.numChannels));
    combineMidSide (s2, s3, s1);
    multiplyBuffer (s1, up);

    copyBuffer (s4, w);
    invertPolarity (s4);
    multiplyBuffer (s4, down);
    multiplyBuffer (s4, up);

    copyBuffer (s5, w);
    addAndCopy (s1, s4, s5);
    multiplyBuffer (s5, (double) std::pow (10.0f, 0.3f));

    // Its mid, saturated and mixed back in opposite polarity.
    copyBuffer (s6, s5);
    toMid (s6);
    multiplyBuffer (s6, std::pow (10.0, 0.0) + std::pow (10.0, -0.95) + std::pow (10.0, 0.0));

    const int numSamples = s6.getNumSamples();
    double* const* data = s6.getArrayOfWritePointers();
    for (int ch = 0; ch < s6.getNumChannels(); ++ch)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            parallelStereoSaturators[1]->process (data[ch] + i, ch);
            parallelStereoSaturators[0]->process (data[ch] + i, ch);
        }
    }

    multiplyBuffer (s6, std::pow (10.0, 0.95) - std::pow (10.0, 0.0) - std::pow (10.0, 0.0));
    invertPolarity (s6);
    addAndCopy (w, s6, w);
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

//==============================================================================
// Tape model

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
        p.DynamicBandValues[index].exchange (value);

        auto& band = dynamicBands[TapeModelLookup::bandOfIndex (index)];
        const int parameter = TapeModelLookup::bandParameterOfIndex (index);
        if (parameter == 0)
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
            const float g = p.biasHighSw.load() != 0.0f ? gainOfDecibels (std::abs (p.effectiveBiasHigh.load()))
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

//==============================================================================
// Timers

void PluginProcessor::timerCallback (int timerID)
{
    switch (timerID)
    {
        case 0:
            if (presetModifiedPending.exchange (false))
            {
                setExtraValue (1, Identifiers::presetModifiedState, Identifiers::extraTag);
                presetModified = true;
            }
            break;
        case 8: serviceHandlerRequests(); break;
        case 15: fadeOutStep(); break;
        case 16: fadeInStep(); break;
        case 17: meters.requestPeakFall(); break;
        case 19: reportGainReduction(); break;
        default: break;
    }
}

void PluginProcessor::fadeOutStep()
{
    const float gain = juce::jlimit (0.0f, 1.0f, dimGain.load() - 0.1f);
    dimGain.store (gain);

    const float target = dimLevelDb > -100.0f ? std::pow (10.0f, 0.05f * dimLevelDb) : 0.0f;
    if (gain <= target)
    {
        applyTapeSwitches();
        stopTimer (15);
        startTimer (16, 30);
    }
}

void PluginProcessor::fadeInStep()
{
    const float gain = juce::jlimit (0.0f, 1.0f, dimGain.load() + 0.1f);
    dimGain.store (gain);

    if (gain == 1.0f)
        stopTimer (16);
}

void PluginProcessor::serviceHandlerRequests()
{
    watchingForChanges.store (isTimerRunning (0));

    if (tapeSwitchFadeRequested.exchange (false))
    {
        stopTimer (16);
        startTimer (15, 30);
    }

    if (latencyUpdateRequested.exchange (false))
        setLatencySamples (computeLatencySamples());
}

void PluginProcessor::reportGainReduction()
{
    float reduction = 0.0f;
    if (! (params.bypass.load() > 0.5f))
    {
        reduction = (float) meters.gainReduction.load();
        reduction = std::isfinite (reduction) ? juce::jlimit (0.0f, 35.0f, reduction) : 0.0f;
    }

    gainReductionExtension.gainReductionDb.store (reduction);

    auto* parameter = apvts.getParameter (Identifiers::gainReduction);
    if (parameter == nullptr)
        return;

    float value;
    if (wrapperTypeName.equalsIgnoreCase ("VST3"))
        value = juce::jlimit (0.0f, 1.0f, 1.0f - std::pow (10.0f, -reduction / 20.0f));
    else
        value = juce::NormalisableRange<float> (0.0f, 1.0f, 0.00001f, 0.43f).convertTo0to1 (reduction / 35.0f);

    parameter->setValue (value);
    parameter->sendValueChangedMessageToListeners (value);
}

int32_t PluginProcessor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    return gainReductionExtension.queryIAudioProcessor (iid, obj);
}

int32_t PluginProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return gainReductionExtension.queryIEditController (iid, obj);
}

//==============================================================================
// Parameter handler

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
        // The option in the preset files is written on the message thread, and only when it changes: the
        // replay of every prepare and each automation point of the same value write nothing.
        const double option = (double) v + 1.0;
        if (hissDimOptionWritten.exchange (option) != option)
            setAllPresetsExtraValue (option, Identifiers::hissDim, Identifiers::extraTag, 0);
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

bool PluginProcessor::isWatchingForChanges()
{
    // The timer's own query takes the timer list's lock: only the message thread asks it directly.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const bool running = isTimerRunning (0);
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

    // The level history belongs to the audio thread: it is cleared there, before the next block.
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
    // Starting and stopping timers takes the timer list's lock: other threads leave it to timer 8.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        stopTimer (16);
        startTimer (15, 30);
    }
    else
    {
        tapeSwitchFadeRequested.store (true);
    }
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
    // and inside the prepare step it happens here, from other threads timer 8 reports the current value.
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

void PluginProcessor::updateHostInfo()
{
    wrapperTypeName = getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();
}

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
    if ((meter != 0 && meter != 1) || (channel != 0 && channel != 1))
        return meters.meterFloor;
    return (float) meters.readRms (meter * 2 + channel);
}

float PluginProcessor::getPeakLevel (int meter, int channel) const
{
    if (meter != 0 && meter != 1)
        return meters.meterFloor;
    const bool right = channel == 1 && getMainBusNumInputChannels() > 1;
    return (float) meters.getPeak (meter * 2 + (right ? 1 : 0));
}


//==============================================================================
// State save and restore, stored settings, options kept in the preset files.

namespace
{
const juce::Identifier abSlotsType ("ABSlots");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

void removeFirstABSlotsChild (juce::ValueTree& tree)
{
    const auto slots = tree.getChildWithName (abSlotsType);
    if (slots.isValid())
        tree.removeChild (slots, nullptr);
}
} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateAccessLock);
        copy = apvts.copyState();
    }

    removeFirstABSlotsChild (copy);

    if (auto xml = copy.createXml())
        StateBlob::encode (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = StateBlob::decode (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (Identifiers::productCode))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    xml.reset();
    if (! restored.isValid())
        return;

    removeFirstABSlotsChild (restored);

    // Every value a parameter takes from the restored state is a checked number (or its default).
    RestoredStateValues::clean (restored, apvts);

    const juce::ScopedLock sl (stateAccessLock);
    apvts.replaceState (restored);
}

void PluginProcessor::setExtraValue (juce::var value, juce::String id, juce::String tag)
{
    if (tag.isEmpty())
        return;

    const juce::ScopedLock sl (stateAccessLock);
    auto& state = apvts.state;

    bool matched = false;
    for (auto child : state)
    {
        if (child.getType().toString().equalsIgnoreCase (tag)
            && child.getProperty (idProperty).toString().equalsIgnoreCase (id))
        {
            child.setProperty (valueProperty, value, &undoManager);
            matched = true;
        }
    }

    if (matched)
        return;

    juce::ValueTree extra { juce::Identifier (tag) };
    extra.setProperty (idProperty, id, &undoManager);
    extra.setProperty (valueProperty, value, &undoManager);
    state.appendChild (extra, &undoManager);
}

juce::var PluginProcessor::getExtraValue (juce::String id, juce::String tag)
{
    static const juce::var invalid (juce::String ("Invalid Tree!!"));
    if (tag.isEmpty())
        return invalid;

    const juce::ScopedLock sl (stateAccessLock);
    const auto& state = apvts.state;

    if (! state.getChildWithName (juce::Identifier (tag)).isValid())
        return invalid;

    for (const auto& child : state)
        if (child.getType().toString().equalsIgnoreCase (tag)
            && child.getProperty (idProperty).toString().equalsIgnoreCase (id))
            return child.getProperty (valueProperty);

    return invalid;
}

bool PluginProcessor::stateHasExtraNode (juce::AudioProcessorValueTreeState& state)
{
    return treeHasExtraNode (state.copyState());
}

bool PluginProcessor::treeHasExtraNode (const juce::ValueTree& tree)
{
    return tree.getChildWithName (juce::Identifier (Identifiers::extraTag)).isValid();
}

void PluginProcessor::setAllPresetsExtraValue (juce::var value, juce::String id, juce::String tag,
                                               juce::var initialValue)
{
    presetOptionHandOff.post (value, id, tag, initialValue);
}

void PluginProcessor::setDefaultPresetExtraValue (juce::var value, juce::String id, juce::String tag)
{
    PresetOptionStore::setDefaultPresetExtraValue (presetFolder, value, id, tag);
}

juce::var PluginProcessor::getDefaultPresetExtraValue (const juce::String& key, const juce::String& tag)
{
    return PresetOptionStore::getDefaultPresetExtraValue (presetFolder, key, tag);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
