/*
 * Turns attack and release times into the one-pole coefficients that the per-sample process picks
 * between, with the sample rate and time scale folded into a shared expFactor.
 */
#include "engine/LevelDetector.h"

#include <cmath>

LevelDetector::LevelDetector()
{
    updateCoefficients();
}

double LevelDetector::coefficientFor (double factor, double time)
{
    // With the defaults expFactor is about -0.1425, so a time of 1 gives about 0.867. Tiny times
    // return 0, which makes the envelope jump straight to the input and avoids dividing by zero.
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
