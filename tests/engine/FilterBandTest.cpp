/*
 * Runs sines, noise and constants through FilterBand objects and compares the output with JUCE's
 * filter designs, with twin bands or with bounds. Setters and offsets store targets per channel;
 * process picks them up and glides the filters there, starting from pass-through after prepare.
 * Response tests therefore let 0.6 s of sound pass before they measure. The last three tests
 * demand exact equality: processInSeries and processSideBySide must give the same samples as band
 * after band, so twin sets receive identical settings and input.
 */
#include <gtest/gtest.h>

#include "engine/FilterBand.h"
#include "support/ToneMeasure.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include <thread>

namespace
{
juce::dsp::ProcessSpec stereoSpec (double fs, int block = 512)
{
    return { fs, static_cast<juce::uint32> (block), 2 };
}

/** Runs a stereo sine through the band in blocks; returns the measured gain of each channel after settling. */
std::array<double, 2> settledGain (FilterBand& band, double probe, double fs, double settleSeconds = 0.6,
                                   int measure = 8192)
{
    const int block = 512;
    // The band keeps its state between calls, so a second call goes on where the first one
    // stopped. A settle time of 0 measures from the very first sample.
    const int settle = static_cast<int> (settleSeconds * fs);
    const int total = settle + measure;
    const auto input = tone::sine (probe, fs, total);
    std::vector<double> out[2] { std::vector<double> (static_cast<size_t> (total)),
                                 std::vector<double> (static_cast<size_t> (total)) };

    juce::AudioBuffer<double> buffer (2, block);

    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        // The last block may be shorter: at 44.1 kHz, 26460 + 8192 = 34652 samples end in a block
        // of 348. The final argument lets the buffer keep its memory.
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);

        band.process (buffer);

        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[c].begin() + start);
    }

    std::array<double, 2> result {};
    for (int c = 0; c < 2; ++c)
        result[static_cast<size_t> (c)] = tone::amplitude (out[c].data() + settle, measure, probe, fs, settle);

    return result;
}

std::array<double, 6> reference (int type, double fs, double f, double q, double g)
{
    using C = juce::dsp::IIR::ArrayCoefficients<double>;
    // The six values are b0, b1, b2, a0, a1, a2, and g is a linear factor, not dB. A type without
    // a case gets the identity filter, which matches the band passing such types unchanged.
    switch (type)
    {
        case 1: return C::makeLowPass (fs, f, q);
        case 3: return C::makeHighPass (fs, f, q);
        case 4: return C::makePeakFilter (fs, f, q, g);
        case 5: return C::makeBandPass (fs, f, q);
        case 7: return C::makeLowShelf (fs, f, q, g);
        case 8: return C::makeHighShelf (fs, f, q, g);
        default: return { 1, 0, 0, 1, 0, 0 };
    }
}
} // namespace

TEST (FilterBand, SettledResponseMatchesAnalyticMagnitude)
{
    struct Point
    {
        float frequency, q, gainDb;
    };

    const Point points[] { { 100.0f, 0.707f, 6.0f }, { 1000.0f, 2.0f, -9.0f }, { 8000.0f, 0.5f, 3.0f } };
    const int types[] { 1, 3, 4, 5, 7, 8 };

    for (double fs : { 44100.0, 96000.0 })
        for (int type : types)
            for (const auto& p : points)
            {
                FilterBand band (type);
                band.prepare (stereoSpec (fs));
                band.setFrequency (p.frequency);
                band.setQ (p.q);
                // setGain takes a linear factor, so 6 dB becomes about 1.995.
                band.setGain (std::pow (10.0f, p.gainDb / 20.0f));

                const auto ref = reference (type, fs, static_cast<double> (p.frequency), static_cast<double> (p.q),
                                            static_cast<double> (std::pow (10.0f, p.gainDb / 20.0f)));

                for (double probe : { p.frequency / 3.0, static_cast<double> (p.frequency), p.frequency * 2.5 })
                {
                    // Probes close to the Nyquist frequency are left out: 2.5 x 8000 = 20000 Hz
                    // exceeds the limit of 19845 Hz at 44.1 kHz but is measured at 96 kHz.
                    if (probe > 0.45 * fs)
                        continue;

                    const auto measured = settledGain (band, probe, fs);
                    const double expectedDb = tone::toDb (tone::biquadMagnitude (ref.data(), probe, fs));

                    for (double m : measured)
                        EXPECT_NEAR (tone::toDb (m), expectedDb, 0.05)
                            << "type " << type << " fs " << fs << " f " << p.frequency << " probe " << probe;
                }
            }
}

