#pragma once

#include "engine/LevelDetector.h"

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
};
