#include "engine/SineFold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
/** Distance in units in the last place of the single-precision result. */
double ulpsFrom (float value, double exact)
{
    const double spacing = std::ldexp (1.0, std::ilogb (std::max (std::abs (exact), (double) std::numeric_limits<float>::min())) - 23);
    return std::abs ((double) value - exact) / spacing;
}

std::vector<float> testInputs()
{
    std::vector<float> x;
    // Denormal-small, tiny and zero of both signs.
    for (float v : { 1.0e-45f, 7.0e-42f, 1.1754942e-38f, 1.0e-30f, 1.0e-8f, 0.0f })
    {
        x.push_back (v);
        x.push_back (-v);
    }
    // Dense over the folds' own range and around full scale, then sparse out to the limit.
    for (int i = -200000; i <= 200000; ++i)
        x.push_back ((float) i * 1.0e-5f);
    std::mt19937 random (29);
    std::uniform_real_distribution<float> wide (-SineFold::largestReducedInput, SineFold::largestReducedInput);
    for (int i = 0; i < 200000; ++i)
        x.push_back (wide (random));
    // Multiples of pi / 2, where the reduction leaves the least.
    for (int k = -5000; k <= 5000; ++k)
        x.push_back ((float) (k * 1.5707963267948966));
    for (float v : { SineFold::largestReducedInput, std::nextafter (SineFold::largestReducedInput, 0.0f) })
    {
        x.push_back (v);
        x.push_back (-v);
    }
    return x;
}
} // namespace

// The sine keeps its accuracy over all of its range: within 1.6 units in the last place of the true sine of
// the single-precision input, and within 1e-7 absolutely, from denormal-small values to the limit.
TEST (SineFold, SineIsWithinOnePointSixUnitsInTheLastPlace)
{
    double worstUlps = 0.0, worstAbsolute = 0.0;
    float worstAt = 0.0f;
    for (float x : testInputs())
    {
        const double exact = std::sin ((double) x);
        const float approximation = SineFold::sine (x);
        const double absolute = std::abs ((double) approximation - exact);
        worstAbsolute = std::max (worstAbsolute, absolute);
        // Near a zero of the sine the relative measure says nothing: the absolute error counts there.
        if (std::abs (exact) > 1.0e-3 && ulpsFrom (approximation, exact) > worstUlps)
        {
            worstUlps = ulpsFrom (approximation, exact);
            worstAt = x;
        }
    }
    EXPECT_LE (worstUlps, 1.6) << "at " << worstAt;
    EXPECT_LT (worstAbsolute, 1.0e-7);

    // A denormal comes back as it is (sin x = x there); beyond the limit the library's sine takes over.
    EXPECT_EQ (SineFold::sine (1.0e-45f), 1.0e-45f);
    EXPECT_EQ (SineFold::sine (-0.0f), 0.0f);
    for (float x : { 1.0e4f, -3.0e7f, 1.0e38f })
        EXPECT_EQ (SineFold::sine (x), std::sin (x)) << x;
    EXPECT_TRUE (std::isnan (SineFold::sine (std::numeric_limits<float>::infinity())));
    EXPECT_TRUE (std::isnan (SineFold::sine (std::numeric_limits<float>::quiet_NaN())));
}

// The three folds stay close to the folds with the library's sine over the whole input range (each fold can
// multiply a difference of its sine by up to 9), and are the library's own beyond the limit and for
// infinities and NaN.
TEST (SineFold, FoldsStayWithinTwoMillionthsOfTheLibrarysFolds)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    for (float x : testInputs())
    {
        const double difference = std::abs ((double) SineFold::fold (x) - (double) SineFold::foldWithLibrarySine (x));
        if (difference > worst)
        {
            worst = difference;
            worstAt = x;
        }
    }
    EXPECT_LT (worst, 2.0e-6) << "at " << worstAt;
    std::printf ("largest difference of the folds: %.3g at %.9g\n", worst, (double) worstAt);

    for (float x : { 8192.5f, -1.0e6f, 3.0e38f })
        EXPECT_EQ (SineFold::fold (x), SineFold::foldWithLibrarySine (x)) << x;
    EXPECT_TRUE (std::isnan (SineFold::fold (std::numeric_limits<float>::infinity())));
    EXPECT_TRUE (std::isnan (SineFold::fold (std::numeric_limits<float>::quiet_NaN())));
}

// Run-time dispatch chooses speed, never results: the four-lane and eight-lane forms give the same bits, and
// a value gives the same bits wherever it sits in a block (also in a last, shorter part).
TEST (SineFold, EveryFormGivesTheSameBitsWhereverAValueSits)
{
    auto inputs = testInputs();
    inputs.push_back (std::numeric_limits<float>::infinity());
    inputs.push_back (std::numeric_limits<float>::quiet_NaN());
    inputs.push_back (-2.0e9f);

    auto narrow = inputs, wide = inputs, dispatched = inputs;
    SineFold::foldAllNarrow (narrow.data(), (int) narrow.size());
    SineFold::foldAllWide (wide.data(), (int) wide.size());
    SineFold::foldAll (dispatched.data(), (int) dispatched.size());

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const float one = SineFold::fold (inputs[i]);
        ASSERT_EQ (std::memcmp (&narrow[i], &one, sizeof (float)), 0) << inputs[i];
        ASSERT_EQ (std::memcmp (&wide[i], &one, sizeof (float)), 0) << inputs[i];
        ASSERT_EQ (std::memcmp (&dispatched[i], &one, sizeof (float)), 0) << inputs[i];
    }

    // Shifted by one value, and in blocks of odd lengths, nothing changes.
    for (int offset : { 1, 3, 5, 7 })
    {
        std::vector<float> shifted (inputs.begin() + offset, inputs.begin() + offset + 1001);
        SineFold::foldAll (shifted.data(), (int) shifted.size());
        for (size_t i = 0; i < shifted.size(); ++i)
            ASSERT_EQ (std::memcmp (&shifted[i], &narrow[i + (size_t) offset], sizeof (float)), 0) << offset;
    }

    if (! SineFold::wideFormAvailable())
        GTEST_SKIP() << "this processor has no AVX2: only the four-lane form ran";
}
