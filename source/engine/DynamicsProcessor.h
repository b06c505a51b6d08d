#pragma once

#include "engine/LevelDetector.h"

#include <limits>

/** Side-chain gain computer with threshold, ratio and a quadratic soft knee.

    Mode 0 compresses above the threshold, mode 1 expands below it, any other mode expands below it with five
    times the slope. The owner prepares `detector` with its process spec, calls updateCoefficients() and clears
    the detector's envelope. Used by one thread at a time.
*/
class DynamicsProcessor
{
public:
    DynamicsProcessor();

    /** Gives the detector the attack and release times. */
    void updateCoefficients();

    /** Follows the side chain and returns the gain factor to apply (at most 1 for ratios of 1 or more). */
    double computeGain (double sideChain);

    /** Follows the side chain and returns the input with the gain applied. */
    double processSample (double sideChain, double input);

    /** Follows numSamples of side chain and returns the sum, in order, of the gain factors in dB
        (20 log10 (gain), at least -100 dB; -100 dB for a gain of 0): the same as adding up the dB values of
        computeGain sample by sample. */
    double sumOfGainsDb (const double* sideChain, int numSamples);

    /** The second half of sumOfGainsDb: the sum for detector levels already followed (the values the
        detector returned, in order). */
    double sumOfGainsDbOfLevels (const double* levels, int numSamples);

    float gainChangeDb = 0.0f; // curve output of the last sample, dB
    LevelDetector detector;
    double thresholdDb = 0.0;
    double ratio = 1.0;
    double attackTime = 1.0;
    double releaseTime = 100.0;
    double kneeDb = 0.0;
    int mode = 0;

private:
    /** Runs the detector and the static curve; returns the curve's gain G (not inverted for the expanders). */
    float curveGain (double sideChain);

    /** The curve for the detector level env. */
    float curveGainOfLevel (double env);

    /** The curve's gain change y in dB for a level in dB, and the factor G = 10^(y/20) of a curve value. */
    float curveOf (double level) const noexcept;
    static float gainOfCurve (float y) noexcept;

    /** Detector levels for which the curve surely gives 0 dB, so that the logarithm can be skipped: below
        restBelow (compressor) or above restAbove (expanders). Recomputed when the settings change. */
    void updateRestingRange();

    /** Adds the dB values of the levels' gains to sum, in order. */
    double addGainsDb (double sum, const double* levels, int numSamples);

    double restBelow = -1.0;
    double restAbove = std::numeric_limits<double>::infinity();
    double rangeThreshold = std::numeric_limits<double>::quiet_NaN(), rangeKnee = 0.0;
    int rangeMode = -1;
};
