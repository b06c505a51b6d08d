/*
 * Turns a formula for each harmonic's amplitude into a spectrum, has an oscillator build its
 * tables from it and stores that oscillator in the bank under the shape's name. A shape already
 * present is not rebuilt, so a new reduction factor has no effect on it.
 */
#include "engine/stk/WaveShapeBank.h"

#include <vector>

namespace
{
    /** Builds the oscillator from an odd-symmetric spectrum, re[k] for k = 1 .. N/2 - 1 and re[N - k] = -re[k],
        unless the bank already holds one of that name. */
    template <typename HarmonicAmplitude>
    void makeTables (WaveShapeBank& bank, const char* name, int N, float reductionFactor, HarmonicAmplitude amplitude)
    {
        const auto existing = bank.find (name);

        // A null entry counts as missing and is replaced below.
        if (existing != bank.end() && existing->second != nullptr)
            return;

        std::vector<float> re (static_cast<size_t> (N), 0.0f);
        std::vector<float> im (static_cast<size_t> (N), 0.0f);

        for (int k = 1; k < N / 2; ++k)
        {
            re[static_cast<size_t> (k)] = amplitude (k);
            // The negated mirror bin, with im all zero, makes the transform purely imaginary: a
            // sum of sines without cosines. For N = 256, bin 1 pairs with bin 255.
            re[static_cast<size_t> (N - k)] = -re[static_cast<size_t> (k)];
        }

        auto oscillator = std::make_unique<WavetableOscillator>();
        oscillator->buildOctaveTables (re.data(), im.data(), N, reductionFactor);
        bank[name] = std::move (oscillator);
    }
} // namespace

void makeSineTables (WaveShapeBank& bank, float reductionFactor)
{
    makeTables (bank, "Sine", 256, reductionFactor, [] (int k) { return k == 1 ? 1.0f : 0.0f; });
}

void makeTriangleTables (WaveShapeBank& bank, float reductionFactor)
{
    makeTables (bank, "Triangle", 2048, reductionFactor, [] (int k)
    {
        if (k % 2 == 0)
            return 0.0f;

        const float magnitude = 1.0f / static_cast<float> (k * k);
        // Successive odd harmonics must alternate in sign, or the sines would not add up to a
        // triangle.
        return ((k / 2) % 2 == 0) ? -magnitude : magnitude; // k = 1: -1, k = 3: +1/9, k = 5: -1/25 ...
    });
}

void makeSquareTables (WaveShapeBank& bank, float reductionFactor)
{
    makeTables (bank, "Square", 2048, reductionFactor, [] (int k)
    {
        return k % 2 != 0 ? 1.0f / static_cast<float> (k) : 0.0f;
    });
}

void makeSawtoothTables (WaveShapeBank& bank, float reductionFactor)
{
    makeTables (bank, "Sawtooth", 2048, reductionFactor, [] (int k) { return 1.0f / static_cast<float> (k); });
}

void makeWaveShapesIfMissing (WaveShapeBank& bank)
{
    // Sawtooth stands for the whole set: a bank that holds it gets none of the other shapes, even
    // if they are absent.
    const auto it = bank.find ("Sawtooth");

    if (it != bank.end() && it->second != nullptr)
        return;

    makeSawtoothTables (bank, 0.9f);
    makeSquareTables (bank, 0.9f);
    makeTriangleTables (bank, 0.9f);
    makeSineTables (bank, 0.5f);
}

const WaveShapeBank& sharedWaveShapes()
{
    // The first call computes all the tables, and other threads calling meanwhile wait for it to
    // finish.
    static const WaveShapeBank bank = []
    {
        WaveShapeBank shapes;
        makeWaveShapesIfMissing (shapes);
        return shapes;
    }();
    return bank;
}
