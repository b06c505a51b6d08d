/*
 * Checks a filter section against a closed-form response and against its own sample-by-sample
 * form. One helper sets a section up, another sends a sine through a chain of sections in blocks
 * and returns the settled level in dB, which is compared with the formula's magnitude. The other
 * tests cover the length of the gain ramp, the bypass, seeded gain drift, extreme settings,
 * changes from a second thread, and exact equality of block and single-sample processing.
 */
#include <gtest/gtest.h>

#include "engine/API5500.h"
#include "engine/RandomDeviation.h"
#include "support/ToneMeasure.h"

#include <atomic>
#include <complex>
#include <thread>

namespace
{
using Section = API5500<double>;

/** Analytic response of a section: the state-variable filter is the bilinear transform (with prewarping) of
    1 / (s^2 + s / q + 1). */
std::complex<double> analytic (int type, double fc, double q, double G, double probe, double fs)
{
    const double pi = 3.14159265358979323846;
    // Both tangents carry the same frequency warping, so a probe at the corner gives s = j at any
    // sample rate. Then d = j / q and the band-pass magnitude s / d is exactly q.
    const std::complex<double> s (0.0, std::tan (pi * probe / fs) / std::tan (pi * fc / fs));
    const auto d = s * s + s / q + 1.0;
    const auto lp = 1.0 / d, bp = s / d, hp = s * s / d;

    // The shelves reach 1 + G / q at their far end: G = -0.5 with q = 0.5 gives 0, a complete cut
    // at DC for type 2. In the default case bp / q is 1 at the corner, so G = 0.63 gives 1.63,
    // while a negative G counts for a third: -0.8 gives 1 - 0.8 / 3 = 0.733.
    switch (type)
    {
        case 0: return G * lp;
        case 1: return G * hp;
        case 2: return 1.0 + G * lp / q;
        case 3: return 1.0 + G * hp / q;
        case 4: return G * bp;
        default: return G >= 0 ? 1.0 + G * bp / q : 1.0 + G * bp / (3.0 * q);
    }
}

void configure (Section& section, double fs, int type, double fc, double q, double gain, bool smoothed,
                int channels = 2)
{
    // The order matters: the coefficients depend on the sample rate and on the fields, so prepare
    // comes first and updateCoefficients follows the writes. A smoothed gain still glides when
    // this returns, so callers that measure a level must let it settle.
    section.prepare ({ fs, 512, static_cast<juce::uint32> (channels) });
    section.type = type;
    section.frequency = fc;
    section.q = q;
    section.useSmoothedGain = smoothed;
    section.updateCoefficients();
    section.setGain (gain);
}

/** Gain in dB of a chain of sections at a probe frequency, after settling, on channel 0 of a stereo buffer. */
double measureDb (std::initializer_list<Section*> chain, double probe, double fs, double settleSeconds = 0.4)
{
    const int block = 512;
    // The settling part is processed but left out of the measurement. It has to outlast both the
    // filter's transient and the gain ramp of 11025 calls; 0.4 s at 44.1 kHz is 17640 samples.
    const int settle = static_cast<int> (settleSeconds * fs);
    const int measure = 8192;
    const int total = settle + measure;
    const auto input = tone::sine (probe, fs, total);
    std::vector<double> out (static_cast<size_t> (total));
    juce::AudioBuffer<double> buffer (2, block);

    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        // The last block is usually shorter: 17640 + 8192 = 25832 samples leave 232 after fifty
        // full blocks. The final argument lets the buffer keep its memory when it shrinks.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        for (auto* s : chain)
            s->process (buffer);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }

    return tone::toDb (tone::amplitude (out.data() + settle, measure, probe, fs, settle));
}
} // namespace

TEST (API5500, TypeTableMatchesAnalyticResponse)
{
    struct Case
    {
        int type;
        double q, gain;
    };

    // Types 2, 3 and 5 appear with gains of both signs. Type 7 lies beyond the numbered cases and
    // must behave like type 5, which is the formula's default branch.
    const Case cases[] { { 0, 0.5, 1.0 },  { 1, 0.5, 1.0 }, { 2, 0.5, -0.5 }, { 2, 2.0, 0.7 }, { 3, 0.5, -0.5 },
                         { 3, 1.0, 1.0 },  { 4, 2.0, 1.0 }, { 5, 0.5, 0.63 }, { 5, 1.5, -0.8 }, { 7, 1.0, 1.0 } };

    for (double fs : { 44100.0, 96000.0 })
        for (const auto& c : cases)
            for (double probe : { 250.0, 1000.0, 4000.0 })
            {
                // A new section for each probe keeps filter state from one sine out of the next
                // measurement.
                Section section ("test");
                configure (section, fs, c.type, 1000.0, c.q, c.gain, false);

                const double expected = tone::toDb (std::abs (analytic (c.type, 1000.0, c.q, c.gain, probe, fs)));
                EXPECT_NEAR (measureDb ({ &section }, probe, fs, 0.1), expected, 0.05)
                    << "type " << c.type << " q " << c.q << " gain " << c.gain << " probe " << probe << " fs " << fs;
            }
}

