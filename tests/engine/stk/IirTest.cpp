/*
 * Checks a recursive filter against a plain direct-form calculation that keeps the whole input and
 * output and uses the coefficients as given. The filter stores its coefficients divided by the
 * leading denominator value, so agreement shows that this scaling leaves the output unchanged up
 * to rounding. Other tests swap coefficients while running, to see which history survives, and
 * pass invalid vectors, to see that the error is thrown and the previous coefficients stay in
 * force.
 */
#include <gtest/gtest.h>

#include "engine/stk/DSPContext.h"
#include "engine/stk/Iir.h"
#include "support/CerrCapture.h"

#include <cmath>
#include <vector>

namespace
{
// Produces the same pseudo-random sequence on each run, so a failure can be repeated. The length
// must be at least 1, because the first element is overwritten at the end.
std::vector<double> testSignal (int length)
{
    std::vector<double> x;
    uint32_t state = 12345;
    for (int i = 0; i < length; ++i)
    {
        // Relies on unsigned arithmetic wrapping modulo 2^32, which is well defined.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves a 24-bit value; dividing by 2^24 and subtracting 0.5 maps
        // it to the range from -0.5 up to, but not including, 0.5.
        x.push_back (static_cast<double> (state >> 8) / static_cast<double> (1u << 24) - 0.5);
    }
    x[0] = 1.0; // starts with an impulse
    return x;
}

/** Textbook direct form I: a0 y[n] = sum b[i] x[n-i] - sum_{i>=1} a[i] y[n-i]; coefficients may change at
    sample `switchAt` (histories kept). */
std::vector<double> reference (const std::vector<double>& x, std::vector<double> b, std::vector<double> a,
                               size_t switchAt = SIZE_MAX, std::vector<double> b2 = {}, std::vector<double> a2 = {})
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        // The swap happens before output n is computed, so that sample already uses the new set.
        // The default SIZE_MAX is beyond the reach of n, which means no swap.
        if (n == switchAt)
        {
            b = b2;
            a = a2;
        }
        double acc = 0.0;
        // The i <= n limit treats everything before the first sample as zero, matching a filter
        // that starts with empty history.
        for (size_t i = 0; i < b.size() && i <= n; ++i)
            acc += b[i] * x[n - i];
        for (size_t i = 1; i < a.size() && i <= n; ++i)
            acc -= a[i] * y[n - i];
        y[n] = acc / a[0];
    }
    return y;
}
} // namespace

TEST (Iir, MatchesDirectFormReference)
{
    struct Case
    {
        const char* name;
        std::vector<double> b, a;
    };

    // The rows vary the two lengths independently, including numerators longer and shorter than
    // the denominator, and use leading values other than 1 to involve the scaling.
    const Case cases[] = {
        { "pass-through", { 1.0 }, { 1.0 } },
        { "two-point mean with feedback", { 1.0, 1.0 }, { 2.0, 1.0 } },
        { "biquad low-pass", { 0.0200833656, 0.0401667312, 0.0200833656 }, { 1.0, -1.5610180758, 0.6413515381 } },
        { "one-pole, a0 = 4", { 0.4 }, { 4.0, -3.6 } },
        { "FIR longer than feedback", { 0.1, -0.2, 0.3, -0.4, 0.5, 0.2 }, { 1.0, 0.25 } },
        { "fifth order", { 0.002, 0.01, 0.02, 0.02, 0.01, 0.002 }, { 1.0, -3.1, 4.1, -2.85, 1.03, -0.155 } },
    };

    const auto x = testSignal (400);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        stk::DSPContext context;
        stk::Iir filter (&context);
        filter.setCoefficients (tc.b, tc.a);

        const auto expected = reference (x, tc.b, tc.a);
        // The tolerance grows with the expected value, since rounding error in the feedback scales
        // with the size of the output.
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (filter.tick (x[n]), expected[n], 1e-12 * (1.0 + std::abs (expected[n]))) << "sample " << n;
        EXPECT_NEAR (filter.lastOut(), expected.back(), 1e-12);
    }
}

TEST (Iir, NormalisesByLeadingCoefficient)
{
    stk::DSPContext context;
    stk::Iir filter (&context);
    filter.setNumerator ({ 1.0, 1.0 });
    filter.setDenominator ({ 2.0, 1.0 });
    // The numerator was set first, while the leading value was still 1, so setDenominator has to
    // rescale it afterwards: 1 / 2 = 0.5.
    EXPECT_EQ (filter.getNumerator(), (std::vector<double> { 0.5, 0.5 }));
    // The leading value itself is kept as 2.0 while the rest is divided by it. Code that reads
    // this vector back must not expect a[0] to be 1.
    EXPECT_EQ (filter.getDenominator(), (std::vector<double> { 2.0, 0.5 }));

    // y[n] = 0.5 x[n] + 0.5 x[n-1] - 0.5 y[n-1]
    EXPECT_DOUBLE_EQ (filter.tick (1.0), 0.5);
    // 0.5 * 0 + 0.5 * 1 - 0.5 * 0.5 = 0.25; the next output has only feedback left, -0.5 * 0.25 =
    // -0.125.
    EXPECT_DOUBLE_EQ (filter.tick (0.0), 0.25);
    EXPECT_DOUBLE_EQ (filter.tick (0.0), -0.125);
}

