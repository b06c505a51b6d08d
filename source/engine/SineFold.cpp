#include "engine/SineFold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
 #include <emmintrin.h>
 #define K307_SINE_FOLD_SSE2 1
#else
 #define K307_SINE_FOLD_SSE2 0
#endif

#if K307_SINE_FOLD_SSE2 && (defined(__GNUC__) || defined(__clang__))
 #include <immintrin.h>
 #define K307_SINE_FOLD_WIDE 1
#else
 #define K307_SINE_FOLD_WIDE 0
#endif

// The four-lane (SSE2) and eight-lane (AVX2) kernels take the same steps in their own intrinsics: the
// compiler's generic vector types could share one kernel, but clang will not pass them between functions built
// for different instruction sets, and their float-to-int conversion of the lanes the library takes over (NaN,
// huge values) is undefined, where the intrinsics' is defined. The equality of the two is tested.

namespace
{
// pi / 2 in three parts: the first two have few enough bits that their products with a quadrant number up to
// 2^13 are exact; 2 / pi in single precision picks the quadrant.
constexpr float halfPi1 = 1.5703125f;
constexpr float halfPi2 = 4.8375129699707031e-4f;
constexpr float halfPi3 = 7.5497901264043321e-8f;
constexpr float twoOverPi = 0.636619772f;

// sin r = r + r z S(z) and cos r = 1 - z / 2 + z^2 C(z), z = r^2, on |r| <= pi / 4 (least-squares fits on
// Chebyshev nodes, rounded to single precision).
constexpr float sine0 = -1.666666418e-01f, sine1 = 8.332748897e-03f, sine2 = -1.958795037e-04f;
constexpr float cosine0 = 4.166666046e-02f, cosine1 = -1.388796256e-03f, cosine2 = 2.450384636e-05f;

float librarySine (float x) noexcept { return std::sin (x); }

template <typename Sine>
float foldWith (float t, Sine&& sine) noexcept
{
    float s = sine (t);
    float s2 = s * s;
    float s4 = s2 * s2;
    t = s4 * s4 + s - 0.1f;

    s = sine (t);
    s2 = s * s;
    t = s2 * s2 + s - 0.1f;

    s = sine (t);
    t = s * s + s - 0.1f;
    return t;
}

#if K307_SINE_FOLD_SSE2
/** The polynomial sine of four values (each within the reduced range). */
inline __m128 sine4 (__m128 x) noexcept
{
    const __m128 signBits = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u))));
    const __m128 half = _mm_or_ps (signBits, _mm_set1_ps (0.5f)); // 0.5 with the sign of x
    const __m128i quadrant = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (twoOverPi)), half));

    // Every lane in quadrant 0 (the sine's usual inputs here, below about pi / 4): the reduction leaves x as it
    // is (x - 0 is x) and the lanes take the sine polynomial unflipped, so that polynomial alone gives their
    // values, bit for bit.
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (quadrant, _mm_setzero_si128())) == 0xffff)
    {
        const __m128 z0 = _mm_mul_ps (x, x);
        __m128 p0 = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (sine2), z0), _mm_set1_ps (sine1));
        p0 = _mm_add_ps (_mm_mul_ps (p0, z0), _mm_set1_ps (sine0));
        p0 = _mm_mul_ps (p0, z0);
        return _mm_add_ps (_mm_mul_ps (x, p0), x);
    }

    const __m128 q = _mm_cvtepi32_ps (quadrant);

    __m128 r = _mm_sub_ps (x, _mm_mul_ps (q, _mm_set1_ps (halfPi1)));
    r = _mm_sub_ps (r, _mm_mul_ps (q, _mm_set1_ps (halfPi2)));
    r = _mm_sub_ps (r, _mm_mul_ps (q, _mm_set1_ps (halfPi3)));
    const __m128 z = _mm_mul_ps (r, r);

    __m128 ps = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (sine2), z), _mm_set1_ps (sine1));
    ps = _mm_add_ps (_mm_mul_ps (ps, z), _mm_set1_ps (sine0));
    ps = _mm_mul_ps (ps, z);
    const __m128 sineValue = _mm_add_ps (_mm_mul_ps (r, ps), r);

    __m128 pc = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (cosine2), z), _mm_set1_ps (cosine1));
    pc = _mm_add_ps (_mm_mul_ps (pc, z), _mm_set1_ps (cosine0));
    pc = _mm_mul_ps (pc, _mm_mul_ps (z, z));
    const __m128 cosineValue = _mm_add_ps (_mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.5f), z)), pc);

    // Odd quadrants take the cosine; quadrants 2 and 3 change the sign.
    const __m128i one = _mm_set1_epi32 (1);
    const __m128 odd = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (quadrant, one), one));
    const __m128 flip = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (quadrant, _mm_set1_epi32 (2)), 30));
    const __m128 value = _mm_or_ps (_mm_and_ps (odd, cosineValue), _mm_andnot_ps (odd, sineValue));
    return _mm_xor_ps (value, flip);
}

