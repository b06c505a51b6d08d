#pragma once

#include "engine/stk/RandomSource.h"

#include <cstdint>

/** Pink noise from a seeded white source through a fixed bank of one-pole filters (-3 dB per octave within
    0.05 dB from about 10 Hz up at 44.1 kHz; the corners scale with the rate). The same seed gives the same
    samples on every run. */
class PinkNoise
{
public:
    explicit PinkNoise (uint32_t seed) noexcept : white (seed) {}

    /** Next sample; the long-term RMS level is about -18 dBFS, peaks around -5 dBFS. */
    float next() noexcept;

private:
    stk::RandomSource white;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
};
