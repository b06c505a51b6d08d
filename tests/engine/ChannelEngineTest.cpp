/*
 * Drives a ChannelEngine through its numbered parameters and checks both the audio it returns and
 * the state of its inner stages, read through ChannelEngineTestAccess. A fixture builds a seeded
 * engine on a clock that the test moves by hand, so random drift becomes repeatable. Settings go
 * in as index and value pairs, are applied at once, and audio then runs through in place, block by
 * block. Expected values come from formulas, from the unprocessed input, or from a second engine
 * that differs in one respect. Some tests skip the fixture's setter on purpose, to observe values
 * that are still pending.
 */
#include "engine/ChannelEngineTestAccess.h"

#include "common/StaticValueLists.h"
#include "engine/RandomDeviation.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Access = ChannelEngineTestAccess;
using Settings = std::vector<std::pair<int, float>>;

// Owns the engine, the spec it was last prepared with and the clock it reads. The clock callback
// captures this, so the fixture has to stay where it was built; the atomic member already rules
// out copying and moving it.
struct EngineFixture
{
    explicit EngineFixture (double rate = 44100.0, int blockSize = 512, int channels = 2, std::uint32_t seed = 7)
    {
        // Seed and clock go in before initialise and prepare run, so whatever those two draw or
        // time already comes from the injected sources.
        engine->seedRandomSources (seed);
        engine->setMillisecondClock ([this] { return now.load(); });
        prepare (rate, blockSize, channels);
    }

    // Can be called again on a fixture in use, with another rate or block size. Parameters set
    // before that are lost, because the defaults are replayed; a test that needs its settings must
    // set them again afterwards.
    void prepare (double rate, int blockSize, int channels)
    {
        spec = { rate, (juce::uint32) blockSize, (juce::uint32) channels };
        engine->initialise();
        engine->prepare (spec);
    }

    void set (const Settings& settings)
    {
        for (const auto& [index, value] : settings)
            engine->setParameter (index, value);

        // setParameter called from the test merely hands a value over; it would take effect at the
        // next processed block. Applying here lets a test read the stages straight after set,
        // without running audio that would also change their state.
        Access::applyPending (*engine);
    }

    std::unique_ptr<ChannelEngine> engine = std::make_unique<ChannelEngine>();
    juce::dsp::ProcessSpec spec {};
    // Milliseconds, as the engine sees them. The count stands still until a test adds to it or
    // overwrites it, so no drift comes due by the passing of real time. It is 32 bits wide and
    // unsigned, which lets a test place it just before its wrap.
    std::atomic<std::uint32_t> now { 1000000u };
};

// Deterministic noise in -amplitude .. amplitude.
juce::AudioBuffer<double> makeNoise (int channels, int samples, double amplitude, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<double> b (channels, samples);

    // One generator fills the channels one after the other, so left and right differ and stereo
    // noise has both a mid and a side part. nextDouble lies in 0 up to but excluding 1: a draw of
    // 0.25 gives -0.5 times the amplitude.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (2.0 * random.nextDouble() - 1.0));

    return b;
}

// Noise low-passed well below the band edge of the oversampling filters (two one-poles at about 1 kHz),
// so that delays can be told from phase effects near Nyquist.
juce::AudioBuffer<double> makeSmoothNoise (int channels, int samples, double amplitude, int seed, double rate)
{
    auto b = makeNoise (channels, samples, 1.0, seed);
    // The one-pole coefficient for a 1 kHz corner; at 44100 Hz it is exp(-0.1425), about 0.867. It
    // depends on the rate, so the noise keeps the same bandwidth in hertz at the different rates
    // tested.
    const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / rate);

    for (int c = 0; c < channels; ++c)
    {
        double z1 = 0.0, z2 = 0.0;
        auto* x = b.getWritePointer (c);

        for (int i = 0; i < samples; ++i)
        {
            z1 = (1.0 - a) * x[i] + a * z1;
            z2 = (1.0 - a) * z1 + a * z2;
            // Both one-poles have unity gain at DC but remove most of the noise's power, and the
            // factor 4 brings the level back near that of the raw noise. Amplitude is therefore a
            // scale here and not a bound: a sample may reach up to four times it.
            x[i] = z2 * amplitude * 4.0;
        }
    }

    return b;
}

// Runs the buffer through the engine in blocks of blockSize.
void processInBlocks (ChannelEngine& engine, juce::AudioBuffer<double>& audio, int blockSize)
{
    juce::AudioBuffer<double> block (audio.getNumChannels(), blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        // The last block may be shorter: 4000 samples in blocks of 256 make 15 full blocks and one
        // of 160. The final true avoids a reallocation when the buffer shrinks, and the old
        // content need not be kept because the copy below overwrites it.
        block.setSize (audio.getNumChannels(), n, false, false, true);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            block.copyFrom (c, 0, audio, c, start, n);

        engine.process (block);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, start, block, c, 0, n);
    }
}

bool allFinite (const juce::AudioBuffer<double>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

// An empty range gives 0. A NaN sample does not show up in the result, because std::max keeps its
// first argument when the comparison with NaN is false; callers that care check allFinite as well.
double peakOf (const juce::AudioBuffer<double>& b, int from = 0)
{
    double peak = 0.0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < b.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (b.getSample (c, i)));

    return peak;
}

// The lag (0 .. maxLag) at which output best matches input, by normalised cross-correlation of channel 0.
int bestLag (const juce::AudioBuffer<double>& input, const juce::AudioBuffer<double>& output, int maxLag, int from)
{
    // A positive lag means that the output comes later than the input. The caller must pass from
    // >= maxLag, or i - lag would index before the start of the input; the call in this test file
    // uses 1024 and 200.
    int best = 0;
    // A normalised correlation lies within -1 .. 1, so -2 lets lag 0 be taken first. The strict
    // comparison below keeps the smallest lag on a tie.
    double bestScore = -2.0;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;

        for (int i = from; i < output.getNumSamples(); ++i)
        {
            const double x = input.getSample (0, i - lag);
            const double y = output.getSample (0, i);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }

        // Dividing by the energies makes the score independent of the gain between input and
        // output. The tiny addend avoids 0 / 0 on silence, which then scores 0 at all lags and
        // yields lag 0.
        const double score = xy / std::sqrt (xx * yy + 1e-300);

        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }

    return best;
}

// Every stage neutral and every gain at unity (the drive stage's -0.3 dB make-up is met by the output gain).
const Settings neutralSettings {
    { 4, 1.0f },   // input gain off
    { 14, 1.0f },  // soft-clip drive member
    { 51, 0.0f },  // drive amount 0 (make-up -0.3 dB)
    { 55, 0.3f },  // output gain +0.3 dB
    { 21, 0.0f },  // trim 0 dB
    { 35, 0.0f },  // no harmonics difference
    { 37, 4.0f },  // first limiter nowhere
    { 8, 1.0f },   // compressor ratio 1
    { 43, 0.0f }, { 44, 0.0f }, { 45, 0.0f }, { 46, 0.0f }, // slots off
    { 47, 0.0f },  // stereo
    { 22, 0.0f }, { 23, 0.0f }, { 1, 0.0f }, { 2, 0.0f },
    { 39, 0.0f },
};

