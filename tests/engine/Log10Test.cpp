#include <gtest/gtest.h>

#include "engine/Log10.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0 || (std::isnan (a) && std::isnan (b));
}
} // namespace

TEST (Log10, GivesStdLog10BitForBit)
{
    // Edges of the split (powers of two, just below and above 1, the smallest and largest normal numbers), the
    // numbers it hands on (zero, negative, subnormal, infinite, NaN), and random numbers of every exponent.
    const double edges[] { 1.0, 2.0, 0.5, 10.0, 0.1, std::nextafter (1.0, 0.0), std::nextafter (1.0, 2.0), 1.0e-5,
                           std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), 1.0e-310, 0.0, -0.0, -1.0,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN() };
    for (double x : edges)
        EXPECT_TRUE (sameBits (log10Of (x), std::log10 (x))) << x;

    std::mt19937_64 random (5);
    for (int i = 0; i < 2000000; ++i)
    {
        std::uint64_t bits = random() & 0x7fffffffffffffffull;
        double x;
        std::memcpy (&x, &bits, sizeof (x));
        if (i % 2 == 1) // mostly the range of levels and gains
            x = std::ldexp (1.0 + (double) (random() >> 11) * 0x1p-53, (int) (random() % 60) - 45);
        ASSERT_TRUE (sameBits (log10Of (x), std::log10 (x))) << x;
    }
}
