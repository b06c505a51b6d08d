/*
 * Checks the bank of band-limited wavetables and the FFT that builds them. Each shape holds a
 * series of tables with ever fewer harmonics, and the tests transform the finished tables back
 * with a separate double-precision DFT to compare their content with the shape's formula. The
 * shapes array drives both bank tests, so its table counts, lengths and harmonic limits must agree
 * with what makeWaveShapesIfMissing builds.
 */
#include <gtest/gtest.h>

#include "engine/stk/WaveShapeBank.h"

#include <cmath>
#include <complex>
#include <vector>

namespace
{
/** Independent double-precision DFT (radix 2, e^{-i}). */
std::vector<std::complex<double>> spectrum (const float* samples, int n)
{
    std::vector<std::complex<double>> x (samples, samples + n);
    // Puts the samples in bit-reversed order, which needs n to be a power of two; j counts up from
    // the top bit. Swapping only when i < j keeps a pair from being swapped back: for n = 8, i = 1
    // meets j = 4 and swaps, while i = 4 meets j = 1 and is skipped.
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[static_cast<size_t> (i)], x[static_cast<size_t> (j)]);
    }
    // Merges neighbouring half-length transforms in place until one of length n remains. Each
    // factor comes straight from its angle, so no rounding error builds up from repeated
    // multiplication.
    for (int len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k)
            {
                const auto w = std::polar (1.0, angle * k);
                const auto u = x[static_cast<size_t> (i + k)];
                const auto v = x[static_cast<size_t> (i + k + len / 2)] * w;
                x[static_cast<size_t> (i + k)] = u + v;
                x[static_cast<size_t> (i + k + len / 2)] = u - v;
            }
    }
    return x;
}

// Expected properties of one bank entry; name is the key used to look it up, and firstHarmonics is
// the harmonic count of table 0.
struct Shape
{
    const char* name;
    int tables, length, firstHarmonics;
    double (*amplitude) (int k); // the shape's spectrum re[k]
};

// Only ratios to amplitude (1) matter, since the test divides by it. The triangle's signs
// alternate over the odd harmonics: k = 1 gives -1, k = 3 gives 1/9.
const Shape shapes[] = {
    { "Sine", 1, 256, 1, [] (int k) { return k == 1 ? 1.0 : 0.0; } },
    // The triangle's harmonics fall below the 1e-6 content threshold above 999 (1 / 1001^2 < 1e-6).
    { "Triangle", 50, 2048, 999,
      [] (int k) { return k % 2 == 0 ? 0.0 : (((k / 2) % 2 == 0) ? -1.0 : 1.0) / (double (k) * k); } },
    { "Square", 50, 2048, 1023, [] (int k) { return k % 2 == 0 ? 0.0 : 1.0 / k; } },
    { "Sawtooth", 50, 2048, 1023, [] (int k) { return 1.0 / k; } },
};

float peak (const WavetableSlot& slot)
{
    float m = 0.0f;
    for (int i = 0; i < slot.length; ++i)
        m = std::max (m, std::abs (slot.table[static_cast<size_t> (i)]));
    return m;
}
} // namespace

TEST (WaveShapeBank, BuildsFourShapesOnceWithTheirTableCounts)
{
    WaveShapeBank bank;
    makeWaveShapesIfMissing (bank);
    ASSERT_EQ (bank.size(), 4u);

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.name);
        ASSERT_NE (bank[shape.name], nullptr);
        const auto& osc = *bank[shape.name];
        ASSERT_EQ (osc.getNumTables(), shape.tables);

        // Twice the first count lets table 0 pass the strict less-than check too.
        int previous = shape.firstHarmonics * 2;
        for (int t = 0; t < osc.getNumTables(); ++t)
        {
            const auto& slot = osc.getSlot (t);
            EXPECT_EQ (slot.length, shape.length);
            EXPECT_LT (slot.harmonics, previous);
            // In cycles per sample, the frequency at which the highest harmonic reaches half the
            // sample rate: 920 harmonics give 1 / 1840.
            EXPECT_NEAR (slot.topFrequency, 1.0 / (2.0 * slot.harmonics), 1e-6 / slot.harmonics);
            previous = slot.harmonics;
        }

        EXPECT_EQ (osc.getSlot (0).harmonics, shape.firstHarmonics);
        EXPECT_DOUBLE_EQ (osc.getSlot (0).topFrequency, 1.0 / (2.0 * shape.firstHarmonics));
        EXPECT_EQ (osc.getSlot (osc.getNumTables() - 1).harmonics, 1);
    }

    const auto& saw = *bank["Sawtooth"];
    // Each count is 0.9 of the one before, rounded down: 1023 gives 920.7, so 920, then 828, then
    // 745.2, so 745.
    EXPECT_EQ (saw.getSlot (1).harmonics, 920);
    EXPECT_EQ (saw.getSlot (2).harmonics, 828);
    EXPECT_EQ (saw.getSlot (3).harmonics, 745);
    EXPECT_EQ (saw.getSlot (49).harmonics, 1);

    // A second call finds "Sawtooth" and leaves the bank as it is.
    const WavetableOscillator* before = bank["Square"].get();
    makeWaveShapesIfMissing (bank);
    EXPECT_EQ (bank.size(), 4u);
    EXPECT_EQ (bank["Square"].get(), before);
}