TEST (Iir, CoefficientChangeKeepsHistoryOnlyWhenCountsStay)
{
    const auto x = testSignal (100);
    const std::vector<double> b1 { 0.3, 0.2, 0.1 }, a1 { 1.0, -0.5, 0.1 };
    const std::vector<double> b2 { 0.1, 0.6, 0.3 }, a2 { 1.0, 0.2, -0.3 };

    stk::DSPContext context;
    stk::Iir same (&context);
    same.setCoefficients (b1, a1);
    const auto expected = reference (x, b1, a1, 40, b2, a2);
    for (size_t n = 0; n < x.size(); ++n)
    {
        // Must come before tick 40 to line up with the switch point given to the reference.
        if (n == 40)
            same.setCoefficients (b2, a2); // same counts: the filter carries on from its history
        ASSERT_NEAR (same.tick (x[n]), expected[n], 1e-12) << "sample " << n;
    }

    stk::Iir longer (&context);
    longer.setCoefficients (b1, a1);
    for (size_t n = 0; n < 40; ++n)
        longer.tick (x[n]);

    // A new numerator count restarts the input history at 0; the output history stays.
    longer.setNumerator ({ 0.0, 1.0, 1.0, 1.0 });
    const auto before = reference (std::vector<double> (x.begin(), x.begin() + 40), b1, a1);
    // With zero input and an emptied input history the numerator contributes nothing, leaving only
    // feedback: -(-0.5) * y[39] - 0.1 * y[38]. If old inputs had survived, the new 1.0
    // coefficients would add them here.
    EXPECT_NEAR (longer.tick (0.0), 0.5 * before[39] - 0.1 * before[38], 1e-15);
}

TEST (Iir, NewFilterPassesInput)
{
    stk::DSPContext context;
    stk::Iir filter (&context);
    // Exact equality holds because a fresh filter multiplies by 1 and has no feedback.
    for (double v : { 1.0, -2.5, 1e-30, 123456.0 })
        EXPECT_EQ (filter.tick (v), v);

    stk::StkFrames frames;
    frames.resize (4, 1, 0.75);
    filter.tick (frames);
    EXPECT_EQ (frames[3], 0.75);
    EXPECT_EQ (filter.lastOut(), 0.75);
}

TEST (Iir, ImpossibleCoefficientsThrowWithTheirTexts)
{
    struct Case
    {
        std::vector<double> b, a;
        bool numerator;
        const char* message;
    };

    const Case cases[] = {
        { {}, { 1.0 }, true, "Iir::setNumerator: coefficient vector must have size > 0!" },
        { { 1.0 }, {}, false, "Iir::setDenominator: coefficient vector must have size > 0!" },
        { { 1.0 }, { 0.0, 0.5 }, false, "Iir::setDenominator: a[0] coefficient cannot == 0!" },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.message);
        stk::DSPContext context;
        stk::Iir filter (&context);
        // Coefficients that differ from the pass-through default make it visible if a rejected
        // call resets or partly overwrites them.
        filter.setCoefficients ({ 0.5, 0.5 }, { 1.0, 0.25 });

        CerrCapture capture;
        try
        {
            if (tc.numerator)
                filter.setNumerator (tc.b);
            else
                filter.setDenominator (tc.a);
            ADD_FAILURE() << "no exception";
        }
        catch (stk::StkError& error)
        {
            EXPECT_EQ (error.getMessage(), tc.message);
            EXPECT_EQ (error.getType(), stk::StkError::FunctionArgument);
        }
        // The same text is printed and carried by the exception, because printErrors is on by
        // default.
        EXPECT_EQ (capture.text(), std::string ("\n") + tc.message + "\n\n");

        // The rejected call left the filter as it was.
        EXPECT_EQ (filter.getNumerator(), (std::vector<double> { 0.5, 0.5 }));
        EXPECT_EQ (filter.getDenominator(), (std::vector<double> { 1.0, 0.25 }));
    }

    // Printing off: still thrown, nothing printed.
    stk::DSPContext quiet;
    quiet.printErrors = false;
    stk::Iir filter (&quiet);
    CerrCapture capture;
    EXPECT_THROW (filter.setDenominator ({ 0.0 }), stk::StkError);
    EXPECT_EQ (capture.text(), "");
}