TEST (FilterBand, FrequencyAboveCapIsDesignedAtCap)
{
    const double fs = 44100.0;
    // 0.476 x 44100 = 20991.6 Hz, a little under the Nyquist frequency of 22050 Hz. The 30000 Hz
    // requested below lies above both.
    const float cap = static_cast<float> (0.476 * fs);

    for (int type : { 1, 3, 4, 8 })
    {
        FilterBand high (type), capped (type);

        for (auto* band : { &high, &capped })
        {
            band->prepare (stereoSpec (fs));
            band->setQ (0.9f);
            band->setGain (2.0f);
        }

        high.setFrequency (30000.0f);
        capped.setFrequency (cap);

        juce::AudioBuffer<double> a (2, 4096), b (2, 4096);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                a.setSample (c, i, random.nextDouble() - 0.5);
        b.makeCopyOf (a);

        // Both bands start from the same state and glide to the same design, so even the moving
        // part has to match sample for sample.
        high.process (a);
        capped.process (b);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "type " << type;

        // and the capped design is the analytic one at 0.476 fs
        const auto measured = settledGain (high, 15000.0, fs);
        const auto ref = reference (type, fs, cap, 0.9, 2.0);
        EXPECT_NEAR (tone::toDb (measured[0]), tone::toDb (tone::biquadMagnitude (ref.data(), 15000.0, fs)), 0.05);
    }
}

TEST (FilterBand, TypesWithoutDesignPassAudioUnchanged)
{
    // None of these numbers has a filter design, so the frequency and gain set below must have no
    // effect, not even through a glide.
    for (int type : { 0, 2, 6, 9, -1 })
    {
        FilterBand band (type);
        band.prepare (stereoSpec (48000.0));
        band.setFrequency (1000.0f);
        band.setGain (4.0f);

        juce::AudioBuffer<double> buffer (2, 2048), original;
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
                buffer.setSample (c, i, random.nextDouble() * 2.0 - 1.0);
        original.makeCopyOf (buffer);

        band.process (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << "type " << type;
    }
}

TEST (FilterBand, StartsAsPassThroughAndGlidesToTheDesign)
{
    const double fs = 44100.0;
    FilterBand band (FilterBand::peak);
    band.setFrequency (1000.0f);
    band.setQ (1.0f);
    band.setGain (4.0f); // +12 dB
    // The setters came first, yet prepare puts the filters at pass-through and leaves the design
    // as their target. One sample later the output may differ from the input by less than 0.001.
    band.prepare (stereoSpec (fs, 64));

    // The first samples after prepare are the input itself.
    juce::AudioBuffer<double> buffer (2, 64);
    const auto input = tone::sine (1000.0, fs, 64);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, input.data(), 64);
    band.process (buffer);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 0), input[0]);
    EXPECT_NEAR (buffer.getSample (0, 1), input[1], 1e-3);

    // After a few ms the gain is on its way, after the glide it is the design.
    FilterBand early (FilterBand::peak);
    early.setFrequency (1000.0f);
    early.setQ (1.0f);
    early.setGain (4.0f);
    early.prepare (stereoSpec (fs));
    // Skips 441 samples and then measures 8192, about 0.19 s, so the figure takes in a part of the
    // glide: well above 0 dB but short of 12.
    const double partway = tone::toDb (settledGain (early, 1000.0, fs, 0.01)[0]);
    EXPECT_GT (partway, 1.0);
    EXPECT_LT (partway, 11.0);

    // Goes on with the same band, whose glide ends within these 0.6 s. A factor of 4 is 12.04 dB,
    // inside the tolerance around 12.
    const double settled = tone::toDb (settledGain (early, 1000.0, fs, 0.6)[0]);
    EXPECT_NEAR (settled, 12.0, 0.05);
}

TEST (FilterBand, GainChangeGlidesInsteadOfStepping)
{
    const double fs = 44100.0;
    FilterBand band (FilterBand::peak);
    band.prepare (stereoSpec (fs));
    band.setFrequency (1000.0f);
    // The result isn't needed; the call only brings the band to rest, so that the next glide
    // starts from a known point.
    settledGain (band, 1000.0, fs, 0.6);

    band.setGain (4.0f);
    // over the first 5 ms after the change the gain has moved only part of the way
    const double afterChange = tone::toDb (settledGain (band, 1000.0, fs, 0.0, 220)[0]);
    EXPECT_GT (afterChange, 0.2);
    EXPECT_LT (afterChange, 6.0);
    EXPECT_NEAR (tone::toDb (settledGain (band, 1000.0, fs, 0.6)[0]), 12.0, 0.05);
}