inline __m128 fold4 (__m128 t) noexcept
{
    const __m128 tenth = _mm_set1_ps (0.1f);
    __m128 s = sine4 (t);
    __m128 s2 = _mm_mul_ps (s, s);
    __m128 s4 = _mm_mul_ps (s2, s2);
    t = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (s4, s4), s), tenth);

    s = sine4 (t);
    s2 = _mm_mul_ps (s, s);
    t = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (s2, s2), s), tenth);

    s = sine4 (t);
    return _mm_sub_ps (_mm_add_ps (_mm_mul_ps (s, s), s), tenth);
}

/** Lanes whose input the polynomial does not take (too large, infinite or NaN), as a bit mask. */
inline int outsideLanes4 (__m128 x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u))), x);
    return _mm_movemask_ps (_mm_cmpnle_ps (magnitude, _mm_set1_ps (SineFold::largestReducedInput)));
}
#endif

/** Runs a kernel of `lanes` values over the array; a last part shorter than the lanes runs padded, so every
    value gets the same arithmetic wherever it sits. */
template <int lanes, typename Kernel>
void overLanes (float* values, int count, Kernel&& kernel) noexcept
{
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        kernel (values + i);

    if (i < count)
    {
        float padded[static_cast<std::size_t> (lanes)] {};
        std::copy (values + i, values + count, padded);
        kernel (padded);
        std::copy (padded, padded + (count - i), values + i);
    }
}

#if K307_SINE_FOLD_WIDE
__attribute__ ((target ("avx2"))) inline __m256 sine8 (__m256 x) noexcept
{
    const __m256 signBits = _mm256_and_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (0x80000000u))));
    const __m256 half = _mm256_or_ps (signBits, _mm256_set1_ps (0.5f));
    const __m256i quadrant = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (x, _mm256_set1_ps (twoOverPi)), half));

    // Every lane in quadrant 0: the sine polynomial alone, as in the four-lane form.
    if (_mm256_testz_si256 (quadrant, quadrant))
    {
        const __m256 z0 = _mm256_mul_ps (x, x);
        __m256 p0 = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (sine2), z0), _mm256_set1_ps (sine1));
        p0 = _mm256_add_ps (_mm256_mul_ps (p0, z0), _mm256_set1_ps (sine0));
        p0 = _mm256_mul_ps (p0, z0);
        return _mm256_add_ps (_mm256_mul_ps (x, p0), x);
    }

    const __m256 q = _mm256_cvtepi32_ps (quadrant);

    __m256 r = _mm256_sub_ps (x, _mm256_mul_ps (q, _mm256_set1_ps (halfPi1)));
    r = _mm256_sub_ps (r, _mm256_mul_ps (q, _mm256_set1_ps (halfPi2)));
    r = _mm256_sub_ps (r, _mm256_mul_ps (q, _mm256_set1_ps (halfPi3)));
    const __m256 z = _mm256_mul_ps (r, r);

    __m256 ps = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (sine2), z), _mm256_set1_ps (sine1));
    ps = _mm256_add_ps (_mm256_mul_ps (ps, z), _mm256_set1_ps (sine0));
    ps = _mm256_mul_ps (ps, z);
    const __m256 sineValue = _mm256_add_ps (_mm256_mul_ps (r, ps), r);

    __m256 pc = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (cosine2), z), _mm256_set1_ps (cosine1));
    pc = _mm256_add_ps (_mm256_mul_ps (pc, z), _mm256_set1_ps (cosine0));
    pc = _mm256_mul_ps (pc, _mm256_mul_ps (z, z));
    const __m256 cosineValue =
        _mm256_add_ps (_mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (_mm256_set1_ps (0.5f), z)), pc);

    const __m256i one = _mm256_set1_epi32 (1);
    const __m256 odd = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (_mm256_and_si256 (quadrant, one), one));
    const __m256 flip = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_and_si256 (quadrant, _mm256_set1_epi32 (2)), 30));
    const __m256 value = _mm256_or_ps (_mm256_and_ps (odd, cosineValue), _mm256_andnot_ps (odd, sineValue));
    return _mm256_xor_ps (value, flip);
}

