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

double MSmoother::getNextValue (double newTarget)
{
    // A non-finite target would latch the smoother on NaN for good; keep heading for the last sound one.
    if (std::isfinite (newTarget))
        target = newTarget;

    if (! std::isfinite (current))
        current = target;

    current = (target - current) * coefficient + current;

    if (lowerBound * snapScale > std::abs (target - current))
        current = target;

    return current;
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

    coefficient = static_cast<double> (static_cast<float> (s) * 44100.0f) / rate;

    // Covering more than the whole distance per sample would overshoot and, beyond 2, diverge.
    if (! (coefficient <= 1.0))
        coefficient = 1.0;
}