TEST (FilterBand, SetterRules)
{
    struct Case
    {
        float f0, f1, expect0, expect1;
    };

    // A first value of 0 or less ends up at 5. A second value of 0 or less takes over channel 0's
    // frequency, so 300 and -1 give 300 for both, while 300 and 600 stay separate.
    const Case cases[] { { 0, 0, 5, 5 }, { -3, 0, 5, 5 }, { 300, -1, 300, 300 }, { 300, 600, 300, 600 } };

    for (const auto& c : cases)
    {
        FilterBand band (FilterBand::lowPass);
        band.setFrequency (c.f0, c.f1);
        EXPECT_FLOAT_EQ (band.getFrequency (0), c.expect0);
        EXPECT_FLOAT_EQ (band.getFrequency (1), c.expect1);
    }

    FilterBand band (FilterBand::peak);
    // Q and gain treat the second value the same way: -1 or 0 copies channel 0, and a positive
    // value stands on its own.
    band.setQ (0.8f, -1.0f);
    EXPECT_FLOAT_EQ (band.getQ (1), 0.8f);
    band.setGain (2.0f, 0.0f);
    EXPECT_FLOAT_EQ (band.gain[1], 2.0f);
    band.setGain (2.0f, 3.0f);
    EXPECT_FLOAT_EQ (band.gain[1], 3.0f);
}

TEST (FilterBand, OffsetsScaleTheDesignPerChannel)
{
    const double fs = 48000.0;
    FilterBand band (FilterBand::peak);
    band.prepare (stereoSpec (fs));
    band.setFrequency (1000.0f);
    band.setQ (1.0f);
    band.setGain (2.0f);
    // An offset is added to 1 and multiplies the setting, here 2 x (1 + 1) = 4. Channel 1 has no
    // offset and keeps its factor of 2, which is 6.02 dB.
    band.setOffsets (0, 0.0f, 0.0f, 1.0f); // channel 0 gain x 2 -> 4 (+12 dB)

    const auto measured = settledGain (band, 1000.0, fs);
    EXPECT_NEAR (tone::toDb (measured[0]), 12.0412, 0.05);
    EXPECT_NEAR (tone::toDb (measured[1]), 6.0206, 0.05);
}

TEST (FilterBand, BypassMonoAndExtraChannels)
{
    FilterBand band (FilterBand::highPass);
    band.prepare ({ 44100.0, 256, 2 });
    band.setFrequency (2000.0f);

    juce::AudioBuffer<double> buffer (3, 256);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.5);

    // Bypass has to leave the samples alone, so the buffer still holds 0.5 when the same band runs
    // on it again without bypass.
    band.setBypassed (true);
    band.process (buffer);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (buffer.getSample (c, 255), 0.5);

    band.setBypassed (false);
    band.process (buffer);
    // A high-pass takes out a constant, so even partway through the glide the last sample must
    // have left 0.5.
    EXPECT_NE (buffer.getSample (0, 255), 0.5);
    EXPECT_NE (buffer.getSample (1, 255), 0.5);
    EXPECT_EQ (buffer.getSample (2, 255), 0.5); // channels above 1 pass untouched

    FilterBand monoBand (FilterBand::highPass);
    monoBand.prepare ({ 44100.0, 256, 1 });
    monoBand.setFrequency (2000.0f);
    juce::AudioBuffer<double> mono (1, 256);
    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, 0.5);
    // A band prepared for one channel has to filter that channel without reaching for a second
    // one, which this buffer doesn't have.
    monoBand.process (mono);
    EXPECT_NE (mono.getSample (0, 255), 0.5);

    juce::AudioBuffer<double> empty;
    monoBand.process (empty); // no channel: nothing happens
}

