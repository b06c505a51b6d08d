/*
 * Tests the compressor stage at two levels: its static gain curve against decibel values worked
 * out by hand, and its block, stereo and per-sample forms against each other or against a plainly
 * written reference, sample for sample. A test prepares a stage, sets its public fields, calls
 * updateCoefficients() and then feeds it audio; new settings are picked up when processing next
 * applies the pending update. Envelopes, the last gain and the rising flag carry over from one
 * sample to the next, so compared stages must see the same samples in the same order on each
 * channel, and the same random seed where times vary.
 */
#include <gtest/gtest.h>

#include "engine/CompressorStage.h"
#include "engine/RandomDeviation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Takes a linear gain above zero; 0.5 gives about -6.02 dB, while zero gives minus infinity.
double db (double g)
{
    return 20.0 * std::log10 (g);
}

// Processes in place over all channels of the buffer, so a test that needs the input afterwards
// must copy it first.
void runBlock (CompressorStage& stage, juce::AudioBuffer<double>& buffer)
{
    juce::dsp::AudioBlock<double> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<double> (block));
}

/** A stage prepared for one channel whose follower reacts at once in both directions. */
void makeInstant (CompressorStage& stage, double threshold, double ratio, double knee)
{
    stage.prepare ({ 44100.0, 512, 1 });
    stage.thresholdDb = threshold;
    stage.ratio = ratio;
    stage.kneeDb = knee;
    // With both times at zero the envelope stands at the current sample's level, so one
    // processSample() call reads one point of the static curve without any settling.
    stage.attackTime = 0.0;
    stage.releaseTime = 0.0;
    // Comes after the field assignments because derived values such as thresholdLinear and
    // ratioInverse have to match them. A test that changes a field later, such as mode, must call
    // it again.
    stage.updateCoefficients();
}
} // namespace

TEST (CompressorStage, RatioOneIsTransparent)
{
    CompressorStage stage;
    stage.prepare ({ 48000.0, 256, 2 });
    // The ratio is left at its default, which this test relies on being 1. The samples reach 1.5,
    // about 33 dB above this threshold, so any gain reduction would show.
    stage.thresholdDb = -30.0;
    stage.updateCoefficients();

    juce::AudioBuffer<double> buffer (2, 256), original;
    juce::Random random (8);
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, (random.nextDouble() * 2.0 - 1.0) * 1.5);
        original.makeCopyOf (buffer);
        runBlock (stage, buffer);

        // Exact equality demands a gain of exactly 1, not one that is merely close to it.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    }
}

TEST (CompressorStage, BlockFormIsAHardKneeCompressor)
{
    for (int mode : { 0, 1 }) // the block form ignores mode and knee
    {
        CompressorStage stage;
        stage.prepare ({ 44100.0, 512, 1 });
        stage.thresholdDb = -20.0;
        stage.ratio = 4.0;
        stage.kneeDb = 10.0;
        stage.mode = mode;
        stage.updateCoefficients();

        juce::AudioBuffer<double> buffer (1, 512);
        // 200 blocks of 512 samples are about 2.3 seconds, time for the envelope to settle on the
        // constant input before the last sample is measured.
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.5);
            runBlock (stage, buffer);
        }

        // 0.5 is 14 dB above the threshold: the gain is -14 x 3/4 dB
        EXPECT_NEAR (db (buffer.getSample (0, 511) / 0.5), -(db (0.5) + 20.0) * 0.75, 1e-3);
        // The expected gain is about -10.48 dB, or 0.299, for an output near 0.15. gainFactor
        // holds a float, so it is compared with a tolerance rather than for equality.
        EXPECT_NEAR (stage.gainFactor, buffer.getSample (0, 511) / 0.5, 1e-6);

        // below the threshold nothing changes (once the envelope has fallen)
        for (int b = 0; b < 400; ++b)
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.05);
            runBlock (stage, buffer);
        }
        EXPECT_DOUBLE_EQ (buffer.getSample (0, 511), 0.05);
    }
}

