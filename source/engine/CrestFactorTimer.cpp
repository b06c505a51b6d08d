/*
 * Follows a running mean square and a peak square and turns their ratio into attack and release
 * times, averaged over the block. Both statistics carry over between blocks, while the averages
 * start afresh.
 */
#include "engine/CrestFactorTimer.h"

#include <algorithm>
#include <cmath>

void CrestFactorTimer::prepare (double sampleRate)
{
    if (sampleRate > 0.0)
        smoothing = std::exp (-1.0 / (0.2 * sampleRate));
}

void CrestFactorTimer::process (const double* samples, int numSamples)
{
    if (samples == nullptr || numSamples < 1)
        return;

    auto finiteOrZero = [] (double x) { return std::isfinite (x) ? x : 0.0; };

    // Both statistics start from the square of the first sample: a mean square must never be negative.
    const double firstSquared = finiteOrZero (samples[0]) * finiteOrZero (samples[0]);

    if (peakSquared == 0.0)
        peakSquared = firstSquared;

    if (meanSquared == 0.0)
        meanSquared = firstSquared;

    averageAttack = 0.0;
    averageRelease = 0.0;

    const double a = smoothing;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = finiteOrZero (samples[i]);
        const double q = x * x;

        meanSquared = a * meanSquared + (1.0 - a) * q;
        // The peak jumps to a louder square at once and decays only gradually.
        peakSquared = std::max (a * peakSquared + (1.0 - a) * q, q);

        // Squaring a huge sample can overflow; clearing both lets the statistics recover.
        if (! std::isfinite (meanSquared) || ! std::isfinite (peakSquared))
        {
            meanSquared = 0.0;
            peakSquared = 0.0;
        }

        const double ratio = meanSquared > 0.0 ? peakSquared / meanSquared : 0.0;
        crestSquared = std::max (ratio, 0.0);

        if (crestSquared > 0.0)
        {
            // A ratio of 2 gives an attack of 0.001 and a release of 0.999.
            attackTime = 2.0 * maxAttack / crestSquared;
            releaseTime = 2.0 * maxRelease / crestSquared - attackTime;
            averageAttack += attackTime;
            averageRelease += releaseTime;
        }
    }

    // Samples without a ratio still count in the divisor and lower the mean.
    averageAttack /= numSamples;
    averageRelease /= numSamples;
}