TEST (FilterBand, OddSettingsNeverGiveNonFiniteCoefficients)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float frequency, q, gain;
    };

    const Case cases[] { { 1000, 1, 0 },   { 1000, 0, 1 },      { 1000, -2, 1 },   { 1000, 1, -3 },
                         { 1e9f, 1, 2 },   { nan, 1, 1 },       { 1000, nan, 1 },  { 1000, 1, nan },
                         { 1000, inf, 1 }, { 1000, 1, inf },    { inf, 1, 1 },     { 1e-9f, 1e-9f, 1e-9f } };

    for (double fs : { 22050.0, 44100.0, 384000.0 })
        for (int type : { 1, 3, 4, 5, 7, 8 })
            for (const auto& c : cases)
            {
                FilterBand band (type);
                band.prepare ({ fs, 128, 2 });
                // Written straight to the fields, because the setters would replace some of these
                // values. updateCoefficients and process then have to cope with zero, negative,
                // NaN and infinite settings by themselves.
                band.frequency[0] = c.frequency;
                band.frequency[1] = c.frequency;
                band.q[0] = c.q;
                band.q[1] = c.q;
                band.gain[0] = c.gain;
                band.gain[1] = c.gain;
                band.updateCoefficients();

                juce::AudioBuffer<double> buffer (2, 128);
                double peak = 0.0;

                for (int block = 0; block < 40; ++block)
                {
                    // The phase runs on from block to block, so the sine has no jump at a block
                    // border that could add to the output.
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 128; ++i)
                            buffer.setSample (ch, i, std::sin (0.05 * (i + block * 128)));

                    band.process (buffer);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 128; ++i)
                        {
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                                << "type " << type << " fs " << fs << " f " << c.frequency << " q " << c.q
                                << " g " << c.gain;
                            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                        }
                }

                // The coefficients are checked as well as the audio, since a non-finite one would
                // spoil the blocks that follow.
                for (const auto& filter : band.filters)
                    for (auto v : filter.coefficients)
                        ASSERT_TRUE (std::isfinite (v));
            }
}