// The finite check is needed beside the peak, since peakOf passes over NaN and would report a
// buffer full of them as silent.
void expectSilence (const juce::AudioBuffer<double>& b, double tolerance)
{
    EXPECT_TRUE (allFinite (b));
    EXPECT_LT (peakOf (b), tolerance);
}

} // namespace

//==============================================================================
TEST (ChannelEngine, NeutralStagesGiveASilentDifferenceOutput)
{
    for (int channels : { 1, 2 })
    {
        EngineFixture f (48000.0, 256, channels);
        f.set (neutralSettings);
        // Sent after the neutral settings, so that the output is the difference between the
        // processed and the unprocessed signal. The tolerance leaves room for rounding, as the
        // drive make-up and the output gain are separate factors that cancel only numerically.
        f.set ({ { 42, 1.0f } }); // delta listen

        auto audio = makeNoise (channels, 4096, 0.1, 3);
        processInBlocks (*f.engine, audio, 256);
        expectSilence (audio, 1.0e-9);
    }
}

TEST (ChannelEngine, DryProportionOnePassesTheCompensatedInput)
{
    // With p3 = 1 the output is the latency-compensated input, whatever the processed path does: heavy
    // drive, both saturation stages and every oversampling mode. Input -1.9 dB and output +1.9 dB cancel.
    struct Case
    {
        const char* name;
        float oversampling, mode;
    };

    const Case cases[] = { { "off", 0.0f, 1.0f }, { "fir", 1.0f, 0.0f }, { "iir 2x", 1.0f, 1.0f }, { "auto", 1.0f, 2.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f (44100.0, 512, 2);
        f.set ({ { 3, 1.0f }, { 35, 0.0f }, { 21, 0.0f }, { 2, 12.0f }, { 1, 12.0f }, { 22, 1.0f }, { 23, 2.0f }, { 39, c.oversampling },
                 { 40, c.mode } });

        // Read after the settings are applied, because the two compensation delays follow the
        // oversampling mode. The sum is the lag at which the dry signal is expected, one part for
        // each saturation stage.
        const int delay = static_cast<int> (Access::latencyA (*f.engine).getDelaySamples()
                                            + Access::latencyB (*f.engine).getDelaySamples());

        if (c.oversampling == 0.0f)
        {
            EXPECT_EQ (delay, 0);
        }
        else if (c.mode == 0.0f)
        {
            // The linear-phase mode has a fixed delay of 20 samples per stage, hence 40 for the
            // two. The other modes depend on their filters, so there the test merely asks for some
            // delay.
            EXPECT_EQ (delay, 40);
        }
        else
        {
            EXPECT_GT (delay, 0);
        }

        // Blocks of 300 samples are shorter than the prepared 512, and 3000 samples make ten of
        // them, so the compensation delay has to carry samples across block borders.
        const auto input = makeNoise (2, 3000, 0.8, 11);
        auto audio = input;
        processInBlocks (*f.engine, audio, 300);

        double worst = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                // The delay lines start out empty: with a delay of 40, outputs 0 to 39 must be 0
                // and output 40 must equal input 0.
                const double expected = i >= delay ? input.getSample (ch, i - delay) : 0.0;
                worst = std::max (worst, std::abs (audio.getSample (ch, i) - expected));
            }

        EXPECT_LT (worst, 1.0e-12);
    }
}

TEST (ChannelEngine, DefaultsProcessOnlyTheMid)
{
    // A quiet pure side signal (left = -right) has no mid: the processed mid stays silent and the side
    // comes back unprocessed (rounded to single precision), as long as no harmonics difference is added.
    EngineFixture f;
    f.set ({ { 35, 0.0f } });

    // Negating the left channel into the right makes the sum of the two exactly 0 at each sample,
    // so the mid is truly silent and not just small.
    auto input = makeNoise (2, 2048, 0.05, 5);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, -input.getSample (0, i));

    auto audio = input;
    processInBlocks (*f.engine, audio, 512);

    // Samples below 0.05 rounded to single precision are off by a few 1e-9 at most, far inside
    // 1e-7. A larger difference means that the side went through some processing.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_NEAR (audio.getSample (ch, i), input.getSample (ch, i), 1.0e-7) << ch << " " << i;
}

TEST (ChannelEngine, SideModeProcessesOnlyTheSide)
{
    // The side mode's mirror of the test above: a quiet pure mid signal (left = right) has no side, so the
    // processed side stays silent and the mid comes back unprocessed (rounded to single precision); with the
    // side soloed nothing comes out.
    for (const bool solo : { false, true })
    {
        EngineFixture f;
        // Index 47 at 2 selects the side mode, and 50 at 1 solos the processed part. With solo on,
        // the bypassed mid is left out of the output, so the expected value drops from the input
        // to 0.
        f.set ({ { 35, 0.0f }, { 47, 2.0f }, { 50, solo ? 1.0f : 0.0f } });

        auto input = makeNoise (2, 2048, 0.05, 6);
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (1, i, input.getSample (0, i));

        auto audio = input;
        processInBlocks (*f.engine, audio, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (audio.getSample (ch, i), solo ? 0.0 : input.getSample (ch, i), 1.0e-7)
                    << solo << " " << ch << " " << i;
    }
}

//==============================================================================
TEST (ChannelEngine, PrepareReplaysTheDefaults)
{
    EngineFixture f;
    // Values unlike the defaults, so that the replay by the second prepare can be told from values
    // that were simply kept. The check of index 8 just below proves that they had arrived before
    // the prepare.
    f.set ({ { 8, 2.0f }, { 18, 100.0f }, { 40, 0.0f }, { 9, 0.5f } });
    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 8), 2.0f);

    f.prepare (96000.0, 128, 2);

    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 8), 4.11f);
    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 18), 18230.0f);
    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 40), 1.0f);
    // Compared exactly: the stored double has to be the single-precision default widened. The
    // double literal 0.004042 is a slightly different number and would not match.
    EXPECT_EQ (Access::value (*f.engine, 9), static_cast<double> (0.004042f)); // the float widened

    for (int i = 0; i < ChannelEngine::numParameters; ++i)
    {
        if (i != 29 && i != 41 && i != 64)
        {
            EXPECT_EQ (Access::value (*f.engine, i), static_cast<double> (channelEngineDefaults[i])) << i;
        }
    }

    // 29, 41 and 64 are never stored: they keep their construction value
    EXPECT_EQ (Access::value (*f.engine, 29), 0.0);
    EXPECT_EQ (Access::value (*f.engine, 41), 0.0);
    EXPECT_EQ (Access::value (*f.engine, 64), 0.0);
}

