#pragma once

#include "engine/stk/Noise.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace stk
{
class DSPContext;
}

/** Tape hiss: white noise far below full scale, clamped, coloured by a fixed cascade of shelves and peaks and
    either added at the Hiss level (additive mode 0) or used to vary the signal's gain (modulating mode 1).

    Channels 0 and 1 have their own noise source and filters; further channels are left untouched. The noise
    is drawn and the filters run for every sample whatever the level, so their state stays continuous.
    Everything runs on the owner's processing thread.
*/
class HissGenerator
{
public:
    explicit HissGenerator (stk::DSPContext* context);
    ~HissGenerator();

    /** Stores the ProcessSpec, clears the filters and designs them for its sample rate. */
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** The Hiss control, 0..100: -50 dB at 0 up to +15 dB at 100 (additive mode). */
    void setLevel (double newLevel) noexcept { level = newLevel; }

    /** Overall noise gain; a value that is not finite counts as 0. */
    void setGain (double newGain) noexcept;

    /** Adds the 2 kHz high shelf to the cascade (from the next sample). */
    void setFifthFilterEnabled (bool enabled) noexcept { fifthFilter = enabled; }

    void selectAdditiveMode() noexcept { mode = 0; }

    /** Seeds both noise sources, for reproducible hiss. */
    void seed (uint32_t leftSeed, uint32_t rightSeed) noexcept;

    /** Adds the hiss to the buffer in place. */
    void process (juce::AudioBuffer<double>& buffer);

    double getLevel() const noexcept { return level; }
    double getGain() const noexcept { return gain; }
    int getMode() const noexcept { return mode; }
    bool isFifthFilterEnabled() const noexcept { return fifthFilter; }
    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }

    /** Frequency of the top high shelf at a sample rate: 22 kHz, or 0.45 x the rate where 22 kHz would lie
        at or above the Nyquist frequency (there the shelf design would be unstable). */
    static double highShelfFrequencyFor (double sampleRate) noexcept;

private:
    static constexpr int numFilters = 5;

    /** One second-order section of the cascade: the normalised coefficients juce::dsp::IIR::Coefficients makes
        of a design (b0, b1, b2, a1, a2) and the transposed direct-form state of each channel, run with the
        arithmetic of juce::dsp::IIR::Filter::processSample. */
    struct Section
    {
        double c[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
        double state[2][2] { { 0.0, 0.0 }, { 0.0, 0.0 } };
    };

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    stk::Noise noiseLeft;
    stk::Noise noiseRight;
    Section sections[numFilters]; // in order of use
    double level = 0.0;
    int mode = 1;
    double gain = 0.0;
    bool fifthFilter = false;

    JUCE_DECLARE_NON_COPYABLE (HissGenerator)
};
