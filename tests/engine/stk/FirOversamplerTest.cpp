#include <gtest/gtest.h>

#include "engine/stk/FirOversampler.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Runs a signal up and down through the oversampler in the given block sizes; returns every channel. */
std::vector<std::vector<double>> upThenDown (FirOversampler& os, const std::vector<std::vector<double>>& input,
                                             const std::vector<int>& blockSizes, int maxBlock)
{
    const int channels = static_cast<int> (input.size());
    std::vector<std::vector<double>> out (input.size());
    juce::AudioBuffer<double> work (channels, maxBlock * os.getFactor());

    size_t position = 0;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<double> block (channels, size);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                block.setSample (ch, i, input[static_cast<size_t> (ch)][position + static_cast<size_t> (i)]);

        os.processUp (block, work);
        os.processDown (block, work);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                out[static_cast<size_t> (ch)].push_back (block.getSample (ch, i));
        position += static_cast<size_t> (size);
    }
    return out;
}

double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (FirOversampler, DesignHas82SymmetricTapsSummingToOne)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        FirOversampler os;
        os.prepare ({ rate, 512, 2 });

        for (int f = 0; f < 2; ++f)
        {
            const auto& c = os.getFilter (f).getCoefficients();
            ASSERT_EQ (c.size(), 82u);
            EXPECT_EQ (os.getFilter (f).getLength(), 82);
            EXPECT_EQ (c[0], 0.0); // leading pad

            double sum = 0.0;
            for (size_t i = 1; i < 82; ++i)
            {
                sum += c[i];
                EXPECT_NEAR (c[i], c[82 - i], 1e-15) << "tap " << i;
                EXPECT_LE (c[i], c[41]);
            }
            EXPECT_NEAR (sum, 1.0, 1e-7);
        }
        EXPECT_EQ (os.getFilter (0).getCoefficients(), os.getFilter (1).getCoefficients());
    }
}

TEST (FirOversampler, HoldRepeatsEachSampleAndFillsTheWholeWorkBuffer)
{
    FirOversampler os;
    os.prepare ({ 48000.0, 4, 1 });

    juce::AudioBuffer<double> in (1, 3), out (1, 8);
    in.setSample (0, 0, 1.0);
    in.setSample (0, 1, 2.0);
    in.setSample (0, 2, 0.1);
    const double* before = out.getReadPointer (0);

    os.processUp (in, out);
    ASSERT_EQ (out.getNumChannels(), 1);
    ASSERT_EQ (out.getNumSamples(), 8); // maximum block x factor
    const double expected[] = { 1.0, 1.0, 2.0, 2.0, 0.1f, 0.1f, 0.0, 0.0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (0, i), expected[i]) << i;
    EXPECT_EQ (out.getReadPointer (0), before); // a buffer of the right size is reused, not reallocated
}

TEST (FirOversampler, ConstantSettlesAtUnity)
{
    FirOversampler os;
    os.prepare ({ 48000.0, 64, 1 });
    const auto out = upThenDown (os, { std::vector<double> (640, 1.0) }, std::vector<int> (10, 64), 64);
    for (size_t i = 41; i < out[0].size(); ++i)
        ASSERT_NEAR (out[0][i], 1.0, 1e-6) << i;
    EXPECT_LT (out[0][0], 0.5); // the filter starts empty
}

