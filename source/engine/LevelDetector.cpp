#include "engine/LevelDetector.h"

#include <cmath>

LevelDetector::LevelDetector()
{
    updateCoefficients();
}

double LevelDetector::coefficientFor (double factor, double time)
{
    return time < 0.001 ? 0.0 : std::exp (factor / time);
}

void LevelDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;

    updateCoefficients();
    envelope = 0.0f;
}

void LevelDetector::setAttackTime (double time)
{
    attackTime = time;
    attackCoefficient = coefficientFor (expFactor, time);
}

void LevelDetector::setReleaseTime (double time)
{
    releaseTime = time;
    releaseCoefficient = coefficientFor (expFactor, time);
}

void LevelDetector::updateCoefficients()
{
    expFactor = -2.0 * juce::MathConstants<double>::pi * static_cast<double> (timeScale) / sampleRate;
    attackCoefficient = coefficientFor (expFactor, attackTime);
    releaseCoefficient = coefficientFor (expFactor, releaseTime);
}

double LevelDetector::process (double sample)
{
    const double x = levelType == 1 ? sample * sample : std::abs (sample);
    const double stored = envelope;
    const double c = x > stored ? attackCoefficient : releaseCoefficient;
    const double value = x + c * (stored - x);

    // A non-finite input must not stick in the envelope forever: the detector restarts from silence.
    envelope = std::isfinite (value) ? static_cast<float> (value) : 0.0f;

    if (! std::isfinite (value))
        return value;

    return levelType == 1 ? std::sqrt (static_cast<double> (envelope)) : static_cast<double> (envelope);
}