TEST (CompressorStage, PerSampleKneeIsAStraightSegmentWithHalfTheSlope)
{
    CompressorStage stage;
    makeInstant (stage, -20.0, 4.0, 6.0);
    int limited = -1;

    // The audio input is 1.0 while the level drives only the side chain, so the returned sample is
    // the gain itself.
    auto gainDbAt = [&] (double level)
    {
        return db (stage.processSample (0, std::pow (10.0, level / 20.0), 1.0, &limited));
    };

    // Threshold -20 with a knee of 6 puts the knee between -23 and -17 dB. The full slope is 1 -
    // 1/4 = 0.75 dB per dB and the knee has half of it, 0.375, so the gain is -1.125 dB at the
    // threshold and -2.25 dB at the knee's end. There the full curve gives the same value, 0.75 x
    // 3.
    EXPECT_NEAR (gainDbAt (-30.0), 0.0, 1e-6);
    EXPECT_NEAR (gainDbAt (-23.0 + 1e-6), 0.0, 1e-3);
    EXPECT_NEAR (gainDbAt (-20.0), -0.375 * 3.0, 1e-3);      // half slope over the first half of the knee
    EXPECT_NEAR (gainDbAt (-17.0 - 1e-6), -0.375 * 6.0, 1e-3); // meets the full curve at the knee's end
    EXPECT_NEAR (gainDbAt (-10.0), -0.75 * 10.0, 1e-3);
    // The flag started at -1, so a 0 shows that the stage wrote it and that the maximum reduction
    // was not reached.
    EXPECT_EQ (limited, 0);

    // continuity across the sweep
    double previous = gainDbAt (-35.0);
    for (double level = -35.0; level < 0.0; level += 0.01)
    {
        const double g = gainDbAt (level);
        // One step of 0.01 dB can change the gain by at most the full slope's 0.0075 dB. The small
        // allowance above that is far too little to let a jump at a knee edge through.
        ASSERT_LT (std::abs (g - previous), 0.75 * 0.01 + 1e-4) << level;
        previous = g;
    }
}

TEST (CompressorStage, ExpanderModeBelowThreshold)
{
    CompressorStage stage;
    makeInstant (stage, -20.0, 2.0, 0.0);
    stage.mode = 1;
    // makeInstant() has already updated the stage with the old mode, so the change of mode needs
    // an update of its own.
    stage.updateCoefficients();
    int limited = 0;

    // At 10 dB above the threshold the expander leaves the signal alone. At 10 dB below it, ratio
    // 2 gives 10 x (1 - 1/2) = 5 dB of reduction.
    EXPECT_NEAR (db (stage.processSample (0, std::pow (10.0, -10.0 / 20.0), 1.0, &limited)), 0.0, 1e-9);
    EXPECT_NEAR (db (stage.processSample (0, std::pow (10.0, -30.0 / 20.0), 1.0, &limited)), -5.0, 1e-4);
}

TEST (CompressorStage, GainReductionIsLimited)
{
    struct Case
    {
        double maxReduction, level;
        int expectLimited;
        double expectedDb;
    };

    // Threshold -40 and ratio 100 take off 0.99 dB for each dB above the threshold. Level 0 wants
    // 39.6 dB, which fits under 50 but is cut to 20; level -35 wants 4.95 dB, which fits under 6;
    // level -20 wants 19.8 dB and is cut to 6, with the flag set.
    const Case cases[] { { 50.0, 0.0, 0, -39.6 }, { 20.0, 0.0, 1, -20.0 }, { 6.0, -35.0, 0, -4.95 }, { 6.0, -20.0, 1, -6.0 } };

    for (const auto& c : cases)
    {
        CompressorStage stage;
        makeInstant (stage, -40.0, 100.0, 0.0);
        stage.maxReductionDb = c.maxReduction;
        stage.updateCoefficients();
        int limited = -1;
        const double out = stage.processSample (0, std::pow (10.0, c.level / 20.0), 1.0, &limited);

        EXPECT_EQ (limited, c.expectLimited) << c.maxReduction << " " << c.level;
        EXPECT_NEAR (db (out), c.expectedDb, 1e-3) << c.maxReduction << " " << c.level;
        EXPECT_GE (db (out), -c.maxReduction - 1e-9);
    }
}

