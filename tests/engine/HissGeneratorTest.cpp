/*
 * Renders hiss with fixed seeds and judges it by level, mean, peak or exact samples. makeHiss
 * builds a prepared, seeded generator in additive mode; render feeds it cleared blocks and
 * collects one channel, so the result is the hiss alone. rms and mean reduce a render to one
 * number, and levelGain gives the factor expected for a level setting. Equal seeds give equal
 * noise, so generators that differ in one setting can be compared with tight tolerances instead of
 * statistical ones.
 */
#include <gtest/gtest.h>

#include "engine/HissGenerator.h"
#include "engine/stk/DSPContext.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t seedLeft = 12345u;
constexpr uint32_t seedRight = 67890u;

// A new generator is in modulating mode, so additive mode has to be selected here. Seeding comes
// after prepare, the same order the repeat test uses to restart a hiss. The generator receives a
// pointer to the context, so the context must outlive it; the tests declare the context first for
// that reason.
std::unique_ptr<HissGenerator> makeHiss (stk::DSPContext& context, double sampleRate, double level, double gain,
                                         bool fifth = false)
{
    auto hiss = std::make_unique<HissGenerator> (&context);
    hiss->prepare ({ sampleRate, 512, 2 });
    hiss->selectAdditiveMode();
    hiss->seed (seedLeft, seedRight);
    hiss->setLevel (level);
    hiss->setGain (gain);
    hiss->setFifthFilterEnabled (fifth);
    return hiss;
}

// Runs the generator over silence for the given number of samples (in blocks of 512) and returns channel data.
std::vector<double> render (HissGenerator& hiss, int numSamples, int channel = 0, int numChannels = 2)
{
    std::vector<double> out;
    out.reserve (static_cast<size_t> (numSamples));
    juce::AudioBuffer<double> block (numChannels, 512);

    for (int done = 0; done < numSamples; done += 512)
    {
        const int n = std::min (512, numSamples - done);
        // The last block is cut to what is left: 48000 samples make 93 full blocks and one of 384.
        // The final argument lets setSize reuse the memory already allocated for 512 samples.
        block.setSize (numChannels, n, false, false, true);
        // Additive mode adds to what the buffer holds, so without this the hiss of earlier blocks
        // would pile up in later ones.
        block.clear();
        hiss.process (block);
        for (int i = 0; i < n; ++i)
            out.push_back (block.getSample (channel, i));
    }

    return out;
}

// Needs at least one sample: an empty vector gives 0 / 0, which is NaN. The same holds for mean.
double rms (const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return std::sqrt (sum / static_cast<double> (x.size()));
}

double mean (const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v;
    return sum / static_cast<double> (x.size());
}

double levelGain (double level)
{
    return std::pow (10.0, (level * 65.0 / 100.0 - 50.0) / 20.0);
}
} // namespace

TEST (HissGenerator, ConstructionState)
{
    stk::DSPContext context;
    HissGenerator hiss (&context);
    // Mode 1 modulates the incoming signal, mode 0 adds noise to it. With the initial gain of 0
    // neither changes the audio.
    EXPECT_EQ (hiss.getMode(), 1);
    EXPECT_EQ (hiss.getGain(), 0.0);
    EXPECT_EQ (hiss.getLevel(), 0.0);
    EXPECT_FALSE (hiss.isFifthFilterEnabled());

    hiss.selectAdditiveMode();
    EXPECT_EQ (hiss.getMode(), 0);
}

