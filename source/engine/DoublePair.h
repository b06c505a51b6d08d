#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define K307_DOUBLE_PAIR_SSE2 1
#else
 #define K307_DOUBLE_PAIR_SSE2 0
#endif

/** Two doubles processed side by side, usually the left and the right channel of one stage: one SSE2 register
    on x86-64, two plain doubles elsewhere. Every operation is the IEEE operation of each lane on its own, so a
    loop over pairs gives exactly the results of the same loop run once per channel.
*/
struct DoublePair
{
#if K307_DOUBLE_PAIR_SSE2
    __m128d v;

    DoublePair() noexcept : v (_mm_setzero_pd()) {}
    explicit DoublePair (__m128d value) noexcept : v (value) {}
    DoublePair (double a, double b) noexcept : v (_mm_set_pd (b, a)) {}
    static DoublePair both (double x) noexcept { return DoublePair (_mm_set1_pd (x)); }
    static DoublePair load (const double* p) noexcept { return DoublePair (_mm_loadu_pd (p)); }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }

    double first() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_add_pd (a.v, b.v)); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_sub_pd (a.v, b.v)); }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_mul_pd (a.v, b.v)); }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_div_pd (a.v, b.v)); }

    /** |x|, by clearing the sign bits. */
    static DoublePair abs (DoublePair a) noexcept
    {
        return DoublePair (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v));
    }

    /** The correctly rounded square root of each lane (as std::sqrt). */
    static DoublePair sqrt (DoublePair a) noexcept { return DoublePair (_mm_sqrt_pd (a.v)); }

    /** a > b ? a : b and a < b ? a : b, lane by lane (so a NaN in a gives b). */
    static DoublePair max (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_max_pd (a.v, b.v)); }
    static DoublePair min (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_min_pd (a.v, b.v)); }

    /** Each lane rounded to single precision and widened again: (double) (float) x. */
    static DoublePair roundedToFloat (DoublePair a) noexcept { return DoublePair (_mm_cvtps_pd (_mm_cvtpd_ps (a.v))); }

    /** Lane masks (all bits set where true). */
    static DoublePair greaterThan (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_cmpgt_pd (a.v, b.v)); }
    static DoublePair lessThan (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_cmplt_pd (a.v, b.v)); }
    static DoublePair equal (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_cmpeq_pd (a.v, b.v)); }

    /** mask ? a : b, lane by lane. */
    static DoublePair select (DoublePair mask, DoublePair a, DoublePair b) noexcept
    {
        return DoublePair (_mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)));
    }

    /** Both masks set / either mask set. */
    static DoublePair bitAnd (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_and_pd (a.v, b.v)); }
    static DoublePair bitOr (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_or_pd (a.v, b.v)); }

    /** A mask from two flags. */
    static DoublePair fromFlags (bool a, bool b) noexcept
    {
        return DoublePair (_mm_castsi128_pd (_mm_set_epi64x (b ? -1 : 0, a ? -1 : 0)));
    }

    /** True when the mask is set in both lanes / in any lane / in lane i. */
    static bool all (DoublePair mask) noexcept { return _mm_movemask_pd (mask.v) == 3; }
    static bool lane (DoublePair mask, int i) noexcept { return ((_mm_movemask_pd (mask.v) >> i) & 1) != 0; }
    static bool any (DoublePair mask) noexcept { return _mm_movemask_pd (mask.v) != 0; }
#else
    double v[2];

    DoublePair() noexcept : v { 0.0, 0.0 } {}
    DoublePair (double a, double b) noexcept : v { a, b } {}
    static DoublePair both (double x) noexcept { return { x, x }; }
    static DoublePair load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }

    double first() const noexcept { return v[0]; }
    double second() const noexcept { return v[1]; }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return { a.v[0] / b.v[0], a.v[1] / b.v[1] }; }

    static DoublePair abs (DoublePair a) noexcept
    {
        return { std::fabs (a.v[0]), std::fabs (a.v[1]) };
    }

    static DoublePair sqrt (DoublePair a) noexcept { return { std::sqrt (a.v[0]), std::sqrt (a.v[1]) }; }

    static DoublePair max (DoublePair a, DoublePair b) noexcept
    {
        return { a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1] };
    }

    static DoublePair min (DoublePair a, DoublePair b) noexcept
    {
        return { a.v[0] < b.v[0] ? a.v[0] : b.v[0], a.v[1] < b.v[1] ? a.v[1] : b.v[1] };
    }

    static DoublePair roundedToFloat (DoublePair a) noexcept
    {
        return { static_cast<double> (static_cast<float> (a.v[0])), static_cast<double> (static_cast<float> (a.v[1])) };
    }

    static DoublePair fromFlags (bool a, bool b) noexcept
    {
        DoublePair m;
        const std::uint64_t bits[2] { a ? ~0ull : 0ull, b ? ~0ull : 0ull };
        std::memcpy (m.v, bits, sizeof (bits));
        return m;
    }

    static bool lane (DoublePair mask, int i) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &mask.v[i], sizeof (bits));
        return bits != 0;
    }

    static DoublePair greaterThan (DoublePair a, DoublePair b) noexcept { return fromFlags (a.v[0] > b.v[0], a.v[1] > b.v[1]); }
    static DoublePair lessThan (DoublePair a, DoublePair b) noexcept { return fromFlags (a.v[0] < b.v[0], a.v[1] < b.v[1]); }
    static DoublePair equal (DoublePair a, DoublePair b) noexcept { return fromFlags (a.v[0] == b.v[0], a.v[1] == b.v[1]); }

    static DoublePair select (DoublePair mask, DoublePair a, DoublePair b) noexcept
    {
        return { lane (mask, 0) ? a.v[0] : b.v[0], lane (mask, 1) ? a.v[1] : b.v[1] };
    }

    static DoublePair bitAnd (DoublePair a, DoublePair b) noexcept { return fromFlags (lane (a, 0) && lane (b, 0), lane (a, 1) && lane (b, 1)); }
    static DoublePair bitOr (DoublePair a, DoublePair b) noexcept { return fromFlags (lane (a, 0) || lane (b, 0), lane (a, 1) || lane (b, 1)); }

    static bool all (DoublePair mask) noexcept { return lane (mask, 0) && lane (mask, 1); }
    static bool any (DoublePair mask) noexcept { return lane (mask, 0) || lane (mask, 1); }
#endif

    /** The pair with lane i (0 or 1) set to value and the other lane kept. */
    DoublePair withLane (int i, double value) const noexcept
    {
        return i == 0 ? DoublePair (value, second()) : DoublePair (first(), value);
    }
};