__attribute__ ((target ("avx2"))) void foldEight (float* values) noexcept
{
    const __m256 input = _mm256_loadu_ps (values);
    const __m256 tenth = _mm256_set1_ps (0.1f);
    __m256 s = sine8 (input);
    __m256 s2 = _mm256_mul_ps (s, s);
    __m256 s4 = _mm256_mul_ps (s2, s2);
    __m256 t = _mm256_sub_ps (_mm256_add_ps (_mm256_mul_ps (s4, s4), s), tenth);

    s = sine8 (t);
    s2 = _mm256_mul_ps (s, s);
    t = _mm256_sub_ps (_mm256_add_ps (_mm256_mul_ps (s2, s2), s), tenth);

    s = sine8 (t);
    t = _mm256_sub_ps (_mm256_add_ps (_mm256_mul_ps (s, s), s), tenth);
    _mm256_storeu_ps (values, t);

    const __m256 magnitude = _mm256_andnot_ps (_mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (0x80000000u))), input);
    int outside = _mm256_movemask_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (SineFold::largestReducedInput), _CMP_NLE_UQ));
    if (outside != 0)
    {
        float in[8];
        _mm256_storeu_ps (in, input);
        for (int lane = 0; lane < 8; ++lane)
            if ((outside >> lane) & 1)
                values[lane] = foldWith (in[lane], librarySine);
    }
}

const bool processorHasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif
} // namespace

namespace SineFold
{
float foldWithLibrarySine (float value) noexcept
{
    return foldWith (value, librarySine);
}

void foldAllNarrow (float* values, int count) noexcept
{
#if K307_SINE_FOLD_SSE2
    overLanes<4> (values, count, [] (float* four)
    {
        const __m128 input = _mm_loadu_ps (four);
        _mm_storeu_ps (four, fold4 (input));
        if (const int outside = outsideLanes4 (input))
        {
            float in[4];
            _mm_storeu_ps (in, input);
            for (int lane = 0; lane < 4; ++lane)
                if ((outside >> lane) & 1)
                    four[lane] = foldWith (in[lane], librarySine);
        }
    });
#else
    for (int i = 0; i < count; ++i)
        values[i] = fold (values[i]);
#endif
}

bool wideFormAvailable() noexcept
{
#if K307_SINE_FOLD_WIDE
    return processorHasAvx2;
#else
    return false;
#endif
}

void foldAllWide (float* values, int count) noexcept
{
#if K307_SINE_FOLD_WIDE
    if (processorHasAvx2)
    {
        overLanes<8> (values, count, [] (float* eight) { foldEight (eight); });
        return;
    }
#endif
    foldAllNarrow (values, count);
}

void foldAll (float* values, int count) noexcept
{
    if (wideFormAvailable())
        foldAllWide (values, count);
    else
        foldAllNarrow (values, count);
}

float fold (float value) noexcept
{
#if K307_SINE_FOLD_SSE2
    float four[4] { value, 0.0f, 0.0f, 0.0f };
    foldAllNarrow (four, 4);
    return four[0];
#else
    return foldWith (value, [] (float x) { return sine (x); });
#endif
}

float sine (float x) noexcept
{
    if (! (std::abs (x) <= largestReducedInput))
        return std::sin (x);
#if K307_SINE_FOLD_SSE2
    float out[4];
    _mm_storeu_ps (out, sine4 (_mm_set1_ps (x)));
    return out[0];
#else
    // The same arithmetic, one value at a time.
    const float half = std::copysign (0.5f, x);
    const auto quadrant = static_cast<int> (x * twoOverPi + half);
    const auto q = static_cast<float> (quadrant);
    float r = x - q * halfPi1;
    r = r - q * halfPi2;
    r = r - q * halfPi3;
    const float z = r * r;
    float ps = sine2 * z + sine1;
    ps = ps * z + sine0;
    ps = ps * z;
    const float sineValue = r * ps + r;
    float pc = cosine2 * z + cosine1;
    pc = pc * z + cosine0;
    pc = pc * (z * z);
    const float cosineValue = (1.0f - 0.5f * z) + pc;
    const float value = (quadrant & 1) != 0 ? cosineValue : sineValue;
    return (quadrant & 2) != 0 ? -value : value;
#endif
}
} // namespace SineFold