TEST (HissGenerator, RmsFollowsTheLevelLaw)
{
    stk::DSPContext context;
    const int numSamples = 44100 * 2;

    auto at0 = makeHiss (context, 44100.0, 0.0, 1.0);
    auto at50 = makeHiss (context, 44100.0, 50.0, 1.0);
    auto at100 = makeHiss (context, 44100.0, 100.0, 1.0);

    const auto out0 = render (*at0, numSamples);
    const auto out50 = render (*at50, numSamples);
    const auto out100 = render (*at100, numSamples);

    // -50 dB at level 0 (not silence), -17.5 dB at 50, +15 dB at 100.
    ASSERT_GT (rms (out0), 0.0);
    // The renders hold the same noise at different volumes, so the ratio is exact up to rounding:
    // 32.5 dB is a factor of about 42.17, and 65 dB about 1778.
    EXPECT_NEAR (rms (out50) / rms (out0), std::pow (10.0, 32.5 / 20.0), 1e-9);
    EXPECT_NEAR (rms (out100) / rms (out0), std::pow (10.0, 65.0 / 20.0), 1e-9);
    EXPECT_NEAR (levelGain (0.0), 0.0031623, 1e-7);
    EXPECT_NEAR (levelGain (100.0), 5.6234, 1e-4);

    // The noise before the filters is 10^-3.33 x n clamped to [0, ..]: its mean is about a quarter of the
    // scale. The filters pass DC with the low shelf's gain only (10^0.317), so the hiss has a known mean.
    const double expectedMean = std::pow (10.0f, -3.33f) * 0.25 * std::pow (10.0f, 0.317f);
    // Dividing by levelGain takes the level out, so the three means share one target of about
    // 0.000243. The 3 % allows for the scatter of a finite stretch of noise.
    for (auto [out, level] : { std::pair { &out0, 0.0 }, std::pair { &out50, 50.0 }, std::pair { &out100, 100.0 } })
        EXPECT_NEAR (mean (*out) / levelGain (level), expectedMean, expectedMean * 0.03) << "level " << level;

    // Every sample scales with the level: the same noise, only louder.
    for (size_t i = 0; i < out0.size(); i += 997)
        ASSERT_NEAR (out100[i], out0[i] * std::pow (10.0, 65.0 / 20.0), 1e-12);
}

TEST (HissGenerator, GainRatiosPerFormulaAndSpeed)
{
    // The owner's gain table: Formula 0 / IPS 0: 10^0; 0 / 1: 10^-0.5; 1 / 0: 10^0.1; 1 / 1: 10^-0.1, and the
    // fifth filter on with Formula 1.
    struct Case
    {
        int formula, ips;
        float exponent;
    };

    const std::vector<Case> cases { { 0, 0, 0.0f }, { 0, 1, -0.5f }, { 1, 0, 0.1f }, { 1, 1, -0.1f } };
    stk::DSPContext context;

    for (const auto& c : cases)
    {
        const bool fifth = c.formula == 1;
        // The power is computed in float and then widened. getGain must hand back exactly this
        // double, so the generator may not round it on the way.
        const double gain = static_cast<double> (std::pow (10.0f, c.exponent));

        // Apart from the gain the two generators are set up alike, fifth filter included, so the
        // ratio of their levels is the gain itself, about 0.316 for the exponent -0.5.
        auto reference = makeHiss (context, 48000.0, 60.0, 1.0, fifth);
        auto scaled = makeHiss (context, 48000.0, 60.0, gain, fifth);
        EXPECT_EQ (scaled->getGain(), gain);

        const auto ref = render (*reference, 48000);
        const auto out = render (*scaled, 48000);
        EXPECT_NEAR (rms (out) / rms (ref), gain, gain * 1e-9) << "formula " << c.formula << " ips " << c.ips;
    }
}

TEST (HissGenerator, FifthFilterLiftsTheTop)
{
    stk::DSPContext context;
    auto without = makeHiss (context, 48000.0, 100.0, 1.0, false);
    auto with = makeHiss (context, 48000.0, 100.0, 1.0, true);

    const auto a = render (*without, 48000);
    const auto b = render (*with, 48000);

    // The 2 kHz shelf (+3 dB) raises the level but keeps DC.
    EXPECT_GT (rms (b), rms (a) * 1.05);
    // A lift of 3 dB over the whole spectrum would be a factor of about 1.413, so a shelf that
    // lifts only the top has to stay below 1.42.
    EXPECT_LT (rms (b), rms (a) * 1.42);
    EXPECT_NEAR (mean (b), mean (a), std::abs (mean (a)) * 0.02);
}

