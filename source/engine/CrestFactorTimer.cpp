#include "engine/CrestFactorTimer.h"

#include "engine/DoublePair.h"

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

    // Local copies (the input cannot then be taken for them), and the divisions two at a time: the statistics
    // of two samples one after the other, then both ratios in one division, then the two samples' attack and
    // release times in one division each (lane by lane the same divisions). The sums go on in sample order.
    double mean = meanSquared, peak = peakSquared, crest = crestSquared;
    double attack = attackTime, release = releaseTime, sumOfAttacks = 0.0, sumOfReleases = 0.0;
    const DoublePair twiceMaxAttack = DoublePair::both (2.0 * maxAttack);
    const DoublePair twiceMaxRelease = DoublePair::both (2.0 * maxRelease);

    const auto statistics = [&] (double sample)
    {
        const double x = finiteOrZero (sample);
        const double q = x * x;

        mean = a * mean + (1.0 - a) * q;
        peak = std::max (a * peak + (1.0 - a) * q, q);

        if (! std::isfinite (mean) || ! std::isfinite (peak))
        {
            mean = 0.0;
            peak = 0.0;
        }
    };

    const auto addTimes = [&] (double crestOfSample, double attackOfSample, double releaseOfSample)
    {
        crest = crestOfSample;
        if (crest > 0.0)
        {
            attack = attackOfSample;
            release = releaseOfSample - attack;
            sumOfAttacks += attack;
            sumOfReleases += release;
        }
    };

    int i = 0;
    for (; i + 1 < numSamples; i += 2)
    {
        statistics (samples[i]);
        const double mean0 = mean, peak0 = peak;
        statistics (samples[i + 1]);

        const DoublePair positive = DoublePair::greaterThan (DoublePair (mean0, mean), DoublePair::both (0.0));
        const DoublePair ratios = DoublePair::select (
            positive, DoublePair (peak0, peak) / DoublePair::select (positive, DoublePair (mean0, mean), DoublePair::both (1.0)),
            DoublePair::both (0.0));
        const double crest0 = ratios.first() < 0.0 ? 0.0 : ratios.first();
        const double crest1 = ratios.second() < 0.0 ? 0.0 : ratios.second();

        const DoublePair crests (crest0, crest1);
        const DoublePair attacks = twiceMaxAttack / crests, releases = twiceMaxRelease / crests;
        addTimes (crest0, attacks.first(), releases.first());
        addTimes (crest1, attacks.second(), releases.second());
    }

    for (; i < numSamples; ++i)
    {
        statistics (samples[i]);
        const double ratio = mean > 0.0 ? peak / mean : 0.0;
        const double c = std::max (ratio, 0.0);
        addTimes (c, 2.0 * maxAttack / c, 2.0 * maxRelease / c);
    }

    meanSquared = mean;
    peakSquared = peak;
    crestSquared = crest;
    attackTime = attack;
    releaseTime = release;
    averageAttack = sumOfAttacks;
    averageRelease = sumOfReleases;

    averageAttack /= numSamples;
    averageRelease /= numSamples;
}
