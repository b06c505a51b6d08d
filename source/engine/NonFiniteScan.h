#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** True when any of the first numSamples samples of the first numChannels channels is NaN or infinite. A buffer
    marked as cleared holds silence and is not read. */
inline bool hasNonFinite (const juce::AudioBuffer<double>& buffer, int numChannels, int numSamples)
{
    if (buffer.hasBeenCleared())
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                return true;
    }

    return false;
}