TEST (CompressorStage, TimeVariationDrawsShorterTimesAndUpdateRestoresThem)
{
    // The deviations are random draws, so the seed makes a run repeatable; the bounds below hold
    // for whatever is drawn.
    seedRandomDeviation (77);

    CompressorStage stage;
    stage.prepare ({ 44100.0, 512, 1 });
    stage.thresholdDb = 0.0;
    stage.ratio = 2.0;
    stage.attackTime = 10.0;
    stage.releaseTime = 200.0;
    stage.attackVariation = true;
    stage.releaseVariation = true;
    stage.updateCoefficients();

    // rising level: a new release up to 10 % shorter (no gain reduction yet)
    for (int i = 0; i < 4410; ++i)
        stage.processSample (0, 0.5, 0.5, nullptr);
    // An input of 0.5 stays below the threshold of 0 dB, so there is no reduction and the
    // deviation has its widest range: 10 % of 200 leaves at least 180.
    EXPECT_LE (stage.follower.releaseTime, 200.0);
    EXPECT_GE (stage.follower.releaseTime, 180.0);
    EXPECT_EQ (stage.rising, 1);

    // falling level: a new attack up to 1 % shorter
    for (int i = 0; i < 20000; ++i)
        stage.processSample (0, 0.0001, 0.0001, nullptr);
    // The direction turns while the envelope is still above -60 dB on its way down, as no turn is
    // registered below that. The attack draw is at most 1 % of 10, which leaves at least 9.9.
    EXPECT_LE (stage.follower.attackTime, 10.0);
    EXPECT_GE (stage.follower.attackTime, 9.9);
    EXPECT_EQ (stage.rising, 0);

    stage.updateCoefficients();
    // The update takes effect with the next processed sample, so one is run before the times are
    // read. The level is still falling and rising is already 0, so this sample draws no new time.
    stage.processSample (0, 0.0001, 0.0001, nullptr);
    EXPECT_EQ (stage.follower.attackTime, 10.0);
    EXPECT_EQ (stage.follower.releaseTime, 200.0);

    // without the switches the times stay at their base
    CompressorStage plain;
    plain.prepare ({ 44100.0, 512, 1 });
    plain.releaseTime = 200.0;
    plain.updateCoefficients();
    for (int i = 0; i < 1000; ++i)
        plain.processSample (0, i % 100 < 50 ? 0.5 : 0.001, 1.0, nullptr);
    EXPECT_EQ (plain.follower.releaseTime, 200.0);
}

TEST (CompressorStage, AutomaticTimesFollowTheCrestFactor)
{
    CompressorStage stage;
    stage.prepare ({ 44100.0, 512, 1 });
    stage.follower.autoRelease = true;
    stage.follower.autoAttack = true;
    stage.follower.autoReleaseFactor = 1.5f;
    stage.follower.autoAttackFactor = 0.5f;

    std::vector<double> block (512);
    // One sample of 0.9 in every 64 over a floor of 0.1 gives a peak far above the average, which
    // is a high crest factor.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (i % 64 == 0 ? -0.9 : 0.1); // starts negative, peaky

    stage.updateAutoTimes (block.data(), 512);

    // Without this check an average stuck at zero would satisfy the two products below with times
    // of zero.
    EXPECT_GT (stage.follower.crestTimer.averageRelease, 0.0);
    // The factor 1000 scales the timer's average to the unit of releaseTime. The attack has a
    // further factor of 2, so with its 0.5 it comes to 1000 times the average.
    EXPECT_NEAR (stage.follower.releaseTime, 1.5 * 1000.0 * stage.follower.crestTimer.averageRelease, 1e-9);
    EXPECT_NEAR (stage.follower.attackTime, 2.0 * 0.5 * 1000.0 * stage.follower.crestTimer.averageAttack, 1e-9);

    // off: nothing changes
    CompressorStage off;
    off.prepare ({ 44100.0, 512, 1 });
    off.updateAutoTimes (block.data(), 512);
    EXPECT_EQ (off.follower.releaseTime, 100.0);
}

