#include <gtest/gtest.h>

#include "engine/CompressorStage.h"
#include "engine/RandomDeviation.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
double db (double g)
{
    return 20.0 * std::log10 (g);
}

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
    stage.attackTime = 0.0;
    stage.releaseTime = 0.0;
    stage.updateCoefficients();
}
} // namespace

TEST (CompressorStage, RatioOneIsTransparent)
{
    CompressorStage stage;
    stage.prepare ({ 48000.0, 256, 2 });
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
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.5);
            runBlock (stage, buffer);
        }

        // 0.5 is 14 dB above the threshold: the gain is -14 x 3/4 dB
        EXPECT_NEAR (db (buffer.getSample (0, 511) / 0.5), -(db (0.5) + 20.0) * 0.75, 1e-3);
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

    auto gainDbAt = [&] (double level)
    {
        return db (stage.processSample (0, std::pow (10.0, level / 20.0), 1.0, &limited));
    };

    EXPECT_NEAR (gainDbAt (-30.0), 0.0, 1e-6);
    EXPECT_NEAR (gainDbAt (-23.0 + 1e-6), 0.0, 1e-3);
    EXPECT_NEAR (gainDbAt (-20.0), -0.375 * 3.0, 1e-3);      // half slope over the first half of the knee
    EXPECT_NEAR (gainDbAt (-17.0 - 1e-6), -0.375 * 6.0, 1e-3); // meets the full curve at the knee's end
    EXPECT_NEAR (gainDbAt (-10.0), -0.75 * 10.0, 1e-3);
    EXPECT_EQ (limited, 0);

    // continuity across the sweep
    double previous = gainDbAt (-35.0);
    for (double level = -35.0; level < 0.0; level += 0.01)
    {
        const double g = gainDbAt (level);
        ASSERT_LT (std::abs (g - previous), 0.75 * 0.01 + 1e-4) << level;
        previous = g;
    }
}

TEST (CompressorStage, ExpanderModeBelowThreshold)
{
    CompressorStage stage;
    makeInstant (stage, -20.0, 2.0, 0.0);
    stage.mode = 1;
    stage.updateCoefficients();
    int limited = 0;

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
    EXPECT_LE (stage.follower.releaseTime, 200.0);
    EXPECT_GE (stage.follower.releaseTime, 180.0);
    EXPECT_EQ (stage.rising, 1);

    // falling level: a new attack up to 1 % shorter
    for (int i = 0; i < 20000; ++i)
        stage.processSample (0, 0.0001, 0.0001, nullptr);
    EXPECT_LE (stage.follower.attackTime, 10.0);
    EXPECT_GE (stage.follower.attackTime, 9.9);
    EXPECT_EQ (stage.rising, 0);

    stage.updateCoefficients();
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
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (i % 64 == 0 ? -0.9 : 0.1); // starts negative, peaky

    stage.updateAutoTimes (block.data(), 512);

    EXPECT_GT (stage.follower.crestTimer.averageRelease, 0.0);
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
    EXPECT_EQ (stage.processSample (3, 1.0, 0.7, &limited), 0.7);

    juce::AudioBuffer<double> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, 0.9);
    buffer.setSample (0, 3, std::numeric_limits<double>::quiet_NaN());
    runBlock (stage, buffer);
    EXPECT_EQ (buffer.getSample (1, 10), 0.9); // channel 1 was not prepared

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
            const double y = stage.processSample (i % 2, buffer.getSample (0, i), buffer.getSample (1, i), nullptr);
            finite = finite && std::isfinite (y) && std::abs (y) <= 1.0;
        }
    }

    stop = true;
    other.join();
    EXPECT_TRUE (finite);
}
