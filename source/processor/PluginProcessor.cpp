// The processor as the host sees it: construction and teardown, its name, programs, editor, buses and
// VST3 extensions, and the saved state with its stored settings and preset-file options.

#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"
#include "common/StateBlob.h"
#include "processor/EditorFactory.h"
#include "processor/RestoredStateValues.h"
#include "presets/PresetOptionStore.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, Identifiers::productCode, createParameterLayout()),
      abSlots (apvts)
{
    // JUCE's LV2 wrapper writes the host's "enabled" port into the bypass parameter before every block. That
    // port is the host's own bypass; it gets a parameter of its own, so that Bypass stays what the host, the
    // editor or a restored state set.
    if (wrapperType == wrapperType_LV2)
        hostBypass = std::make_unique<SwitchParameter> (
            juce::ParameterID ("k307_lv2_enabled_port", 1), "Host Bypass", false,
            [] (bool, int) { return juce::String(); }, [] (const juce::String&) { return false; });

    updateHostInfo();

    // The level window is sized once; the prepare step only empties it.
    levelHistory.insertMultiple (0, 0.0f, levelHistoryLength);
    restartLevelFollower();
    for (auto& value : tapeModelSentValues)
        value = std::numeric_limits<float>::quiet_NaN();
    // The channel engine's random drift keeps time by the audio processed, not by the clock on the wall.
    channelEngine.setMillisecondClock ([this] { return (std::uint32_t) (std::uint64_t) audioTimeMs; });

    for (const auto& id : parameterIds)
        if (apvts.getParameter (id) != nullptr)
            apvts.addParameterListener (id, this);

    if (! wrapperTypeName.equalsIgnoreCase ("AAX"))
    {
        defaultPresetLoader.apvts = &apvts;
        defaultPresetLoader.undoManager = &undoManager;
        defaultPresetLoader.loadDefaultPreset (*this);
    }

    startTimer (ProcessorTimer::handlerRequests, 30);

    setProcessingPrecision (doublePrecision);
}

PluginProcessor::~PluginProcessor()
{
    // No timer callback of the processor or of its members may run while they are destroyed: the message
    // thread is held, or, when it does not come within the bound (a host blocked joining this thread), the
    // timers are stopped here while none of their callbacks runs, so that none starts again.
    hold ([this] { return timerCallbacksRunning.load() > 0 || presetOptionHandOff.isRunningCallback(); });
    for (const auto timerId : ProcessorTimer::all)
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
    if (hostBypass != nullptr)
        return hostBypass.get();
    return apvts.getParameter (Identifiers::bypass);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return createPluginEditor (*this);
}

// Accepts mono to mono and stereo to stereo. Mono to stereo fails the last comparison, and a
// disabled output bus fails the first test.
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

int32_t PluginProcessor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    return gainReductionExtension.queryIAudioProcessor (iid, obj);
}

int32_t PluginProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return gainReductionExtension.queryIEditController (iid, obj);
}

void PluginProcessor::updateHostInfo()
{
    // The AudioProcessor base constructor has already set wrapperType, so this works from the
    // constructor too.
    wrapperTypeName = getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();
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

/** The child a parameter takes its value from, as the parameter tree binds them: the last one whose "id" is
    the parameter's, whatever its type. */
juce::ValueTree boundChild (const juce::ValueTree& state, const juce::String& id)
{
    juce::ValueTree bound;
    for (const auto& child : state)
        if (child.getProperty (idProperty).toString() == id)
            bound = child;
    return bound;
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

    // Every parameter saves the value it has: an on/off parameter the exact value the host set (the parameter
    // tree holds it as 0 or 1), and a parameter that a restored state lacked its value too (the parameter tree
    // gives the child it adds for it a value only at its next change).
    for (const auto& id : parameterIds)
    {
        auto* parameter = apvts.getParameter (id);
        auto child = boundChild (copy, id);
        if (parameter == nullptr || ! child.isValid())
            continue;
        const float current = dynamic_cast<SwitchParameter*> (parameter) != nullptr
                                  ? parameter->getValue()
                                  : apvts.getRawParameterValue (id)->load();
        if (! child.hasProperty (valueProperty) || (float) child.getProperty (valueProperty) != current)
            child.setProperty (valueProperty, current, nullptr);
    }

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

    // The parameter tree gives an on/off parameter the switch a restored value stands for (0 or 1), or leaves
    // it as it is when it already stands for that switch (0.3 and 0 are both off); each then takes the exact
    // value the state holds, limited to 0..1.
    std::vector<std::pair<SwitchParameter*, float>> switchValues;
    switchValues.reserve ((size_t) switchParameters.size());
    for (auto* parameter : switchParameters)
    {
        const auto child = boundChild (restored, parameter->getParameterID());
        if (! child.isValid())
            continue;
        const auto value = (float) child.getProperty (valueProperty, parameter->getDefaultValue());
        switchValues.emplace_back (parameter, parameter->getNormalisableRange().convertTo0to1 (value));
    }

    const juce::ScopedLock sl (stateAccessLock);
    apvts.replaceState (restored);
    for (const auto& [parameter, value] : switchValues)
        if (parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
}

void PluginProcessor::setExtraValue (juce::var value, juce::String id, juce::String tag)
{
    if (tag.isEmpty())
        return;

    const juce::ScopedLock sl (stateAccessLock);
    auto& state = apvts.state;

    bool matched = false;
    // Each child is a handle to the live node, so setting a property changes the state itself. The
    // loop does not stop at the first match: duplicates with the same tag and id all get the
    // value.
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

    // The id and value are set before the append, so listeners on the live tree meet a complete
    // child.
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

    // The first match in tree order wins. A match without a value property gives a void var, not
    // the invalid text.
    for (const auto& child : state)
        if (child.getType().toString().equalsIgnoreCase (tag)
            && child.getProperty (idProperty).toString().equalsIgnoreCase (id))
            return child.getProperty (valueProperty);

    return invalid;
}

bool PluginProcessor::stateHasExtraNode (juce::AudioProcessorValueTreeState& state)
{
    // copyState copies the whole tree; a caller that already holds a tree can use treeHasExtraNode
    // and save that work.
    return treeHasExtraNode (state.copyState());
}

bool PluginProcessor::treeHasExtraNode (const juce::ValueTree& tree)
{
    // Looks at direct children only; an invalid tree gives false.
    return tree.getChildWithName (juce::Identifier (Identifiers::extraTag)).isValid();
}

void PluginProcessor::setAllPresetsExtraValue (juce::var value, juce::String id, juce::String tag,
                                               juce::var initialValue)
{
    presetOptionHandOff.post (value, id, tag, initialValue);
}

void PluginProcessor::setAllPresetsExtraValueInSteps (juce::var value, juce::String id, juce::String tag,
                                                      juce::var initialValue)
{
    presetOptionHandOff.postInSteps (value, id, tag, initialValue);
}

void PluginProcessor::setDefaultPresetExtraValue (juce::var value, juce::String id, juce::String tag)
{
    // Goes straight to the store instead of through presetOptionHandOff, so the work happens on
    // the calling thread.
    PresetOptionStore::setDefaultPresetExtraValue (presetFolder, value, id, tag);
}

juce::var PluginProcessor::getDefaultPresetExtraValue (const juce::String& key, const juce::String& tag)
{
    return PresetOptionStore::getDefaultPresetExtraValue (presetFolder, key, tag);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The JUCE wrappers call this for a new plug-in instance and own the object it returns.
    return new PluginProcessor();
}
