/*
 * Applies a block-wise gain whose ramp position lives in two atomics: the setters write the
 * target, and process moves from previous to target, then stores the target as the next start.
 */
#include "engine/RampedGain.h"

#include <algorithm>
#include <cmath>

void RampedGain::process (juce::AudioBuffer<double>& buffer)
{
    const auto end = static_cast<double> (static_cast<float> (target.load()) * scale);
    const auto start = static_cast<double> (static_cast<float> (previous.load()) * scale);
    const int numSamples = buffer.getNumSamples();

    if (! buffer.hasBeenCleared() && numSamples > 0)
    {
        // A gain that rests (the ramp's every step adds 0) scales every sample by itself, and unity leaves them
        // as they are; -0 is left to the ramp, whose first step turns it into +0.
        if (start == end && std::isfinite (start) && ! (start == 0.0 && std::signbit (start)))
        {
            if (start != 1.0)
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                {
                    auto* samples = buffer.getWritePointer (ch);
                    for (int i = 0; i < numSamples; ++i)
                        samples[i] *= start;
                }
            previous.store (target.load());
            return;
        }

        // Dividing by numSamples leaves the last sample one step short of end, which the next
        // block starts on: 0 to 1 over 4 samples gives 0, 0.25, 0.5, 0.75.
        const double increment = (end - start) / numSamples;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            double g = start;

            for (int i = 0; i < numSamples; ++i)
            {
                samples[i] *= g;
                g += increment;
            }
        }
    }

    // Also reached for empty or cleared buffers, so a pending ramp is then dropped, not postponed.
    previous.store (target.load());
}

void RampedGain::setGain (float g)
{
    if (std::isfinite (g))
        target.store (static_cast<double> (g));
}

void RampedGain::setGainImmediately (float g)
{
    // std::clamp would pass NaN through; infinities are clamped to 0 or 100.
    if (std::isnan (g))
        return;

    const double clamped = static_cast<double> (std::clamp (g, 0.0f, 100.0f));
    previous.store (clamped);
    target.store (clamped);
}
