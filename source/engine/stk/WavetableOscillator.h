#pragma once

#include "engine/stk/DSPContext.h"

#include <array>
#include <memory>

/** One single-cycle table of a wavetable set. */
struct WavetableSlot
{
    double topFrequency = 0.0;          // highest alias-free playback frequency, as a fraction of the rate
    int harmonics = 0;                  // number of harmonics in the table
    std::unique_ptr<float[]> table;     // one cycle of the wave
    int length = 0;                     // samples in the table
};

/** A set of band-limited single-cycle tables of one waveform, with fewer and fewer harmonics.

    Tables are computed from a harmonic spectrum with an inverse transform; the lowest slot holds the most
    harmonics. The oscillator is a context of its own.
*/
class WavetableOscillator : public stk::DSPContext
{
public:
    static constexpr int maxSlots = 64;

    WavetableOscillator();
    ~WavetableOscillator();

    /** Fills the slots from a spectrum of length N (re, im are modified: bins 0 and N/2 are zeroed). Each
        further table keeps harmonics * reductionFactor of the previous one, down to a single harmonic. */
    void buildOctaveTables (float* re, float* im, int N, float reductionFactor);

    /** Transforms ar/ai in place, normalises (the first table of a shape sets the scale to peak at 0.999),
        stores the result in the next slot and returns the scale used. */
    float addTable (int N, float* ar, float* ai, float scale, double topFrequency, int harmonics);

    /** In-place radix-2 complex FFT in single precision, forward sign; N must be a power of two. */
    static void fft (int N, float* ar, float* ai);

    int getNumTables() const noexcept { return count; }
    const WavetableSlot& getSlot (int index) const { return slots[static_cast<size_t> (index)]; }

private:
    std::array<WavetableSlot, maxSlots> slots;
    int count = 0;
};
