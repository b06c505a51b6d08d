#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace tone
{
/** Fills a vector with amplitude x sin (2 pi f n / fs), n counted from startSample. */
inline std::vector<double> sine (double frequency, double sampleRate, int numSamples, double amplitude = 1.0,
                                 int startSample = 0)
{
    std::vector<double> v (static_cast<size_t> (numSamples));
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;

    for (int i = 0; i < numSamples; ++i)
        v[static_cast<size_t> (i)] = amplitude * std::sin (w * (i + startSample));

    return v;
}

/** Least-squares fit of a sin + b cos at a known frequency; returns the amplitude sqrt (a^2 + b^2).
    Exact for a pure sinusoid over any window length. */
inline double amplitude (const double* data, int numSamples, double frequency, double sampleRate, int startSample = 0)
{
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double s = std::sin (w * (i + startSample));
        const double c = std::cos (w * (i + startSample));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += data[i] * s;
        yc += data[i] * c;
    }

    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** Magnitude of a raw biquad (b0, b1, b2, a0, a1, a2) at a frequency. */
inline double biquadMagnitude (const double* c, double frequency, double sampleRate)
{
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((c[0] + c[1] * z1 + c[2] * z2) / (c[3] + c[4] * z1 + c[5] * z2));
}
} // namespace tone
