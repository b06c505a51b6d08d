#include <gtest/gtest.h>

#include "engine/BiquadFilter.h"

#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <vector>

TEST (BiquadFilter, SetCoefficientsNormalisesByA0)
{
    BiquadFilter filter;
    // The fourth argument is a0, which divides the other five and isn't stored: 2, 4, 6, 1, 0.5
    // over 2 give the values below. With a0 = 0 there is nothing to divide by, and the five become
    // zero.
    filter.setCoefficients (2.0, 4.0, 6.0, 2.0, 1.0, 0.5);
    ASSERT_EQ (filter.coefficients.size(), 5);
    const double expected[] { 1.0, 2.0, 3.0, 0.5, 0.25 };
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ (filter.coefficients[i], expected[i]);

    filter.setCoefficients (1.0, 2.0, 3.0, 0.0, 1.0, 1.0);
    for (auto v : filter.coefficients)
        EXPECT_EQ (v, 0.0);
}

TEST (BiquadFilter, NewFilterIsIdentityAndPreparedGlideHasItsTimeConstant)
{
    BiquadFilter filter;
    double data[4] { 0.1, -0.2, 0.3, 0.4 };
    filter.process (data, data, 4);
    EXPECT_DOUBLE_EQ (data[0], 0.1);
    EXPECT_DOUBLE_EQ (data[3], 0.4);

    // A pure gain of 0.5 as target: b0 glides from 1 toward 0.5 with a time constant of about 22.7 ms.
    for (double fs : { 44100.0, 96000.0 })
    {
        BiquadFilter f;
        f.setCoefficients (0.5, 0.0, 0.0, 1.0, 0.0, 0.0);
        f.prepare ({ fs, 512, 1 });

        // The time constant is fs / 44.1 samples, so 1000 at 44.1 kHz and 2177 at 96 kHz.
        const int tau = static_cast<int> (std::round (fs / (0.001 * 44100.0)));
        std::vector<double> ones (static_cast<size_t> (tau), 1.0);
        f.process (ones.data(), ones.data(), tau);
        // The input is constantly 1, so the output is b0 itself. After one time constant 63.2 % of
        // the way from 1 to 0.5 is covered, which puts the last sample near 0.684.
        const double coveredFraction = (1.0 - ones.back()) / 0.5;
        EXPECT_NEAR (coveredFraction, 1.0 - std::exp (-1.0), 0.01) << fs;
    }
}

TEST (BiquadFilter, SnapToZeroClearsTinyAndNonFiniteStates)
{
    struct Case
    {
        double input;
        bool cleared;
    };

    const Case cases[] { { 1e-9, true }, { -9e-9, true }, { 1e-7, false }, { -0.5, false },
                         { std::numeric_limits<double>::quiet_NaN(), true },
                         { std::numeric_limits<double>::infinity(), true } };

    for (const auto& c : cases)
    {
        // A one-sample delay (b1 = 1) leaves the input in the state.
        BiquadFilter filter;
        filter.setCoefficients (0.0, 1.0, 0.0, 1.0, 0.0, 0.0);
        filter.prepare ({ 44100.0, 16, 1 });
        // Setting the smoothers straight to their targets skips the glide, so b1 is exactly 1 from
        // the first sample.
        for (auto& s : filter.smoothers)
            s.setCurrentValue (0.0);
        filter.smoothers[1].setCurrentValue (1.0);

        double x = c.input;
        filter.process (&x, &x, 1);

        double next = 0.0;
        // With silence going in, the output is whatever state survived the first block: the
        // earlier input, or 0 if it was cleared.
        filter.process (&next, &next, 1);

        if (c.cleared)
            EXPECT_EQ (next, 0.0) << c.input;
        else
            EXPECT_DOUBLE_EQ (next, c.input);
    }
}

