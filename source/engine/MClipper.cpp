#include "engine/MClipper.h"

#include <algorithm>

void MClipper::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
}

void MClipper::process (juce::AudioBuffer<double>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    const double thresholdDb = threshold.load (std::memory_order_relaxed);
    const double width = kneeWidth.load (std::memory_order_relaxed);
    const double top = decibelsToGain (thresholdDb);

    // The knee needs a positive span between its edges; a zero (or negative, or NaN) width would divide by
    // zero for an input at the threshold, so such a knee is simply not applied.
    const double kneeLow = decibelsToGain (thresholdDb - width / 2.0);
    const double kneeHigh = decibelsToGain (thresholdDb + width / 2.0);
    const bool useKnee = softKnee.load (std::memory_order_relaxed) && decibelsToGain (width) > 0.0
                         && kneeHigh - kneeLow > 0.0;

    const float lowF = static_cast<float> (kneeLow);
    const float topF = static_cast<float> (top);
    const float span = static_cast<float> (kneeHigh - kneeLow);

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double x = channels[ch][i];

            // Argument order matters: with a NaN x both calls return their first argument.
            double y = std::max (-top, std::min (top, x));

            if (useKnee && kneeLow <= x && x <= kneeHigh)
            {
                const float t = static_cast<float> (x - kneeLow) / span;
                y = static_cast<double> (quadraticBezier (t, lowF, topF, topF));
            }

            channels[ch][i] = y;
        }
    }
}
