#pragma once

#include "engine/SineLfo.h"
#include "engine/SmoothedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

/** The signal path behind wow, flutter and flange: a sine LFO modulates a short delay on channels 0 and 1,
    followed by a block gain, a feedback comb and a dry/wet mix.

    Owners change the settings by writing the public setting fields and then calling updateParameters().
    The settings may be written from a parameter thread: updateParameters() only publishes the new targets,
    and the audio thread hands them to the LFO, the smoothers and the mixer at the start of its next block
    (prepare and reset apply them at once), so the JUCE objects are only ever touched by one thread.

    Blocks longer than the prepared maximum are processed in pieces of the prepared size; channels beyond
    the prepared count pass unchanged; a block that carries NaN or infinity leaves the delay rings and the
    comb poisoned only until the next block with clean input, which finds them cleared.
*/
class TapeFxProcessor
{
public:
    TapeFxProcessor();
    ~TapeFxProcessor() = default;

    void prepare (const juce::dsp::ProcessSpec& newSpec);
    void reset();
    void process (juce::AudioBuffer<double>& buffer);

    /** Publishes the settings as targets for the LFO, the smoothers and the mixer. */
    void updateParameters();

    // Settings, written by owners (any thread) and taken over by updateParameters().
    std::atomic<double> lfoFrequency { 1.0 };  // Hz
    std::atomic<double> lfoDepth { 0.5 };      // relative delay swing
    std::atomic<double> mix { 1.0 };           // wet proportion
    std::atomic<double> centreDelayMs { 7.0 }; // milliseconds
    std::atomic<double> gainSetting { 1.0 };   // linear gain
    std::atomic<bool> off { false };
    std::atomic<float> regen { 0.8f };         // comb feedback
    int regenTargetLength = 44100;             // comb length aimed at, samples (set while preparing)

    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }
    const SmoothedDelayLine& getDelayLeft() const noexcept { return delayLeft; }
    const SmoothedDelayLine& getDelayRight() const noexcept { return delayRight; }
    int getRegenLength() const noexcept { return regenLength; }
    double getCurrentDepth() const noexcept { return depth.getCurrentValue(); }
    double getCurrentGain() const noexcept { return gain.getCurrentValue(); }
    double getLfoFrequencyTarget() const noexcept { return lfo.getFrequency(); }

protected:
    void setDelaySmoothing (float factor) noexcept;
    void initialiseLfo();

private:
    void applyPendingSettings();
    void processPiece (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int numChannels);
    void clearAfterNonFiniteInput();

    juce::dsp::ProcessSpec spec { 44100.0, 256, 2 };
    SineLfo lfo;
    SmoothedDelayLine delayLeft, delayRight;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> depth { 0.0 };
    std::vector<juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>> regenSmoothers;
    juce::dsp::DryWetMixer<double> mixer;
    juce::AudioBuffer<double> lfoBuffer;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gain { 0.0 };
    juce::AudioBuffer<double> regenBuffer;
    int regenLength = 44100;
    std::array<int, 2> regenWriteIndex { { 0, 0 } };

    // The dry copy of a piece and its delay times, sized by prepare so that processing never allocates.
    juce::AudioBuffer<double> dryBuffer;
    std::vector<float> delayTimes;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    bool prepared = false;
    bool poisoned = false;

    // Targets published by updateParameters(), taken over by the audio thread.
    std::atomic<double> pendingFrequency { 1.0 };
    std::atomic<double> pendingDepth { 0.5 };
    std::atomic<double> pendingWet { 1.0 };
    std::atomic<double> pendingGain { 1.0 };
    std::atomic<double> pendingRegen { 0.8 };
    std::atomic<bool> settingsChanged { false };

    JUCE_DECLARE_NON_COPYABLE (TapeFxProcessor)
};
