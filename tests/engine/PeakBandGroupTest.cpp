/*
 * Checks how a gain step and a Q index become the settings of three filter bands: a main band, a
 * lift band with twice its Q at the same frequency, and a fixed low band. The tests set the public
 * fields, call update to turn them into band settings, then read those back or run audio through
 * process. A field changed after update is not covered here, so keep that order. Positive steps
 * boost, while zero and negative steps count as cuts and use other Q pairs.
 */
#include <gtest/gtest.h>

#include "engine/PeakBandGroup.h"
#include "support/ToneMeasure.h"

#include <cmath>

namespace
{
const juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

// Decibels to amplitude ratio: 0 dB gives 1, and 20 dB gives 10.
float dbToGain (double dB)
{
    return static_cast<float> (std::pow (10.0, dB / 20.0));
}
} // namespace

TEST (PeakBandGroup, GainStepTable)
{
    struct Case
    {
        float step, qIndex;
        bool boosting;
        double mainDb;  // listed gain of the truncated step
        double q1, q2;  // Q pair of qIndex
    };

    // The gain is looked up by the step truncated towards zero, so 2.5 uses the entry for 2 and
    // -7.9 the one for -7. The Q pair depends on the Q index and on the direction: index 1 gives
    // 0.85 and 3.095 when boosting, 1.3745 and 3.239 when cutting.
    const Case cases[] {
        { 12.0f, 0.0f, true, 8.88714, 0.525, 1.913 },   { 6.0f, 1.0f, true, 3.12977, 0.85, 3.095 },
        { 2.5f, 2.0f, true, 1.07232, 1.3753, 5.001 },   { 0.0f, 1.0f, false, 0.0, 1.3745, 3.239 },
        { -2.0f, 1.0f, false, -0.422244, 1.3745, 3.239 }, { -7.9f, 0.0f, false, -2.16925, 0.84945, 2.002 },
        { -12.0f, 2.0f, false, -8.95881, 2.224, 5.241 },
    };

    for (const auto& c : cases)
    {
        PeakBandGroup group;
        group.prepare (spec);
        group.baseFrequency = 100.0f;
        group.gainStep = c.step;
        group.qIndex = c.qIndex;
        // The arguments are per-channel deviations added to 1: 0 leaves channel 0 unscaled, and -1
        // gives channel 1 a factor of 0, which makes it take over channel 0's values.
        group.update (0.0f, -1.0f);

        EXPECT_EQ (group.boosting.load(), c.boosting ? 1 : 0) << c.step;

        // The Q moves from q1 at step 0 to q2 at step 12, using the untruncated step. The power
        // keeps it near q1 for small steps: step 6 gives w = 0.5^5.6, about 0.021, so Q is 0.85 +
        // 2.245 x 0.021 + 0.17, about 1.066.
        const float t = std::min (1.0f, std::abs (c.step) / 12.0f);
        const float w = std::pow (t, 5.6f);
        const float expectedQ = static_cast<float> (c.q1 + (c.q2 - c.q1) * w) + 0.17f;

        EXPECT_NEAR (group.mainBand->gain[0], dbToGain (c.mainDb), 1e-5) << c.step;
        EXPECT_NEAR (group.mainBand->gain[1], dbToGain (c.mainDb), 1e-5) << c.step;
        EXPECT_NEAR (group.mainBand->getQ (0), expectedQ, 1e-5) << c.step;
        EXPECT_NEAR (group.liftBand->getQ (0), 2.0f * expectedQ, 1e-5) << c.step;
        EXPECT_FLOAT_EQ (group.mainBand->getFrequency (0), 100.0f);
        EXPECT_FLOAT_EQ (group.liftBand->getFrequency (1), 100.0f);

        if (! c.boosting)
        {
            // The lift grows with the depth of the cut, from 1.0 at 0 dB to 1.2 at the last listed
            // cut. Step -7.9 uses -2.16925 dB, which gives about 1.048.
            const double lift = 1.0 + 0.2 * (c.mainDb - 0.0) / (-8.95881 - 0.0);
            EXPECT_NEAR (group.liftBand->gain[0], lift, 1e-5) << c.step;
        }

        // The low band is the same for all steps and Q indices.
        EXPECT_FLOAT_EQ (group.lowBand->getFrequency (0), 11.2f);
        EXPECT_FLOAT_EQ (group.lowBand->getQ (0), 0.51f);
        EXPECT_NEAR (group.lowBand->gain[0], dbToGain (0.07), 1e-6);
    }
}

