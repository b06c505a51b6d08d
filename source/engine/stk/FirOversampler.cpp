/*
 * Raises a block's sample rate by holding samples and lowers it again through one decimating
 * filter per channel. prepare() turns the stored factor into buffer sizes, hold states and filter
 * designs, so it has to run after setFactor() and before audio. processUp() narrows the input to
 * float, stretches it into the work buffer and hands out a copy, while processDown() uses the
 * filters alone.
 */
#include "engine/stk/FirOversampler.h"

#include <algorithm>

void FirOversampler::setFactor (float f)
{
    // The comparison is also false for NaN, which therefore becomes 1, and the division below
    // cannot meet 0.
    factor = f >= 1.0f ? f : 1.0f;
    // Input samples consumed per output sample, 0.5 at factor 2; processUp() passes it to the hold
    // as its speed ratio.
    inverseFactor = 1.0f / factor;
}

void FirOversampler::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;

    const auto numChannels = static_cast<int> (spec.numChannels);
    const auto maxBlock = static_cast<int> (spec.maximumBlockSize);

    holdStates.clear();
    holdStates.resize (static_cast<size_t> (numChannels));

    for (auto& state : holdStates)
        state.reset();

    // Room for the longest stretched block: 512 samples at factor 2 take 1024.
    workBuffer.setSize (numChannels, static_cast<int> (static_cast<float> (maxBlock) * factor));
    workBuffer.clear();

    inputCopy.setSize (numChannels, maxBlock);
    inputCopy.clear();

    filter0.design (spec.sampleRate, cutoffRatio * spec.sampleRate, static_cast<int> (factor), taps);

    if (numChannels == 2)
        filter1.design (spec.sampleRate, cutoffRatio * spec.sampleRate, static_cast<int> (factor), taps);
}

void FirOversampler::resetInterpolators (int count)
{
    const int n = std::min (count, static_cast<int> (holdStates.size()));

    for (int i = 0; i < n; ++i)
        holdStates[static_cast<size_t> (i)].reset();
}

void FirOversampler::processUp (const juce::AudioBuffer<double>& input, juce::AudioBuffer<double>& output)
{
    const int numIn = std::min (input.getNumSamples(), inputCopy.getNumSamples());
    const int numChannels = std::min ({ input.getNumChannels(), inputCopy.getNumChannels(),
                                        workBuffer.getNumChannels(), static_cast<int> (holdStates.size()) });

    // The whole buffer is copied out at the end, so samples past numOut would otherwise repeat an
    // earlier block.
    workBuffer.clear();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* in = input.getReadPointer (ch);
        float* copy = inputCopy.getWritePointer (ch);

        for (int i = 0; i < numIn; ++i)
            copy[i] = static_cast<float> (in[i]);

        // The clamp matters when setFactor() raised the factor after prepare() had sized the
        // buffer.
        const int numOut = std::min (static_cast<int> (static_cast<float> (numIn) * factor), workBuffer.getNumSamples());

        // The hold never reads past the block: should a fractional factor ask for one more input sample,
        // it gets 0.
        holdStates[static_cast<size_t> (ch)].process (static_cast<double> (inverseFactor), copy,
                                                      workBuffer.getWritePointer (ch), numOut, numIn, 0);
    }

    // The true argument lets an output that is already large enough keep its allocation; the
    // samples widen back to double.
    output.makeCopyOf (workBuffer, true);
}

void FirOversampler::processDown (juce::AudioBuffer<double>& output, const juce::AudioBuffer<double>& input)
{
    const int numChannels = input.getNumChannels();

    if (numChannels != 1 && numChannels != 2)
        return;

    if (output.getNumChannels() < numChannels)
        return;

    // One output sample uses up one group of inputs, so 1000 inputs at factor 4 yield at most 250.
    // The floor of 1 keeps the division valid.
    const int groupSize = std::max (1, filter0.getFactor());
    const int count = std::min (output.getNumSamples(), input.getNumSamples() / groupSize);

    if (count <= 0)
        return;

    filter0.process (input.getReadPointer (0), output.getWritePointer (0), count);

    if (numChannels == 2)
        filter1.process (input.getReadPointer (1), output.getWritePointer (1), count);
}
