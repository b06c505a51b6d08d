#include "engine/DynamicsProcessor.h"

#include "engine/DoublePair.h"
#include "engine/Log10.h"

#include <algorithm>
#include <cmath>

DynamicsProcessor::DynamicsProcessor()
{
    updateCoefficients();
}

void DynamicsProcessor::updateCoefficients()
{
    detector.setAttackTime (attackTime);
    detector.setReleaseTime (releaseTime);
}

float DynamicsProcessor::curveGain (double sideChain)
{
    return curveGainOfLevel (detector.process (sideChain));
}

float DynamicsProcessor::curveGainOfLevel (double env)
{
    const double level = env > 0.0 ? std::max (-100.0, 20.0 * log10Of (env)) : -100.0;
    const float y = curveOf (level);
    gainChangeDb = y;
    return gainOfCurve (y);
}

float DynamicsProcessor::curveOf (double level) const noexcept
{
    const float x = static_cast<float> (level - thresholdDb);

    const float s = static_cast<float> (1.0 / ratio - 1.0);
    const float h = static_cast<float> (kneeDb / 2.0);
    const float w = static_cast<float> (kneeDb);

    if (mode == 0)
    {
        if (x <= -h)
            return 0.0f;
        if (x <= h)
            return (x + h) * (x + h) * s / 2.0f / w;
        return s * x;
    }

    if (mode == 1)
    {
        if (x >= h)
            return 0.0f;
        if (x >= -h)
            return (x - h) * (x - h) * (-s / 2.0f) / w;
        return s * x;
    }

    if (x >= h)
        return 0.0f;
    if (x >= -h)
        return (x - h) * (x - h) * (-2.5f * s) / w;
    return 5.0f * s * x;
}

float DynamicsProcessor::gainOfCurve (float y) noexcept
{
    // 10^0 is exactly 1: samples the curve leaves alone (the usual case outside the knee) skip the pow call.
    if (y == 0.0f)
        return 1.0f;

    return y > -100.0f ? std::pow (10.0f, y / 20.0f) : 0.0f;
}

double DynamicsProcessor::computeGain (double sideChain)
{
    const float g = curveGain (sideChain);
    return mode == 0 ? static_cast<double> (g) : static_cast<double> (1.0f / g);
}

double DynamicsProcessor::processSample (double sideChain, double input)
{
    const float g = curveGain (sideChain);
    return mode == 0 ? input * g : input / g;
}

void DynamicsProcessor::updateRestingRange()
{
    if (rangeMode == mode && rangeThreshold == thresholdDb && rangeKnee == kneeDb)
        return;

    rangeMode = mode;
    rangeThreshold = thresholdDb;
    rangeKnee = kneeDb;
    restBelow = -1.0;
    restAbove = std::numeric_limits<double>::infinity();

    // The curve is 0 dB for x = level - threshold (rounded to float) at or below -h (compressor) or at or
    // above h (expanders), h = knee / 2 in float. A level beyond that edge by a millionth of a dB gets there
    // whatever the rounding of the logarithm, and the level is then no nearer than that to -100 dB, where it
    // is limited. Anything else (also a level that is no number) takes the full path.
    constexpr double margin = 1.0e-6;
    const double h = static_cast<double> (static_cast<float> (kneeDb / 2.0));

    if (! std::isfinite (thresholdDb) || ! std::isfinite (h) || std::abs (thresholdDb) > 1000.0)
        return;

    if (mode == 0)
    {
        const double edge = thresholdDb - h - margin;
        if (edge > -100.0 + margin)
            restBelow = std::pow (10.0, edge / 20.0);
    }
    else
    {
        const double edge = thresholdDb + h + margin;
        restAbove = edge > -100.0 + margin ? std::pow (10.0, edge / 20.0) : -1.0;
    }
}

double DynamicsProcessor::sumOfGainsDb (const double* sideChain, int numSamples)
{
    constexpr int chunkLength = 256;
    double levels[chunkLength];
    double sum = 0.0;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        for (int i = 0; i < n; ++i)
            levels[i] = detector.process (sideChain[start + i]);

        // The sum goes on from chunk to chunk in sample order.
        updateRestingRange();
        sum = addGainsDb (sum, levels, n);
    }

    return sum;
}

double DynamicsProcessor::sumOfGainsDbOfLevels (const double* levels, int numSamples)
{
    updateRestingRange();
    return addGainsDb (0.0, levels, numSamples);
}

double DynamicsProcessor::addGainsDb (double sum, const double* levels, int numSamples)
{
    // The same steps as sample by sample, each over the block's samples outside the resting range (their
    // steps depend on nothing but the sample), so that the logarithms and powers of different samples overlap;
    // then the sum in sample order. A resting sample's gain is exactly 1: 0 dB, nothing to add.
    constexpr int chunkLength = 128;
    int where[chunkLength];
    double values[chunkLength];
    float curves[chunkLength];

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        int count = 0;

        // Two samples at a time, and a pair that rests (the usual case) in one test; a level that is no number
        // rests nowhere.
        const DoublePair below = DoublePair::both (restBelow), above = DoublePair::both (restAbove);
        int i = 0;
        for (; i + 1 < n; i += 2)
        {
            const DoublePair env = DoublePair::load (levels + start + i);
            const DoublePair rests = DoublePair::bitOr (DoublePair::lessThan (env, below), DoublePair::greaterThan (env, above));
            if (DoublePair::all (rests))
                continue;
            // Without a branch: the rest and the active samples come in no predictable order.
            where[count] = i;
            count += static_cast<int> (! DoublePair::lane (rests, 0));
            where[count] = i + 1;
            count += static_cast<int> (! DoublePair::lane (rests, 1));
        }

        for (; i < n; ++i)
        {
            const double env = levels[start + i];
            where[count] = i;
            count += static_cast<int> (! (env < restBelow) & ! (env > restAbove));
        }

        if (count == 0 || where[count - 1] != n - 1)
            gainChangeDb = 0.0f; // the block's last sample rests

        for (int k = 0; k < count; ++k)
        {
            const double env = levels[start + where[k]];
            values[k] = env > 0.0 ? std::max (-100.0, 20.0 * log10Of (env)) : -100.0;
        }

        for (int k = 0; k < count; ++k)
            curves[k] = curveOf (values[k]);

        if (count > 0 && where[count - 1] == n - 1)
            gainChangeDb = curves[count - 1];

        for (int k = 0; k < count; ++k)
        {
            const float g = gainOfCurve (curves[k]);
            const double gain = mode == 0 ? static_cast<double> (g) : static_cast<double> (1.0f / g);
            values[k] = gain == 1.0 ? 0.0 : gain > 0.0 ? std::max (-100.0, 20.0 * log10Of (gain)) : -100.0;
        }

        for (int k = 0; k < count; ++k)
            if (values[k] != 0.0) // adding 0 dB leaves the sum as it is
                sum += values[k];
    }

    return sum;
}