TEST (ChannelEngine, DefaultsConfigureTheStages)
{
    EngineFixture f;
    auto& e = *f.engine;
    auto& comp = Access::compressor (e);

    EXPECT_DOUBLE_EQ (comp.ratio.load(), 4.11f);
    // Attack and release are given in seconds and kept in milliseconds: 0.004042 becomes 4.042.
    // The expected value widens the float first and multiplies in double, the order that gives the
    // same rounding as the stored value.
    EXPECT_DOUBLE_EQ (comp.attackTime.load(), static_cast<double> (0.004042f) * 1000.0);
    EXPECT_DOUBLE_EQ (comp.releaseTime.load(), static_cast<double> (0.081f) * 1000.0);
    EXPECT_DOUBLE_EQ (comp.maxReductionDb.load(), 6.0);
    EXPECT_DOUBLE_EQ (comp.kneeDb.load(), 0.04f);
    EXPECT_TRUE (comp.follower.autoRelease.load());
    EXPECT_FALSE (comp.follower.autoAttack.load());
    // Follows from the rule v * 90 + 100 for index 36: 388 belongs to a setting of 3.2.
    EXPECT_NEAR (comp.follower.timeScale.load(), 388.0f, 1e-3f);
    EXPECT_NEAR (comp.follower.autoAttackFactor.load(), 0.317025f, 1e-6f);
    EXPECT_NEAR (comp.follower.autoReleaseFactor.load(), 1.4139f, 1e-5f);
    EXPECT_TRUE (comp.attackVariation.load());
    EXPECT_FALSE (comp.releaseVariation.load());

    // drive stage at 25 %, harmonics drive 0.0035
    EXPECT_NEAR (Access::driveSine (e).getAmount(), 0.025f, 1e-7f);
    // The drive amount of 25 % reaches the two members with different weights: 25 * 0.1 / 100 =
    // 0.025 for the sine and 25 * 0.08 / 100 = 0.02 for the soft clip. The driven harmonics member
    // adds 0.22 * 0.0035 = 0.00077 to the latter, while the base member stays without it.
    EXPECT_NEAR (Access::driveSoftClip (e).getAmount(), 0.02f, 1e-7f);
    EXPECT_NEAR (Access::harmonicsSoftClipDriven (e).getAmount(), 0.02f + 0.22f * 0.0035f, 1e-7f);
    EXPECT_NEAR (Access::harmonicsSineBase (e).getAmount(), 0.025f, 1e-7f);

    // slot 4: a 949 Hz high shelf of gain 1.033; the detector high-pass at 80 Hz, Q 0.5
    EXPECT_FLOAT_EQ (Access::highShelf2 (e).getFrequency (0), 949.0f);
    EXPECT_FLOAT_EQ (Access::highShelf2 (e).gain[0].load(), 1.033f);
    EXPECT_FLOAT_EQ (Access::highShelf2 (e).getQ (1), 0.707f);
    EXPECT_FLOAT_EQ (Access::sideChainHighPass (e).getFrequency (0), 80.0f);
    EXPECT_FLOAT_EQ (Access::sideChainHighPass (e).getQ (0), 0.5f);
    EXPECT_DOUBLE_EQ (Access::sideChainFilterCutoff (e), 80.0);

    // slot 3 in peak mode with gain 0: both peaks have gain 1, the second Q twice the first
    EXPECT_FLOAT_EQ (Access::peak3 (e).gain[0].load(), 1.0f);
    EXPECT_FLOAT_EQ (Access::peak7 (e).gain[0].load(), 1.0f);
    EXPECT_FLOAT_EQ (Access::peak3 (e).getQ (0), 0.84945f);
    EXPECT_FLOAT_EQ (Access::peak7 (e).getQ (0), 2.0f * 0.84945f);

    // gain-reduction saturators at 0.01 until the compressor drives them; wet proportion 1, linear rule
    EXPECT_FLOAT_EQ (Access::grSoftClip (e).getAmount(), 0.01f);
    EXPECT_DOUBLE_EQ (Access::dryWet (e).getWetProportion(), 1.0);
    EXPECT_EQ (Access::dryWet (e).getMixingRule(), 0);
    // The cutoff is read from the class and not from an engine, so it is shared state that another
    // test may have changed. Building the fixture replays the defaults, which puts it back to 3
    // Hz.
    EXPECT_FLOAT_EQ (K_486::getSharedDcBlockerCutoff(), 3.0f);
    EXPECT_EQ (Access::factorIndex (e), 0);
    EXPECT_TRUE (Access::latencyA (e).bypassed);
    EXPECT_TRUE (Access::latencyB (e).bypassed);
}

