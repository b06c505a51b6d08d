/*
 * Runs buffers through MClipper::process, which overwrites them in place, and compares the samples
 * with worked levels. Tests on the fixture share a -3 dB threshold and a 3 dB knee, while the
 * others build their own clipper and process without calling prepare. Together they pin down an
 * asymmetric curve: positive samples bend through a knee before they reach the threshold, negative
 * ones are cut hard. The last test ties block processing to the single-sample results that the
 * earlier tests rely on.
 */
#include <gtest/gtest.h>

#include "engine/MClipper.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The tape-delay stage's settings.
struct DelayStageClipper : public ::testing::Test
{
    DelayStageClipper()
    {
        clipper.prepare ({ 44100.0, 512, 2 });
        clipper.setThreshold (-3.0);
        clipper.kneeWidth = 3.0;
    }

    // Sends one sample through a 1 x 1 buffer. The same clipper serves successive calls, so a
    // sweep is meaningful only while an output doesn't depend on earlier inputs.
    double clip (double x)
    {
        juce::AudioBuffer<double> buffer (1, 1);
        buffer.setSample (0, 0, x);
        clipper.process (buffer);
        return buffer.getSample (0, 0);
    }

    MClipper clipper;
};

// Gains are 10^(dB / 20). The knee is centred on the threshold, half its width to each side: -3 dB
// -/+ 1.5 dB gives -4.5 and -1.5 dB.
const double thresholdGain = std::pow (10.0, -3.0 / 20.0);  // 0.70795
const double kneeLowGain = std::pow (10.0, -4.5 / 20.0);    // 0.59566
const double kneeHighGain = std::pow (10.0, -1.5 / 20.0);   // 0.84140
} // namespace