TEST (CompressorStage, UnpreparedChannelsPassAndOddInputStaysContained)
{
    CompressorStage stage;
    stage.prepare ({ 44100.0, 64, 1 });
    stage.thresholdDb = -20.0;
    stage.ratio = 4.0;
    stage.updateCoefficients();

    int limited = 0;
    // Key and audio differ on purpose: the result must be the audio sample 0.7, not the key, and
    // channel 3 lies outside the single prepared channel.
    EXPECT_EQ (stage.processSample (3, 1.0, 0.7, &limited), 0.7);

    juce::AudioBuffer<double> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, 0.9);
    buffer.setSample (0, 3, std::numeric_limits<double>::quiet_NaN());
    runBlock (stage, buffer);
    EXPECT_EQ (buffer.getSample (1, 10), 0.9); // channel 1 was not prepared

    // The NaN was in the block before; this one holds only ordinary samples, so its last output is
    // finite only if the NaN has not stayed in the envelope.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.9);
    runBlock (stage, buffer);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 63)));
}

TEST (CompressorStage, SettingsFromAnotherThreadWhileProcessing)
{
    CompressorStage stage;
    stage.prepare ({ 44100.0, 256, 2 });

    std::atomic<bool> stop { false };
    std::thread other ([&]
    {
        int n = 0;
        // The count bounds the loop even if stop is never set.
        while (! stop.load() && n < 500000)
        {
            stage.thresholdDb = -(n % 30);
            stage.ratio = 1.0 + n % 7;
            stage.kneeDb = n % 4;
            stage.updateCoefficients();
            stage.follower.timeScale = 100.0f + static_cast<float> (n % 500);
            stage.follower.updateCoefficients();
            if (n % 100 == 0)
                stage.resetEnvelopes();
            ++n;
        }
    });

    juce::AudioBuffer<double> buffer (2, 256);
    bool finite = true;
    for (int b = 0; b < 1000; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, std::sin ((b * 256 + i) * 0.03));
        runBlock (stage, buffer);
        for (int i = 0; i < 256; ++i)
        {
            // The key comes from one channel and the audio from the other, with the envelope
            // channel alternating, so the per-sample form runs between blocks while settings
            // change. Input within 1, ratios from 1 to 7 and thresholds of at most 0 dB keep the
            // output within 1.
            const double y = stage.processSample (i % 2, buffer.getSample (0, i), buffer.getSample (1, i), nullptr);
            // Results are gathered in a flag because a fatal assertion would return from the test
            // while the thread is still joinable, and destroying such a thread ends the program.
            finite = finite && std::isfinite (y) && std::abs (y) <= 1.0;
        }
    }

    stop = true;
    other.join();
    EXPECT_TRUE (finite);
}