TEST (ChannelEngine, SetParameterEdgeCases)
{
    EngineFixture f;
    auto& e = *f.engine;

    // 51 = 50: drive members 0.05 and 0.04, the stored harmonics drive is applied again on top
    f.set ({ { 51, 50.0f } });
    EXPECT_NEAR (Access::driveSine (e).getAmount(), 0.05f, 1e-7f);
    EXPECT_NEAR (Access::driveSoftClip (e).getAmount(), 0.04f, 1e-7f);
    // Setting the drive must not lose the harmonics drive set earlier: 0.04 + 0.22 * 0.0035 =
    // 0.04077, and the sine member likewise goes from 0.05 to 0.05077. The base member checked
    // last shows the amount without that addition.
    EXPECT_NEAR (Access::harmonicsSoftClipDriven (e).getAmount(), 0.04077f, 1e-6f);
    EXPECT_NEAR (Access::harmonicsSineDriven (e).getAmount(), 0.05077f, 1e-6f);
    EXPECT_NEAR (Access::harmonicsSoftClipBase (e).getAmount(), 0.04f, 1e-7f);

    // 35: harmonics gain 10^(-2.5 v / 20), 0 at -100 dB
    f.set ({ { 35, 40.0f } });
    // At 40 the rule gives -2.5 * 40 = -100 dB, which counts as off, so the gain is exactly 0 and
    // not 0.00001. At 10 it gives -25 dB, which is 10^-1.25 or about 0.0562.
    EXPECT_EQ (Access::harmonicsGain (e), 0.0f);
    f.set ({ { 35, 10.0f } });
    EXPECT_NEAR (Access::harmonicsGain (e), 0.0562341f, 1e-6f);

    // 36: time scale v * 90 + 100, clamped to 10 .. 1000
    f.set ({ { 36, 0.0f } });
    EXPECT_FLOAT_EQ (Access::compressor (e).follower.timeScale.load(), 100.0f);
    f.set ({ { 36, 11.0f } });
    // 11 * 90 + 100 = 1090 is cut to 1000, and -5 * 90 + 100 = -350 is raised to 10.
    EXPECT_FLOAT_EQ (Access::compressor (e).follower.timeScale.load(), 1000.0f);
    f.set ({ { 36, -5.0f } });
    EXPECT_FLOAT_EQ (Access::compressor (e).follower.timeScale.load(), 10.0f);

    // 52, 53: automatic time factors
    f.set ({ { 52, -10.0f }, { 53, 10.0f } });
    EXPECT_NEAR (Access::compressor (e).follower.autoAttackFactor.load(), 0.045f, 1e-6f);
    EXPECT_NEAR (Access::compressor (e).follower.autoReleaseFactor.load(), 1.8f, 1e-6f);

    // 60: truncated choice of the DC-blocker cutoff
    const std::pair<float, float> cutoffs[] = { { 0.0f, 3.0f }, { 1.0f, 5.0f }, { 2.9f, 10.0f }, { 3.0f, 15.0f },
                                                { 4.0f, 20.0f }, { 5.0f, 3.0f }, { -1.0f, 3.0f },
                                                { std::numeric_limits<float>::quiet_NaN(), 3.0f } };

    // The setting is truncated to an index, so 2.9 picks the third cutoff, 10 Hz. Values beyond
    // the table on either side, and NaN, fall back to 3 Hz.
    for (const auto& [setting, hz] : cutoffs)
    {
        f.set ({ { 60, setting } });
        EXPECT_FLOAT_EQ (K_486::getSharedDcBlockerCutoff(), hz) << setting;
        // The blocker's pole for the cutoff at the fixture's default rate; 3 Hz gives
        // exp(-0.000427), about 0.99957. Checking one harmonics shaper and one gain-reduction
        // shaper shows that the shared cutoff reaches both groups.
        const double expected = std::exp (-2.0 * juce::MathConstants<double>::pi * hz / 44100.0);
        EXPECT_NEAR (Access::harmonicsSineDriven (e).getDcBlockerCoefficient(), expected, 1e-6) << setting;
        EXPECT_NEAR (Access::grSoftClip (e).getDcBlockerCoefficient(), expected, 1e-6) << setting;
    }

    // 1 < 0 is stored but leaves the second stage alone; 2 < 0 gives amount 0
    f.set ({ { 1, 12.0f } });
    EXPECT_NEAR (Access::stage2Sine (e).getAmount(), 0.3f, 1e-7f);
    // Kept to be compared exactly after the negative setting, which must leave it as it is. By the
    // formula below it is 0.0699 - 0.0408, about 0.0291.
    const float softClipAmount = Access::stage2SoftClip (e).getAmount();
    EXPECT_NEAR (softClipAmount, std::pow (6.0f, -0.2f) * 0.1f - 0.0408248f, 1e-7f);
    f.set ({ { 1, -6.0f } });
    EXPECT_EQ (Access::value (e, 1), -6.0);
    EXPECT_NEAR (Access::stage2Sine (e).getAmount(), 0.3f, 1e-7f);
    EXPECT_EQ (Access::stage2SoftClip (e).getAmount(), softClipAmount);

    f.set ({ { 2, 6.0f } });
    EXPECT_NEAR (Access::stage1Sine (e).getAmount(), 0.3f, 1e-7f);
    f.set ({ { 2, -6.0f } });
    EXPECT_EQ (Access::stage1Sine (e).getAmount(), 0.0f);
    EXPECT_EQ (Access::stage1SoftClip (e).getAmount(), 0.0f);

    // compressor entries
    f.set ({ { 7, -12.0f }, { 9, 0.01f }, { 10, 0.2f }, { 11, 20.0f }, { 12, 3.0f }, { 38, 1.0f }, { 19, 0.0f },
             { 20, 1.0f }, { 62, 0.0f }, { 63, 1.0f } });
    auto& comp = Access::compressor (e);
    EXPECT_DOUBLE_EQ (comp.thresholdDb.load(), -12.0);
    // Seconds to milliseconds again: 0.01 becomes 10 ms and 0.2 becomes 200 ms.
    EXPECT_DOUBLE_EQ (comp.attackTime.load(), static_cast<double> (0.01f) * 1000.0);
    EXPECT_DOUBLE_EQ (comp.releaseTime.load(), static_cast<double> (0.2f) * 1000.0);
    EXPECT_DOUBLE_EQ (comp.maxReductionDb.load(), 20.0);
    EXPECT_DOUBLE_EQ (comp.kneeDb.load(), 3.0);
    EXPECT_EQ (comp.mode.load(), 1);
    EXPECT_FALSE (comp.follower.autoRelease.load());
    EXPECT_TRUE (comp.follower.autoAttack.load());
    EXPECT_FALSE (comp.attackVariation.load());
    EXPECT_TRUE (comp.releaseVariation.load());
    f.set ({ { 38, 2.0f } });
    EXPECT_EQ (comp.mode.load(), 0);

    // limiter ceilings, the detector high-pass (5 Hz rule), the mixing rule (3 = sin6dB, 7 keeps it)
    f.set ({ { 34, -3.0f }, { 49, -6.0f }, { 0, 0.0f }, { 58, 3.0f }, { 3, 0.25f } });
    EXPECT_DOUBLE_EQ (Access::limiter (e).ceilingDb.load(), -3.0);
    EXPECT_DOUBLE_EQ (Access::outputLimiter (e).ceilingDb.load(), -6.0);
    // A setting of 0 Hz gives a filter at 5 Hz, so the detector's high-pass keeps a usable cutoff
    // even when it is meant to be out of the way.
    EXPECT_FLOAT_EQ (Access::sideChainHighPass (e).getFrequency (1), 5.0f);
    EXPECT_EQ (Access::dryWet (e).getMixingRule(), static_cast<int> (juce::dsp::DryWetMixingRule::sin6dB));
    // Index 3 is the dry proportion and the mixer keeps the wet one: 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ (Access::dryWet (e).getWetProportion(), 0.75);
    f.set ({ { 58, 7.0f } });
    EXPECT_EQ (Access::dryWet (e).getMixingRule(), static_cast<int> (juce::dsp::DryWetMixingRule::sin6dB));
    // The stored value and the state of the stage can differ: 7 names no mixing rule, so the mixer
    // keeps the last one while the parameter still reads back as 7.
    EXPECT_EQ (Access::value (e, 58), 7.0);

    // slot 1 in shelf terms: gain g + 1, Q 0.907; the first peak's Q and gain follow g
    f.set ({ { 15, 0.6f }, { 16, 120.0f } });
    EXPECT_FLOAT_EQ (Access::lowShelf1 (e).gain[0].load(), 1.6f);
    EXPECT_FLOAT_EQ (Access::lowShelf1 (e).getQ (0), 0.907f);
    EXPECT_FLOAT_EQ (Access::lowShelf1 (e).getFrequency (1), 120.0f);
    EXPECT_FLOAT_EQ (Access::bandPass1 (e).getQ (0), 0.4f);
}

TEST (ChannelEngine, IgnoredIndicesChangeNothing)
{
    EngineFixture f;
    std::vector<double> before;

    for (int i = 0; i < ChannelEngine::numParameters; ++i)
        before.push_back (Access::value (*f.engine, i));

    // Covers both kinds of ignored index: those outside the table, with -1 and 65 just beyond its
    // two ends, and 29, 41 and 64, which lie inside it but are not stored.
    f.set ({ { -1, 5.0f }, { 65, 5.0f }, { 29, 5.0f }, { 41, 5.0f }, { 64, 5.0f }, { 1000, 1.0f }, { -100, 1.0f } });

    for (int i = 0; i < ChannelEngine::numParameters; ++i)
        EXPECT_EQ (Access::value (*f.engine, i), before[(size_t) i]) << i;
}

