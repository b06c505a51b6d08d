/*
 * Checks one band of a dynamics processor, in which a side chain sets how far the band's gain
 * moves away from its gain setting. Most tests configure a band, send a steady tone through
 * programme and side chain in blocks, and measure the level at the end of the output, once the
 * detectors have settled. The detector result is also read from averageDb and from the display
 * value. The last two tests compare ways of running the same audio: several bands at once against
 * one after another, and single samples against a whole block.
 */
#include <gtest/gtest.h>

#include "engine/SubProcessor.h"
#include "support/ToneMeasure.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double fs = 44100.0;
constexpr int block = 512;

// The defaults give a band with no gain of its own at 1 kHz, cutting above -20 dB at ratio 4 with
// a hard knee, and a side chain open from 20 Hz to 20 kHz. A test changes just the fields it is
// about.
struct Settings
{
    float active = 1, frequency = 1000, q = 1, gainDb = 0, mode = 1, threshold = -20, attack = 1, release = 1000,
          ratio = 4, knee = 0, lowPass = 20000, highPass = 20, listen = 0;
};

void configure (SubProcessor& band, const Settings& s, int channels = 2)
{
    band.prepare ({ fs, block, static_cast<juce::uint32> (channels) });
    // The position in this array is the parameter index passed to setParameter, 0 for active up to
    // 12 for listen, so the order must not change.
    const float values[] { s.active, s.frequency, s.q,     s.gainDb,  s.mode,     s.threshold, s.attack,
                           s.release, s.ratio,    s.knee,  s.lowPass, s.highPass, s.listen };
    for (int i = 0; i < 13; ++i)
        band.setParameter (i, values[i]);
}

struct Run
{
    std::vector<double> out[2];
};

/** Runs a tone (programme and side chain alike) through the band; returns both output channels. */
Run runTone (SubProcessor& band, double frequency, double amplitudeDb, double seconds, int sideChannels = 2,
             int blockSize = block)
{
    // A remainder shorter than a block is dropped: 1.5 s is 66150 samples, of which 129 blocks of
    // 512 (66048 samples) are run.
    const int total = static_cast<int> (seconds * fs);
    const auto signal = tone::sine (frequency, fs, total, std::pow (10.0, amplitudeDb / 20.0));
    Run run;
    juce::AudioBuffer<double> buffer (2, blockSize), side (sideChannels, blockSize);

    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        // process overwrites buffer with its output, so the programme is copied in afresh for each
        // block. It is always stereo, while the side chain may be mono.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + start, blockSize);
        for (int c = 0; c < sideChannels; ++c)
            side.copyFrom (c, 0, signal.data() + start, blockSize);

        band.process (buffer, side);

        for (int c = 0; c < 2; ++c)
            run.out[c].insert (run.out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
    }

    return run;
}

/** Gain in dB of the last 8192 output samples of a channel relative to the input tone. */
double lastGainDb (const Run& run, int channel, double frequency, double amplitudeDb)
{
    const auto& v = run.out[channel];
    // The last 8192 samples are about 186 ms, taken at the end to leave out the attack. The run
    // must be at least that long, or start turns negative.
    const int n = 8192;
    const int start = static_cast<int> (v.size()) - n;
    return tone::toDb (tone::amplitude (v.data() + start, n, frequency, fs, start)) - amplitudeDb;
}
} // namespace

TEST (SubProcessor, LoudToneInTheBandIsReducedQuietOneIsNot)
{
    struct Case
    {
        float mode;
        double levelDb, expectedDb, tolerance;
    };

    // 10 dB above a -20 dB threshold at ratio 4: the detectors give -7.5 dB, which cuts (mode 1) or lifts the band
    const Case cases[] { { 1, -10.0, -7.5, 0.15 }, { 0, -10.0, 7.5, 0.15 }, { 1, -40.0, 0.0, 0.01 }, { 0, -40.0, 0.0, 0.01 } };

    for (const auto& c : cases)
    {
        SubProcessor band;
        Settings s;
        s.mode = c.mode;
        configure (band, s);

        const auto run = runTone (band, 1000.0, c.levelDb, 1.5);
        EXPECT_NEAR (lastGainDb (run, 0, 1000.0, c.levelDb), c.expectedDb, c.tolerance) << c.mode << " " << c.levelDb;
        EXPECT_NEAR (lastGainDb (run, 1, 1000.0, c.levelDb), c.expectedDb, c.tolerance) << c.mode << " " << c.levelDb;
        // averageDb stays negative in mode 0 too: the mode decides how the band applies the value,
        // not what the detectors report.
        EXPECT_NEAR (band.averageDb[0], c.levelDb > -20.0 ? -7.5 : 0.0, 0.15);
    }
}

