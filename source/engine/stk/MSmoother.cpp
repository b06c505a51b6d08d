/*
 * Derives the smoother's per-sample step from its speed and sample rate. The constructor,
 * setSpeed() and prepare() each end in updateCoefficient(), so these two inputs may be set in
 * either order.
 */
#include "engine/stk/MSmoother.h"

#include <algorithm>
#include <cmath>

MSmoother::MSmoother()
{
    updateCoefficient();
}

MSmoother::~MSmoother() = default;

void MSmoother::setCurrentValue (double v)
{
    current = v;
}

void MSmoother::setSpeed (double s)
{
    if (s > 0.0)
        speed = s;

    updateCoefficient();
}

void MSmoother::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    updateCoefficient();
}

void MSmoother::updateCoefficient()
{
    const double s = std::min (upperBound, std::max (lowerBound, speed));
    const double rate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;

    // Speed 0.001 at 88.2 kHz gives 0.0005: half the step, twice as often.
    coefficient = static_cast<double> (static_cast<float> (s) * 44100.0f) / rate;

    // Covering more than the whole distance per sample would overshoot and, beyond 2, diverge.
    if (! (coefficient <= 1.0))
        coefficient = 1.0;
}