namespace
{
/** The per-sample form written out plainly, with the detector level computed for every sample, on a stage of
    its own (whose follower supplies the ballistics). */
double referenceSample (CompressorStage& s, int channel, double sideChain, double input)
{
    // Must come before the first read of ratioInverse, thresholdLinear or thresholdInverse, which
    // otherwise still belong to the old settings.
    s.applyPendingUpdate();
    const auto toDb = [] (double g) { return g > 0.0 ? std::max (-100.0, 20.0 * std::log10 (g)) : -100.0; };
    // The follower advances by one sample per call, so it is called exactly once here and the
    // result reused.
    const double env = s.follower.process (channel, sideChain);
    const double level = toDb (env);
    const double threshold = s.thresholdDb.load(), knee = s.kneeDb.load(), ratio = s.ratio.load();
    const double lo = threshold - knee / 2.0, hi = threshold + knee / 2.0;
    const bool inKnee = ratio > 1.0 && knee > 0.0 && lo < level && level < hi;
    const auto kneeExponent = [&] (double slope)
    {
        // The knee's share of the slope is the distance from its start to the threshold over its
        // width, with the upper edge held at 0 dB. Threshold -20 and knee 6 give 3/6, half the
        // slope; threshold 0 and knee 6 give 3/3, all of it. The rounding to float is part of the
        // result, and edges that round to the same value would divide by zero, hence the full
        // slope for a width of 0.
        const double width = (double) std::min (0.0f, (float) hi) - (double) (float) lo;
        return width == 0.0 ? slope : slope * ((double) (float) threshold - (double) (float) lo) / width;
    };

    double g = 1.0;
    if (s.mode.load() != 1)
    {
        // Negative for ratios above 1: ratio 4 gives -0.75, so an envelope at twice the threshold
        // yields 2 to the power -0.75, about 0.59.
        const double slope = s.ratioInverse - 1.0;
        if (inKnee)
        {
            const double start = (float) lo <= -100.0f ? 0.0 : std::pow (10.0, (double) (float) lo / 20.0);
            g = start > env ? 1.0 : std::pow (env / start, kneeExponent (slope));
        }
        else
            g = s.thresholdLinear > env ? 1.0 : std::pow (env * s.thresholdInverse, slope);
    }
    else
    {
        // Positive, so envelopes below the reference point give gains below 1. In the knee that
        // point is the upper edge, where the gain meets 1.
        const double slope = 1.0 - s.ratioInverse;
        if (inKnee)
        {
            const double end = std::pow (10.0, (double) (float) hi / 20.0);
            g = end > env ? std::pow (env / end, kneeExponent (slope)) : 1.0;
        }
        else
            g = s.thresholdLinear > env ? std::pow (env * s.thresholdInverse, slope) : 1.0;
    }
    // A NaN envelope fails the comparisons above; in the compressor branch it reaches pow(), and
    // this turns the result into unity gain.
    if (! std::isfinite (g))
        g = 1.0;

    const double rounded = std::round (level);
    const auto gainDb = (float) toDb (g);
    // Maps the current gain to the range of the draw: 0 dB gives 1, -10 dB gives 0.5, and -20 dB
    // or less gives 0. Strong reduction therefore leaves almost no deviation.
    const auto weight = juce::jlimit (0.0f, 1.0f, (std::max (gainDb, -20.0f) + 20.0f) / 20.0f);
    // Levels are compared in whole decibels, and a draw happens only when the direction turns, not
    // on each step of a rise. Levels at or below -60 dB cause no turn.
    if (rounded > s.lastRoundedLevel && s.rising == 0 && level > -60.0)
    {
        s.rising = 1;
        if (s.releaseVariation.load())
            s.follower.setRelease ((1.0 - randomDeviation (0.01 + 9.99 * weight)) * s.releaseTime.load());
    }
    else if (rounded < s.lastRoundedLevel && s.rising == 1 && level > -60.0)
    {
        s.rising = 0;
        if (s.attackVariation.load())
            s.follower.setAttack ((1.0 - randomDeviation (0.01 + 0.99 * weight)) * s.attackTime.load());
    }
    // Stored for every sample, also below the -60 dB floor, so that the next comparison is with
    // the sample directly before.
    s.lastRoundedLevel = rounded;

    const double max = s.maxReductionDb.load();
    // The applied gain is rebuilt from the float decibel value, not taken from g. That rounding
    // has to be kept, since the test compares outputs for exact equality.
    const double gain = gainDb < -max ? std::pow (10.0, -max / 20.0)
                                      : gainDb <= -100.0f ? 0.0 : std::pow (10.0, (double) gainDb / 20.0);
    s.gainFactor = (float) gain;
    return gain * input;
}
} // namespace

