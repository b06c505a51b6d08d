#pragma once

#include "engine/DoublePair.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
 #define K307_DOUBLE_QUAD 1
#else
 #define K307_DOUBLE_QUAD 0
#endif

#if K307_DOUBLE_QUAD
/** Four doubles side by side (two DoublePairs), in the compiler's vector types: every operation is the IEEE
    operation of each lane on its own, never fused, in registers as wide as the function that runs them allows
    (an AVX register in a function compiled for AVX, two SSE2 registers elsewhere). So a loop over quads gives
    exactly the results of the same loop over pairs; processorRunsAvx() tells whether the wide form pays. */
struct DoubleQuad
{
    typedef double Vector __attribute__ ((vector_size (32)));
    typedef long long Bits __attribute__ ((vector_size (32)));

    /** Lane masks (all bits set where true). */
    struct Mask
    {
        Bits bits {};
    };

    Vector v {};

    DoubleQuad() noexcept = default;
    explicit DoubleQuad (Vector value) noexcept : v (value) {}
    DoubleQuad (DoublePair a, DoublePair b) noexcept : v (Vector { a.first(), a.second(), b.first(), b.second() }) {}

    friend DoubleQuad operator+ (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad (a.v + b.v); }
    friend DoubleQuad operator- (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad (a.v - b.v); }
    friend DoubleQuad operator* (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad (a.v * b.v); }

    DoublePair low() const noexcept { return DoublePair (v[0], v[1]); }
    DoublePair high() const noexcept { return DoublePair (v[2], v[3]); }

    static DoubleQuad both (double x) noexcept { return DoubleQuad (Vector { x, x, x, x }); }

    /** |x|, by clearing the sign bits. */
    static DoubleQuad abs (DoubleQuad a) noexcept
    {
        constexpr long long magnitude = 0x7fffffffffffffffll;
        return DoubleQuad ((Vector) ((Bits) a.v & Bits { magnitude, magnitude, magnitude, magnitude }));
    }

    static Mask greaterThan (DoubleQuad a, DoubleQuad b) noexcept { return Mask { (Bits) (a.v > b.v) }; }
    static Mask lessThan (DoubleQuad a, DoubleQuad b) noexcept { return Mask { (Bits) (a.v < b.v) }; }
    static Mask bitAnd (Mask a, Mask b) noexcept { return Mask { a.bits & b.bits }; }

    /** mask ? a : b, lane by lane. */
    static DoubleQuad select (Mask mask, DoubleQuad a, DoubleQuad b) noexcept
    {
        return DoubleQuad ((Vector) (((Bits) a.v & mask.bits) | ((Bits) b.v & ~mask.bits)));
    }
};

/** True on processors with AVX, where functions compiled for it run quads in one register. */
inline bool processorRunsAvx() noexcept
{
    static const bool avx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return avx;
}
#endif
