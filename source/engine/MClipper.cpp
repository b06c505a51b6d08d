#include "engine/MClipper.h"

#include "engine/DoublePair.h"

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

    // One sample: the clamp, then the knee where the input lies in it.
    const auto clip = [&] (double x)
    {
        // Argument order matters: with a NaN x both calls return their first argument.
        double y = std::max (-top, std::min (top, x));

        if (useKnee && kneeLow <= x && x <= kneeHigh)
        {
            const float t = static_cast<float> (x - kneeLow) / span;
            y = static_cast<double> (quadraticBezier (t, lowF, topF, topF));
        }

        return y;
    };

    // Every sample stands on its own: channel by channel, two samples at a time. The lanes' min (x, top) and
    // max (that, -top) give top for a NaN, as the clamp above does; pairs with a sample in the knee take it.
    const DoublePair upper = DoublePair::both (top), lower = DoublePair::both (-top);
    const DoublePair kneeFrom = DoublePair::both (kneeLow), kneeTo = DoublePair::both (kneeHigh);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double* samples = channels[ch];
        int i = 0;
        for (; i + 2 <= numSamples; i += 2)
        {
            const DoublePair x = DoublePair::load (samples + i);
            if (useKnee
                && DoublePair::any (DoublePair::bitAnd (
                    DoublePair::bitOr (DoublePair::lessThan (kneeFrom, x), DoublePair::equal (kneeFrom, x)),
                    DoublePair::bitOr (DoublePair::lessThan (x, kneeTo), DoublePair::equal (x, kneeTo)))))
            {
                samples[i] = clip (samples[i]);
                samples[i + 1] = clip (samples[i + 1]);
                continue;
            }
            DoublePair::max (DoublePair::min (x, upper), lower).store (samples + i);
        }
        for (; i < numSamples; ++i)
            samples[i] = clip (samples[i]);
    }
}