TEST (CompressorStage, PerSampleFormMatchesTheLevelTakenEverySample)
{
    // Settings whose knee edges, threshold and -60 dB floor the side chain crosses in both directions, slowly
    // and by jumps, also through silence and a NaN; stereo, with the time variation drawing.
    struct Setting
    {
        double threshold, ratio, knee;
        int mode;
    };
    // The first setting has a very narrow knee around 0 dB, the third is the expander, the fourth
    // has its knee from -60 to -59 dB right at the floor for turns, and the last has no knee.
    const Setting settings[] { { 0.0, 4.11, 0.04, 0 }, { -20.0, 4.0, 6.0, 0 }, { -30.0, 2.0, 10.0, 1 },
                               { -59.5, 3.0, 1.0, 0 }, { -10.0, 8.0, 0.0, 0 } };

    std::vector<double> side;
    // The level swings between -90 and 0 dB with a period of about 8976 samples, so the edges are
    // crossed more than twice each way. Every third sample is negated, and a ripple of 30 % adds
    // small reversals.
    for (int i = 0; i < 20000; ++i)
        side.push_back (std::pow (10.0, (-90.0 + 90.0 * (0.5 - 0.5 * std::cos (0.0007 * i))) / 20.0)
                        * (i % 3 == 0 ? -1.0 : 1.0) * (1.0 + 0.3 * std::sin (0.05 * i)));
    side.insert (side.end(), 3000, 0.0);
    side.push_back (std::nan (""));
    for (int i = 0; i < 3000; ++i)
        side.push_back (i % 500 < 20 ? 0.9 : 0.001);

    for (const auto& setting : settings)
    {
        CompressorStage stage, reference;
        for (auto* s : { &stage, &reference })
        {
            s->prepare ({ 48000.0, 512, 2 });
            s->thresholdDb = setting.threshold;
            s->ratio = setting.ratio;
            s->kneeDb = setting.knee;
            s->mode = setting.mode;
            // Low enough to be reached: threshold -20 with ratio 4 asks for 15 dB at full level,
            // so the capped branch is compared as well.
            s->maxReductionDb = 6.0;
            s->attackTime = 0.4;
            s->releaseTime = 8.0;
            s->attackVariation = true;
            s->releaseVariation = true;
            s->updateCoefficients();
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            for (size_t i = 0; i < side.size(); ++i)
            {
                // The second channel gets the signal backwards and quieter, so its envelope
                // differs from the first channel's. The last level and the rising flag are shared
                // and carry over from one channel to the next.
                const double key = channel == 0 ? side[i] : 0.7 * side[side.size() - 1 - i];
                seedRandomDeviation ((juce::int64) i);
                int limited = -1;
                const double out = stage.processSample (channel, key, 0.5, &limited);
                // Seeded again with the same value because the stage's call may have used up
                // draws; both sides then draw the same deviation.
                seedRandomDeviation ((juce::int64) i);
                const double expected = referenceSample (reference, channel, key, 0.5);
                ASSERT_EQ (out, expected) << setting.threshold << " channel " << channel << " sample " << i;
                // Comparing the state too finds a divergence at the sample where it starts, even
                // if the output does not show it yet.
                ASSERT_EQ (stage.lastRoundedLevel, reference.lastRoundedLevel) << i;
                ASSERT_EQ (stage.rising, reference.rising) << i;
                ASSERT_EQ (stage.follower.releaseTime, reference.follower.releaseTime) << i;
                ASSERT_EQ (stage.follower.attackTime, reference.follower.attackTime) << i;
            }
        }
    }
}

TEST (CompressorStage, BlockFormMatchesTheFollowerSampleBySample)
{
    for (int levelType : { 0, 1 })
    {
        CompressorStage stage, reference;
        for (auto* s : { &stage, &reference })
        {
            s->prepare ({ 48000.0, 512, 2 });
            s->thresholdDb = -12.0;
            s->ratio = 3.0;
            s->attackTime = 0.5;
            s->releaseTime = 20.0;
            s->follower.levelType = levelType;
            s->updateCoefficients();
        }

        juce::Random random (3);
        // Longer than the 512 samples given to prepare(), so processChannel() is also held to
        // blocks above that size.
        std::vector<double> block (700);
        for (int b = 0; b < 20; ++b)
        {
            for (auto& x : block)
                x = (random.nextDouble() * 2.0 - 1.0) * (b % 3 == 0 ? 1.2 : 0.1);
            if (b == 7)
                block[100] = std::nan ("");

            for (int channel = 0; channel < 2; ++channel)
            {
                std::vector<double> expected (block), actual (block);
                reference.applyPendingUpdate();
                const double exponent = reference.ratioInverse - 1.0;
                for (auto& x : expected)
                {
                    const double env = reference.follower.process (channel, x);
                    const double gain = env < reference.thresholdLinear ? 1.0
                                                                         : std::pow (env * reference.thresholdInverse, exponent);
                    x = gain * x;
                    reference.gainFactor = (float) gain;
                }
                stage.processChannel (channel, actual.data(), actual.data(), (int) actual.size());

                // NaN never equals itself, so a NaN in both results has to be accepted separately.
                for (size_t i = 0; i < block.size(); ++i)
                    ASSERT_TRUE (actual[i] == expected[i] || (std::isnan (actual[i]) && std::isnan (expected[i]))) << i;
                // Each channel overwrites the single gainFactor, which ends up with the gain of
                // the last sample processed.
                ASSERT_EQ (stage.gainFactor, reference.gainFactor);
                ASSERT_EQ (stage.follower.envelopes[(size_t) channel], reference.follower.envelopes[(size_t) channel]);
            }
        }
    }
}