TEST (ChannelEngine, ValuesSetOutsideTheAudioThreadApplyAtTheNextBlock)
{
    EngineFixture f;
    // Calls the engine directly and not through the fixture's set, which would apply the value at
    // once and hide the hand-over tested here.
    f.engine->setParameter (8, 2.0f);
    f.engine->setParameter (8, 3.0f); // the latest value wins
    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 8), 4.11f);

    juce::AudioBuffer<double> block (2, 64);
    block.clear();
    f.engine->process (block);
    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 8), 3.0f);
    EXPECT_DOUBLE_EQ (Access::compressor (*f.engine).ratio.load(), 3.0);

    // a prepare drops what was handed over before it
    f.engine->setParameter (8, 9.0f);
    // Two things must happen for 4.11 to come back: the pending 9 is discarded and the defaults
    // are replayed. Were the 9 merely kept back, the block processed next would bring it in.
    f.prepare (44100.0, 512, 2);
    f.engine->process (block);
    EXPECT_FLOAT_EQ ((float) Access::value (*f.engine, 8), 4.11f);
}

TEST (ChannelEngine, ResetFromAnotherThreadWhileProcessing)
{
    // The editor's reset sends all 65 defaults from the message thread while audio runs.
    EngineFixture f (48000.0, 256, 2);
    std::atomic<bool> done { false };

    std::thread resetter ([&]
    {
        int round = 0;

        while (! done.load())
        {
            // Odd rounds send 1 for index 39 in place of its default, so oversampling, and with it
            // the latency compensation, is switched back and forth while blocks are running.
            for (int i = 0; i < ChannelEngine::numParameters; ++i)
                f.engine->setParameter (i, (round & 1) != 0 && i == 39 ? 1.0f : channelEngineDefaults[i]);

            ++round;
            std::this_thread::yield();
        }
    });

    auto audio = makeNoise (2, 48000, 1.0, 9);
    processInBlocks (*f.engine, audio, 256);
    // The flag must be set before the join, or the loop would not end. The join in turn has to
    // come before the fixture is destroyed, as the thread still calls its engine.
    done = true;
    resetter.join();

    EXPECT_TRUE (allFinite (audio));
}

//==============================================================================
TEST (ChannelEngine, SlotFiltersBesideTheBandPassesGiveTheSameBits)
{
    // Every slot switched off or on in each of its three modes, in a table of combinations (stereo and mono):
    // running the first filter of each buffer's slots beside the band passes gives the bits of running every
    // slot filter in the slots' order.
    const float off = -1.0f;
    const float combinations[][4] { { 1, 1, off, 0 }, { 0, 2, 2, 1 }, { 2, 0, 0, 2 }, { off, 0, off, 2 },
                                    { 1, 2, 1, 0 },   { 0, 0, 0, 0 }, { 2, 2, 2, 2 }, { off, off, off, off } };
    for (int channels : { 2, 1 })
        for (const auto& modes : combinations)
        {
            // Both engines take the same default seed and clock value, so that their own random
            // draws do not tell them apart; the order of the filters is what differs.
            EngineFixture beside (48000.0, 256, channels), inOrder (48000.0, 256, channels);
            Access::runSlotFiltersBesideBandPasses (*inOrder.engine, false);
            Settings settings;
            for (int slot = 1; slot <= 4; ++slot)
            {
                // A slot's switch is at 42 + slot and its mode at 29 + slot. The first row thus
                // sets 43 = 1 and 30 = 1 for slot 1, and 45 = 0 for slot 3, whose mode is then
                // left at its default.
                settings.push_back ({ 42 + slot, modes[slot - 1] == off ? 0.0f : 1.0f });
                if (modes[slot - 1] != off)
                    settings.push_back ({ 29 + slot, modes[slot - 1] });
            }
            settings.push_back ({ 15, 0.4f }); // slot gains, so that a mode-1 slot adds something
            settings.push_back ({ 25, 0.3f });
            for (auto* fixture : { &beside, &inOrder })
                fixture->set (settings);

            for (int block = 0; block < 12; ++block)
            {
                // Full blocks of 256 alternate with shorter ones of 100, so the two orders are
                // compared at both lengths with filter state carried between them. The seed
                // changes with the block, which gives fresh noise.
                auto a = makeNoise (channels, block % 3 == 0 ? 256 : 100, 0.7, 40 + block);
                juce::AudioBuffer<double> b;
                b.makeCopyOf (a);
                beside.engine->process (a);
                inOrder.engine->process (b);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < a.getNumSamples(); ++i)
                        ASSERT_EQ (a.getSample (c, i), b.getSample (c, i))
                            << channels << " channels, modes " << modes[0] << " " << modes[1] << " " << modes[2] << " "
                            << modes[3] << ", block " << block << " sample " << i;
            }
        }
}

TEST (ChannelEngine, ChooseOversamplingFactorTable)
{
    struct Case
    {
        float on, mode;
        double rate;
        int expected;
    };

    // The expected index is an exponent of two: 1 is 2x, 2 is 4x and 3 is 8x, while 0 stands for
    // none of these. Mode 2 chooses by rate: 48000 gives 3, 96000 gives 2 and 192000 gives 1, but
    // 64000 also gives 1. Fractional modes are truncated, so 2.9 acts as 2 and 1.5 as 1; other
    // modes give 0.
    const Case cases[] = {
        { 0.0f, 2.0f, 44100.0, 0 },  { 0.0f, 1.0f, 96000.0, 0 },  { 1.0f, 1.0f, 44100.0, 1 },
        { 1.0f, 1.0f, 192000.0, 1 }, { 1.0f, 0.0f, 44100.0, 0 },  { 1.0f, 3.0f, 44100.0, 0 },
        { 1.0f, -1.0f, 44100.0, 0 }, { 1.0f, 2.0f, 22050.0, 3 },  { 1.0f, 2.0f, 44100.0, 3 },
        { 1.0f, 2.0f, 48000.0, 3 },  { 1.0f, 2.0f, 64000.0, 1 },  { 1.0f, 2.0f, 88200.0, 2 },
        { 1.0f, 2.0f, 96000.0, 2 },  { 1.0f, 2.0f, 176400.0, 1 }, { 1.0f, 2.0f, 192000.0, 1 },
        { 1.0f, 2.0f, 384000.0, 1 }, { 1.0f, 2.9f, 96000.0, 2 },  { 1.0f, 1.5f, 48000.0, 1 },
    };

    for (const auto& c : cases)
    {
        EngineFixture f (c.rate, 256, 2);
        f.set ({ { 39, c.on }, { 40, c.mode } });
        Access::chooseOversamplingFactor (*f.engine);
        EXPECT_EQ (Access::factorIndex (*f.engine), c.expected) << c.on << " " << c.mode << " " << c.rate;
        EXPECT_EQ (Access::sampleRateHz (*f.engine), static_cast<int> (c.rate));
    }
}