TEST_F (DelayStageClipper, TableOfInputsAndOutputs)
{
    struct Case
    {
        double input, expected, tolerance;
    };

    // The knee values follow threshold - (1 - t)^2 * (threshold - kneeLow), with t running
    // linearly in gain, not in dB, from kneeLow to kneeHigh. For 0.8, t = (0.8 - 0.59566) /
    // 0.24574 = 0.8315, so the output is 0.70795 - 0.0284 * 0.11229 = 0.70476. These are rounded
    // to five decimals, hence 2e-5; a tolerance of 0.0 demands the input back exactly.
    const std::vector<Case> cases {
        { 0.5, 0.5, 0.0 },               // below the knee: untouched
        { 0.0, 0.0, 0.0 },
        { 0.59, 0.59, 0.0 },
        { 0.6, 0.59959, 2e-5 },          // just inside the knee
        { 0.70795, 0.67483, 2e-5 },      // at the threshold the knee bends below it
        { 0.8, 0.70476, 2e-5 },
        { 0.9, thresholdGain, 1e-12 },   // above the knee: the threshold
        { 2.0, thresholdGain, 1e-12 },
        { infinity, thresholdGain, 1e-12 },
        { -0.65, -0.65, 0.0 },           // negative side: no knee, hard cut
        { -0.70, -0.70, 0.0 },
        { -0.9, -thresholdGain, 1e-12 },
        { -infinity, -thresholdGain, 1e-12 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (clip (c.input), c.expected, c.tolerance) << "input " << c.input;
}

TEST_F (DelayStageClipper, NaNBecomesTheThresholdLevel)
{
    const double y = clip (notANumber);
    EXPECT_FALSE (std::isnan (y));
    EXPECT_DOUBLE_EQ (y, thresholdGain);
}

TEST_F (DelayStageClipper, KneeIsContinuousAndMonotonic)
{
    // A negative start marks that there is no earlier output yet; the sweep's inputs are all
    // positive, so the jump check begins with the second point.
    double previous = -1.0;

    for (int i = 0; i <= 2000; ++i)
    {
        const double x = 0.5 + 0.5 * i / 2000.0;
        const double y = clip (x);
        EXPECT_GE (y, previous - 1e-6) << "x " << x;
        EXPECT_LE (y, thresholdGain + 1e-6) << "x " << x;

        // Inputs are 0.00025 apart, so a slope of 1 raises the output by 0.00025 per step; 0.001
        // leaves room for that but catches a break in the curve.
        if (previous >= 0.0)
            EXPECT_LT (y - previous, 0.001) << "jump at x " << x;

        previous = y;
    }

    // Both ends of the knee meet the straight parts.
    EXPECT_NEAR (clip (kneeLowGain), kneeLowGain, 1e-6);
    EXPECT_NEAR (clip (kneeHighGain), thresholdGain, 1e-6);
}

TEST_F (DelayStageClipper, ClipsEveryChannelOfABlock)
{
    // Three channels, though the fixture prepared for two: the buffer's own channel count has to
    // decide what is clipped. Magnitudes run 0.3, 0.6, 0.9, 1.2, with channel 1 negative.
    juce::AudioBuffer<double> buffer (3, 4);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (ch, i, (ch % 2 == 0 ? 1.0 : -1.0) * (0.3 + 0.3 * i));

    clipper.process (buffer);

    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_DOUBLE_EQ (buffer.getSample (ch, 0), ch % 2 == 0 ? 0.3 : -0.3);
        EXPECT_NEAR (std::abs (buffer.getSample (ch, 3)), thresholdGain, 1e-12);
    }
}

TEST (MClipper, ThresholdAtOrBelowMinus100DbSilences)
{
    for (double dB : { -100.0, -120.0 })
    {
        MClipper clipper;
        clipper.setThreshold (dB);
        clipper.kneeWidth = 3.0;

        juce::AudioBuffer<double> buffer (1, 6);
        const double inputs[] = { 0.5, -0.5, 1e-6, -1e-6, 2.0, 0.0 };
        for (int i = 0; i < 6; ++i)
            buffer.setSample (0, i, inputs[i]);

        clipper.process (buffer);

        // Clipping at the converted gain would not pass: -100 dB is 1e-5, so 2.0 would come out as
        // 1e-5 and 1e-6 would go through unchanged, both far above 1e-9.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (buffer.getSample (0, i), 0.0, 1e-9) << dB << " dB, input " << inputs[i];
    }
}

TEST (MClipper, ConstructionDefaults)
{
    MClipper clipper;
    EXPECT_EQ (clipper.getSpec().sampleRate, 44100.0);
    EXPECT_EQ (clipper.getSpec().maximumBlockSize, 512u);
    EXPECT_EQ (clipper.getSpec().numChannels, 2u);
    EXPECT_EQ (clipper.threshold.load(), 0.0);
    EXPECT_EQ (clipper.kneeWidth.load(), 10.0);
    EXPECT_TRUE (clipper.softKnee.load());

    // 0 dB threshold, 10 dB knee (-5 .. +5 dB): 1.0 lies inside the knee and bends below full scale.
    juce::AudioBuffer<double> buffer (1, 2);
    // The knee runs from 0.56234 to 1.77828, so 1.0 has t = 0.35994 and gives 1 - 0.64006^2 *
    // 0.43766 = 0.82070.
    buffer.setSample (0, 0, 1.0);
    buffer.setSample (0, 1, 0.2);
    clipper.process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.82070, 2e-5);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 1), 0.2);
}

TEST (MClipper, ZeroKneeWidthClipsHardWithoutNaN)
{
    MClipper clipper;
    clipper.setThreshold (-3.0);
    clipper.kneeWidth = 0.0;

    juce::AudioBuffer<double> buffer (1, 3);
    // With zero width both knee ends fall on the threshold, where the position within the knee
    // would be 0 / 0. An input exactly there is the one that would show a NaN.
    buffer.setSample (0, 0, thresholdGain);
    buffer.setSample (0, 1, 0.7);
    buffer.setSample (0, 2, 0.9);
    clipper.process (buffer);

    EXPECT_DOUBLE_EQ (buffer.getSample (0, 0), thresholdGain);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 1), 0.7);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 2), thresholdGain);
}

