#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>

#include "engine/API5500.h"
#include "engine/ChannelEngine.h"
#include "engine/DryWetProcessor.h"
#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"
#include "engine/HissGenerator.h"
#include "engine/K_482.h"
#include "engine/K_486.h"
#include "engine/LatencyDelay.h"
#include "engine/PeakBandGroup.h"
#include "engine/RampedGain.h"
#include "engine/SaturatorPair.h"
#include "engine/SubProcessor.h"
#include "engine/TapeFxUnit.h"
#include "engine/stk/DSPContext.h"
#include "presets/ABSlotManager.h"
#include "presets/DefaultPresetLoader.h"
#include "presets/PresetFolder.h"
#include "presets/PresetOptionHandOff.h"
#include "processor/MeterValues.h"
#include "processor/ParameterValueBlock.h"
#include "processor/ProcessorTimer.h"
#include "processor/TeardownGuard.h"
#include "processor/SSLGainReductionExtension.h"
#include "processor/SwitchParameter.h"
#include "processor/TapeSwitchFade.h"

/** The plug-in instance: parameters, state, the processing frame and every engine object. */
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::VST3ClientExtensions,
                        private TeardownGuard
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
    // Parameter handler helpers. Each may run on any thread (host automation arrives on the audio thread in
    // some wrappers); work that must not happen there (the host's latency notification) is handed to the
    // message thread, where the handler-requests timer carries it out within 30 ms. What changes the sound
    // over time (the tape-switch fade) is handed to the audio thread and counted in its samples.

    /** Sets the low-band section (peak band, low cut, both peak band groups) from the tape model's low-band
        values; a and b are relative frequency offsets of channels 0 and 1 (every caller passes 0, -1). */
    void updateBiasBands (float a, float b);
    /** Latches the three tape switches from their slots and sets what depends on them. */
    void applyTapeSwitches();
    /** Fades the output down, latches the tape switches at the bottom and fades back up, in steps of 30 ms of
        audio (see TapeSwitchFade); the audio thread starts the fade before its next piece of audio. */
    void startTapeSwitchFade();
    /** Reports the latency of the modulation units (none while flanging) to the host. */
    void updateLatency();
    /** Enables or disables one of the thirteen switchable controls (identifier compared ignoring case); a
        disabled control applies its neutral value while its slot keeps the real one. */
    void setControlEnabled (juce::String identifier, int enabled);
    bool isControlEnabled (juce::String identifier);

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
    // Tape model and the stages of the processing chain (audio thread)

    /** Measures the level of the block (only read) in segments of levelSegmentLength samples of audio, keeps
        the moving average of the last levelHistoryLength segment levels and, whenever a segment is complete,
        sends the calibration values of the latched tape formula and speed, blended by that average, through
        setInternalParameter. Every value of the zone is in place after a send, whatever zones came before. */
    void applyTapeModel (const juce::AudioBuffer<double>& buffer);
    /** Stores one tape-model value (index 0-80) in its slot and hands it to its target; other indices are
        ignored. */
    void setInternalParameter (int index, float value);
    /** Output limiter on the block; its gain reduction feeds the ramp published in meters.gainReduction
        (instant rise, linear fall over two seconds). */
    void processOutputDynamics (juce::AudioBuffer<double>& buffer);
    /** Saturated, high-passed and deeply attenuated copy of a stereo block, added crosswise. */
    void processParallelSaturation (juce::AudioBuffer<double>& buffer);
    /** Saturation of the mid/side recombination residue of a stereo block, mixed back in. */
    void processParallelStereo (juce::AudioBuffer<double>& buffer);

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
    /** The same without holding up the message thread (message thread only): the files are written a few at a
        time on the hand-off's timer, the Default preset first; a newer value for the same option replaces one
        still being written. For options the user changes by clicks, which may come in quick succession. */
    void setAllPresetsExtraValueInSteps (juce::var value, juce::String id, juce::String tag, juce::var initialValue);
    /** Writes an entry into the Default preset file only (message thread). */
    void setDefaultPresetExtraValue (juce::var value, juce::String id, juce::String tag);
    /** Reads an entry from the Default preset file: the value text, or the integer -1 when missing. */
    juce::var getDefaultPresetExtraValue (const juce::String& key, const juce::String& tag);
    /** Performs the preset-option writes still waiting for the message thread, on the calling thread. */
    void flushPendingPresetOptionWrites() { presetOptionHandOff.flush(); }

    //==============================================================================
    juce::StringArray parameterIds;
    /** The on/off parameters (owned by the processor), filled with parameterIds. */
    juce::Array<SwitchParameter*> switchParameters;
    /** Under the LV2 wrapper only: the host's own bypass, the wrapper's bypass parameter (no host parameter of
        the plug-in, and not saved). A block is bypassed while it or Bypass is on. */
    std::unique_ptr<SwitchParameter> hostBypass;
    ParameterValueBlock params;
    // The tape switches as latched by applyTapeSwitches (written off the audio thread, read by the chain).
    std::atomic<int> latchedTapeMode { 0 };
    std::atomic<int> latchedFormula { 0 };
    std::atomic<int> latchedIps { 0 };

    float editorHeight = 100.0f;
    juce::String wrapperTypeName;
    juce::String osName;
    juce::String loadedStateVersion;
    PresetFolder presetFolder;
    DefaultPresetLoader defaultPresetLoader;
    bool presetModified = false;
    std::atomic<bool> presetModifiedPending { false };
    /** The preset code's watch for changes: while it runs, a parameter change marks the preset modified
        (message thread). */
    void startPresetChangeWatch();
    void stopPresetChangeWatch();
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    ABSlotManager abSlots;
    bool editorRefreshRequested = false;
    juce::AudioBuffer<double> dryBuffer;
    juce::dsp::ProcessSpec processSpec { 44100.0, 512, 2 };
    juce::AudioBuffer<double> workBuffer;

    //==============================================================================
    // Engine objects, first runs. Everything that takes a sample-rate context is bound to dspContext, which
    // is therefore declared before its clients and outlives them.
    std::unique_ptr<DryWetProcessor> dryWet { std::make_unique<DryWetProcessor>() };
    SubProcessor dynamicBands[5];
    ChannelEngine channelEngine;
    TapeFxUnit tapeFx1, tapeFx2;
    /** Centre delay of the modulation units in ms; the latency reported while they run. */
    float modulationLatencyMs = 1.1f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> tapeFxCrossfade { 0.0f };
    juce::AudioBuffer<double> tapeFxBuffer1, tapeFxBuffer2;
    stk::DSPContext dspContext;
    std::unique_ptr<K_482> tapeDelay1 { std::make_unique<K_482> (&dspContext) };
    std::unique_ptr<K_482> tapeDelay2 { std::make_unique<K_482> (&dspContext) };
    std::unique_ptr<RampedGain> inputGain { std::make_unique<RampedGain>() };
    std::unique_ptr<RampedGain> outputGain { std::make_unique<RampedGain>() };
    std::unique_ptr<RampedGain> sideGain { std::make_unique<RampedGain>() };

    juce::AudioBuffer<double> midBuffer, sideBuffer;
    juce::AudioBuffer<double> conversionBuffer;
    juce::AudioBuffer<double> sideChainBuffer;
    juce::AudioBuffer<double> parallelStereoBuffers[6];
    juce::AudioBuffer<double> parallelSaturationBuffer;

    //==============================================================================
    // Engine objects, third and fourth runs.
    std::unique_ptr<juce::dsp::StateVariableTPTFilter<double>> parallelSaturationSvf {
        std::make_unique<juce::dsp::StateVariableTPTFilter<double>>()
    };
    std::unique_ptr<FilterBand> parallelSaturationHighPass { std::make_unique<FilterBand> (FilterBand::highPass) };
    double parallelSaturationCutoffHz = 60.0;
    std::unique_ptr<K_486> parallelSaturator { std::make_unique<K_486> (&dspContext, K_486::Envelopes::unread) };
    double parallelSaturationDrive = 0.04;
    double parallelSaturationGainDb = 0.00031622776601683794; // 10^-3.5
    std::unique_ptr<juce::dsp::StateVariableTPTFilter<double>> parallelStereoFilter {
        std::make_unique<juce::dsp::StateVariableTPTFilter<double>>()
    };
    std::unique_ptr<K_486> parallelStereoSaturators[2] {
        std::make_unique<K_486> (&dspContext, K_486::Envelopes::unread),
        std::make_unique<K_486> (&dspContext, K_486::Envelopes::unread)
    };
    /** Parallel stereo high-pass cut-off = 38 + 52 x tune / 100 Hz. */
    float parallelStereoTune = 1.0f;
    std::unique_ptr<FilterBand> peakBand { std::make_unique<FilterBand> (FilterBand::peak) };
    std::unique_ptr<PeakBandGroup> lowBandGroup1 { std::make_unique<PeakBandGroup>() };
    std::unique_ptr<PeakBandGroup> lowBandGroup2 { std::make_unique<PeakBandGroup>() };
    std::unique_ptr<FilterBand> lowCut { std::make_unique<FilterBand> (FilterBand::highPass) };
    SaturatorPair saturators { &dspContext };
    HissGenerator hiss { &dspContext };
    FilterBand toneBand { FilterBand::peak };
    std::unique_ptr<DualStageLimiter> outputLimiter { std::make_unique<DualStageLimiter>() };
    /** The output dynamics' gain-reduction ramp (audio thread only; length 2 s, set by the prepare step). Its
        current value is published in meters.gainReduction for the timers and the editor. */
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gainReductionRamp { 0.0 };

    API5500<double> loFiSections[3] { API5500<double> (juce::String ("lowShelf")),
                                      API5500<double> (juce::String ("highShelf")),
                                      API5500<double> (juce::String ("peak")) };
    FilterBand lowShelf { FilterBand::lowShelf };
    FilterBand highShelf { FilterBand::highShelf };
    FilterBand tapeHighShelf { FilterBand::highShelf };
    FilterBand biasLowShelf1 { FilterBand::lowShelf };
    FilterBand biasLowShelf2 { FilterBand::lowShelf };
    FilterBand biasHighShelf1 { FilterBand::highShelf };
    FilterBand biasHighShelf2 { FilterBand::highShelf };

    /** The tape model's level window: levelHistoryLength levels of segments of levelSegmentLength samples
        (13824 samples, 288 ms at 48 kHz), whatever blocks the host plays. Oldest first; audio thread only. */
    static constexpr int levelSegmentLength = 512;
    static constexpr int levelHistoryLength = 27;
    juce::Array<float> levelHistory;
    float levelZoneThresholds[4] { -12.0f, -18.0f, -24.0f, -30.0f };
    std::atomic<float> audioDimmingTransition { 1.0f };
    int audioDimmingTransitionDefault = 1;
    bool mainPageOpen = false;
    float dimLevelDb = -6.0f;
    /** The tape-switch fade's gain, as the audio thread last applied it. */
    std::atomic<float> dimGain { 1.0f };
    std::atomic<bool> isPlaying { false };
    /** Compensation gains around the tape stages (set by the tape switches). */
    std::unique_ptr<RampedGain> preGain { std::make_unique<RampedGain>() };
    std::unique_ptr<RampedGain> postGain { std::make_unique<RampedGain>() };
    /** Enable flags of Wow, Flutter, Lo-fi Range, DLY HP, DLY LP, DLY FB, DLY Offset, DLY Blend, LS Gain,
        HS Gain, Bias LO Range, Bias HI Range and Hiss; non-zero means enabled. */
    std::atomic<int> controlEnabled[13] { { 1 }, { 1 }, { 1 }, { 1 }, { 1 }, { 1 }, { 1 },
                                          { 1 }, { 1 }, { 1 }, { 1 }, { 1 }, { 1 } };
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
    // Stages and helpers of the chain
    void processModulationUnits (juce::AudioBuffer<double>& buffer);
    /** The tape high shelf (when asked) followed by LS and HS as switched on (when asked), in series. */
    void processShelves (juce::AudioBuffer<double>& buffer, bool withTapeHighShelf, bool withShelves);
    void processMidSide (juce::AudioBuffer<double>& buffer);
    void updateSideGainTarget();
    void processHiss (juce::AudioBuffer<double>& buffer);
    /** Depth (or rate) percentage of the first modulation unit from a table value and the Wow (or Flutter)
        control; scaleIncrement selects the rate rule, whose random boost only scales the part above base. */
    float scaleModulation (float base, float control, float slope, bool scaleIncrement);
    // Buffer operations on channels 0 and 1; every buffer written is marked not clear.
    static void toMid (juce::AudioBuffer<double>& buffer) noexcept;
    static void toSide (juce::AudioBuffer<double>& buffer) noexcept;
    static void combineMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side,
                                juce::AudioBuffer<double>& out) noexcept;
    static void addAndCopy (juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b,
                            juce::AudioBuffer<double>& out) noexcept;
    static void invertPolarity (juce::AudioBuffer<double>& buffer) noexcept;
    void processBypassedPiece (juce::AudioBuffer<double>& buffer);
    void followReportedLatency() noexcept;
    /** buffer becomes the delayed dry copy of the piece (marked clear when that is). */
    void copyDelayedDry (juce::AudioBuffer<double>& buffer) noexcept;
    /** Marks the buffer clear when every sample is 0. */
    static void markClearWhenSilent (juce::AudioBuffer<double>& buffer) noexcept;
    /** Processes samples [start, start + length) of the buffer as a piece of its own, in its memory; true when
        the piece came back marked clear. */
    bool processPart (juce::AudioBuffer<double>& buffer, int start, int length, bool inputClear,
                      juce::MidiBuffer& midi);
    /** Audio thread, before each piece: starts a requested tape-switch fade, clears the level history after a
        latch. */
    void takeOverAudioThreadRequests();
    /** Audio thread: the fade moves on by the piece, dimming it (when given) and latching at the bottom. */
    void advanceTapeSwitchFade (juce::AudioBuffer<double>* dimmed, int numSamples);
    /** Puts the level follower back to its start: an empty window of 0 dB levels, a new segment, a send due. */
    void restartLevelFollower() noexcept;
    void reportGainReduction();
    void prepareEngine();
    void configureTapeDelays();
    void prepareParallelStereo();
    void prepareShelfAndBiasBands();
    /** Gain factor of d decibels: 10^(d / 20) in single precision, 0 at -100 dB or below. */
    static float decibelsToGain (float decibels) noexcept
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

    // Parameter handler
    /** Replays every parameter through the handler (end of the prepare step). */
    void replayParameters();
    /** True on the thread that is replaying the parameters inside the prepare step. */
    bool isReplayingParameters() const noexcept;
    /** True while the preset code watches for changes (its timer runs); safe on any thread. */
    bool isWatchingForChanges();
    void tapeSwitchChanged();
    void updateLoFiCutoffs (float range);
    int computeLatencySamples() const;
    /** Timer 8: carries out on the message thread what the handler requested from other threads. */
    void serviceHandlerRequests();

    /** Timer callbacks of the processor under way (message thread), read by the destructor. */
    std::atomic<int> timerCallbacksRunning { 0 };
    /** The latched tape mode as read once for the piece being processed (audio thread only). */
    int chainTapeMode = 0;
    /** The thread replaying the parameters in the prepare step, or null. */
    std::atomic<juce::Thread::ThreadID> replayThread { nullptr };
    /** Set by the handler on any thread: the audio thread starts the tape-switch fade before its next piece. */
    std::atomic<bool> tapeSwitchFadeRequested { false };
    /** The fade itself (audio thread only). */
    TapeSwitchFade tapeSwitchFade;
    /** Set off the message thread: the handler-requests timer reports the latency to the host. */
    std::atomic<bool> latencyUpdateRequested { false };
    /** Publishes every latency reported to the host, by whatever caller, for the audio thread's bypass delay
        (the processor's own copy is no atomic and is written on the message thread). */
    struct LatencyPublisher : juce::AudioProcessorListener
    {
        explicit LatencyPublisher (juce::AudioProcessor& owner);
        ~LatencyPublisher() override;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails& details) override;

        juce::AudioProcessor& processor;
        std::atomic<int> latency { 0 };
    };
    LatencyPublisher latencyPublisher { *this };
    /** Mirror of the running preset-change watch for the threads that must not take the timer lock; kept by
        the handler-requests timer. */
    std::atomic<bool> watchingForChanges { false };
    /** Set by applyTapeSwitches: the audio thread clears the level history before its next piece. */
    std::atomic<bool> levelHistoryClearRequested { false };
    // Level follower of the tape model (audio thread only): the segment being measured, and whether the
    // values are to be sent with the next piece even if it completes no segment (after a prepare or a latch).
    double levelSegmentSquares[2] {};
    int levelSegmentFill = 0;
    bool tapeModelSendPending = true;
    /** The value each tape-model index was last sent (NaN: not known). */
    float tapeModelSentValues[81] {};
    /** Audio processed since construction, in ms: the channel engine's clock for its random drift, so that the
        drift follows audio time at any render speed. */
    double audioTimeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
