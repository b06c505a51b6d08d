/*
 * Sets up the inherited processor with fixed values, then turns the two percentages into LFO
 * targets. Each setting is written to a public field first and then published by
 * updateParameters(). prepare() ends with updateModulation(), so percentages and a mode chosen
 * earlier carry over into a new preparation.
 */
#include "engine/TapeFxUnit.h"

#include <algorithm>
#include <cmath>

void TapeFxUnit::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    TapeFxProcessor::prepare (newSpec);
    TapeFxProcessor::reset();

    initialiseLfo();
    setDelaySmoothing (0.0008317f);

    centreDelayMs = 1.1;
    updateParameters();

    regen = 0.0f;
    updateParameters();

    const double rate = getSpec().sampleRate;
    // The block size is the lower bound: at 48000 Hz, 1.1 ms gives 52 samples, so a 512-sample
    // block makes the length 512.
    regenTargetLength = std::max (static_cast<int> (newSpec.maximumBlockSize),
                                  std::min (static_cast<int> (rate * 0.0011), static_cast<int> (rate)));
    updateParameters();

    gainSetting = std::pow (10.0, 0.0);
    updateParameters();

    mix = 1.0;
    updateParameters();

    updateModulation();
}

void TapeFxUnit::updateModulation()
{
    const float r = ratePercent.load() / 100.0f;
    const float dp = depthPercent.load() / 100.0f;

    if (! flangeMode.load())
    {
        lfoFrequency = static_cast<double> ((5.0f - rateMinimum) * r + rateMinimum);
        updateParameters();
        lfoDepth = static_cast<double> (dp) * (0.1 - static_cast<double> (depthMinimum))
                   + static_cast<double> (depthMinimum);
        updateParameters();
    }
    else
    {
        // At 50 % this gives 10.94 Hz, against 3.44 Hz in the normal branch.
        lfoFrequency = static_cast<double> ((rateMaximum - rateMinimum) * r + rateMinimum);
        updateParameters();
        lfoDepth = static_cast<double> ((depthMaximum - depthMinimum) * dp + depthMinimum);
        updateParameters();
    }
}

void TapeFxUnit::setFlangeMode()
{
    flangeMode = true;
    updateModulation();
}