TEST (PeakBandGroup, GainOffsetAndChannelFactors)
{
    PeakBandGroup group;
    group.prepare (spec);
    group.baseFrequency = 200.0f;
    group.frequencyOffset = 50.0f;
    group.gainStep = 0.0f;
    group.gainOffset = -3.0f;
    group.update (0.1f, -1.0f);

    // The offset is added before the channel factor is applied: (200 + 50) x 1.1 = 275.
    EXPECT_FLOAT_EQ (group.mainBand->getFrequency (0), 275.0f);
    EXPECT_FLOAT_EQ (group.mainBand->getFrequency (1), 275.0f); // factor 0 falls back to channel 0
    // The offset is added in dB, and the channel factor then multiplies the gain: 0.70795 x 1.1 is
    // about 0.7787.
    EXPECT_NEAR (group.mainBand->gain[0], dbToGain (-3.0) * 1.1f, 1e-5);
    // step 0 cuts with w = 0: lift = 1 + 0.2 x offset / last
    EXPECT_NEAR (group.liftBand->gain[0], (1.0 + 0.2 * -3.0 / -8.95881) * 1.1, 1e-5);
}

TEST (PeakBandGroup, LiftBandRunsOnlyWhileCutting)
{
    // With the same main-band settings, a cut (step < 0) differs from step 0 only by the lift band.
    auto response = [] (float step, float probe)
    {
        PeakBandGroup group;
        group.prepare (spec);
        group.baseFrequency = 300.0f;
        group.gainStep = step;
        group.update (0.0f, -1.0f);

        const int total = 44100;
        auto signal = tone::sine (probe, 44100.0, total);
        juce::AudioBuffer<double> buffer (2, 441);
        std::vector<double> out;

        // One second of sine in blocks of 441 samples. Both channels get the signal, but only
        // channel 0 is kept for measuring.
        for (int start = 0; start < total; start += 441)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data() + start, 441);
            group.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 441);
        }

        // Measures from sample 30000 on, about 0.68 s in, when the filters have settled.
        return tone::toDb (tone::amplitude (out.data() + 30000, total - 30000, probe, 44100.0, 30000));
    };

    // a cut group lowers the main band and lifts beside it with the lift band
    const double cutAtCentre = response (-12.0f, 300.0f);
    // The main band alone would cut by about 8.96 dB; the bound leaves room for the lift band
    // working against it.
    EXPECT_LT (cutAtCentre, -5.0);

    // step 0: main band at 0 dB and the lift band skipped: only the low band's +0.07 dB near 11 Hz remains
    EXPECT_NEAR (response (0.0f, 300.0f), 0.0, 0.02);
    EXPECT_NEAR (response (0.0f, 3000.0f), 0.0, 0.02);

    // step 12 boosts by the last listed gain (plus the lift band skipped)
    EXPECT_NEAR (response (12.0f, 300.0f), 8.88714, 0.1);
}

TEST (PeakBandGroup, OutOfRangeStepsAndQIndicesStayInsideTheLists)
{
    // Steps beyond 12 either way, a NaN step and Q indices outside 0 to 2 must still find a list
    // entry.
    for (float step : { 40.0f, -40.0f, 13.0f, -13.0f, std::numeric_limits<float>::quiet_NaN() })
        for (float qIndex : { -1.0f, 3.0f, 9.5f })
        {
            PeakBandGroup group;
            group.prepare (spec);
            group.gainStep = step;
            group.qIndex = qIndex;
            group.update (0.0f, -1.0f);

            EXPECT_TRUE (std::isfinite (group.mainBand->gain[0].load()));
            EXPECT_TRUE (std::isfinite (group.mainBand->getQ (0)));

            juce::AudioBuffer<double> buffer (2, 512);
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, std::sin (i * 0.01));
            buffer.copyFrom (1, 0, buffer, 0, 0, 512);
            group.process (buffer);
            // A recursive filter carries a NaN in its state on to later samples, so looking at the
            // last sample is enough to catch one that arose earlier in the block.
            EXPECT_TRUE (std::isfinite (buffer.getSample (0, 511)));
        }
}