TEST (FirOversampler, GroupDelayAndGainAcrossTheBand)
{
    // Hold (half a high-rate sample) plus the linear-phase FIR centre (40 high-rate samples) minus the
    // group of two: 19.75 base-rate samples. The hold's own response is cos(pi f / (2 fs)).
    struct Case
    {
        double frequency;
        double firGainDb;  // FIR alone, beyond the hold's response
        double toleranceDb;
    };

    // FIR response of the 81-tap exact-Blackman sinc with its -6 dB point at 22.32 kHz (96 kHz high rate).
    const Case cases[] = { { 1000.0, -0.0011, 0.002 }, { 10000.0, -0.0005, 0.002 }, { 20000.0, -0.117, 0.005 } };
    const double rate = 48000.0;
    const int length = 19 * 512; // whole blocks; the measurement uses samples 4800 .. 9599

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.frequency);
        const double w = 2.0 * pi * tc.frequency / rate;
        std::vector<double> x (static_cast<size_t> (length));
        for (int n = 0; n < length; ++n)
            x[static_cast<size_t> (n)] = 0.5 * std::sin (w * n);

        FirOversampler os;
        os.prepare ({ rate, 512, 1 });
        const auto y = upThenDown (os, { x }, std::vector<int> (length / 512, 512), 512)[0];

        // Least-squares amplitude and phase over 4800 samples (whole periods at all three frequencies).
        double s = 0.0, c = 0.0;
        for (int n = 4800; n < 9600; ++n)
        {
            s += y[static_cast<size_t> (n)] * std::sin (w * n);
            c += y[static_cast<size_t> (n)] * std::cos (w * n);
        }
        const double amplitude = 2.0 * std::hypot (s, c) / 4800.0 / 0.5;
        // Phase lag compared with the expected delay (modulo a whole turn, the period being shorter than it).
        const double lagError = std::remainder (std::atan2 (-c, s) - w * 19.75, 2.0 * pi);
        EXPECT_NEAR (lagError / w, 0.0, 1e-3);

        const double holdDb = toDb (std::cos (pi * tc.frequency / (2.0 * rate)));
        EXPECT_NEAR (toDb (amplitude), holdDb + tc.firGainDb, tc.toleranceDb);
    }
}

TEST (FirOversampler, OutputDoesNotDependOnBlockSplit)
{
    const int maxBlock = 256;
    std::vector<std::vector<double>> x (2, std::vector<double> (6000));
    juce::Random random (99);
    for (auto& channel : x)
        for (auto& v : channel)
            v = random.nextDouble() * 2.0 - 1.0;

    FirOversampler whole, split;
    whole.prepare ({ 44100.0, static_cast<juce::uint32> (maxBlock), 2 });
    split.prepare ({ 44100.0, static_cast<juce::uint32> (maxBlock), 2 });

    std::vector<int> fixed, sizes;
    for (int total = 0; total < 6000; total += maxBlock)
        fixed.push_back (std::min (maxBlock, 6000 - total));
    for (int total = 0; total < 6000;)
    {
        const int size = std::min (random.nextInt (maxBlock + 1), 6000 - total);
        sizes.push_back (size);
        total += size;
    }

    const auto a = upThenDown (whole, x, fixed, maxBlock);
    const auto b = upThenDown (split, x, sizes, maxBlock);
    ASSERT_EQ (a[0].size(), b[0].size());
    EXPECT_EQ (a, b); // bit-identical
}

TEST (FirOversampler, OddCallsHaveDefinedOutcomes)
{
    FirOversampler os;
    os.setFactor (2.7f);
    EXPECT_EQ (os.getFactor(), 2);
    os.setFactor (2.0f);
    os.prepare ({ 48000.0, 64, 2 });

    // Three channels: processDown leaves the output untouched.
    juce::AudioBuffer<double> out (3, 16), in (3, 32);
    out.clear();
    out.setSample (2, 5, 4.0);
    in.clear();
    in.setSample (0, 0, 1.0);
    os.processDown (out, in);
    EXPECT_EQ (out.getSample (0, 0), 0.0);
    EXPECT_EQ (out.getSample (2, 5), 4.0);

    // A block longer than prepared is processed up to the prepared size; more channels than prepared are ignored.
    juce::AudioBuffer<double> big (3, 1000), work;
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 1000; ++i)
            big.setSample (ch, i, 1.0);
    os.processUp (big, work);
    EXPECT_EQ (work.getNumChannels(), 2);
    EXPECT_EQ (work.getNumSamples(), 128);
    EXPECT_EQ (work.getSample (1, 127), 1.0);

    // A shorter oversampled input than the output asks for: only what is there is consumed.
    juce::AudioBuffer<double> shortIn (2, 10), wide (2, 64);
    shortIn.clear();
    wide.clear();
    os.processDown (wide, shortIn);
    EXPECT_EQ (wide.getSample (0, 63), 0.0);

    // Empty blocks.
    juce::AudioBuffer<double> empty (2, 0);
    os.processUp (empty, work);
    os.processDown (empty, work);
    os.resetInterpolators (5);
}