TEST (ChannelEngine, LatencyCompensationFollowsTheOversamplingMode)
{
    EngineFixture f (44100.0, 512, 2);
    auto& e = *f.engine;

    auto delays = [&] { return std::make_pair (Access::latencyA (e).getDelaySamples(), Access::latencyB (e).getDelaySamples()); };

    f.set ({ { 39, 1.0f }, { 40, 0.0f } });
    EXPECT_EQ (delays(), std::make_pair (20.0f, 20.0f));
    EXPECT_FALSE (Access::latencyA (e).bypassed);

    for (const auto& [mode, k] : { std::make_pair (1.0f, 1), std::make_pair (2.0f, 3) })
    {
        f.set ({ { 40, mode } });
        EXPECT_EQ (Access::factorIndex (e), k);
        // The delay lines work in whole samples, so the latency is truncated here as in the
        // engine: 3.6 would become 3. The two stages are truncated separately, before any sum is
        // taken.
        const auto a = static_cast<float> (static_cast<int> (Access::oversamplerA (e, k).getLatencyInSamples()));
        const auto b = static_cast<float> (static_cast<int> (Access::oversamplerB (e, k).getLatencyInSamples()));
        EXPECT_GT (a, 0.0f);
        EXPECT_EQ (delays(), std::make_pair (a, b)) << mode;
    }

    // a mode that runs the stages at the base rate compensates nothing
    f.set ({ { 40, 5.0f } });
    EXPECT_EQ (delays(), std::make_pair (0.0f, 0.0f));
    EXPECT_TRUE (Access::latencyA (e).bypassed);

    // Switches to a mode with a known delay first, so that turning oversampling off has a delay to
    // clear; after mode 5 it was already 0.
    f.set ({ { 40, 0.0f } });
    f.set ({ { 39, 0.0f } });
    EXPECT_EQ (delays(), std::make_pair (0.0f, 0.0f));
    EXPECT_TRUE (Access::latencyB (e).bypassed);
}

TEST (ChannelEngine, OversampledStagesStayFiniteAndAligned)
{
    struct Case
    {
        const char* name;
        float mode;
        double rate;
    };

    const Case cases[] = { { "fir", 0.0f, 44100.0 }, { "iir 2x", 1.0f, 44100.0 }, { "iir auto 8x", 2.0f, 48000.0 },
                           { "iir auto 4x", 2.0f, 96000.0 }, { "fir 192k", 0.0f, 192000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // loud noise through both saturation stages: finite output
        {
            EngineFixture f (c.rate, 512, 2);
            f.set ({ { 39, 1.0f }, { 40, c.mode }, { 22, 1.0f }, { 23, 2.0f }, { 2, 18.0f }, { 1, 18.0f } });
            auto audio = makeNoise (2, 8192, 4.0, 21);
            processInBlocks (*f.engine, audio, 512);
            EXPECT_TRUE (allFinite (audio));
        }

        // The neutral chain, oversampled: the processed path is late by the oversamplers' latency, which the
        // dry path's compensation matches to the whole sample of each of the two stages (truncated).
        {
            EngineFixture f (c.rate, 512, 2);
            f.set (neutralSettings);
            f.set ({ { 39, 1.0f }, { 40, c.mode } });
            auto& e = *f.engine;

            const int compensation = static_cast<int> (Access::latencyA (e).getDelaySamples()
                                                       + Access::latencyB (e).getDelaySamples());
            const int k = Access::factorIndex (e);
            const double latency = c.mode == 0.0f ? 40.0
                                                  : Access::oversamplerA (e, k).getLatencyInSamples()
                                                        + Access::oversamplerB (e, k).getLatencyInSamples();
            EXPECT_GT (compensation, 0);
            EXPECT_LE (compensation, latency);
            // Truncation loses less than one sample per stage, so the compensation lies less than
            // 2 below the true latency. Two stages of 3.6, for example, give 3 + 3 = 6 against
            // 7.2.
            EXPECT_GT (compensation, latency - 2.0);

            const auto input = makeSmoothNoise (2, 8192, 0.2, 4, c.rate);
            auto audio = input;
            processInBlocks (e, audio, 512);

            EXPECT_TRUE (allFinite (audio));
            // The search starts at sample 1024, past the filters' start-up and well beyond the
            // largest lag of 200. The lag found is a whole number while the latency may be
            // fractional, hence the tolerance of 1.
            EXPECT_NEAR (bestLag (input, audio, 200, 1024), latency, 1.0);
        }
    }
}

//==============================================================================
TEST (ChannelEngine, SteadyGainReductionDrivesTheSaturators)
{
    // Far above the threshold the reduction is held at the limit p11; each dB gives 0.0075 soft clip and
    // 0.0125 sine shaper, with a +-1 % jitter, up to 0.30 and 0.50 at 40 dB.
    struct Case
    {
        float limitDb, ratio;
        double amplitude;
        float softClip, sine;
    };

    // 6 dB give 6 * 0.0075 = 0.045 and 6 * 0.0125 = 0.075. The second case allows 50 dB of
    // reduction, so the amounts must stop at their 40 dB values, 0.30 and 0.50, where an uncapped
    // rule would give 0.375 and 0.625.
    const Case cases[] = { { 6.0f, 4.11f, 10.0, 0.045f, 0.075f }, { 50.0f, 1000.0f, 1000.0, 0.30f, 0.50f } };

    for (const auto& c : cases)
    {
        EngineFixture f;
        f.set ({ { 11, c.limitDb }, { 8, c.ratio } });

        juce::AudioBuffer<double> audio (2, 4096);

        // Both channels carry the same sine, a pure mid signal, which the default mode sends
        // through the compressor.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, c.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * i / 44100.0));

        std::vector<float> softClip, sine;

        for (int start = 0; start < audio.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<double> block (audio.getArrayOfWritePointers(), 2, start, 256);
            f.engine->process (block);

            // The first eight blocks of 256 let the reduction settle at its limit; the remaining
            // eight give one amount each.
            if (start >= 2048)
            {
                softClip.push_back (Access::grSoftClip (*f.engine).getAmount());
                sine.push_back (Access::grSineShaper (*f.engine).getAmount());
            }
        }

        // The linear form of the limit: 6 dB is a factor of about 0.501 and 50 dB about 0.00316.
        // This shows that the reduction sits at its limit, which the amounts expected below rest
        // on.
        EXPECT_NEAR (Access::compressor (*f.engine).gainFactor, std::pow (10.0f, -c.limitDb / 20.0f), 1e-5f);

        for (size_t i = 0; i < softClip.size(); ++i)
        {
            // 1.01 % is the jitter of 1 % plus a little room for single-precision rounding.
            EXPECT_NEAR (softClip[i], c.softClip, c.softClip * 0.0101f);
            EXPECT_NEAR (sine[i], c.sine, c.sine * 0.0101f);
        }

        // the jitter is there
        EXPECT_NE (softClip.front(), softClip.back());
    }
}

TEST (ChannelEngine, GainReductionSaturatorsIdleWithTheDriveCharacterZero)
{
    EngineFixture f;
    f.set ({ { 14, 0.0f } });
    // Loud enough to make the compressor work, so the amounts staying at 0.01 are due to the drive
    // character and not to missing gain reduction.
    auto audio = makeNoise (2, 2048, 10.0, 1);
    processInBlocks (*f.engine, audio, 512);
    EXPECT_FLOAT_EQ (Access::grSoftClip (*f.engine).getAmount(), 0.01f);
    EXPECT_FLOAT_EQ (Access::grSineShaper (*f.engine).getAmount(), 0.01f);
}

TEST (ChannelEngine, RandomPlausibleSettingsStayFinite)
{
    juce::Random random (1234);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };

    auto uniform = [&] (float lo, float hi) { return lo + (hi - lo) * random.nextFloat(); };
    auto choice = [&] (int count) { return static_cast<float> (random.nextInt (count)); };

    for (int trial = 0; trial < 24; ++trial)
    {
        const double rate = rates[random.nextInt (7)];
        const int channels = 1 + random.nextInt (2);
        const int blockSize = 64 << random.nextInt (4);
        EngineFixture f (rate, blockSize, channels, (std::uint32_t) trial);

        // The position in the list is the parameter index, so an entry added or dropped shifts the
        // ranges of those after it; the size check below catches a wrong count but not a wrong
        // order. A braced list is evaluated from left to right, which keeps the draws repeatable
        // for the seed.
        const std::vector<float> values {
            uniform (0.0f, 400.0f), uniform (-6.0f, 24.0f), uniform (-6.0f, 24.0f), uniform (0.0f, 1.0f),
            choice (2), choice (2), choice (2), uniform (-40.0f, 0.0f), uniform (1.0f, 20.0f),
            uniform (0.0001f, 0.05f), uniform (0.005f, 0.5f), uniform (0.0f, 40.0f), uniform (0.0f, 12.0f),
            choice (2), choice (2), uniform (-0.8f, 0.8f), uniform (20.0f, 300.0f), uniform (-0.8f, 0.8f),
            uniform (1000.0f, 20000.0f), choice (2), choice (2), uniform (-6.0f, 6.0f), choice (3), choice (3),
            choice (2), uniform (-0.8f, 0.8f), uniform (10.0f, 300.0f), uniform (-0.8f, 0.8f),
            uniform (300.0f, 8000.0f), 1.0f, choice (3), choice (3), choice (3), choice (3), uniform (-12.0f, 0.0f),
            uniform (0.001f, 100.0f), uniform (0.0f, 11.0f), choice (5), choice (2), choice (2), choice (3), 0.0f,
            choice (2), choice (2), choice (2), choice (2), choice (2), choice (3), choice (2),
            uniform (-12.0f, 0.0f), choice (2), uniform (0.0f, 100.0f), uniform (-10.0f, 10.0f),
            uniform (-10.0f, 10.0f), uniform (-12.0f, 12.0f), uniform (-12.0f, 12.0f), choice (2), choice (2),
            choice (4), choice (2), choice (5), uniform (0.0f, 100.0f), choice (2), choice (2), 1.0f
        };

        ASSERT_EQ (values.size(), (size_t) ChannelEngine::numParameters);
        Settings settings;
        for (int i = 0; i < ChannelEngine::numParameters; ++i)
            settings.emplace_back (i, values[(size_t) i]);

        f.set (settings);

        auto audio = makeNoise (channels, static_cast<int> (rate * 0.1), 4.0, trial);
        processInBlocks (*f.engine, audio, blockSize);
        ASSERT_TRUE (allFinite (audio)) << "trial " << trial;
    }
}