TEST (BiquadFilter, GlidingSecondOrderBlockEqualsTheSmootherStepsSampleBySample)
{
    // New designs every few blocks, long and short blocks, a glide that ends in a snap within a block and a
    // smoother value that is no number: the block loop gives the per-sample smoother steps exactly.
    BiquadFilter filter, reference;
    for (auto* f : { &filter, &reference })
    {
        f->setCoefficients (0.9, -1.7, 0.8, 1.0, -1.6, 0.7);
        f->prepare ({ 48000.0, 2048, 1 });
    }

    const int lengths[] { 512, 2048, 7, 1, 300 };
    double state[2] { 0.0, 0.0 };
    for (int b = 0; b < 200; ++b)
    {
        if (b % 4 == 0 && b < 120)
        {
            const double d = 0.01 * std::sin (0.7 * b);
            for (auto* f : { &filter, &reference })
                f->setCoefficients (0.9 + d, -1.7, 0.8 - d, 1.0, -1.6 + d, 0.7);
        }
        if (b == 150)
            for (auto* f : { &filter, &reference })
                f->smoothers[2].current = std::nan ("");
        if (b == 170 || b == 185)
        {
            // One coefficient a step within reach of its snap, another far from its target: the first snaps
            // early in the block and rests while the other glides on.
            const double* c = filter.coefficients.getRawDataPointer();
            const double moved[] { c[0] + 1.5e-6, c[1], c[2], c[3] + (b == 170 ? 0.01 : -0.01), c[4] };
            for (auto* f : { &filter, &reference })
                f->setCoefficients (moved[0], moved[1], moved[2], 1.0, moved[3], moved[4]);
        }

        const int n = lengths[b % 5];
        std::vector<double> data ((size_t) n), expected ((size_t) n);
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = expected[(size_t) i] = std::sin (0.01 * (b * 2048 + i));

        filter.process (data.data(), data.data(), n);
        filter.snapToZero();

        auto& sm = reference.smoothers;
        const double* c = reference.coefficients.getRawDataPointer();
        for (auto& x : expected)
        {
            const double b0 = sm[0].getNextValue (c[0]), b1 = sm[1].getNextValue (c[1]), b2 = sm[2].getNextValue (c[2]);
            const double a1 = sm[4].getNextValue (c[3]), a2 = sm[5].getNextValue (c[4]);
            const double y = b0 * x + state[0];
            state[0] = b1 * x - a1 * y + state[1];
            state[1] = b2 * x - a2 * y;
            x = y;
        }
        for (auto& v : state) // the filter's snap of its state at the end of a block
            if (! (v < -(double) 1.0e-8f || v > (double) 1.0e-8f) || ! std::isfinite (v))
                v = 0.0;

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (data[(size_t) i], expected[(size_t) i]) << "block " << b << " sample " << i;
        for (int k : { 0, 1, 2, 4, 5 })
            ASSERT_EQ (filter.smoothers[k].current, sm[k].current) << b;
    }
}

namespace
{
/** Ten stereo sections on their own, designed, some gliding toward new designs (one close to its snap), some
    resting, one bypassed: the fanned-out and side-by-side passes over them. */
struct SectionSet
{
    SectionSet()
    {
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 2; ++c)
            {
                auto& f = filters[k][c];
                design (f, k, c, 0.0);
                f.prepare ({ 48000.0, 512, 1 });
            }
    }

    static void design (BiquadFilter& f, int k, int c, double change)
    {
        const double d = 0.01 * (k + 1) + 0.002 * c + change;
        f.setCoefficients (0.9 + d, -1.7 + 0.5 * d, 0.8 - d, 1.0, -1.6 + d, 0.7 - 0.5 * d);
    }

    void newDesigns (int block)
    {
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 2; ++c)
            {
                // Sections 0, 3, 4 and 7 glide block after block, 5 moves by a step near its snap, the rest rest.
                if (k == 0 || k == 3 || k == 4 || k == 7)
                    design (filters[k][c], k, c, 0.003 * std::sin (0.9 * block + k));
                else if (k == 5 && block % 3 == 0)
                    design (filters[k][c], k, c, 1.5e-6 * (block % 2 == 0 ? 1.0 : -1.0));
            }
        filters[8][1].bypassed = block > 6;
    }

    static constexpr int count = 10;
    BiquadFilter filters[count][2];
};

