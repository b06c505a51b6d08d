#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** std::log10 (x) with the same result for every x, taken more cheaply for the positive normal numbers the
    level meters and gain computers feed it: x = 2^k m splits exactly into its exponent and a mantissa m in
    [1, 2) (or [0.5, 1) below 1), and the base-10 logarithm is k log10 (2) + log (m) / ln (10), with log10 (2)
    in two parts and the terms summed in the order the C library's log10 sums them, around the same
    natural logarithm. Zero, negative, subnormal and non-finite x go to std::log10 itself.
*/
inline double log10Of (double x) noexcept
{
    constexpr double inverseLn10 = 4.34294481903251816668e-01;  // 0x3FDBCB7B1526E50E
    constexpr double log10Of2High = 3.01029995663611771306e-01; // 0x3FD34413509F6000
    constexpr double log10Of2Low = 3.69423907715893078616e-13;  // 0x3D59FEF311F12B36

    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    auto high = static_cast<std::int32_t> (bits >> 32);

    if (high < 0x00100000 || high >= 0x7ff00000)
        return std::log10 (x);

    const std::int32_t k = (high >> 20) - 1023;
    const std::int32_t below = k < 0 ? 1 : 0; // a mantissa in [0.5, 1) for numbers below 1
    high = (high & 0x000fffff) | ((0x3ff - below) << 20);
    const auto exponent = static_cast<double> (k + below);

    bits = (static_cast<std::uint64_t> (static_cast<std::uint32_t> (high)) << 32) | (bits & 0xffffffffu);
    double mantissa;
    std::memcpy (&mantissa, &bits, sizeof (mantissa));

    const double z = exponent * log10Of2Low + inverseLn10 * std::log (mantissa);
    return z + exponent * log10Of2High;
}
