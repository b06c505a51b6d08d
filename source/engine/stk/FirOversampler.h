#pragma once

#include "engine/stk/DecimatingFir.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Integer-factor oversampler: sample-and-hold on the way up, a decimating windowed-sinc FIR on the way down.

    Everything is allocated in prepare(); processUp and processDown allocate nothing, provided the output
    buffer given to processUp already holds (channels, maximum block size x factor) samples.
*/
class FirOversampler
{
public:
    FirOversampler() = default;
    ~FirOversampler() = default;

    /** Sets the factor (values below 1 act as 1); takes effect at the next prepare. */
    void setFactor (float f);
    int getFactor() const noexcept { return static_cast<int> (factor); }

    /** Rebuilds the hold states, sizes and clears the work buffers and designs the down-sampling filters. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Resets the first count hold states (held value 0, position 1). */
    void resetInterpolators (int count);

    /** Up-samples input into output, which becomes a copy of the whole work buffer
        (channels x maximum block size x factor; samples past input length x factor are 0).
        Input beyond the prepared block size or channel count is not processed. */
    void processUp (const juce::AudioBuffer<double>& input, juce::AudioBuffer<double>& output);

    /** Filters and decimates a 1- or 2-channel oversampled input into output (output's sample count);
        other channel counts leave the output untouched. */
    void processDown (juce::AudioBuffer<double>& output, const juce::AudioBuffer<double>& input);

    const DecimatingFir& getFilter (int index) const noexcept { return index == 0 ? filter0 : filter1; }

private:
    float factor = 2.0f;
    float inverseFactor = 0.5f;
    float cutoffRatio = 0.43f;
    int taps = 80;
    std::vector<juce::ZeroOrderHoldInterpolator> holdStates;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> inputCopy; // single-precision copy of the input block, sized in prepare
    DecimatingFir filter0, filter1;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
};
