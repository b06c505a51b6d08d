#include "engine/SineLfo.h"

#include "engine/DoubleQuad.h"

#include <algorithm>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** sin x = x + x z S(z), z = x^2, on |x| <= pi / 2: the Taylor series to x^23 (its next term is below 1e-20
    there). */
constexpr double factorial (int n) noexcept { return n <= 1 ? 1.0 : n * factorial (n - 1); }
constexpr double terms[] { -1.0 / factorial (3),  1.0 / factorial (5),  -1.0 / factorial (7),  1.0 / factorial (9),
                           -1.0 / factorial (11), 1.0 / factorial (13), -1.0 / factorial (15), 1.0 / factorial (17),
                           -1.0 / factorial (19), 1.0 / factorial (21), -1.0 / factorial (23) };

/** The sine of two values in [-pi, pi]: folded onto [-pi / 2, pi / 2] (sin x = sin (pi - x) = sin (-pi - x)),
    then the polynomial. */
inline DoublePair sineOfPair (DoublePair x) noexcept
{
    const DoublePair halfPi = DoublePair::both (0.5 * pi), piPair = DoublePair::both (pi);
    x = DoublePair::select (DoublePair::greaterThan (x, halfPi), piPair - x, x);
    x = DoublePair::select (DoublePair::lessThan (x, DoublePair::both (-0.5 * pi)), DoublePair::both (-pi) - x, x);

    const DoublePair z = x * x;
    DoublePair s = DoublePair::both (terms[10]);
    for (int k = 9; k >= 0; --k)
        s = s * z + DoublePair::both (terms[k]);
    return x + x * (z * s);
}

#if K307_DOUBLE_QUAD
/** sineOfPair's operations on four values at a time, lane by lane (so the same bits), added to 0 as generate()
    adds them; returns how many values it did (a multiple of 4). */
__attribute__ ((target ("avx"))) int sinesFourAtATime (const double* x, double* destination, int count) noexcept
{
    const DoubleQuad halfPi = DoubleQuad::both (0.5 * pi), piQuad = DoubleQuad::both (pi);
    const DoubleQuad minusHalfPi = DoubleQuad::both (-0.5 * pi), minusPi = DoubleQuad::both (-pi);
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
        DoubleQuad v (DoubleQuad::Vector { x[i], x[i + 1], x[i + 2], x[i + 3] });
        v = DoubleQuad::select (DoubleQuad::greaterThan (v, halfPi), piQuad - v, v);
        v = DoubleQuad::select (DoubleQuad::lessThan (v, minusHalfPi), minusPi - v, v);

        const DoubleQuad z = v * v;
        DoubleQuad s = DoubleQuad::both (terms[10]);
        for (int k = 9; k >= 0; --k)
            s = s * z + DoubleQuad::both (terms[k]);
        const DoubleQuad y = DoubleQuad::both (0.0) + (v + v * (z * s));
        for (int lane = 0; lane < 4; ++lane)
            destination[i + lane] = y.v[lane];
    }
    return i;
}
#endif
} // namespace

void SineLfo::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    arguments.assign (static_cast<size_t> (std::max (1, maximumBlockSize)), 0.0);
    reset();
}

void SineLfo::reset() noexcept
{
    phase.reset();
    if (sampleRate > 0.0)
        frequency.reset (sampleRate, 0.05);
}

void SineLfo::generate (double* destination, int numSamples) noexcept
{
    numSamples = std::min (numSamples, static_cast<int> (arguments.size()));
    if (numSamples <= 0)
        return;

    // The phases as juce::dsp::Oscillator advances them: per sample while the frequency glides, at one
    // increment otherwise.
    const double baseIncrement = juce::MathConstants<double>::twoPi / sampleRate;
    double* a = arguments.data();
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            a[i] = phase.advance (baseIncrement * frequency.getNextValue()) - pi;
    }
    else
    {
        const double increment = baseIncrement * frequency.getNextValue();
        auto p = phase;
        for (int i = 0; i < numSamples; ++i)
            a[i] = p.advance (increment) - pi;
        phase = p;
    }

    // The oscillator adds its values to a cleared block.
    int i = 0;
#if K307_DOUBLE_QUAD
    if (processorRunsAvx())
        i = sinesFourAtATime (a, destination, numSamples);
#endif
    for (; i + 1 < numSamples; i += 2)
        (DoublePair::both (0.0) + sineOfPair (DoublePair::load (a + i))).store (destination + i);
    if (i < numSamples)
        destination[i] = 0.0 + sineOfPair (DoublePair::both (a[i])).first();
}

double SineLfo::sine (double x) noexcept
{
    return sineOfPair (DoublePair::both (x)).first();
}