TEST (API5500, BandPassPeakIsQAndTypeTwoWithZeroGainIsDry)
{
    Section bandPass ("bp");
    configure (bandPass, 48000.0, 4, 1000.0, 2.0, 1.0, false);
    // With q = 2 and unit gain the band-pass doubles the level at its corner, which is about 6.02
    // dB.
    EXPECT_NEAR (measureDb ({ &bandPass }, 1000.0, 48000.0, 0.2), tone::toDb (2.0), 0.05);

    Section dry ("dry");
    // With G = 0 the term added to the dry signal vanishes, so noise has to come back sample for
    // sample, not merely at the same level.
    configure (dry, 48000.0, 2, 1000.0, 0.5, 0.0, false);
    juce::AudioBuffer<double> buffer (2, 256), original;
    juce::Random r (4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, r.nextDouble() - 0.5);
    original.makeCopyOf (buffer);
    dry.process (buffer);
    for (int i = 0; i < 256; ++i)
        EXPECT_DOUBLE_EQ (buffer.getSample (0, i), original.getSample (0, i));
}

TEST (API5500, ConfiguredLoFiTriple)
{
    for (double fs : { 44100.0, 96000.0 })
    {
        Section low ("lowShelf"), high ("highShelf"), peak ("peak");
        configure (low, fs, 2, 95.0, 0.5, -0.5, true);
        configure (high, fs, 3, 5000.0, 0.5, -0.5, true);
        configure (peak, fs, 5, 800.0, 0.5, 0.63, true);

        auto expected = [fs] (double probe)
        {
            // The sections run in series, so their complex responses multiply. At 30 Hz the low
            // shelf alone gives about -4.7 dB, and at 800 Hz the peak alone gives 1.63, about 4.2
            // dB.
            return tone::toDb (std::abs (analytic (2, 95.0, 0.5, -0.5, probe, fs) * analytic (3, 5000.0, 0.5, -0.5, probe, fs)
                                         * analytic (5, 800.0, 0.5, 0.63, probe, fs)));
        };

        const double at30 = measureDb ({ &low, &high, &peak }, 30.0, fs, 0.6);
        const double at800 = measureDb ({ &low, &high, &peak }, 800.0, fs, 0.6);
        const double at15k = measureDb ({ &low, &high, &peak }, 15000.0, fs, 0.6);

        EXPECT_NEAR (at30, expected (30.0), 0.05);
        EXPECT_NEAR (at800, expected (800.0), 0.05);
        EXPECT_NEAR (at15k, expected (15000.0), 0.05);

        EXPECT_LT (at30, -3.0);    // cut below the low corner
        EXPECT_GT (at800, 1.0);    // lift around 800 Hz
        EXPECT_LT (at15k, -3.0);   // cut above the high corner
    }
}

TEST (API5500, GainRampTakesExactly11025Calls)
{
    struct Case
    {
        double fs;
        int calls;
    };

    // The ramp is counted in calls, not in time: 11025 calls last 250 ms at 44.1 kHz but about 57
    // ms at 192 kHz. At 250 kHz the count is half of that, 5512.5, rounded up.
    for (const auto& c : { Case { 44100.0, 11025 }, Case { 96000.0, 11025 }, Case { 192000.0, 11025 },
                           Case { 250000.0, 5513 } })
    {
        Section section ("ramp");
        configure (section, c.fs, 5, 800.0, 0.5, 0.0, true, 1);
        section.setGain (1.0);

        // Stopping one call short pins the length from both sides: the gain must still be below
        // its target here and exactly on it after one more call.
        for (int i = 0; i < c.calls - 1; ++i)
            section.processSample (0, 0.0);

        EXPECT_LT (section.smoothedGain.getCurrentValue(), 1.0) << c.fs;
        section.processSample (0, 0.0);
        EXPECT_DOUBLE_EQ (section.smoothedGain.getCurrentValue(), 1.0) << c.fs;
    }
}

TEST (API5500, DisabledPassesInputAndRampStillAdvances)
{
    Section section ("off");
    configure (section, 44100.0, 4, 1000.0, 1.0, 1.0, true, 1);
    section.enabled = false;

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (section.processSample (0, 0.3 + i), 0.3 + i);

    // The ramp must move on while the section is off, so that switching it on again doesn't meet a
    // glide that stood still.
    EXPECT_GT (section.smoothedGain.getCurrentValue(), 0.0);
}