TEST (SubProcessor, GainSettingIsTheRestingGain)
{
    SubProcessor band;
    Settings s;
    s.gainDb = 3.0f;
    configure (band, s);

    // quiet: the band sits at its gain setting
    auto run = runTone (band, 1000.0, -40.0, 1.0);
    EXPECT_NEAR (lastGainDb (run, 0, 1000.0, -40.0), 3.0, 0.02);

    // loud: reduced by the expected amount after the attack
    run = runTone (band, 1000.0, -10.0, 1.5);
    // The reduction adds to the gain setting in dB, so the band ends at 3 - 7.5 = -4.5 dB. The
    // same band runs on from the quiet tone without a new prepare.
    EXPECT_NEAR (lastGainDb (run, 0, 1000.0, -10.0), 3.0 - 7.5, 0.15);
}

TEST (SubProcessor, SideChainFiltersDecideWhatIsMeasured)
{
    struct Case
    {
        float frequency, lowPass, highPass;
        double expectedDb;
    };

    // The tone sits on the band's own frequency, so any gain change shows in full. At -10 dB it is
    // 10 dB over the threshold, and a side-chain filter that takes away more than that keeps the
    // band at rest.
    const Case cases[] { { 5000, 20000, 20, -7.5 }, // in the side-chain band: reduced
                         { 5000, 500, 20, 0.0 },    // above the side-chain low-pass: not measured
                         { 100, 20000, 20, -7.5 },
                         { 100, 20000, 2000, 0.0 } }; // below the side-chain high-pass

    for (const auto& c : cases)
    {
        SubProcessor band;
        Settings s;
        s.frequency = c.frequency;
        s.lowPass = c.lowPass;
        s.highPass = c.highPass;
        configure (band, s);

        const auto run = runTone (band, c.frequency, -10.0, 1.5);
        EXPECT_NEAR (lastGainDb (run, 0, c.frequency, -10.0), c.expectedDb, 0.25)
            << c.frequency << " " << c.lowPass << " " << c.highPass;
    }
}

TEST (SubProcessor, ListenOutputsTheFilteredSideChainWhateverActiveSays)
{
    SubProcessor band;
    Settings s;
    s.active = 0;
    s.listen = 1;
    s.lowPass = 3000;
    s.highPass = 300;
    configure (band, s);

    FilterBand lowPass (FilterBand::lowPass), highPass (FilterBand::highPass);
    for (auto* f : { &lowPass, &highPass })
    {
        f->prepare ({ fs, block, 2 });
        f->setQ (0.707f);
    }
    lowPass.setFrequency (3000.0f);
    highPass.setFrequency (300.0f);

    juce::Random random (12);
    juce::AudioBuffer<double> buffer (2, block), side (2, block), expected (2, block);

    for (int b = 0; b < 40; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                // Programme and side chain get independent noise, so an output equal to the
                // filtered side chain cannot come from the programme.
                buffer.setSample (c, i, random.nextDouble() - 0.5);
                side.setSample (c, i, random.nextDouble() - 0.5);
            }

        expected.makeCopyOf (side);
        // Low-pass first, then high-pass: the comparison below is exact, and the other order would
        // round differently.
        lowPass.process (expected);
        highPass.process (expected);

        juce::AudioBuffer<double> sideBefore;
        sideBefore.makeCopyOf (side);
        band.process (buffer, side);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i));
                ASSERT_EQ (side.getSample (c, i), sideBefore.getSample (c, i)); // the caller's side chain is untouched
            }
    }
}

TEST (SubProcessor, InactiveBandPassesWhileDetectorsAndDisplayRun)
{
    SubProcessor band;
    Settings s;
    s.active = 0;
    configure (band, s);

    const double levelDb = -10.0;
    const auto run = runTone (band, 1000.0, levelDb, 1.0);
    // The reference is rebuilt at the length of the output, since runTone drops an incomplete last
    // block.
    const auto input = tone::sine (1000.0, fs, static_cast<int> (run.out[0].size()), std::pow (10.0, levelDb / 20.0));

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (run.out[0][i], input[i]);

    EXPECT_NEAR (band.averageDb[0], -7.5, 0.15);
    EXPECT_NEAR (band.getDisplayValue(), -7.5, 0.2);
}

