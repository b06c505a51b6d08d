/*
 * Turns one harmonic spectrum into a series of single-cycle tables, each with fewer harmonics than
 * the one before. buildOctaveTables copies the bins that remain into scratch arrays and passes
 * them to addTable, which transforms them, scales the result and stores it in the next slot. The
 * scale found for the first table is handed back and reused, so the tables keep their relative
 * levels.
 */
#include "engine/stk/WavetableOscillator.h"

#include <algorithm>
#include <cmath>
#include <vector>

WavetableOscillator::WavetableOscillator() = default;

WavetableOscillator::~WavetableOscillator() = default;

void WavetableOscillator::buildOctaveTables (float* re, float* im, int N, float reductionFactor)
{
    if (re == nullptr || im == nullptr || N < 2)
        return;

    const int half = N / 2;
    re[0] = im[0] = 0.0f;
    re[half] = im[half] = 0.0f;

    // Bin N/2 was just zeroed, so h ends at N/2 - 1 or lower and the mirrored bins k and N - k
    // never meet. If all these bins are near zero, h reaches 0 and no table is built.
    int h = half;

    while (h > 0 && std::abs (re[h]) + std::abs (im[h]) < 1.0e-6f)
        --h;

    double top = 1.0 / (2.0 * h);
    float scale = 0.0f;

    std::vector<float> ar (static_cast<size_t> (N));
    std::vector<float> ai (static_cast<size_t> (N));

    while (h > 0 && count < maxSlots)
    {
        std::fill (ar.begin(), ar.end(), 0.0f);
        std::fill (ai.begin(), ai.end(), 0.0f);

        for (int k = 1; k <= h; ++k)
        {
            ar[static_cast<size_t> (k)] = re[k];
            ai[static_cast<size_t> (k)] = im[k];
            ar[static_cast<size_t> (N - k)] = re[N - k];
            ai[static_cast<size_t> (N - k)] = im[N - k];
        }

        scale = addTable (N, ar.data(), ai.data(), scale, top, h);

        // The product is truncated: with h = 5 and a factor of 0.5, next is 2 and top grows by 5 /
        // 2 = 2.5.
        const int next = static_cast<int> (static_cast<float> (h) * reductionFactor);

        if (next > 0)
            top *= static_cast<double> (static_cast<float> (h) / static_cast<float> (next));

        // A factor of 1 or more would never reach one harmonic: always reduce by at least one.
        h = next < h ? next : h - 1;
    }
}

float WavetableOscillator::addTable (int N, float* ar, float* ai, float scale, double topFrequency, int harmonics)
{
    fft (N, ar, ai);

    if (scale == 0.0f)
    {
        float peak = 0.0f;

        // Only the imaginary part is measured here and stored below; the real part is dropped.
        for (int i = 0; i < N; ++i)
            peak = std::max (peak, std::abs (ai[i]));

        // A peak of 0.5 gives 1.998. An all-zero table gives 1, because 0 means that no scale has
        // been chosen yet.
        scale = peak > 0.0f ? static_cast<float> (0.999 / peak) : 1.0f;
    }

    if (count < maxSlots)
    {
        auto& slot = slots[static_cast<size_t> (count)];
        ++count;

        slot.topFrequency = topFrequency;
        slot.harmonics = harmonics;
        slot.table = std::make_unique<float[]> (static_cast<size_t> (N));
        slot.length = N;

        for (int i = 0; i < N; ++i)
            slot.table[static_cast<size_t> (i)] = ai[i] * scale;
    }

    return scale;
}

void WavetableOscillator::fft (int N, float* ar, float* ai)
{
    if (N < 2)
        return;

    // Bit-reversal reordering.
    for (int i = 1, j = 0; i < N; ++i)
    {
        // Adds one to j from the top bit downwards, so j stays the bit reversal of i: for N = 8, i
        // = 1, 2, 3 gives j = 4, 2, 6.
        int bit = N >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        // Swapping only when i < j keeps a pair from being swapped back later.
        if (i < j)
        {
            std::swap (ar[i], ar[j]);
            std::swap (ai[i], ai[j]);
        }
    }

    constexpr double pi = 3.14159265358979323846;

    // Butterfly stages: stage with half-span `span` uses the twiddle exp(-i pi / span), rotated once per group.
    for (int span = 1; span < N; span <<= 1)
    {
        const auto wr = static_cast<float> (std::cos (pi / span));
        const auto wi = static_cast<float> (-std::sin (pi / span));
        float ur = 1.0f;
        float ui = 0.0f;

        for (int j = 0; j < span; ++j)
        {
            for (int i = j; i < N; i += 2 * span)
            {
                const int ip = i + span;
                const float tr = ar[ip] * ur - ai[ip] * ui;
                const float ti = ar[ip] * ui + ai[ip] * ur;
                ar[ip] = ar[i] - tr;
                ai[ip] = ai[i] - ti;
                ar[i] += tr;
                ai[i] += ti;
            }

            const float oldUr = ur;
            ur = oldUr * wr - ui * wi;
            ui = oldUr * wi + ui * wr;
        }
    }
}
