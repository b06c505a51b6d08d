#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** One-channel peak or RMS envelope detector with attack and release times.

    The times are in units of 1 / timeScale seconds (milliseconds with the default scale of 1000); a time t gives
    a one-pole time constant of t / (2 pi x timeScale) seconds. The object is used by one thread at a time; its
    fields are public because the meters set times and coefficients directly.
*/
class LevelDetector
{
public:
    LevelDetector();

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Stores the time (in detector units) and its coefficient with the current expFactor. */
    void setAttackTime (double time);
    void setReleaseTime (double time);

    /** Recomputes expFactor from the sample rate and time scale, then both coefficients. */
    void updateCoefficients();

    /** Follows one sample and returns the level (the square root of the followed square in RMS mode). */
    double process (double sample) noexcept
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

    /** The coefficient for a time: exp (expFactor / time), 0 for times below 0.001. */
    static double coefficientFor (double expFactor, double time);

    int levelType = 1; // 1 = RMS, anything else = peak
    float envelope = 0.0f;
    double sampleRate = 44100.0;
    float timeScale = 1000.0f;
    double expFactor;
    double attackTime = 1.0;
    double releaseTime = 100.0;
    double attackCoefficient;
    double releaseCoefficient;
};
