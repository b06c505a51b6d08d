#pragma once

/** The sine shaper's three folds (t = s^8 + s - 0.1, then s^4 + s - 0.1, then s^2 + s - 0.1, each s the sine of
    the previous t, all in single precision) on many values at once.

    The sine is our own: a reduction by multiples of pi / 2 in three parts and two polynomials on
    [-pi / 4, pi / 4], in single precision, within 1.6 units in the last place of the true sine (absolute error
    below 1e-7) for |x| <= 8192; the folds stay within 2e-6 of the folds with the C library's sinf. Larger inputs, infinities and NaN take the C library's sinf for their whole
    fold, as the shaper always did. Only IEEE additions, subtractions, multiplications and conversions are
    used, never a fused multiply-add, so the four-lane form (SSE2, every x86-64 processor) and the eight-lane
    form (AVX2, chosen at run time where the processor has it) give the same bits on every machine; values
    are processed independently, so a result never depends on where a value sits in a block.
*/
namespace SineFold
{
/** The folds of values[0 .. count - 1], in place, in the fastest form this processor has. */
void foldAll (float* values, int count) noexcept;

/** The same in the four-lane and the eight-lane form (the latter only where wideFormAvailable()). */
void foldAllNarrow (float* values, int count) noexcept;
void foldAllWide (float* values, int count) noexcept;
bool wideFormAvailable() noexcept;

/** The folds of one value (the four-lane form on it). */
float fold (float value) noexcept;

/** The sine used by the folds, for one value (|x| <= 8192; outside, the C library's sinf). */
float sine (float x) noexcept;

/** The folds with the C library's sinf: the reference the approximation is measured against. */
float foldWithLibrarySine (float value) noexcept;

/** Inputs up to this magnitude take the polynomial sine. */
constexpr float largestReducedInput = 8192.0f;
} // namespace SineFold
