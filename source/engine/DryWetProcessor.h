#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** Mixes an owner-filled wet buffer with a dry block and writes the mix into the dry block.

    Usage per block: fill the wet buffer (getWetBuffer() or setWetSignal()) with as many samples as the
    block has, then call process (block). The mix starts fully wet (wet proportion 1, linear rule).

    setDryAmount(), setWetProportion() and setMixingRule() may be called from a parameter thread: they only
    store the request, which the audio thread hands to the mixer at the start of its next process (and
    prepare applies it at once), so the mixer's ramps are never touched by two threads.
*/
class DryWetProcessor
{
public:
    DryWetProcessor();
    ~DryWetProcessor() = default;

    /** Sizes the wet buffer to the ProcessSpec's channels by its maximum block size and prepares the mixer. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Wet proportion = clamp (1 - x, 0, 1), with 1 - x in single precision. */
    void setDryAmount (float x);

    /** Wet proportion = clamp (wet, 0, 1); a NaN request is ignored. */
    void setWetProportion (double wet);

    /** juce::dsp::DryWetMixingRule as an int: 0 linear, 2 sin3dB, ...; values outside the enum are ignored. */
    void setMixingRule (int rule);

    /** The latest requested wet proportion and mixing rule. */
    double getWetProportion() const noexcept { return requestedWet.load (std::memory_order_relaxed); }
    int getMixingRule() const noexcept { return requestedRule.load (std::memory_order_relaxed); }

    /** The wet signal, filled by the owner before each process. */
    juce::AudioBuffer<double>& getWetBuffer() noexcept { return wetBuffer; }

    /** Makes the wet buffer a copy of source: resized to its size (without reallocating while it fits the
        storage already held), cleared instead of copied when source is marked clear. */
    void setWetSignal (const juce::AudioBuffer<double>& source);

    /** Mixes block (dry) with the wet buffer (wet) and writes the mix into block. */
    void process (juce::AudioBuffer<double>& block);

    /** True when the mix is fully dry and settled there: the wet proportion requested and applied is 0 and the
        mixer's gain ramps have ended, so that process() would give back the dry block unchanged (for a
        finite wet signal). */
    bool restsOnDry() const noexcept;

private:
    void applyPendingSettings();

    juce::AudioBuffer<double> wetBuffer;
    juce::dsp::DryWetMixer<double> mixer;

    std::atomic<double> requestedWet { 1.0 };
    std::atomic<int> requestedRule { 0 };
    double appliedWet = 1.0;
    int appliedRule = 0;
    int rampSamples = 0;                  // the length of the mixer's gain ramps
    int samplesSinceChange = 0;           // samples mixed since the applied settings last changed

    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetProcessor)
};
