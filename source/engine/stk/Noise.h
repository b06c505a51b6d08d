#pragma once

#include "engine/stk/Generator.h"
#include "engine/stk/RandomSource.h"

#include <cstdint>

namespace stk
{

/** White noise from 15-bit random numbers: 2 r / 32768 - 1, from -1 to 1 - 1/16384 in steps of 1/16384.

    Each source owns its generator: it is seeded from a process-wide sequence when built and can be seeded
    explicitly for reproducible output.
*/
class Noise : public Generator
{
public:
    explicit Noise (DSPContext* context);

    /** Seeds the generator with a fresh value from the process-wide sequence. */
    void reseed();

    /** Seeds the generator with a fixed value. */
    void seed (uint32_t seedValue) noexcept { random.seed (seedValue); }

    double tick() noexcept
    {
        const int r = random.next15();
        lastFrame[0] = (r + r) * 3.0517578125e-5 - 1.0;
        return lastFrame[0];
    }

    StkFrames& tick (StkFrames& frames, unsigned int channel = 0) override;

private:
    RandomSource random;
};

} // namespace stk