//==============================================================================
TEST (ChannelEngine, RandomDriftFollowsTheInjectedClock)
{
    EngineFixture f;
    auto& e = *f.engine;
    juce::AudioBuffer<double> block (2, 128);

    auto run = [&]
    {
        block.clear();
        e.process (block);
    };

    // the first block applies both drifts
    run();
    const float r = Access::ceilingDriftPrevious (e);
    // -1 lies outside the drift's range of -0.01 to just under 0.01, so a value other than -1
    // shows that a drift was really drawn.
    EXPECT_NE (r, -1.0f);
    EXPECT_GE (r, -0.01f);
    EXPECT_LT (r, 0.01f);
    EXPECT_EQ (Access::ceilingDriftTime (e), f.now.load());
    // The drift acts as a small factor on the drive: r = 0.01 gives 1.0015, which turns the amount
    // 0.025 into 0.0250375. The inner cast repeats the rounding to single precision.
    const double d = static_cast<double> (static_cast<float> (r * 0.15)) + 1.0;
    EXPECT_NEAR (Access::driveSine (e).getAmount(), static_cast<float> (d * 25.0 * 0.1 / 100.0), 1e-7f);

    const float m = Access::bandDriftPrevious (e) * 0.15f;
    EXPECT_FLOAT_EQ (Access::lowShelf1 (e).frequencyOffset[0].load(), m);
    EXPECT_FLOAT_EQ (Access::peak8 (e).gainOffset[0].load(), m);
    EXPECT_EQ (Access::peak8 (e).gainOffset[1].load(), 0.0f);

    // time stands still: nothing is applied again
    const auto bandTime = Access::bandDriftTime (e);
    for (int i = 0; i < 20; ++i)
        run();
    // Both drifts were applied in the first block and so carry the same time, which is why one
    // saved time serves for both checks.
    EXPECT_EQ (Access::bandDriftTime (e), bandTime);
    EXPECT_EQ (Access::ceilingDriftTime (e), bandTime);

    // 40 ms later the band drift moves, the ceiling drift (1200 ms or more) does not
    f.now += 40;
    for (int i = 0; i < 5; ++i)
        run();
    EXPECT_EQ (Access::bandDriftTime (e), f.now.load());
    EXPECT_EQ (Access::ceilingDriftTime (e), bandTime);

    // With the 40 ms before it, 1840 ms have passed since the last ceiling drift, enough for it to
    // come due.
    f.now += 1800;
    for (int i = 0; i < 5; ++i)
        run();
    EXPECT_EQ (Access::ceilingDriftTime (e), f.now.load());
}

TEST (ChannelEngine, RandomDriftKeepsItsPaceAcrossTheCounterWrap)
{
    EngineFixture f;
    auto& e = *f.engine;
    juce::AudioBuffer<double> block (2, 128);

    auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            e.process (block);
        }
    };

    // after about 25 days the band drift still moves every 30 ms or so
    f.now = 2160000000u;
    run (3);
    const auto start = Access::bandDriftTime (e);
    EXPECT_EQ (start, 2160000000u);
    f.now += 40;
    run (5);
    EXPECT_EQ (Access::bandDriftTime (e), start + 40);

    // across the wrap of the 32-bit millisecond count
    f.now = 0xffffff00u;
    run (5);
    EXPECT_EQ (Access::bandDriftTime (e), 0xffffff00u);
    EXPECT_EQ (Access::ceilingDriftTime (e), 0xffffff00u);
    f.now = 0x100u; // 512 ms later
    run (5);
    // Unsigned subtraction bridges the wrap: 0x100 - 0xffffff00 is 0x200, or 512 ms. That is
    // enough for the band drift but not for the ceiling drift, which keeps its old time.
    EXPECT_EQ (Access::bandDriftTime (e), 0x100u);
    EXPECT_EQ (Access::ceilingDriftTime (e), 0xffffff00u);
    f.now = 0x800u; // 2304 ms after the last ceiling drift
    run (5);
    EXPECT_EQ (Access::ceilingDriftTime (e), 0x800u);
}