TEST (FilterBand, NonFiniteInputIsClearedAtTheEndOfTheBlock)
{
    FilterBand band (FilterBand::lowPass);
    band.prepare (stereoSpec (44100.0, 64));
    band.setFrequency (500.0f);

    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    // A recursive filter feeds its output back, so a single NaN or infinity would stay in its
    // state for good. The output of this first block isn't checked; what counts is that the
    // ordinary blocks after it come out finite.
    buffer.setSample (0, 10, std::numeric_limits<double>::quiet_NaN());
    buffer.setSample (1, 10, std::numeric_limits<double>::infinity());
    band.process (buffer);

    for (int block = 0; block < 3; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 0.25);
        band.process (buffer);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

// Random targets every block on 60 s of noise, while a second thread keeps setting targets too.
TEST (FilterBand, StressWithTargetsFromTwoThreads)
{
    const double fs = 44100.0;
    const int block = 256;
    // 60 x 44100 / 256 gives 10335 whole blocks, and new targets are set before each of them.
    const int blocks = static_cast<int> (60.0 * fs / block);

    for (int type : { 1, 4, 8 })
    {
        FilterBand band (type);
        band.prepare (stereoSpec (fs, block));

        std::atomic<bool> stop { false };
        std::thread other ([&]
        {
            // Each thread has its own generator, since std::mt19937 can't be shared without a
            // lock. Frequencies of up to 30000 Hz also go beyond the cap on the design frequency.
            std::mt19937 rng (11);
            std::uniform_real_distribution<float> f (20.0f, 30000.0f), q (0.3f, 4.0f), g (0.25f, 4.0f);
            int n = 0;

            // The flag ends the loop, and the limit of two million rounds bounds it in case the
            // audio side takes longer. The yield after 64 rounds gives the other thread a turn.
            while (! stop.load() && n < 2000000)
            {
                band.setFrequency (f (rng), f (rng));
                band.setQ (q (rng));
                band.setGain (g (rng));
                band.setOffsets (n % 2, 0.1f, -0.1f, 0.05f);
                ++n;
                if ((n & 63) == 0)
                    std::this_thread::yield();
            }
        });

        std::mt19937 rng (5);
        std::uniform_real_distribution<double> noise (-0.5, 0.5);
        std::uniform_real_distribution<float> f (20.0f, 20000.0f), q (0.3f, 4.0f), g (0.25f, 4.0f);
        juce::AudioBuffer<double> buffer (2, block);
        double peak = 0.0;
        bool finite = true;

        for (int b = 0; b < blocks; ++b)
        {
            band.setFrequency (f (rng));
            band.setQ (q (rng), q (rng));
            band.setGain (g (rng));

            for (int c = 0; c < 2; ++c)
            {
                auto* d = buffer.getWritePointer (c);
                for (int i = 0; i < block; ++i)
                    d[i] = noise (rng);
            }

            band.process (buffer);

            for (int c = 0; c < 2; ++c)
            {
                const auto* d = buffer.getReadPointer (c);
                for (int i = 0; i < block; ++i)
                {
                    // Findings are gathered here and judged once per type, after the setter thread
                    // has joined.
                    finite = finite && std::isfinite (d[i]);
                    peak = std::max (peak, std::abs (d[i]));
                }
            }
        }

        // The flag has to come before join, which would otherwise wait until the thread has used
        // up its rounds.
        stop = true;
        other.join();

        EXPECT_TRUE (finite) << "type " << type;
        // The input stays within 0.5 and the gain factors near 4, so 100 leaves ample room for
        // resonance and overshoot but not for a filter that runs away while its coefficients move.
        EXPECT_LT (peak, 100.0) << "type " << type;
    }
}

TEST (FilterBand, StereoPassesEqualEachChannelFilteredOnItsOwn)
{
    // Two bands in series whose gains glide block after block with different channel offsets, then rest, with
    // a snap-close glide, odd block lengths and a NaN: the stereo pass and the pass in series give exactly
    // what each channel's own filters give one after the other.
    constexpr double fs = 48000.0;
    FilterBand first (FilterBand::peak), second (FilterBand::highShelf);
    FilterBand firstReference (FilterBand::peak), secondReference (FilterBand::highShelf);
    // Each reference gets the same calls in the same order as its twin, since a glide depends on
    // when its target arrives. Only channel 1 has offsets, so the two channels move towards
    // different designs.
    for (auto* band : { &first, &second, &firstReference, &secondReference })
    {
        band->prepare (stereoSpec (fs, 1024));
        band->setFrequency (band->getType() == FilterBand::peak ? 900.0f : 4000.0f);
        band->setQ (0.8f);
        band->setOffsets (1, 0.05f, -0.1f, 0.02f);
    }

    std::mt19937 random (17);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    // Five lengths meet a choice of method that repeats every three blocks, so within 15 blocks
    // each length has gone through both processInSeries and the separate calls.
    const int lengths[] { 512, 1, 333, 1024, 77 };

    for (int b = 0; b < 120; ++b)
    {
        // The first band gets a new target every second block up to block 58 and can come to rest
        // after that, so moving and resting filters are both compared.
        if (b < 60 && b % 2 == 0)
            for (auto* band : { &first, &firstReference })
                band->setGain (1.0f + 0.5f * std::sin (0.3f * (float) b));
        if (b == 90)
            for (auto* band : { &second, &secondReference })
                band->setGain (1.0000001f); // a glide that ends in a snap

        const int n = lengths[b % 5];
        juce::AudioBuffer<double> buffer (2, n), expected (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, noise (random) * (c == 0 ? 1.0 : 0.6));
        // The NaN enters channel 1 only. Channel 0 must not notice it, and in channel 1 both sides
        // have to show NaN at the same samples and agree again afterwards.
        if (b == 70)
            buffer.setSample (1, 0, std::nan (""));
        expected.makeCopyOf (buffer);

        if (b % 3 == 0)
        {
            FilterBand::processInSeries (first, second, buffer);
        }
        else
        {
            first.process (buffer);
            second.process (buffer);
        }

        for (auto* band : { &firstReference, &secondReference })
        {
            // The steps of a block are spelled out by hand here: take over pending targets once,
            // before either channel, then run each channel's filter in place and finish with
            // snapToZero. The twin bands must end up with the same samples.
            band->applyPendingDesign();
            for (int c = 0; c < 2; ++c)
            {
                band->filters[c].process (expected.getWritePointer (c), expected.getReadPointer (c), n);
                band->filters[c].snapToZero();
            }
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const double x = buffer.getSample (c, i), y = expected.getSample (c, i);
                // NaN is unequal to itself, so a pair of NaNs has to be accepted explicitly.
                ASSERT_TRUE (x == y || (std::isnan (x) && std::isnan (y))) << "block " << b << " channel " << c << " " << i;
            }
    }
}

TEST (FilterBand, BandsInSeriesEqualEachBandInTurn)
{
    // Six bands of several types in series: resting, gliding after a change, one bypassed, one listed twice,
    // in stereo and mono blocks.
    constexpr double fs = 44100.0;
    const int types[] { FilterBand::lowShelf, FilterBand::peak, FilterBand::highPass, FilterBand::peak,
                        FilterBand::highShelf, FilterBand::lowPass };
    std::vector<std::unique_ptr<FilterBand>> together, inTurn;
    for (auto* set : { &together, &inTurn })
        for (int k = 0; k < 6; ++k)
        {
            set->push_back (std::make_unique<FilterBand> (types[k]));
            auto& band = *set->back();
            band.prepare (stereoSpec (fs));
            // The frequencies are 100, 400, 900, 1600, 2500 and 3600 Hz. Gains alternate between
            // 1.5 and 0.7, and the first offset of channel 1 grows with k, so no two bands are
            // alike.
            band.setFrequency (100.0f * (float) (k + 1) * (float) (k + 1));
            band.setQ (0.7f + 0.1f * (float) k);
            band.setGain (k % 2 == 0 ? 1.5f : 0.7f);
            band.setOffsets (1, 0.01f * (float) k, 0.0f, -0.02f);
        }

    std::mt19937 random (8);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int b = 0; b < 80; ++b)
    {
        if (b == 50)
            for (auto* set : { &together, &inTurn })
                (*set)[3]->setGain (2.0f); // one band glides again
        // The fifth band sits out blocks 60 to 69 and must return at block 70 with the same state
        // in both sets.
        for (auto* set : { &together, &inTurn })
            (*set)[4]->setBypassed (b >= 60 && b < 70);

        // Every seventh block is mono and brings no input for channel 1, whose state has to be
        // treated alike in both sets until stereo returns. Blocks 62 and 69 are mono while one
        // band is bypassed.
        const int channels = b % 7 == 6 ? 1 : 2;
        juce::AudioBuffer<double> buffer (channels, 256), expected;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, noise (random));
        expected.makeCopyOf (buffer);

        // The second band appears twice, so its second pass has to begin with the state its first
        // pass left at the end of the block. Running both passes interleaved, sample by sample,
        // would mix up that state and change the result.
        FilterBand* bands[] { together[0].get(), together[1].get(), together[2].get(), together[3].get(),
                              together[4].get(), together[5].get(), together[1].get() };
        FilterBand::processInSeries (bands, 7, buffer);
        for (int k : { 0, 1, 2, 3, 4, 5, 1 })
            inTurn[(size_t) k]->process (expected);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << "block " << b << " channel " << c;
    }
}