void runBoth (SectionSet& set, std::vector<std::vector<double>>& buffers, const std::vector<double>& input, int block,
              int numSamples)
{
    BiquadFilter* lefts[SectionSet::count];
    BiquadFilter* rights[SectionSet::count];
    for (int k = 0; k < SectionSet::count; ++k)
    {
        lefts[k] = &set.filters[k][0];
        rights[k] = &set.filters[k][1];
    }

    // The fanned-out pass (five cascades of two), the side-by-side pass (ten channel pairs), and the sections in
    // series (runs of two to four, and all ten, with the magnitudes entering each), in turn.
    double* outs[2 * SectionSet::count];
    for (size_t b = 0; b < buffers.size(); ++b)
        outs[b] = buffers[b].data();
    if (block % 3 == 2)
    {
        std::copy (input.begin(), input.begin() + numSamples, buffers[0].begin());
        std::copy (input.begin() + numSamples, input.end(), buffers[1].begin());
        const int runs[] { 2, 3, 4, 1 };
        int start = 0;
        for (int run : runs)
        {
            BiquadFilter::processStereoSections (lefts + start, rights + start, run, outs[0], outs[1], numSamples,
                                                 buffers[2].data() + numSamples + start);
            start += run;
        }
        std::copy (input.begin(), input.begin() + numSamples, buffers[3].begin());
        std::copy (input.begin() + numSamples, input.end(), buffers[4].begin());
        BiquadFilter::processStereoSections (lefts, rights, SectionSet::count, outs[3], outs[4], numSamples,
                                             buffers[5].data() + numSamples);
    }
    else if (block % 3 == 1)
    {
        BiquadFilter::processStereoSectionsFannedOut (lefts, rights, 5, 2, input.data(), input.data() + numSamples,
                                                      outs, outs + 5, numSamples);

        // Five single sections fanned out, four of them resting (in quads) and the fifth gliding (in turn far
        // from its snap, and near it), so that the pair runs alongside the resting quads.
        const int singles[] { 1, 2, 6, 9, block % 6 == 1 ? 0 : 5 };
        BiquadFilter* singleLefts[5];
        BiquadFilter* singleRights[5];
        for (int g = 0; g < 5; ++g)
        {
            singleLefts[g] = lefts[singles[g]];
            singleRights[g] = rights[singles[g]];
        }
        BiquadFilter::processStereoSectionsFannedOut (singleLefts, singleRights, 5, 1, input.data(),
                                                      input.data() + numSamples, outs + 10, outs + 15, numSamples);
    }
    else
    {
        for (size_t b = 0; b < buffers.size(); ++b)
            std::copy (input.begin() + (b % 2 == 0 ? 0 : numSamples), input.begin() + (b % 2 == 0 ? numSamples : 2 * numSamples),
                       buffers[b].begin());
        BiquadFilter::processStereoSectionsSideBySide (lefts, rights, SectionSet::count, outs, outs + SectionSet::count,
                                                       numSamples);

        // Five of them again, so that the section left over runs alongside the quads: four resting and one
        // gliding, or two gliding, two resting and a fifth gliding.
        const int fourResting[] { 1, 2, 6, 9, 0 }, twoGliding[] { 0, 3, 1, 2, 4 };
        const int* singles = block % 6 == 3 ? twoGliding : fourResting;
        BiquadFilter* singleLefts[5];
        BiquadFilter* singleRights[5];
        for (int g = 0; g < 5; ++g)
        {
            singleLefts[g] = lefts[singles[g]];
            singleRights[g] = rights[singles[g]];
        }
        BiquadFilter::processStereoSectionsSideBySide (singleLefts, singleRights, 5, outs, outs + SectionSet::count,
                                                       numSamples);
    }
}
} // namespace

// The wide forms choose speed, never results: with two stereo sections in one register the fanned-out,
// side-by-side and series passes give the same bits (and magnitudes) as two lanes at a time, through glides,
// snaps, rests and a bypass.
TEST (BiquadFilter, WideFormsGiveTheSameBitsAsPairs)
{
    if (! BiquadFilter::wideFormsInUse())
        GTEST_SKIP() << "this processor has no AVX: only the two-lane forms run";

    SectionSet wide, pairs;
    std::mt19937 random (4);
    std::normal_distribution<double> noise (0.0, 0.4);
    const int lengths[] { 512, 37, 200, 1, 3, 64 };
    for (int block = 0; block < 60; ++block)
    {
        const int n = lengths[block % 6];
        std::vector<double> input ((size_t) (2 * n));
        for (auto& x : input)
            x = noise (random);

        // Room beyond the samples for the magnitudes of the series passes.
        std::vector<std::vector<double>> a (2 * SectionSet::count, std::vector<double> ((size_t) n + 16)), b = a;
        for (auto* set : { &wide, &pairs })
            set->newDesigns (block);

        BiquadFilter::allowWideForms (true);
        runBoth (wide, a, input, block, n);
        BiquadFilter::allowWideForms (false);
        runBoth (pairs, b, input, block, n);
        BiquadFilter::allowWideForms (true);

        for (size_t ch = 0; ch < a.size(); ++ch)
            ASSERT_EQ (std::memcmp (a[ch].data(), b[ch].data(), sizeof (double) * a[ch].size()), 0)
                << "block " << block << " buffer " << ch;
        for (int k = 0; k < SectionSet::count; ++k)
            for (int c = 0; c < 2; ++c)
                for (int sm : { 0, 1, 2, 4, 5 })
                    ASSERT_EQ (wide.filters[k][c].smoothers[sm].current, pairs.filters[k][c].smoothers[sm].current);
    }
}
