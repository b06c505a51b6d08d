#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>

#include "engine/LatencyDelay.h"
#include "presets/ABSlotManager.h"
#include "presets/DefaultPresetLoader.h"
#include "presets/PresetFolder.h"
#include "presets/PresetOptionHandOff.h"
#include "processor/MeterValues.h"
#include "processor/ParameterValueBlock.h"
#include "processor/SSLGainReductionExtension.h"

/** The plug-in instance: parameters, state, the processing frame and every engine object. */
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::VST3ClientExtensions
{
public:
    using ValueToText = std::function<juce::String (float value, int maximumLength)>;
    using TextToValue = std::function<float (const juce::String&)>;

    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void timerCallback (int timerID) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                           const juce::String& identifier, const juce::String& name,
                           const std::atomic<float>* defaultSlot, ValueToText valueToText,
                           TextToValue textToValue);
    void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            const juce::String& identifier, const juce::String& name,
                            const std::atomic<float>* defaultSlot, float minimum, float maximum, float interval,
                            float skew, bool symmetricSkew, ValueToText valueToText, TextToValue textToValue);

    /** True under the wrapper types whose hosts show a gain-reduction meter. */
    bool hostShowsGainReduction() const noexcept;

    void updateHostInfo();
    void resetMeters (const juce::dsp::ProcessSpec& spec);

    //==============================================================================
    // Meters (audio thread: the updates; any thread: the reads)
    void updateRmsMeter (const juce::AudioBuffer<double>& buffer, int channel, std::atomic<double>& level,
                         juce::Array<float>& history, std::atomic<bool>& newData) noexcept;
    void updatePeakLevel (const juce::AudioBuffer<double>& buffer, int channel, PeakRamp& ramp) noexcept;
    /** meter 0 input, 1 output; channel 0 or 1. Reads and resets the level (see MeterValues::readRms). */
    float getRmsLevel (int meter, int channel) noexcept;
    /** meter 0 input, 1 output; channel 1 gives the left ramp unless the input is stereo. */
    float getPeakLevel (int meter, int channel) const;

    // VST3 hosts reach the gain-reduction extension through these.
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;
    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;

    //==============================================================================
    // State, stored settings and options kept in the preset files.

    /** Sets (or appends) the stored setting with this id in the live state, through the undo manager.
        Message thread or the host's state thread; guarded against a concurrent save or restore. */
    void setExtraValue (juce::var value, juce::String id, juce::String tag);
    /** The stored setting's value, or the text "Invalid Tree!!" when it was never set. */
    juce::var getExtraValue (juce::String id, juce::String tag);
    /** True when a locked copy of the tree's state has a child of type "EXTRA". */
    static bool stateHasExtraNode (juce::AudioProcessorValueTreeState& state);
    /** True when the tree has a child of type "EXTRA" (no lock, no copy). */
    static bool treeHasExtraNode (const juce::ValueTree& tree);
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }

    /** Writes an option into every preset file. On the message thread it writes at once; on any other thread
        (the audio thread included) it only hands the request to the message thread, where the latest request
        per key is written; see PresetOptionHandOff for what is real-time safe. */
    void setAllPresetsExtraValue (juce::var value, juce::String id, juce::String tag, juce::var initialValue);
    /** Writes an entry into the Default preset file only (message thread). */
    void setDefaultPresetExtraValue (juce::var value, juce::String id, juce::String tag);
    /** Reads an entry from the Default preset file: the value text, or the integer -1 when missing. */
    juce::var getDefaultPresetExtraValue (const juce::String& key, const juce::String& tag);
    /** Performs the preset-option writes still waiting for the message thread, on the calling thread. */
    void flushPendingPresetOptionWrites() { presetOptionHandOff.flush(); }

    //==============================================================================
    juce::StringArray parameterIds;
    ParameterValueBlock params;
    int latchedTapeMode = 0;
    int latchedFormula = 0;
    int latchedIps = 0;

    float editorHeight = 100.0f;
    juce::String wrapperTypeName;
    juce::String osName;
    juce::String loadedStateVersion;
    PresetFolder presetFolder;
    DefaultPresetLoader defaultPresetLoader;
    bool presetModified = false;
    std::atomic<bool> presetModifiedPending { false };
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    ABSlotManager abSlots;
    bool editorRefreshRequested = false;
    juce::AudioBuffer<double> dryBuffer;
    juce::dsp::ProcessSpec processSpec { 44100.0, 512, 2 };
    juce::AudioBuffer<double> workBuffer;

    juce::AudioBuffer<double> midBuffer, sideBuffer;
    juce::AudioBuffer<double> conversionBuffer;
    juce::AudioBuffer<double> sideChainBuffer;
    juce::AudioBuffer<double> parallelStereoBuffers[6];
    juce::AudioBuffer<double> parallelSaturationBuffer;

    juce::Array<float> levelHistory;
    int levelHistoryLength = 8;
    float levelZoneThresholds[4] { -12.0f, -18.0f, -24.0f, -30.0f };
    std::atomic<float> audioDimmingTransition { 1.0f };
    int audioDimmingTransitionDefault = 1;
    bool mainPageOpen = false;
    float dimLevelDb = -6.0f;
    std::atomic<float> dimGain { 1.0f };
    std::atomic<bool> isPlaying { false };
    int controlEnabled[13] { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    bool sliderLinkRefresh = false;

    //==============================================================================
    // State access: serialises the live tree between the host's save/restore and the stored-setting calls.
    juce::CriticalSection stateAccessLock;
    // Preset-option writes requested off the message thread. Declared after presetFolder, which it uses.
    PresetOptionHandOff presetOptionHandOff { presetFolder };

    //==============================================================================
    // Processing frame, meters and host gain reduction
    MeterValues meters;
    /** Delays the dry copy on the bypass path by the latency reported to the host. */
    std::unique_ptr<LatencyDelay> latencyDelay { std::make_unique<LatencyDelay>() };
    SSLGainReductionExtension gainReductionExtension;

    /** Test hook: called with every piece right before the processing chain (costs one test when empty). */
    std::function<void (const juce::AudioBuffer<double>&, const juce::MidiBuffer&)> pieceObserver;

private:
    void processInternal (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void prepareLatencyDelay();
    // Processing frame, meters and timers
    void engineBlockStep (int numSamples);
    void updatePlayState();
    void processChain (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void processBypassedPiece (juce::AudioBuffer<double>& buffer);
    void followReportedLatency() noexcept;
    void fadeOutStep();
    void fadeInStep();
    void reportGainReduction();
    void prepareEngine();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