TEST (MClipper, SoftKneeOffClipsHard)
{
    MClipper clipper;
    clipper.setThreshold (-3.0);
    clipper.kneeWidth = 3.0;
    clipper.softKnee = false;

    juce::AudioBuffer<double> buffer (1, 2);
    // Both inputs lie inside the 3 dB knee, which would turn 0.7 into about 0.671; getting 0.7
    // back shows the knee is bypassed.
    buffer.setSample (0, 0, 0.7);
    buffer.setSample (0, 1, 0.75);
    clipper.process (buffer);

    EXPECT_DOUBLE_EQ (buffer.getSample (0, 0), 0.7);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 1), thresholdGain);
}

TEST (MClipper, EmptyBlocksAreAccepted)
{
    MClipper clipper;
    juce::AudioBuffer<double> noSamples (2, 0);
    juce::AudioBuffer<double> noChannels (0, 16);
    // There is no output to compare, so the test passes if both calls return.
    clipper.process (noSamples);
    clipper.process (noChannels);
    SUCCEED();
}

TEST (MClipper, BezierHelpersUseTheKneeFormula)
{
    EXPECT_FLOAT_EQ (MClipper::lerp (2.0f, 4.0f, 0.25f), 2.5f);

    // (1 - t)^2 p0 + 2 t (1 - t) p1 + t^2 p2
    const float t = 0.3f;
    EXPECT_NEAR (MClipper::quadraticBezier (t, 1.0f, 2.0f, 5.0f),
                 0.49f * 1.0f + 0.42f * 2.0f + 0.09f * 5.0f, 1e-6);
}

TEST (MClipper, ABlockGivesWhatEachSampleGivesAlone)
{
    // Inputs in a block (two at a time where they can be) come out bit for bit as each gives alone: around the
    // knee's edges and the threshold, signed zeros, NaN and infinities, with the knee on and off and with a
    // threshold so low that everything is silenced; blocks of odd and even lengths, one and two channels.
    const double specials[] { 0.0, -0.0, kneeLowGain, -kneeLowGain, kneeHighGain, -kneeHighGain, thresholdGain,
                              -thresholdGain, 0.65, -0.8, 0.3, 1.5, -2.0, notANumber, infinity, -infinity, 1.0e-300,
                              -1.0e-310 };
    struct Setting
    {
        double thresholdDb;
        bool knee;
    };
    for (const auto& setting : { Setting { -3.0, true }, Setting { -3.0, false }, Setting { -120.0, true } })
        for (const int length : { 1, 2, 7, 18, 37 })
            for (const int channels : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << setting.thresholdDb << " " << setting.knee << " " << length << " " << channels);
                MClipper clipper;
                clipper.setThreshold (setting.thresholdDb);
                clipper.kneeWidth = 3.0;
                clipper.softKnee = setting.knee;

                juce::AudioBuffer<double> block (channels, length);
                // 5 and 18 (the number of specials) share no factor, so 18 samples in a row visit
                // every special once. The offset of 3 puts a value that sits at an even index in
                // channel 0 at an odd one in channel 1, so it meets both halves of a pair.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        block.setSample (ch, i, specials[(size_t) (i * 5 + ch * 3) % std::size (specials)]);
                // Keeps the inputs, since process overwrites the block.
                const juce::AudioBuffer<double> input (block);
                clipper.process (block);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                    {
                        juce::AudioBuffer<double> one (1, 1);
                        one.setSample (0, 0, input.getSample (ch, i));
                        clipper.process (one);
                        const double a = block.getSample (ch, i), b = one.getSample (0, 0);
                        // Compares bytes because == would accept 0.0 for -0.0 and would reject two
                        // identical NaNs.
                        ASSERT_EQ (std::memcmp (&a, &b, sizeof (double)), 0)
                            << "channel " << ch << ", sample " << i << ": " << a << " instead of " << b;
                    }
            }
}