TEST (FilterBand, BandsSideBySideEqualEachBandOnItsBuffer)
{
    // Three bands on three buffers of their own, one gliding; then a mono buffer among them (band by band).
    std::vector<std::unique_ptr<FilterBand>> together, alone;
    for (auto* set : { &together, &alone })
        for (int k = 0; k < 3; ++k)
        {
            // A band-pass sits between two peak bands, at 600 Hz against 300 and 900 Hz, so the
            // group mixes filter designs.
            set->push_back (std::make_unique<FilterBand> (k == 1 ? FilterBand::bandPass : FilterBand::peak));
            auto& band = *set->back();
            band.prepare (stereoSpec (48000.0));
            band.setFrequency (300.0f * (float) (k + 1));
            band.setQ (0.9f);
            band.setGain (1.3f);
        }

    std::mt19937 random (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int b = 0; b < 30; ++b)
    {
        // Only the third band gets a new target, so from here on the group holds bands at
        // different stages of movement.
        if (b == 12)
            for (auto* set : { &together, &alone })
                (*set)[2]->setGain (0.4f);

        juce::AudioBuffer<double> buffers[3], expected[3];
        for (int k = 0; k < 3; ++k)
        {
            // At block 20 only the middle buffer is mono, so the three can't be handled as equal
            // stereo pairs. The stereo blocks after it must match again, which also compares the
            // state it left behind.
            const int channels = b == 20 && k == 1 ? 1 : 2;
            buffers[k].setSize (channels, 200);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 200; ++i)
                    buffers[k].setSample (c, i, noise (random));
            expected[k].makeCopyOf (buffers[k]);
        }

        // Band k works on buffer k alone. The bands don't feed each other as they do in
        // processInSeries, so the order of the pairs has no influence on the result.
        FilterBand* const bands[] { together[0].get(), together[1].get(), together[2].get() };
        juce::AudioBuffer<double>* const targets[] { &buffers[0], &buffers[1], &buffers[2] };
        FilterBand::processSideBySide (bands, targets, 3);
        for (int k = 0; k < 3; ++k)
            alone[(size_t) k]->process (expected[k]);

        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < buffers[k].getNumChannels(); ++c)
                for (int i = 0; i < 200; ++i)
                    ASSERT_EQ (buffers[k].getSample (c, i), expected[k].getSample (c, i)) << b << " " << k;
    }
}