TEST (WaveShapeBank, TablesAreBandLimitedOddAndShareTheFirstTablesScale)
{
    WaveShapeBank bank;
    makeWaveShapesIfMissing (bank);

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.name);
        const auto& osc = *bank[shape.name];

        EXPECT_NEAR (peak (osc.getSlot (0)), 0.999f, 2e-6f); // the first table peaks at 0.999

        const int n = shape.length;
        double reference = 0.0; // scale x N x re[1]: the same in every table of the shape

        for (int t = 0; t < osc.getNumTables(); ++t)
        {
            SCOPED_TRACE (t);
            const auto& slot = osc.getSlot (t);
            const float* table = slot.table.get();

            // Odd symmetry: sample N - i is minus sample i; samples 0 and N/2 are 0.
            EXPECT_NEAR (table[0], 0.0f, 1e-6f);
            EXPECT_NEAR (table[n / 2], 0.0f, 1e-6f);
            for (int i = 1; i < n / 2; ++i)
                ASSERT_NEAR (table[n - i], -table[i], 1e-5f) << "sample " << i;

            const auto x = spectrum (table, n);
            // Set from table 0 only, so a later table scaled to its own peak would fail. The
            // tables are odd, which puts their content in the imaginary part.
            if (t == 0)
                reference = x[1].imag() / shape.amplitude (1);

            double maxAbove = 0.0;
            for (int k = 1; k < n / 2; ++k)
            {
                if (k > slot.harmonics)
                {
                    maxAbove = std::max (maxAbove, std::abs (x[static_cast<size_t> (k)]));
                }
                else if (shape.amplitude (k) != 0.0 && (k < 12 || k == slot.harmonics))
                {
                    ASSERT_NEAR (x[static_cast<size_t> (k)].imag(), reference * shape.amplitude (k),
                                 1e-4 * std::abs (reference)) << "harmonic " << k;
                }
            }

            // Nothing above the table's highest harmonic (single-precision noise only): alias-free up to top.
            EXPECT_LT (maxAbove, 1e-5 * std::abs (reference));
        }
    }
}

TEST (WavetableOscillator, FftMatchesReferenceTransform)
{
    const int n = 64;
    std::vector<float> re (n), im (n);
    for (int i = 0; i < n; ++i)
    {
        re[static_cast<size_t> (i)] = std::sin (0.3f * i) + 0.25f * (i % 5);
        im[static_cast<size_t> (i)] = std::cos (0.7f * i) - 0.1f * (i % 3);
    }

    std::vector<std::complex<double>> expected (n);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            expected[static_cast<size_t> (k)] += std::complex<double> (re[static_cast<size_t> (i)], im[static_cast<size_t> (i)])
                                                 * std::polar (1.0, -2.0 * 3.14159265358979323846 * k * i / n);

    // The transform overwrites re and im, so the expected sums have to be computed before this
    // call.
    WavetableOscillator::fft (n, re.data(), im.data());
    for (int k = 0; k < n; ++k)
    {
        EXPECT_NEAR (re[static_cast<size_t> (k)], expected[static_cast<size_t> (k)].real(), 1e-4) << k;
        EXPECT_NEAR (im[static_cast<size_t> (k)], expected[static_cast<size_t> (k)].imag(), 1e-4) << k;
    }
}

TEST (WavetableOscillator, ReductionFactorOfOneOrMoreStillTerminates)
{
    const int n = 256;
    std::vector<float> re (n, 0.0f), im (n, 0.0f);
    // The sign flip between bins k and n - k makes the resulting table odd, with nine harmonics
    // falling off as 1/k.
    for (int k = 1; k < 10; ++k)
        re[static_cast<size_t> (k)] = 1.0f / k, re[static_cast<size_t> (n - k)] = -1.0f / k;

    WavetableOscillator osc;
    // With a factor of 1 the count would stay at 9 for good, so each table must drop at least one
    // harmonic; 9 down to 1 makes nine tables, the last in slot 8.
    osc.buildOctaveTables (re.data(), im.data(), n, 1.0f);
    EXPECT_EQ (osc.getNumTables(), 9); // 9, 8, ... 1 harmonics
    EXPECT_EQ (osc.getSlot (8).harmonics, 1);
}
