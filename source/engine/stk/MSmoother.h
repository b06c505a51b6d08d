#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <juce_gui_basics/juce_gui_basics.h>

/** A one-pole value smoother.

    `speed` is the fraction of the remaining distance covered per sample at 44.1 kHz; the coefficient
    rescales it to the prepared sample rate, so a smoother takes the same time at every rate. Once the
    distance falls below lowerBound * snapScale the value snaps exactly onto the target.

    A non-finite target is ignored: the smoother keeps moving toward its previous target.
*/
class MSmoother : public juce::Component
{
public:
    MSmoother();
    ~MSmoother() override;

    /** Sets the smoothed value at once (the target is left as it is). */
    void setCurrentValue (double v);

    /** Takes one step toward target and returns the new value. Called per sample, so it lives here. */
    double getNextValue (double newTarget) noexcept
    {
        return stepTowards (current, target, newTarget, coefficient, lowerBound * snapScale);
    }

    /** getNextValue's step on values held elsewhere (a loop's own copies of a smoother's current value and
        target, its coefficient and its snap distance lowerBound * snapScale). */
    static double stepTowards (double& current, double& target, double newTarget, double coefficient,
                               double snapDistance) noexcept
    {
        // A non-finite target would latch the smoother on NaN for good; keep heading for the last sound one.
        if (std::isfinite (newTarget))
            target = newTarget;

        if (current == target)
            return current;

        if (! std::isfinite (current))
            current = target;

        current = (target - current) * coefficient + current;

        if (snapDistance > std::abs (target - current))
            current = target;

        return current;
    }

    /** Takes newTarget as getNextValue() does and tells whether the value already rests on the target, so that
        every further getNextValue (newTarget) would return it unchanged. */
    bool restsOn (double newTarget) noexcept
    {
        if (std::isfinite (newTarget))
            target = newTarget;

        return current == target;
    }

    /** False when the next numSamples steps toward the current target surely leave the value outside the snap
        distance (or on the target already), so that none of them snaps: the distance shrinks by the factor
        (1 - coefficient) per step, and it stays above twice the snap distance. True when one may snap. */
    bool mayReachSnapWithin (int numSamples) const noexcept
    {
        return mayReachSnapWithin (numSamples, [this] (int n) { return std::pow (1.0 - coefficient, n); });
    }

    /** The same, with decayOver (numSamples) giving (1 - coefficient) ^ numSamples when it is needed (so that
        smoothers of one step fraction can share the power). */
    template <typename Decay>
    bool mayReachSnapWithin (int numSamples, Decay&& decayOver) const noexcept
    {
        const double distance = std::abs (target - current);
        if (distance == 0.0)
            return false;
        if (! std::isfinite (distance) || ! (coefficient > 0.0 && coefficient < 1.0))
            return true;
        return ! (distance * decayOver (numSamples) > 2.0 * lowerBound * snapScale);
    }

    /** Sets the speed when s is above 0 (otherwise the old speed remains), then recomputes the coefficient. */
    void setSpeed (double s);

    /** Stores the ProcessSpec and recomputes the coefficient for its sample rate. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Recomputes the coefficient from speed, the bounds and the ProcessSpec's sample rate. */
    void updateCoefficient();

    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
    double target = 0.0;
    double current = 0.0;
    double speed = 0.001;
    double coefficient = 0.001;
    double lowerBound = static_cast<double> (1.0e-6f);
    double upperBound = 10.0;
    double snapScale = 1.0;
};
