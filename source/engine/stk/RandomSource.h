#pragma once

#include <atomic>
#include <cstdint>

namespace stk
{

/** A small per-object random generator with a 15-bit output range (0 .. 32767).

    The DSP code scales random numbers by a maximum of 32767, so every generator must produce exactly that
    range whatever the C library's rand() returns. Each user owns one instance, so no generator is shared
    between threads and tests can seed every source for deterministic output.
*/
class RandomSource
{
public:
    static constexpr int maxValue = 32767;

    /** Seeds from a process-wide sequence, so that two instances built one after the other differ. */
    RandomSource() noexcept;
    explicit RandomSource (uint32_t seedValue) noexcept : state (seedValue) {}

    void seed (uint32_t seedValue) noexcept { state = seedValue; }

    /** Returns the next number in 0 .. 32767. */
    int next15() noexcept
    {
        state = state * 214013u + 2531011u;
        return static_cast<int> ((state >> 16) & 0x7fffu);
    }

    /** Returns a fresh seed from the process-wide sequence. */
    static uint32_t nextDefaultSeed() noexcept;

private:
    uint32_t state;
};

} // namespace stk