TEST (API5500, DriftStaysWithinItsDepthAndIsRepeatableWithASeed)
{
    Section section ("drift");
    section.prepare ({ 44100.0, 512, 1 });
    section.driftDepth = 10.0;

    seedRandomDeviation (1234);
    section.setGain (2.0);
    const double first = section.gain.load();
    // A depth of 10 acts as ten percent and only raises the gain: 2.0 can become anything from 2.0
    // up to, but not including, 2.2.
    EXPECT_GE (first, 2.0);
    EXPECT_LT (first, 2.2);

    // The same seed repeats the same random draw, so the second gain must match the first exactly.
    seedRandomDeviation (1234);
    section.setGain (2.0);
    EXPECT_EQ (section.gain.load(), first);
}

TEST (API5500, OddSettingsAndChannelsGiveFiniteOutput)
{
    // 22050 Hz is half the sample rate, where the tangent in the prewarping has its pole, and
    // 30000 Hz lies beyond it. A q of 0 would divide by zero if used directly.
    for (double f : { 0.0, -100.0, 22050.0, 30000.0, 1e12 })
        for (double q : { 0.0, -1.0, 0.5 })
        {
            Section section ("odd");
            configure (section, 44100.0, 5, f, q, 1.0, false, 1);

            juce::AudioBuffer<double> buffer (3, 256); // more channels than prepared: they pass unchanged
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, std::sin (i * 0.1));
            section.process (buffer);

            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << f << " " << q;
                ASSERT_EQ (buffer.getSample (2, i), std::sin (i * 0.1));
            }
        }
}

TEST (API5500, SettingsFromAnotherThreadWhileProcessing)
{
    Section section ("threads");
    configure (section, 44100.0, 2, 95.0, 0.5, -0.5, true);

    std::atomic<bool> stop { false };
    std::thread other ([&]
    {
        int n = 0;
        // The count bounds the thread's work even if the stop flag comes late. The frequency
        // cycles through 96 to 995 Hz and the gain through -0.5, -0.2 and 0.1.
        while (! stop.load() && n < 1000000)
        {
            section.frequency = 96.0 + (n % 900);
            section.updateCoefficients();
            section.setGain ((n % 3) * 0.3 - 0.5);
            ++n;
        }
    });

    juce::AudioBuffer<double> buffer (2, 256);
    // The result is gathered in a flag and checked after the join. A fatal assertion inside the
    // loop would return with the thread still joinable, and destroying such a std::thread ends the
    // program.
    bool finite = true;

    for (int b = 0; b < 2000; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, std::sin ((b * 256 + i) * 0.05));
        section.process (buffer);
        for (int i = 0; i < 256; ++i)
            finite = finite && std::isfinite (buffer.getSample (0, i));
    }

    stop = true;
    other.join();
    EXPECT_TRUE (finite);
}

TEST (API5500, StereoBlocksEqualSampleBySampleProcessing)
{
    // Every type, plain and smoothed gain (gliding after a change, then resting), the section switched off for
    // a while: the block form gives processSample channel after channel, exactly.
    for (int type = 0; type < 6; ++type)
    {
        for (bool smoothed : { false, true })
        {
            Section block ("block"), reference ("reference");
            // Type 5 starts with a cut so that the later change to 0.6 takes it from its
            // negative-gain branch to its positive one.
            for (auto* s : { &block, &reference })
                configure (*s, 48000.0, type, 900.0, 0.7, type == 5 ? -0.5 : 1.4, smoothed);

            juce::Random random (type);
            for (int b = 0; b < 30; ++b)
            {
                // Two channels of 300 samples make 600 calls a block, so a ramp of 11025 calls
                // started at block 10 ends within block 28 and the last block runs at rest. It
                // also spans the three blocks in which the section is off.
                if (b == 10)
                    for (auto* s : { &block, &reference })
                        s->setGain (0.6);
                for (auto* s : { &block, &reference })
                    s->enabled = ! (b >= 20 && b < 23);

                juce::AudioBuffer<double> buffer (2, 300), expected (2, 300);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 300; ++i)
                        buffer.setSample (c, i, random.nextDouble() * 2.0 - 1.0);
                expected.makeCopyOf (buffer);

                block.process (buffer);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 300; ++i)
                        expected.setSample (c, i, reference.processSample (c, expected.getSample (c, i)));
                // processSample doesn't do the clean-up that process does at the end of a block,
                // so it is repeated here on the reference. States within about 1e-8 of zero and
                // non-finite ones become 0. The limit is a float literal widened to double, and
                // must be that same value for the exact comparison to hold.
                for (auto* states : { &reference.s1, &reference.s2 })
                    for (auto& v : *states)
                        if (! (v < -(double) 1.0e-8f || v > (double) 1.0e-8f) || ! std::isfinite (v))
                            v = 0.0;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 300; ++i)
                        ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << type << " " << smoothed << " " << b;
            }
        }
    }
}
