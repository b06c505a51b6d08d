#include "engine/DryWetProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int defaultChannels = 2;
constexpr int defaultBlockSize = 4096;

bool isKnownRule (int rule) noexcept
{
    return rule >= static_cast<int> (juce::dsp::DryWetMixingRule::linear)
           && rule <= static_cast<int> (juce::dsp::DryWetMixingRule::squareRoot4p5dB);
}
} // namespace

DryWetProcessor::DryWetProcessor() : wetBuffer (defaultChannels, defaultBlockSize)
{
    wetBuffer.clear();
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    mixer.setWetMixProportion (1.0);
    mixer.setWetLatency (0.0);

    // The mixer holds no dry storage until it is prepared; give it one matching the wet buffer so that a
    // process before the owner's prepare mixes instead of writing past empty storage.
    prepare ({ 44100.0, static_cast<juce::uint32> (defaultBlockSize), static_cast<juce::uint32> (defaultChannels) });
}

void DryWetProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedChannels = std::max (1, static_cast<int> (spec.numChannels));
    preparedBlockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));
    const double rate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;

    wetBuffer.setSize (preparedChannels, preparedBlockSize, false, true, false);
    wetBuffer.clear();

    mixer.reset();
    mixer.prepare ({ rate, static_cast<juce::uint32> (preparedBlockSize), static_cast<juce::uint32> (preparedChannels) });
    applyPendingSettings();
    mixer.reset();

    // The mixer's reset puts its gains on their targets; a change starts ramps of 50 ms (its fixed length).
    rampSamples = static_cast<int> (std::floor (0.05 * rate));
    samplesSinceChange = rampSamples;
}

bool DryWetProcessor::restsOnDry() const noexcept
{
    return appliedWet == 0.0 && requestedWet.load (std::memory_order_relaxed) == 0.0
           && requestedRule.load (std::memory_order_relaxed) == appliedRule && samplesSinceChange >= rampSamples;
}

void DryWetProcessor::setDryAmount (float x)
{
    const float wet = 1.0f - x;
    setWetProportion (static_cast<double> (wet));
}

void DryWetProcessor::setWetProportion (double wet)
{
    if (std::isnan (wet))
        return;

    requestedWet.store (std::clamp (wet, 0.0, 1.0), std::memory_order_relaxed);
}

void DryWetProcessor::setMixingRule (int rule)
{
    if (isKnownRule (rule))
        requestedRule.store (rule, std::memory_order_relaxed);
}

void DryWetProcessor::applyPendingSettings()
{
    const int rule = requestedRule.load (std::memory_order_relaxed);
    const double wet = requestedWet.load (std::memory_order_relaxed);

    if (rule != appliedRule)
    {
        appliedRule = rule;
        mixer.setMixingRule (static_cast<juce::dsp::DryWetMixingRule> (rule));
        samplesSinceChange = 0;
    }

    if (wet != appliedWet)
    {
        appliedWet = wet;
        mixer.setWetMixProportion (wet);
        samplesSinceChange = 0;
    }
}

void DryWetProcessor::setWetSignal (const juce::AudioBuffer<double>& source)
{
    const int numChannels = source.getNumChannels();
    const int numSamples = source.getNumSamples();

    if (wetBuffer.getNumChannels() != numChannels || wetBuffer.getNumSamples() != numSamples)
        wetBuffer.setSize (numChannels, numSamples, false, false, true);

    if (source.hasBeenCleared())
    {
        wetBuffer.clear();
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        wetBuffer.copyFrom (ch, 0, source, ch, 0, numSamples);
}

void DryWetProcessor::process (juce::AudioBuffer<double>& block)
{
    applyPendingSettings();

    // The owner gives the wet buffer the block's size; should the two differ, only their common part is
    // mixed and the rest of the block keeps its dry samples. The block itself is never resized here.
    const int numChannels = std::min ({ block.getNumChannels(), wetBuffer.getNumChannels(), preparedChannels });
    const int numSamples = std::min (block.getNumSamples(), wetBuffer.getNumSamples());

    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::dsp::AudioBlock<double> dryBlock (block.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                            static_cast<size_t> (numSamples));
    juce::dsp::AudioBlock<double> wetBlock (wetBuffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                            static_cast<size_t> (numSamples));

    // The mixer's dry storage holds one prepared block; longer blocks are mixed in pieces, which gives the
    // same result sample for sample because the gain ramps advance per sample.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = static_cast<size_t> (std::min (preparedBlockSize, numSamples - start));
        mixer.pushDrySamples (dryBlock.getSubBlock (static_cast<size_t> (start), length));
        mixer.mixWetSamples (wetBlock.getSubBlock (static_cast<size_t> (start), length));
    }
    samplesSinceChange = static_cast<int> (std::min<juce::int64> (std::numeric_limits<int>::max(),
                                                                 static_cast<juce::int64> (samplesSinceChange) + numSamples));

    // Mixing wrote the wet buffer, so it is never marked clear here: the block takes the mix as it is.
    for (int ch = 0; ch < numChannels; ++ch)
        block.copyFrom (ch, 0, wetBuffer, ch, 0, numSamples);
}