TEST (CompressorStage, StereoInSeriesEqualsEachStageOnEachChannel)
{
    // A compressor into a limiter, as the dual-stage limiter runs them, on loud and quiet stereo blocks with a
    // NaN; the first stage in RMS mode once.
    for (int firstLevelType : { 0, 1 })
    {
        CompressorStage a1, a2, b1, b2;
        for (auto* s : { &a1, &a2, &b1, &b2 })
            s->prepare ({ 48000.0, 512, 2 });
        for (auto* s : { &a1, &b1 })
        {
            s->thresholdDb = -6.0;
            s->ratio = 4.0;
            s->attackTime = 2.0;
            s->releaseTime = 200.0;
            s->follower.levelType = firstLevelType;
            s->updateCoefficients();
        }
        for (auto* s : { &a2, &b2 })
        {
            s->thresholdDb = -1.0;
            s->ratio = 1000.0;
            s->attackTime = 0.001;
            s->releaseTime = 10.0;
            s->updateCoefficients();
        }

        juce::Random random (4);
        for (int block = 0; block < 30; ++block)
        {
            std::vector<double> left (300), right (300);
            for (size_t i = 0; i < left.size(); ++i)
            {
                // Loud blocks peak near +6 dB on the left and 0 dB on the right, above both
                // thresholds; the quiet ones stay below both, so the envelopes also have to
                // recover.
                const double level = block % 4 == 0 ? 2.0 : 0.2;
                left[i] = level * (random.nextDouble() * 2.0 - 1.0);
                right[i] = 0.5 * level * (random.nextDouble() * 2.0 - 1.0);
            }
            if (block == 9)
                right[5] = std::nan ("");

            auto expectedLeft = left, expectedRight = right;
            // The first stage finishes both channels before the second reads its output. Channel 1
            // comes last for each stage, which makes the right channel's final gain the one left
            // in gainFactor.
            for (auto* s : { &b1, &b2 })
            {
                s->processChannel (0, expectedLeft.data(), expectedLeft.data(), (int) left.size());
                s->processChannel (1, expectedRight.data(), expectedRight.data(), (int) right.size());
            }
            CompressorStage::processStereoInSeries (a1, a2, left.data(), right.data(), (int) left.size());

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE (left[i] == expectedLeft[i] || (std::isnan (left[i]) && std::isnan (expectedLeft[i]))) << i;
                ASSERT_TRUE (right[i] == expectedRight[i] || (std::isnan (right[i]) && std::isnan (expectedRight[i]))) << i;
            }
            ASSERT_EQ (a1.gainFactor, b1.gainFactor);
            ASSERT_EQ (a2.gainFactor, b2.gainFactor);
            for (size_t c = 0; c < 2; ++c)
            {
                ASSERT_EQ (a1.follower.envelopes[c], b1.follower.envelopes[c]);
                ASSERT_EQ (a2.follower.envelopes[c], b2.follower.envelopes[c]);
            }
        }
    }
}

TEST (CompressorStage, BlockOfSamplesEqualsProcessSampleInTurn)
{
    // The per-sample form over a block, with the time variation drawing and a NaN in the side chain.
    CompressorStage a, b;
    for (auto* s : { &a, &b })
    {
        s->prepare ({ 48000.0, 512, 2 });
        s->thresholdDb = -12.0;
        s->ratio = 4.11;
        s->kneeDb = 2.0;
        s->attackTime = 0.4;
        s->releaseTime = 8.0;
        s->attackVariation = true;
        s->releaseVariation = true;
        s->updateCoefficients();
    }

    juce::Random random (6);
    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::vector<double> key (400), x (400);
            for (size_t i = 0; i < key.size(); ++i)
            {
                key[i] = (block % 3 == 0 ? 1.0 : 0.05) * (random.nextDouble() * 2.0 - 1.0);
                x[i] = random.nextDouble() - 0.5;
            }
            if (block == 5)
                key[17] = std::nan ("");
            // Copied before processSamples() overwrites x with its output.
            auto expected = x;
            std::vector<float> gains (x.size());

            seedRandomDeviation (block * 2 + c);
            a.processSamples (c, key.data(), x.data(), gains.data(), (int) x.size());
            // One seed covers the whole block, so the block form must make its draws in the same
            // order and number as the single calls.
            seedRandomDeviation (block * 2 + c);
            for (size_t i = 0; i < x.size(); ++i)
            {
                expected[i] = b.processSample (c, key[i], expected[i], nullptr);
                ASSERT_EQ (gains[i], b.gainFactor) << i;
            }
            // Plain vector equality works although the key holds a NaN: the audio does not, and
            // the gain must stay finite, or the comparison would fail.
            ASSERT_EQ (x, expected);
        }
    }
}