TEST (SubProcessor, MonoSideChainLeavesChannelOneAtTheGainSetting)
{
    SubProcessor band;
    Settings s;
    s.gainDb = 3.0f;
    configure (band, s);

    // The last argument makes the side chain mono. Channel 1 then has nothing to measure, so its
    // average stays at 0 dB and it keeps the gain setting of 3 dB.
    const auto run = runTone (band, 1000.0, -10.0, 1.5, 1);
    EXPECT_NEAR (lastGainDb (run, 0, 1000.0, -10.0), 3.0 - 7.5, 0.15);
    EXPECT_NEAR (lastGainDb (run, 1, 1000.0, -10.0), 3.0, 0.02);
    EXPECT_NEAR (band.averageDb[1], 0.0, 1e-6);
}

TEST (SubProcessor, DisplayRestsAfterPrepareHoldsAndFallsBack)
{
    SubProcessor band;
    Settings s;
    configure (band, s);
    // No audio has run yet, so prepare alone must leave the display at rest.
    EXPECT_EQ (band.getDisplayValue(), 0.0);

    runTone (band, 1000.0, -10.0, 1.0);
    EXPECT_NEAR (band.getDisplayValue(), -7.5, 0.2);

    band.resetDisplayValue();
    EXPECT_EQ (band.getDisplayValue(), 0.0);

    // quiet again: the band gain returns to 0 dB and the display falls back to rest
    runTone (band, 1000.0, -10.0, 0.5);
    runTone (band, 1000.0, -60.0, 4.0);
    EXPECT_NEAR (band.getDisplayValue(), 0.0, 0.05);
}

TEST (SubProcessor, OddInputStaysDefined)
{
    SubProcessor unprepared;
    juce::AudioBuffer<double> buffer (2, 64), side (2, 64);
    buffer.clear();
    side.clear();
    unprepared.process (buffer, side); // not prepared: the buffer passes
    // 13 and -1 lie just outside the valid indices 0 to 12. The test asks only that the calls
    // return.
    unprepared.setParameter (13, 5.0f);
    unprepared.setParameter (-1, 5.0f);

    SubProcessor band;
    Settings s;
    s.gainDb = -120.0f; // a band gain of 0
    configure (band, s);

    // blocks longer than prepared, and a block of one sample
    auto run = runTone (band, 1000.0, -10.0, 0.5, 2, 2048);
    for (double v : run.out[0])
        ASSERT_TRUE (std::isfinite (v));
    run = runTone (band, 1000.0, -10.0, 0.01, 2, 1);
    for (double v : run.out[0])
        ASSERT_TRUE (std::isfinite (v));

    // non-finite audio in the programme and the side chain
    juce::AudioBuffer<double> bad (2, block), badSide (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
        {
            // The NaN and the infinity sit at different samples, so programme and side chain are
            // hit separately.
            bad.setSample (c, i, i == 7 ? std::numeric_limits<double>::quiet_NaN() : 0.1);
            badSide.setSample (c, i, i == 9 ? std::numeric_limits<double>::infinity() : 0.1);
        }
    band.process (bad, badSide);

    // The output of the bad block itself is not checked. What counts is that the very next samples
    // are finite again, so nothing non-finite may stay in the state of the filters or detectors.
    run = runTone (band, 1000.0, -10.0, 0.2);
    for (double v : run.out[0])
        ASSERT_TRUE (std::isfinite (v));
}

TEST (SubProcessor, BandsTogetherEqualBandAfterBand)
{
    // One to eight bands of different settings (peak and RMS detectors, cut and boost, one listening), a stereo
    // and a mono side chain with a NaN, and one block longer than prepared: processBands matches the bands run
    // one after the other sample for sample, and their display and detector states match too.
    for (int count : { 5, 8, 7, 3, 2, 1 })
    {
        bool listenedOnce = false;
        for (int sideChannels : { 2, 1, 2 })
        {
            // The exchange runs only for a stereo side chain, so the three passes are stereo with
            // listening, mono, and stereo without. The listening band is index 4, which exists for
            // counts of 5, 7 and 8.
            const bool listening = sideChannels == 2 && ! std::exchange (listenedOnce, true);
            SubProcessor together[8], inTurn[8];
            for (auto* set : { together, inTurn })
                for (int b = 0; b < count; ++b)
                {
                    Settings s;
                    s.frequency = 200.0f * (float) (b + 1);
                    s.threshold = -30.0f + 5.0f * (float) b;
                    s.knee = (float) b;
                    s.mode = (float) (b % 2);
                    s.gainDb = b == 2 ? 3.0f : -2.0f;
                    s.listen = listening && b == 4 ? 1.0f : 0.0f;
                    configure (set[b], s);
                    // Just the first channel's detector is switched, so the two channels of this
                    // band run different kinds side by side.
                    if (b == 1)
                        set[b].detectors[0].detector.levelType = 0;
                }

            juce::Random random (11);
            for (int blockNumber = 0; blockNumber < 40; ++blockNumber)
            {
                // Every third block has 17 samples and the others 512, except block 30, which is
                // tested first and has 612.
                const int n = blockNumber == 30 ? block + 100 : (blockNumber % 3 == 0 ? 17 : block);
                juce::AudioBuffer<double> a (2, n), side (sideChannels, n);
                for (int i = 0; i < n; ++i)
                {
                    // The level falls from about -2 dB to -26 dB halfway through, so attack and
                    // release both get compared.
                    const double level = blockNumber < 20 ? 0.8 : 0.05;
                    for (int c = 0; c < 2; ++c)
                        a.setSample (c, i, level * (random.nextDouble() * 2.0 - 1.0));
                    // Adding c shifts the phase of the second channel, so swapped or shared
                    // channels would show.
                    for (int c = 0; c < sideChannels; ++c)
                        side.setSample (c, i, level * std::sin (0.01 * (blockNumber * block + i) + c));
                }
                if (blockNumber == 25)
                    side.setSample (0, 3, std::nan (""));
                juce::AudioBuffer<double> b;
                b.makeCopyOf (a);

                // The side chain is not copied: the bands run in turn below read the same buffer,
                // so processBands must leave it as it was.
                SubProcessor::processBands (together, count, a, side);
                for (int k = 0; k < count; ++k)
                    inTurn[k].process (b, side);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const double x = a.getSample (c, i), y = b.getSample (c, i);
                        // NaN never equals itself, so a sample that is NaN on both sides has to be
                        // accepted separately.
                        ASSERT_TRUE (x == y || (std::isnan (x) && std::isnan (y)))
                            << count << " bands, " << sideChannels << " block " << blockNumber << " channel " << c
                            << " sample " << i;
                    }
                for (int k = 0; k < count; ++k)
                    for (int c = 0; c < 2; ++c)
                    {
                        // Here a NaN would fail even if both sides had it, so the envelopes,
                        // averages and display values must also stay free of the NaN fed in at
                        // block 25.
                        ASSERT_EQ (together[k].detectors[c].detector.envelope, inTurn[k].detectors[c].detector.envelope);
                        ASSERT_EQ (together[k].averageDb[c], inTurn[k].averageDb[c]);
                        ASSERT_EQ (together[k].getDisplayValue(), inTurn[k].getDisplayValue());
                    }
            }
        }
    }
}

