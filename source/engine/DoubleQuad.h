#pragma once

#include "engine/DoublePair.h"

// The wide forms are built by GCC (the project's compiler) for x86-64; clang, which the sanitizer builds use, takes
// the pair forms (it will not pass these vectors between the functions compiled for different instruction sets).
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__) && ! defined(__clang__)
 #define K307_DOUBLE_QUAD 1
#else
 #define K307_DOUBLE_QUAD 0
#endif

#if K307_DOUBLE_QUAD
// Everything is inlined into the functions that use it, so that a function compiled for AVX keeps the values in
// its registers (and no call passes a wide vector across functions compiled for different instruction sets).
 #define K307_QUAD_INLINE __attribute__ ((always_inline)) inline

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
    K307_QUAD_INLINE explicit DoubleQuad (Vector value) noexcept : v (value) {}
    K307_QUAD_INLINE DoubleQuad (DoublePair a, DoublePair b) noexcept : v (Vector { a.first(), a.second(), b.first(), b.second() }) {}

    K307_QUAD_INLINE friend DoubleQuad operator+ (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad (a.v + b.v); }
    K307_QUAD_INLINE friend DoubleQuad operator- (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad (a.v - b.v); }
    K307_QUAD_INLINE friend DoubleQuad operator* (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad (a.v * b.v); }

    K307_QUAD_INLINE DoublePair low() const noexcept { return DoublePair (v[0], v[1]); }
    K307_QUAD_INLINE DoublePair high() const noexcept { return DoublePair (v[2], v[3]); }

    K307_QUAD_INLINE static DoubleQuad both (double x) noexcept { return DoubleQuad (Vector { x, x, x, x }); }

    /** |x|, by clearing the sign bits. */
    K307_QUAD_INLINE static DoubleQuad abs (DoubleQuad a) noexcept
    {
        constexpr long long magnitude = 0x7fffffffffffffffll;
        return DoubleQuad ((Vector) ((Bits) a.v & Bits { magnitude, magnitude, magnitude, magnitude }));
    }

    K307_QUAD_INLINE static Mask greaterThan (DoubleQuad a, DoubleQuad b) noexcept { return Mask { (Bits) (a.v > b.v) }; }
    K307_QUAD_INLINE static Mask lessThan (DoubleQuad a, DoubleQuad b) noexcept { return Mask { (Bits) (a.v < b.v) }; }
    K307_QUAD_INLINE static Mask bitAnd (Mask a, Mask b) noexcept { return Mask { a.bits & b.bits }; }

    /** mask ? a : b, lane by lane. */
    K307_QUAD_INLINE static DoubleQuad select (Mask mask, DoubleQuad a, DoubleQuad b) noexcept
    {
        return DoubleQuad ((Vector) (((Bits) a.v & mask.bits) | ((Bits) b.v & ~mask.bits)));
    }
};

/** Whether the processor has AVX, found once when the program starts (so that no audio thread takes a first
    call's guard). */
inline const bool avxFoundAtStart = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();

/** True on processors with AVX, where functions compiled for it run quads in one register. */
inline bool processorRunsAvx() noexcept { return avxFoundAtStart; }
#endif
