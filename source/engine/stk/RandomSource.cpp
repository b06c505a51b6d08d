#include "engine/stk/RandomSource.h"

#include <chrono>

namespace stk
{

RandomSource::RandomSource() noexcept : state (nextDefaultSeed()) {}

uint32_t RandomSource::nextDefaultSeed() noexcept
{
    static std::atomic<uint32_t> counter { static_cast<uint32_t> (
        std::chrono::steady_clock::now().time_since_epoch().count()) };
    // Weyl sequence step, mixed so that neighbouring seeds give unrelated streams.
    uint32_t x = counter.fetch_add (0x9e3779b9u) + 0x9e3779b9u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

} // namespace stk