TEST (SubProcessor, BlocksShorterThanTheAveragedRunAreGatheredUntilTheyReachIt)
{
    // The same tone in one block of the shortest averaged run, and in blocks of one sample: after the run, the
    // same average; before it, the one-sample blocks leave the average as it was. Blocks of the run or longer
    // take their own average, as they always did.
    const int run = SubProcessor::minimumAveragedSamples;
    const auto signal = tone::sine (1000.0, fs, run, 0.9);
    SubProcessor whole, single;
    configure (whole, {});
    configure (single, {});

    juce::AudioBuffer<double> buffer (2, run), side (2, run);
    for (int c = 0; c < 2; ++c)
    {
        buffer.copyFrom (c, 0, signal.data(), run);
        side.copyFrom (c, 0, signal.data(), run);
    }
    whole.process (buffer, side);
    // Guards the comparison: with a tone under the threshold both averages would be 0 and would
    // agree without showing anything.
    ASSERT_LT (whole.averageDb[0], -1.0) << "the tone is over the threshold";

    for (int i = 0; i < run; ++i)
    {
        juce::AudioBuffer<double> one (2, 1), oneSide (2, 1);
        for (int c = 0; c < 2; ++c)
        {
            one.setSample (c, 0, signal[(size_t) i]);
            oneSide.setSample (c, 0, signal[(size_t) i]);
        }
        single.process (one, oneSide);
        // Sample i completes i + 1 samples, so the average must stay at exactly 0 up to i = run -
        // 2. The last sample fills the run and is left out here.
        if (i < run - 1)
            ASSERT_EQ (single.averageDb[0], 0.0) << "after " << i + 1 << " samples";
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (single.averageDb[c], whole.averageDb[c], 1e-12);
}