TEST (ChannelEngine, SeededEnginesAreDeterministic)
{
    auto render = [] (std::uint32_t seed)
    {
        // This generator is seeded by a free function, apart from the engine's own seed. Without a
        // fresh start here, the second render would continue the sequence of the first and differ
        // even with equal engine seeds.
        seedRandomDeviation (99);
        EngineFixture f (44100.0, 256, 2, seed);
        auto audio = makeNoise (2, 8192, 3.0, 2);
        for (int start = 0; start < audio.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<double> block (audio.getArrayOfWritePointers(), 2, start, 256);
            f.engine->process (block);
            // 10 ms per block let drifts come due during the 32 blocks; with a clock at rest they
            // would be applied at the start and not again.
            f.now += 10;
        }
        return audio;
    };

    const auto a = render (5), b = render (5), c = render (6);
    double sameDiff = 0.0, otherDiff = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            sameDiff = std::max (sameDiff, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            otherDiff = std::max (otherDiff, std::abs (a.getSample (ch, i) - c.getSample (ch, i)));
        }

    EXPECT_EQ (sameDiff, 0.0);
    EXPECT_GT (otherDiff, 0.0);
}

//==============================================================================
TEST (ChannelEngine, OddBlocksAndInput)
{
    EngineFixture f (44100.0, 256, 2);
    auto& e = *f.engine;

    // block of 0 samples, block of 1 sample, fewer channels than prepared
    juce::AudioBuffer<double> empty (2, 0);
    e.process (empty);
    juce::AudioBuffer<double> one (2, 1);
    one.setSample (0, 0, 0.5);
    one.setSample (1, 0, -0.5);
    e.process (one);
    EXPECT_TRUE (allFinite (one));
    juce::AudioBuffer<double> mono (1, 64);
    mono.clear();
    e.process (mono);
    EXPECT_TRUE (allFinite (mono));

    // non-finite samples come out finite and leave no trace in the following blocks
    auto bad = makeNoise (2, 256, 0.5, 8);
    bad.setSample (0, 10, std::numeric_limits<double>::quiet_NaN());
    bad.setSample (1, 20, std::numeric_limits<double>::infinity());
    bad.setSample (0, 30, -std::numeric_limits<double>::infinity());
    e.process (bad);
    EXPECT_TRUE (allFinite (bad));

    auto after = makeNoise (2, 4096, 0.5, 9);
    processInBlocks (e, after, 256);
    EXPECT_TRUE (allFinite (after));
    // A finite check alone would also pass for an engine that had gone silent after the bad
    // samples. The second half of the noise must still come through.
    EXPECT_GT (peakOf (after, 2048), 0.01);
}

TEST (ChannelEngine, UnusableRatesAndBlockSizesStillGiveAWorkingEngine)
{
    for (const auto& [rate, blockSize] : { std::make_pair (0.0, 0), std::make_pair (-1.0, 64), std::make_pair (44100.0, 0) })
    {
        EngineFixture f (rate, blockSize, 2);
        // Oversampling in the mode that chooses by rate makes the engine use its rate for a
        // decision too, even when the rate given was 0 or negative. The single block of 300
        // samples is longer than any of the prepared sizes.
        f.set ({ { 39, 1.0f }, { 40, 2.0f }, { 22, 1.0f } });
        auto audio = makeNoise (2, 300, 1.0, 4);
        f.engine->process (audio);
        EXPECT_TRUE (allFinite (audio)) << rate << " " << blockSize;
    }
}

TEST (ChannelEngine, LongBlocksMatchPreparedSizedBlocks)
{
    auto render = [] (int blockSize)
    {
        EngineFixture f (48000.0, 256, 2, 3);
        // no per-block or per-piece randomness: automatic release, time variation and the jittered
        // gain-reduction saturators off
        f.set ({ { 39, 1.0f }, { 40, 1.0f }, { 22, 2.0f }, { 2, 6.0f }, { 19, 0.0f }, { 62, 0.0f }, { 14, 0.0f } });
        auto audio = makeNoise (2, 4000, 1.0, 12);
        processInBlocks (*f.engine, audio, blockSize);
        return audio;
    };

    // 1000 is not a multiple of 256, so the two renders cut the same 4000 samples at different
    // places; state must carry over those borders without a trace.
    const auto longBlocks = render (1000);
    const auto shortBlocks = render (256);

    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < longBlocks.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (longBlocks.getSample (ch, i) - shortBlocks.getSample (ch, i)));

    EXPECT_TRUE (allFinite (longBlocks));
    // The random drift is drawn per processed piece, which differs between the two; the frozen clock
    // keeps it from being applied after the first piece, so the outputs agree.
    EXPECT_LT (worst, 1.0e-9);
}

TEST (ChannelEngine, ProcessingAllocatesNothing)
{
    if (! allocation_counter::available)
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";

    {
        // Shows first that the counter notices a buffer being allocated. A counter stuck at 0
        // would otherwise let the rest of the test pass.
        allocation_counter::Scope probe;
        juce::AudioBuffer<double> allocates (2, 100);
        ASSERT_GT (probe.allocations(), 0); // the counter works
    }

    const Settings variants[] = {
        {},
        { { 39, 1.0f }, { 40, 0.0f }, { 22, 1.0f }, { 23, 2.0f } },
        { { 39, 1.0f }, { 40, 2.0f }, { 22, 2.0f }, { 59, 0.0f }, { 56, 1.0f }, { 37, 2.0f } },
        { { 42, 1.0f }, { 48, 1.0f }, { 57, 1.0f }, { 24, 1.0f }, { 19, 1.0f }, { 20, 1.0f }, { 30, 0.0f },
          { 31, 2.0f }, { 47, 2.0f }, { 50, 1.0f } },
        { { 13, 1.0f }, { 37, 3.0f }, { 47, 0.0f }, { 6, 1.0f }, { 5, 1.0f } },
    };

    for (int channels : { 1, 2 })
        for (const auto& variant : variants)
        {
            EngineFixture f (48000.0, 256, channels);
            f.set (variant);

            auto audio = makeNoise (channels, 1000, 2.0, 6);
            // These two buffers refer to the memory of audio and own no samples. They are built
            // before counting starts, so the counted part holds nothing but calls on the engine.
            juce::AudioBuffer<double> small (audio.getArrayOfWritePointers(), channels, 0, 100);
            juce::AudioBuffer<double> full (audio.getArrayOfWritePointers(), channels, 0, 256);

            // a reset handed over from another thread is applied inside the next block
            for (int i = 0; i < ChannelEngine::numParameters; ++i)
                f.engine->setParameter (i, channelEngineDefaults[i]);
            f.set (variant);
            f.engine->setParameter (35, 2.0f);
            // Flips oversampling, 0 to 1 or 1 to 0. This and the value before it stay pending,
            // since nothing applies them here, so the switch of mode and delays falls within the
            // counted block.
            f.engine->setParameter (39, 1.0f - (float) Access::value (*f.engine, 39));

            int allocations = 0;
            {
                allocation_counter::Scope scope;
                f.engine->process (full);
                f.engine->process (small);
                f.engine->process (audio); // longer than prepared
                f.engine->setParameter (39, (float) Access::value (*f.engine, 39));
                f.engine->process (full);
                // Read while the scope is still open and checked after it has closed, because the
                // test macros and their messages may allocate themselves.
                allocations = scope.allocations();
            }

            EXPECT_EQ (allocations, 0) << channels << " channels, variant " << (&variant - variants);
        }
}