TEST (CompressorStage, KneeAtAThresholdOfZeroDecibelsTakesTheFullSlope)
{
    // At a threshold of exactly 0 dB the knee's share of the slope, (threshold - lo) / (min (0, hi) - lo), is 1
    // for every knee width: the full slope from the knee's start. A knee too narrow for its edges to differ in
    // single precision has no width at all; there the exponent takes that same value instead of 0 / 0.
    for (double knee : { 6.0, 0.04, 1.0e-50 })
    {
        for (int mode : { 0, 1 })
        {
            CompressorStage stage;
            makeInstant (stage, 0.0, 4.11, knee);
            stage.mode = mode;
            stage.updateCoefficients();

            // About -0.757 for the compressor. With a knee of 6 the curve starts at -3 dB, so a
            // level of 0 dB is reduced by 3 x 0.757, about 2.27 dB.
            const double slope = mode == 0 ? 1.0 / 4.11 - 1.0 : 1.0 - 1.0 / 4.11;
            for (double level = -knee / 2.0; level <= knee / 2.0; level += knee / 64.0)
            {
                const double g = stage.processSample (0, std::pow (10.0, level / 20.0), 1.0, nullptr);
                ASSERT_TRUE (std::isfinite (g) && g > 0.0 && g <= 1.0) << knee << " " << mode << " " << level;
                // The slope is checked for the wide knee only, and strictly inside it, as a level
                // on an edge does not count as in the knee.
                if (mode == 0 && level > -knee / 2.0 && level < knee / 2.0 - 1e-9 && knee > 1.0)
                    EXPECT_NEAR (db (g), slope * (level + knee / 2.0), 1e-4) << knee << " " << level;
            }
        }
    }

    // A knee that starts exactly at 0 dB (threshold 0.02 dB with a knee of 0.04, 3 dB with 6) has no width
    // below 0 dB either: it takes the full slope from 0 dB instead of a division by that width.
    for (auto [threshold, knee] : { std::pair { 0.02, 0.04 }, std::pair { 3.0, 6.0 } })
    {
        CompressorStage stage;
        makeInstant (stage, threshold, 4.11, knee);
        const double slope = 1.0 / 4.11 - 1.0;
        // Starts one step above 0 dB, where the knee begins, and stops short of its upper edge, so
        // each level lies inside it. With threshold 3 and knee 6, a level of 3 dB gives about
        // -2.27 dB.
        for (double level = knee / 64.0; level < knee - 1e-9; level += knee / 64.0)
            EXPECT_NEAR (db (stage.processSample (0, std::pow (10.0, level / 20.0), 1.0, nullptr)), slope * level, 1e-4)
                << threshold << " " << knee << " " << level;
    }

    // Thresholds around 0 dB with knees of every width never give a gain that is no number, nor one of 0.
    for (double threshold : { -0.02, 0.0, 0.02, 3.0 })
        for (double knee : { 0.04, 6.0, 2.0 * std::abs (threshold) })
        {
            CompressorStage stage;
            // The third width, twice the threshold's distance from 0 dB, puts one knee edge
            // exactly on 0 dB; for a threshold of 0 it means no knee at all.
            makeInstant (stage, threshold, 4.11, knee);
            for (double level = -10.0; level <= 10.0; level += 0.01)
            {
                const double g = stage.processSample (0, std::pow (10.0, level / 20.0), 1.0, nullptr);
                ASSERT_TRUE (std::isfinite (g) && g > 0.0) << threshold << " " << knee << " " << level << ": " << g;
            }
        }
}