TEST (HissGenerator, GainZeroIsSilentInBothModes)
{
    stk::DSPContext context;

    for (bool additive : { true, false })
    {
        HissGenerator hiss (&context);
        hiss.prepare ({ 44100.0, 256, 2 });
        if (additive)
            hiss.selectAdditiveMode();
        // Full level, so that only the gain of 0 can be what keeps the hiss out.
        hiss.setLevel (100.0);

        juce::AudioBuffer<double> buffer (2, 256);
        juce::Random random (5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, random.nextDouble() - 0.5);
        juce::AudioBuffer<double> original (buffer);

        // The output of one pass is the input of the next, so even a tiny change would remain in
        // the buffer and show against the untouched copy.
        for (int b = 0; b < 4; ++b)
        {
            hiss.process (buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << (additive ? "additive" : "modulating");
        }
    }
}

TEST (HissGenerator, ModulatingModeVariesTheGainAndIgnoresTheLevel)
{
    stk::DSPContext context;
    HissGenerator quiet (&context), loud (&context);

    for (auto* hiss : { &quiet, &loud })
    {
        // Additive mode is not selected, which leaves both generators in their initial modulating
        // mode. The shared seeds are needed for the exact comparison below.
        hiss->prepare ({ 44100.0, 512, 1 });
        hiss->seed (seedLeft, seedRight);
        hiss->setGain (1000.0); // large enough to make the modulation visible
    }
    quiet.setLevel (0.0);
    loud.setLevel (100.0);

    juce::AudioBuffer<double> a (1, 512), b (1, 512);
    bool modulated = false;

    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            // process works in place, so the constant has to be written again for each block.
            // Otherwise the modulation of one block would multiply that of the next and break the
            // upper bound.
            a.setSample (0, i, 0.5);
            b.setSample (0, i, 0.5);
        }

        quiet.process (a);
        loud.process (b);

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
            ASSERT_GE (a.getSample (0, i), 0.5);
            // The modulation can only raise the signal, by at most 10^-1.5 or about 3.2 %: 0.5 may
            // grow to about 0.5158, even with a gain of 1000.
            ASSERT_LE (a.getSample (0, i), 0.5 * (1.0 + std::pow (10.0f, -1.5f)) + 1e-12);
            modulated = modulated || a.getSample (0, i) > 0.5;
        }
    }

    // An unmodulated signal would pass the bounds above too, so at least one sample must have
    // moved.
    EXPECT_TRUE (modulated);
}

TEST (HissGenerator, FiniteFor30SecondsAtEveryRate)
{
    stk::DSPContext context;
    std::vector<double> levels;

    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto hiss = makeHiss (context, rate, 100.0, std::pow (10.0f, 0.1f), true);
        juce::AudioBuffer<double> block (2, 512);
        // Only whole blocks are run: at 48 kHz 30 s is 2812.5 blocks, cut to 2812. The mean square
        // below divides by this same count.
        const int blocks = static_cast<int> (30.0 * rate / 512.0);
        double sumSquares = 0.0, peak = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            hiss->process (block);

            for (int ch = 0; ch < 2; ++ch)
            {
                const double* data = block.getReadPointer (ch);
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (data[i])) << rate << " Hz, block " << b;
                    sumSquares += data[i] * data[i];
                    peak = std::max (peak, std::abs (data[i]));
                }
            }
        }

        const double level = std::sqrt (sumSquares / (2.0 * blocks * 512.0));
        EXPECT_LT (peak, 0.5) << rate << " Hz";
        levels.push_back (level);
    }

    // Every rate gives hiss of the same order of loudness as 48 kHz.
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // Index 3 is 48 kHz in the list of rates above, so a rate inserted before it shifts the
        // reference.
        EXPECT_GT (levels[i], levels[3] * 0.3) << i;
        EXPECT_LT (levels[i], levels[3] * 3.0) << i;
    }
}

