#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/Identifiers.h"
#include "processor/ProcessWideValues.h"
#include "processor/StateBlob.h"
#include "presets/PresetOptionStore.h"

#include <cmath>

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

float numberFromText (const juce::String& text) { return text.getFloatValue(); }

float frequencyFromText (const juce::String& text)
{
    if (text.endsWithChar ('k') || text.endsWithChar ('K'))
        return text.dropLastCharacters (1).getFloatValue() * 1000.0f;
    return text.getFloatValue();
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
        auto v = (int) getDefaultPresetExtraValue (Identifiers::audioDimming, Identifiers::extraTag) - 1;
        if (v == -1)
            v = audioDimmingTransitionDefault;
        audioDimmingTransition = (float) v;
    }
    {
        auto x = (float) ((double) getDefaultPresetExtraValue (Identifiers::colourBlind, Identifiers::extraTag) - 1.0);
        if (x < -1.0f)
            x = 0.0f;
        ProcessWideValues::colourBlindMode = x;
    }

    for (const auto& id : parameterIds)
        if (auto* raw = apvts.getRawParameterValue (id))
            parameterChanged (id, raw->load());
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::prepareLatencyDelay() {}

void PluginProcessor::prepareEngine() {}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    if (buffer.getNumSamples() > 0)
        processInternal (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    const int numChannels = buffer.getNumChannels();
    conversionBuffer.setSize (numChannels, numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* src = buffer.getReadPointer (ch);
        auto* dst = conversionBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            dst[i] = (double) src[i];
    }
    processInternal (conversionBuffer, midi);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* src = conversionBuffer.getReadPointer (ch);
        auto* dst = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            dst[i] = (float) src[i];
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void PluginProcessor::processInternal (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

//==============================================================================
void PluginProcessor::timerCallback (int) {}

void PluginProcessor::parameterChanged (const juce::String&, float) {}

void PluginProcessor::updateHostInfo()
{
    wrapperTypeName = getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();
}

void PluginProcessor::resetMeters (const juce::dsp::ProcessSpec&) {}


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

    // A parameter takes its value from every child carrying its id; a value that is no finite number becomes
    // the parameter's default, so nothing non-finite reaches the engine.
    for (auto child : restored)
    {
        if (! child.hasProperty (valueProperty))
            continue;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
            apvts.getParameter (child.getProperty (idProperty).toString()));
        if (parameter == nullptr)
            continue;
        const auto value = (float) (double) child.getProperty (valueProperty);
        if (! std::isfinite (value))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }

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