TEST (HissGenerator, TopShelfFrequencyStaysBelowNyquist)
{
    EXPECT_EQ (HissGenerator::highShelfFrequencyFor (44100.0), 22000.0);
    EXPECT_EQ (HissGenerator::highShelfFrequencyFor (48000.0), 22000.0);
    EXPECT_EQ (HissGenerator::highShelfFrequencyFor (96000.0), 22000.0);
    EXPECT_EQ (HissGenerator::highShelfFrequencyFor (192000.0), 22000.0);
    // The fixed 22000 Hz gives way to 0.45 x rate as soon as it is not below half the rate. At
    // 44100 Hz it still fits under 22050, although 0.45 x rate would be 19845; at 44000 Hz it
    // equals half the rate, so 19800 is used.
    EXPECT_DOUBLE_EQ (HissGenerator::highShelfFrequencyFor (32000.0), 14400.0);
    EXPECT_DOUBLE_EQ (HissGenerator::highShelfFrequencyFor (22050.0), 9922.5);
    EXPECT_DOUBLE_EQ (HissGenerator::highShelfFrequencyFor (44000.0), 19800.0);
}

TEST (HissGenerator, DeterministicWithAFixedSeed)
{
    stk::DSPContext context;
    auto a = makeHiss (context, 44100.0, 80.0, 1.0);
    auto b = makeHiss (context, 44100.0, 80.0, 1.0);
    auto c = makeHiss (context, 44100.0, 80.0, 1.0);
    c->seed (seedLeft + 1u, seedRight);

    const auto outA = render (*a, 8192);
    const auto outB = render (*b, 8192);
    const auto outC = render (*c, 8192);
    EXPECT_EQ (outA, outB);
    EXPECT_NE (outA, outC);

    // A new prepare with the same seed starts the same hiss again.
    a->prepare ({ 44100.0, 512, 2 });
    // The samples must match exactly, so prepare also has to clear what the first render left in
    // the filters, not just restart the noise.
    a->seed (seedLeft, seedRight);
    EXPECT_EQ (render (*a, 8192), outB);
}

TEST (HissGenerator, ChannelsHaveTheirOwnNoiseAndFurtherChannelsAreUntouched)
{
    stk::DSPContext context;
    auto stereo = makeHiss (context, 44100.0, 100.0, 1.0);
    auto mono = makeHiss (context, 44100.0, 100.0, 1.0);
    auto wide = makeHiss (context, 44100.0, 100.0, 1.0);

    const auto stereoLeft = render (*stereo, 4096, 0, 2);
    // The generator was prepared for two channels but gets one. The left noise must not depend on
    // whether a right channel is drawn as well.
    const auto monoLeft = render (*mono, 4096, 0, 1);
    EXPECT_EQ (stereoLeft, monoLeft);

    juce::AudioBuffer<double> buffer (3, 512);
    buffer.clear();
    wide->process (buffer);
    bool differ = false;
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (buffer.getSample (2, i), 0.0);
        differ = differ || buffer.getSample (0, i) != buffer.getSample (1, i);
    }
    EXPECT_TRUE (differ);
}

TEST (HissGenerator, OddSettingsAndBlocks)
{
    stk::DSPContext context;
    auto hiss = makeHiss (context, 44100.0, 50.0, 1.0);

    hiss->setGain (std::nan (""));
    // A NaN gain is stored as 0, so it cannot spread into the audio.
    EXPECT_EQ (hiss->getGain(), 0.0);

    juce::AudioBuffer<double> empty (2, 0);
    hiss->process (empty);

    hiss->setGain (1.0);
    // The gain is back at 1, so the silence below can only come from how the NaN level is handled.
    hiss->setLevel (std::nan (""));
    juce::AudioBuffer<double> block (2, 64);
    block.clear();
    hiss->process (block);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.0);

    // A prepare without a usable rate keeps a stable design.
    hiss->setLevel (100.0);
    hiss->prepare ({ 0.0, 64, 2 });
    // 100 blocks of 64 samples give an unstable filter time to grow until it overflows.
    for (int b = 0; b < 100; ++b)
    {
        block.clear();
        hiss->process (block);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (1, i)));
    }
}
