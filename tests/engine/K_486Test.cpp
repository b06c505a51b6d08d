#include <gtest/gtest.h>

#include "engine/K_486.h"
#include "engine/stk/DSPContext.h"
#include "support/SharedDcCutoffGuard.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Processing works in place, so x is taken by value and the changed copy returned; the caller's
// input stays intact for comparison.
double run (K_486& stage, double x, int channel = 0)
{
    stage.process (&x, channel);
    return x;
}

// Prepares the stage at the context's rate, sets the amount and lets its 50 ms ramp settle on silence.
void prepareAndSettle (K_486& stage, stk::DSPContext& context, float amount, int mode)
{
    // This has to come before setAmount, because prepare sets the amount back to zero and would
    // discard it.
    stage.prepare ({ context.sampleRate, 512, 2 });
    stage.setMode (mode);
    stage.setAmount (amount);

    // At 44100 Hz this is 2205 samples. Each channel gets one more than that, so what a test feeds
    // next meets the full amount and a blocker that has only seen silence.
    const int rampSamples = static_cast<int> (std::floor (0.05 * context.sampleRate));
    for (int i = 0; i < rampSamples + 1; ++i)
        for (int ch = 0; ch < 2; ++ch)
            run (stage, 0.0, ch);
}
} // namespace

// The amount is 0.5 from construction, yet the output must equal the input exactly: until
// setAmount is called the stage does not count as processing. Neither setMode nor prepare changes
// that.
TEST (K_486, NeverDrivenStageIsBitExactPassThrough)
{
    stk::DSPContext context;
    juce::Random random (99);

    for (int mode : { 0, 1 })
    {
        for (bool prepared : { false, true })
        {
            K_486 stage (&context);
            stage.setMode (mode);
            if (prepared)
                stage.prepare ({ 48000.0, 256, 2 });

            EXPECT_FALSE (stage.isProcessing());

            for (int i = 0; i < 1000; ++i)
            {
                const double x = (random.nextDouble() * 2.0 - 1.0) * 4.0;
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ (run (stage, x, ch), x) << "mode " << mode << " prepared " << prepared;
            }

            // A NaN never compares equal, not even to itself, so this case needs isnan instead of
            // the exact comparison above.
            EXPECT_TRUE (std::isnan (run (stage, notANumber)));
        }
    }
}

// The rows follow dry share plus curve: (1 - drive) x input + curve (drive x input). For drive
// 0.25 and input 1.0 that is 0.75 + curve (0.25) = 0.75 + 0.4519323 = 1.2019323. The row with
// drive 0.5 and input 0.5 uses the same curve value: 0.25 + 0.4519323 = 0.7019323.
TEST (K_486, CurveTableOfUnpreparedStage)
{
    // A stage that was never prepared takes its amount at once (no ramp), and its DC blockers hold their
    // start value (coefficient 1), so each row is a pure function of drive and input.
    struct Case
    {
        int mode;
        float drive;
        double input, expected;
    };

    // The mode 0 curve is odd, so 2.0 and -2.0 give values of equal size. The mode 1 curve is not:
    // 0.5 gives 0.84 but -0.5 only -0.14, so even a symmetrical signal gets an offset, which the
    // DC blocker has to remove.
    const std::vector<Case> cases {
        { 0, 1.0f, 2.0, 0.6309574 },     // clipped to 1 -> 10^-0.2
        { 0, 1.0f, 0.5, 0.6153725 },     // 0.9753 x 10^-0.2
        { 0, 1.0f, -2.0, -0.6309574 },
        { 0, 1.0f, 0.1, 0.2071783 },
        { 0, 0.5f, 0.5, 0.7019323 },     // half dry plus the curve of 0.25
        { 0, 0.5f, -0.8, -0.9809535 },
        { 0, 0.25f, 1.0, 1.2019323 },
        { 0, 0.0f, 0.7, 0.7 },           // amount 0 leaves the input unchanged
        { 0, 0.0f, -1.5, -1.5 },
        { 1, 1.0f, 0.5, 0.8404332 },     // sine shaper, blocker at its start value
        { 1, 1.0f, -0.5, -0.1428691 },
        { 1, 0.5f, 0.5, 0.5806333 },
        { 1, 1.0f, 1.0, 3.1532543 },
        { 1, 1.0f, 0.0, 0.0 },           // silence stays silence
        { 1, 0.0f, 0.3, 0.3 },
    };

    stk::DSPContext context;

    for (const auto& c : cases)
    {
        // A new stage for each row keeps blocker and envelope state of one row out of the next.
        K_486 stage (&context);
        stage.setMode (c.mode);
        stage.setAmount (c.drive);
        EXPECT_NEAR (run (stage, c.input, 0), c.expected, 2e-6) << "mode " << c.mode << " drive " << c.drive
                                                                << " input " << c.input;
        // The same stage has already processed this input on channel 0, so an equal result here
        // also shows that the two channels keep separate state.
        EXPECT_NEAR (run (stage, c.input, 1), c.expected, 2e-6) << "channel 1, mode " << c.mode;
    }
}

TEST (K_486, PreparedStageReachesTheCurveAfterItsRamp)
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.prepare ({ 44100.0, 512, 2 });
    stage.setAmount (1.0f);

    // The first sample is driven by only 1/2205 of the amount: nearly dry.
    EXPECT_NEAR (run (stage, 0.5), 0.5, 1e-3);

    // Together with the sample above this makes 2205 samples, which is 0.05 x 44100, so the next
    // one is driven by the full amount.
    for (int i = 1; i < 2205; ++i)
        run (stage, 0.0);

    EXPECT_NEAR (run (stage, 2.0), 0.6309574, 1e-6);
    // Following a clipped sample directly, this value must still match the table: the mode 0 curve
    // keeps no memory of earlier samples.
    EXPECT_NEAR (run (stage, 0.5), 0.6153725, 1e-6);
}

// An amount set before prepare is lost. Callers have to set it again after each prepare, or the
// stage stays dry.
TEST (K_486, PrepareSetsTheAmountBackToZero)
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setAmount (1.0f);
    EXPECT_NEAR (run (stage, 2.0), 0.6309574, 1e-6);

    stage.prepare ({ 44100.0, 512, 2 });
    // 3000 samples are more than the 2205 of a ramp, so an old amount that crept back in slowly
    // would show up as well.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (run (stage, 0.4), 0.4);
}

// Amounts up to and including 0.0001 become 0 and those above 1 become 1. NaN fails every ordered
// comparison, so a plain min/max clamp might let it through; here it has to end as 0.
TEST (K_486, SetAmountClampingTable)
{
    struct Case
    {
        float input, expected;
    };

    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases {
        { 0.00005f, 0.0f }, { 0.0001f, 0.0f }, { 0.00011f, 0.00011f }, { 0.0f, 0.0f },  { -1.0f, 0.0f },
        { 0.5f, 0.5f },     { 1.0f, 1.0f },    { 3.0f, 1.0f },         { inf, 1.0f },   { -inf, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    stk::DSPContext context;

    for (const auto& c : cases)
    {
        K_486 stage (&context);
        EXPECT_EQ (stage.getAmount(), 0.5f); // value at construction
        stage.setAmount (c.input);
        EXPECT_EQ (stage.getAmount(), c.expected) << "input " << c.input;
        // Calling setAmount is enough to mark the stage as driven, even where the stored amount is
        // 0.
        EXPECT_TRUE (stage.isProcessing());
    }
}

// An amount at or below the floor has a side effect: it clears the input envelopes of both
// channels at once, without a sample being processed. The output envelopes need their own reset
// call.
TEST (K_486, TinyAmountClearsTheInputEnvelopes)
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setAmount (1.0f);
    run (stage, 0.8, 0);
    run (stage, -0.6, 1);
    EXPECT_GT (stage.getInputEnvelope (0), 0.0);
    EXPECT_GT (stage.getInputEnvelope (1), 0.0);
    EXPECT_GT (stage.getOutputEnvelope (0), 0.0);

    stage.setAmount (0.00005f);
    EXPECT_EQ (stage.getAmount(), 0.0f);
    EXPECT_EQ (stage.getInputEnvelope (0), 0.0);
    EXPECT_EQ (stage.getInputEnvelope (1), 0.0);
    EXPECT_GT (stage.getOutputEnvelope (0), 0.0); // output envelopes are left alone

    stage.resetOutputEnvelopes();
    EXPECT_EQ (stage.getOutputEnvelope (0), 0.0);
    EXPECT_EQ (stage.getOutputEnvelope (1), 0.0);
}

// The rise adds attack x input to the old envelope instead of moving towards the input: two inputs
// of 0.5 give 0.1 and then 0.1 + 0.2 x 0.5 = 0.2, where a usual one-pole follower would reach
// 0.18. An input below the envelope only multiplies it by the release.
TEST (K_486, EnvelopeRule)
{
    stk::DSPContext context;
    K_486 stage (&context);

    // Defined coefficients before any prepare: the 44.1 kHz ones.
    EXPECT_FLOAT_EQ (stage.getAttackCoefficient(), 0.2f);
    EXPECT_FLOAT_EQ (stage.getReleaseCoefficient(), 0.99994f);

    stage.trackInputEnvelopeLeft (0.5f);
    EXPECT_NEAR (stage.getInputEnvelope (0), 0.1, 1e-8);   // rises by attack x input
    stage.trackInputEnvelopeLeft (0.5f);
    EXPECT_NEAR (stage.getInputEnvelope (0), 0.2, 1e-8);
    stage.trackInputEnvelopeLeft (0.1f);
    EXPECT_NEAR (stage.getInputEnvelope (0), 0.2 * 0.99994, 1e-8); // falls by release
    EXPECT_EQ (stage.getInputEnvelope (1), 0.0);

    stage.trackOutputEnvelopeRight (1.0f);
    EXPECT_NEAR (stage.getOutputEnvelope (1), 0.2, 1e-8);
    EXPECT_EQ (stage.getOutputEnvelope (0), 0.0);

    // An infinite input must not leave the envelope stuck at infinity.
    stage.trackOutputEnvelopeLeft (std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isfinite (stage.getOutputEnvelope (0)));
}

TEST (K_486, EnvelopeCoefficientsFollowTheRate)
{
    stk::DSPContext context;

    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        K_486 stage (&context);
        stage.prepare ({ rate, 512, 2 });
        EXPECT_EQ (stage.getSampleRate(), static_cast<int> (rate));

        const double ratio = 44100.0 / rate;
        EXPECT_NEAR (stage.getAttackCoefficient(), 0.2 * ratio, 1e-6);
        EXPECT_NEAR (stage.getReleaseCoefficient(), 1.0 - 6e-5 * ratio, 1e-7);

        // The release time constant is about 0.378 s at every rate.
        const double timeConstant = -1.0 / (std::log (stage.getReleaseCoefficient()) * rate);
        // The envelope falls as release^n and reaches 1/e after -1 / ln (release) samples;
        // dividing by the rate gives seconds. At 44.1 kHz that is 1 / (6e-5 x 44100), about 0.378.
        EXPECT_NEAR (timeConstant, 0.378, 0.01) << rate;
    }

    K_486 stage (&context);
    // A rate of zero would make the ratio infinite, so the stage falls back to 44100 Hz.
    stage.prepare ({ 0.0, 512, 2 });
    EXPECT_EQ (stage.getSampleRate(), 44100);
    EXPECT_FLOAT_EQ (stage.getAttackCoefficient(), 0.2f);
}

// Only channels 0 and 1 are shaped. Any other index, negative ones included, has to leave the
// sample alone, even on a driven stage.
TEST (K_486, ChannelsAboveOneAreUnchanged)
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setAmount (1.0f);

    for (int ch : { 2, 3, 7, -1 })
        EXPECT_EQ (run (stage, 0.9, ch), 0.9);

    double x = 0.9;
    stage.processSample (&x, 2);
    EXPECT_EQ (x, 0.9);
    // Called directly for a channel beyond the first two, the curve returns its raw value with the
    // offset still in it, about -0.259 x 1.585 = -0.41 for silence.
    EXPECT_EQ (stage.sineShaperCurve (0.0, 2), static_cast<double> (K_486::silentSineShaperValue() * K_486::sineShaperOutputGain()));
}

// The two output gains are 10^-0.2 and 10^0.2, that is -4 dB and +4 dB, so they are reciprocals of
// each other.
TEST (K_486, SilentSineShaperValueAndGains)
{
    EXPECT_NEAR (K_486::silentSineShaperValue(), -0.25904271f, 1e-7);
    EXPECT_NEAR (K_486::softClipOutputGain(), 0.6309574f, 1e-7);
    EXPECT_NEAR (K_486::sineShaperOutputGain(), 1.5848932f, 1e-6);
}

// The raw sine curve gives about -0.41 for a zero input, so the blocker has to rest on exactly
// that offset. Were it to start from zero instead, silence would begin with a decaying thump.
TEST (K_486, SineShaperWithSilenceOutputsSilence)
{
    SharedDcCutoffGuard guard;
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setDcBlockerCutoff (15.0f);
    prepareAndSettle (stage, context, 1.0f, 1);

    for (int i = 0; i < 1000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (run (stage, 0.0, ch), 0.0, 1e-7);
}

// The stage is unprepared, so its amount acts at once and each switch can be read from a single
// sample.
TEST (K_486, ModeSwitchSelectsTheCurve)
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setAmount (1.0f);

    EXPECT_NEAR (run (stage, 0.5), 0.6153725, 2e-6);
    stage.setMode (1);
    EXPECT_EQ (stage.getMode(), 1);
    EXPECT_NEAR (run (stage, 0.5), 0.8404332, 2e-6);
    // An unknown mode is reported back by getMode but selects nothing, so the curve chosen last,
    // the sine shaper, remains in use.
    stage.setMode (7); // stored, the curve stays
    EXPECT_EQ (stage.getMode(), 7);
    EXPECT_NEAR (run (stage, 0.5), 0.8404332, 2e-6);
    stage.setMode (0);
    EXPECT_NEAR (run (stage, 0.5), 0.6153725, 2e-6);
}

// The cut-off is set on one stage and measured on another with its own context, which takes the
// shared value in its prepare.
TEST (K_486, DcDecayTimeAt3And20Hz)
{
    SharedDcCutoffGuard guard;

    for (float cutoff : { 3.0f, 20.0f })
    {
        stk::DSPContext context;
        K_486 configuring (&context);
        configuring.setDcBlockerCutoff (cutoff);
        EXPECT_EQ (K_486::getSharedDcBlockerCutoff(), cutoff);

        // A stage prepared later anywhere takes the shared cut-off.
        stk::DSPContext otherContext;
        K_486 stage (&otherContext);
        // The amount has to be at rest before the step, otherwise its ramp would mix with the
        // decay being timed.
        prepareAndSettle (stage, otherContext, 1.0f, 1);

        EXPECT_NEAR (stage.getDcBlockerCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / 44100.0), 1e-12);

        // A step of 0.5: the shaper's offset decays with the blocker's time constant 1 / (2 pi fc).
        const double first = run (stage, 0.5);
        // The step has to leave a clear offset, or the search for the 1/e point would mean
        // nothing.
        ASSERT_GT (std::abs (first), 0.1);

        // For 3 Hz this gives about 2340 samples, for 20 Hz about 351.
        const double expectedSamples = 44100.0 / (2.0 * juce::MathConstants<double>::pi * cutoff);
        int samplesToOneOverE = -1;

        // The loop goes on after the 1/e point is found, because the check after it needs a full
        // second of decay. If the point is never reached, the -1 remains and fails the comparison.
        for (int n = 1; n < 44100; ++n)
        {
            const double y = run (stage, 0.5);
            if (samplesToOneOverE < 0 && std::abs (y) < std::abs (first) / std::exp (1.0))
                samplesToOneOverE = n;
        }

        EXPECT_NEAR (samplesToOneOverE, expectedSamples, 2.0) << cutoff << " Hz";

        // After a second the offset has gone.
        EXPECT_NEAR (run (stage, 0.5), 0.0, 1e-4) << cutoff << " Hz";
    }
}

// The coefficient is exp (-2 pi fc / rate), with the context's sampleRate divided by its
// rateDivisor: 96000 / 2 = 48000 in the second half. Setting the cut-off updates the calling stage
// at once, without a prepare.
TEST (K_486, DcBlockerFollowsTheContextRateAndDivisor)
{
    SharedDcCutoffGuard guard;
    stk::DSPContext context;
    context.sampleRate = 96000.0;
    K_486 stage (&context);

    stage.setDcBlockerCutoff (10.0f);
    EXPECT_NEAR (stage.getDcBlockerCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / 96000.0), 1e-12);

    // The ProcessSpec's rate does not matter, the context's does.
    stage.prepare ({ 44100.0, 512, 2 });
    EXPECT_NEAR (stage.getDcBlockerCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / 96000.0), 1e-12);

    context.rateDivisor = 2;
    stage.prepare ({ 44100.0, 512, 2 });
    EXPECT_NEAR (stage.getDcBlockerCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / 48000.0), 1e-12);

    // Other stages keep their coefficient until their own prepare.
    K_486 other (&context);
    other.prepare ({ 44100.0, 512, 2 });
    const double before = other.getDcBlockerCoefficient();
    stage.setDcBlockerCutoff (20.0f);
    EXPECT_EQ (other.getDcBlockerCoefficient(), before);

    // Values that would make the blocker unstable or undefined are ignored.
    stage.setDcBlockerCutoff (-5.0f);
    stage.setDcBlockerCutoff (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (K_486::getSharedDcBlockerCutoff(), 20.0f);
}

// The blocker feeds its last output back, so one NaN stored there would spoil every later sample.
// The silence directly after the bad input must already be clean, with no time allowed for
// recovery.
TEST (K_486, NonFiniteInputDoesNotPoisonTheSineShaper)
{
    SharedDcCutoffGuard guard;
    stk::DSPContext context;
    K_486 stage (&context);
    stage.setDcBlockerCutoff (15.0f);
    prepareAndSettle (stage, context, 1.0f, 1);

    run (stage, notANumber, 0);
    run (stage, std::numeric_limits<double>::infinity(), 1);

    for (int i = 0; i < 100; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (run (stage, 0.0, ch), 0.0, 1e-7);

    EXPECT_TRUE (std::isfinite (stage.getInputEnvelope (0)));
    EXPECT_TRUE (std::isfinite (stage.getOutputEnvelope (1)));
}

// One thread sweeps the amount from 0 to 0.99 again and again while this one processes. Each sweep
// passes 0, so the clearing of the input envelopes also happens during processing.
TEST (K_486, AmountSetFromAnotherThreadWhileProcessing)
{
    stk::DSPContext context;
    K_486 stage (&context);
    stage.prepare ({ 44100.0, 512, 2 });

    std::atomic<bool> done { false };
    std::thread setter ([&] {
        for (int i = 0; i < 20000; ++i)
            stage.setAmount (static_cast<float> (i % 100) / 100.0f);
        done = true;
    });

    double x = 0.0;
    int processed = 0;
    // The minimum of 1000 samples keeps the check meaningful when the setter finishes before this
    // loop gets going.
    while (! done || processed < 1000)
    {
        x = 0.5;
        stage.process (&x, processed % 2);
        ASSERT_TRUE (std::isfinite (x));
        ++processed;
    }

    setter.join();
    // The last write has i = 19999, so i % 100 is 99 and the amount 0.99.
    EXPECT_EQ (stage.getAmount(), 0.99f);
}

TEST (K_486, BlockProcessingEqualsSampleBySample)
{
    // Both curves, a stage never driven, ramps of the amount inside a block, loud and silent input, a NaN, odd
    // block lengths and the channels 0, 1 and 2: the block form gives the per-sample result bit for bit.
    stk::DSPContext context;
    context.sampleRate = 48000.0;
    juce::Random random (5);

    std::vector<double> signal (12000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = i < 2000 ? 3.0 * std::sin (0.01 * (double) i) : (random.nextDouble() * 2.0 - 1.0) * 0.8;
    signal[4321] = notANumber;
    // From block 40 on, which starts at sample 5187, the amount is 0. Sample 11000 lies more than
    // 2400 samples (50 ms) later, so that ramp has ended.
    signal[11000] = notANumber; // also where the drive is 0
    std::fill (signal.begin() + 5000, signal.begin() + 5300, 0.0);

    for (int mode : { 0, 1 })
    {
        for (bool drive : { false, true })
        {
            K_486 perSample (&context), block (&context);
            for (auto* stage : { &perSample, &block })
            {
                stage->prepare ({ 48000.0, 512, 2 });
                stage->setMode (mode);
            }

            for (int ch = 0; ch < 3; ++ch)
            {
                std::vector<double> expected (signal), actual (signal);
                // One round of the seven lengths covers 950 samples. The amount changes every
                // fifth block, and as 5 and 7 share no factor, each length gets to start with a
                // change before block 40.
                const int lengths[] { 1, 7, 64, 65, 300, 2, 511 };
                size_t start = 0;
                for (int b = 0; start < signal.size(); ++b)
                {
                    // Five blocks are far shorter than the 2400-sample ramp, so a new amount
                    // arrives while the last ramp is still under way.
                    if (drive && b % 5 == 0)
                        for (auto* stage : { &perSample, &block })
                            stage->setAmount (b >= 40 ? 0.0f : b % 10 == 0 ? 0.9f : 0.3f); // at last no drive

                    const int n = (int) std::min<size_t> ((size_t) lengths[b % 7], signal.size() - start);
                    for (int i = 0; i < n; ++i)
                        perSample.process (&expected[start + (size_t) i], ch);
                    block.processBlock (&actual[start], n, ch);
                    start += (size_t) n;
                }

                // Equality is exact on purpose: a tolerance would hide a block form that rounds
                // differently. Two NaNs count as a match.
                for (size_t i = 0; i < signal.size(); ++i)
                    ASSERT_TRUE (actual[i] == expected[i] || (std::isnan (actual[i]) && std::isnan (expected[i])))
                        << "mode " << mode << " channel " << ch << " sample " << i << ": " << actual[i] << " vs "
                        << expected[i];
                EXPECT_EQ (block.getInputEnvelope (ch), perSample.getInputEnvelope (ch));
                EXPECT_EQ (block.getOutputEnvelope (ch), perSample.getOutputEnvelope (ch));
            }
        }
    }
}

TEST (K_486, SoftClipBlockFormMatchesTheCurveOverTheWholeSinglePrecisionRange)
{
    // At full drive the block form gives the curve of the driven input (and nothing of the input itself). Every
    // 97th single-precision value of [-1, 1] (the curve clips to it first), the subnormal ones and their edge,
    // the ends and what lies beyond them, with and without flushing of subnormals: the eight-lane form (AVX, in
    // blocks of 509), the four-lane form (in blocks of 4, too short for eight) and the one-sample form (in
    // blocks of 3) give softClipCurve's bits.
    stk::DSPContext context;
    context.sampleRate = 48000.0;
    K_486 stage (&context);
    prepareAndSettle (stage, context, 1.0f, 0);

    std::vector<double> inputs;
    for (std::uint32_t bits = 0; bits <= 0x3f800000u; bits += 97u)
    {
        float v;
        std::memcpy (&v, &bits, sizeof (v));
        inputs.push_back ((double) v);
        inputs.push_back (-(double) v);
    }
    const float smallest = std::numeric_limits<float>::denorm_min(), normal = std::numeric_limits<float>::min();
    for (float v : { smallest, 2.0f * smallest, normal, normal - smallest, 1.0e-20f, 1.0f, 1.0000001f, 1.5f, 3.0e38f,
                     std::numeric_limits<float>::infinity() })
    {
        inputs.push_back ((double) v);
        inputs.push_back (-(double) v);
    }
    inputs.push_back (1.0e-300); // a driven input that rounds to 0
    inputs.push_back (notANumber);

    const std::pair<bool, size_t> runs[] { { false, 509 }, { false, 4 }, { false, 3 },
                                           { true, 509 },  { true, 4 },  { true, 3 } };
    for (const auto& [flushing, length] : runs)
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushing)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        std::vector<double> block (inputs);
        for (size_t start = 0; start < block.size(); start += length)
            stage.processBlock (block.data() + start, (int) std::min<size_t> (length, block.size() - start), 0);

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            // (1 - amount) x the input joins the curve: 0 x an infinite input is no number.
            const double expected = 0.0 * inputs[i] + stage.softClipCurve ((double) (float) inputs[i], 0);
            ASSERT_TRUE (block[i] == expected || (std::isnan (block[i]) && std::isnan (expected)))
                << "input " << inputs[i] << (flushing ? " (flushing)" : "") << ", blocks of " << length << ": "
                << block[i] << " vs " << expected;
        }
    }
}

TEST (K_486, BlockWithAmountsEqualsSetAmountAndProcessPerSample)
{
    // A new amount before every sample (jittering, rising, at and below the 0.0001 floor, above 1), both
    // curves, channels 0, 1 and 2, a stage never driven before: samples, envelopes and the stored amount match.
    stk::DSPContext context;
    context.sampleRate = 44100.0;
    juce::Random random (21);

    std::vector<double> signal (3000);
    std::vector<float> amounts (signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
    {
        signal[i] = 1.5 * std::sin (0.013 * (double) i) + 0.1 * (random.nextDouble() - 0.5);
        // The pattern repeats every 700 samples: 100 at zero, 20 below the floor, 480 jittering
        // around 0.3 and 100 at 1.7, which is clamped to 1.
        amounts[i] = i % 700 < 100 ? 0.0f : i % 700 < 120 ? 0.00005f : i % 700 < 600 ? 0.3f + 0.01f * random.nextFloat() : 1.7f;
    }

    for (int mode : { 0, 1 })
    {
        K_486 perSample (&context), block (&context);
        for (auto* stage : { &perSample, &block })
        {
            stage->prepare ({ 44100.0, 512, 2 });
            stage->setMode (mode);
        }

        // Channel 1 comes twice, with channel 2 in between, so the state it left behind has to
        // survive a pass over another channel.
        for (int ch : { 0, 1, 2, 1 })
        {
            std::vector<double> expected (signal), actual (signal);
            for (size_t i = 0; i < signal.size(); ++i)
            {
                perSample.setAmount (amounts[i]);
                perSample.process (&expected[i], ch);
            }
            // The signal length must be a multiple of 500, as here with 3000, or the last block
            // would read past the end. Blocks of 500 against a pattern of 700 also shift the block
            // edges through the pattern.
            for (size_t start = 0; start < signal.size(); start += 500)
                block.processBlockWithAmounts (&actual[start], &amounts[start], 500, ch);

            for (size_t i = 0; i < signal.size(); ++i)
                ASSERT_EQ (actual[i], expected[i]) << "mode " << mode << " channel " << ch << " sample " << i;
            // Both channels are compared whichever was processed, because an amount at or below
            // the floor clears the input envelopes of both.
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (block.getInputEnvelope (c), perSample.getInputEnvelope (c)) << mode << " " << ch;
                EXPECT_EQ (block.getOutputEnvelope (c), perSample.getOutputEnvelope (c)) << mode << " " << ch;
            }
            EXPECT_EQ (block.getAmount(), perSample.getAmount());
            EXPECT_TRUE (block.isProcessing());
        }
    }
}

// The order of the stages matters, since the curves are not linear and cannot be swapped; the
// reference therefore runs its three stages in the same sequence.
TEST (K_486, StagesInSeriesEqualEachStageInTurn)
{
    // A soft clip into a sine shaper, a stage never driven between them, amounts that glide and rest, both
    // channels and one beyond them: the shared passes give each stage's own block form in turn.
    stk::DSPContext context;
    context.sampleRate = 48000.0;
    K_486 a1 (&context), b1 (&context), c1 (&context), a2 (&context), b2 (&context), c2 (&context);
    for (auto* stage : { &a1, &b1, &c1, &a2, &b2, &c2 })
        stage->prepare ({ 48000.0, 512, 2 });
    for (auto* stage : { &c1, &c2 })
        stage->setMode (1);

    juce::Random random (2);
    for (int block = 0; block < 40; ++block)
    {
        if (block % 8 == 0)
            for (auto* stage : { &a1, &c1, &a2, &c2 })
                stage->setAmount (block % 16 == 0 ? 0.6f : 0.1f);

        for (int ch : { 0, 1, 2 })
        {
            const int n = block % 3 == 0 ? 511 : 130;
            std::vector<double> x ((size_t) n);
            for (auto& v : x)
                v = 1.2 * (random.nextDouble() * 2.0 - 1.0);
            // The copy is taken before processInSeries overwrites x, so both chains start from the
            // same input.
            auto expected = x;

            K_486* const stages[] { &a1, &b1, &c1 };
            K_486::processInSeries (stages, 3, x.data(), n, ch);
            for (auto* stage : { &a2, &b2, &c2 })
                stage->processBlock (expected.data(), n, ch);

            ASSERT_EQ (x, expected) << block << " " << ch;
            for (int c = 0; c < 2; ++c)
            {
                ASSERT_EQ (a1.getInputEnvelope (c), a2.getInputEnvelope (c));
                ASSERT_EQ (c1.getOutputEnvelope (c), c2.getOutputEnvelope (c));
            }
        }
    }
}

TEST (K_486, StagesThatLeaveTheirEnvelopesUnreadGiveTheSameSamples)
{
    // Four stages in series, every other one built with its envelopes unread, against four that follow theirs:
    // the same samples through the shared passes, the block forms and sample by sample; the followed envelopes
    // are the same, the unread ones stay at 0.
    stk::DSPContext context;
    context.sampleRate = 44100.0;
    using E = K_486::Envelopes;
    K_486 unread[] { K_486 (&context, E::unread), K_486 (&context), K_486 (&context, E::unread), K_486 (&context) };
    K_486 followed[] { K_486 (&context), K_486 (&context), K_486 (&context), K_486 (&context) };
    for (auto* set : { unread, followed })
        for (int k = 0; k < 4; ++k)
        {
            set[k].prepare ({ 44100.0, 512, 2 });
            set[k].setMode (k == 1 || k == 2 ? 1 : 0);
        }

    juce::Random random (8);
    for (int block = 0; block < 30; ++block)
    {
        if (block % 6 == 0)
            for (auto* set : { unread, followed })
                for (int k = 0; k < 4; ++k)
                    set[k].setAmount (block % 12 == 0 ? 0.7f - 0.1f * (float) k : 0.00001f);

        for (int ch : { 0, 1 })
        {
            const int n = block % 4 == 0 ? 300 : 77;
            std::vector<double> x ((size_t) n);
            for (auto& v : x)
                v = 1.5 * (random.nextDouble() * 2.0 - 1.0);
            auto expected = x;

            if (block % 3 == 0)
            {
                K_486* const stages[] { &unread[0], &unread[1], &unread[2], &unread[3] };
                K_486::processInSeries (stages, 4, x.data(), n, ch);
            }
            else if (block % 3 == 1)
            {
                for (auto& stage : unread)
                    stage.processBlock (x.data(), n, ch);
            }
            else
            {
                for (auto& v : x)
                    for (auto& stage : unread)
                        stage.process (&v, ch);
            }
            K_486* const reference[] { &followed[0], &followed[1], &followed[2], &followed[3] };
            K_486::processInSeries (reference, 4, expected.data(), n, ch);

            ASSERT_EQ (x, expected) << block << " " << ch;
        }

        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const bool follows = k % 2 == 1;
                ASSERT_EQ (unread[k].getInputEnvelope (c), follows ? followed[k].getInputEnvelope (c) : 0.0);
                ASSERT_EQ (unread[k].getOutputEnvelope (c), follows ? followed[k].getOutputEnvelope (c) : 0.0);
            }
    }
    EXPECT_GT (followed[1].getOutputEnvelope (0), 0.0);
}

TEST (K_486, StereoSeriesEqualsEachChannelInTurn)
{
    // A soft clip, a stage never driven and two sine shapers, their envelopes unread, amounts that glide and rest
    // (one at no drive), loud input, a NaN and odd lengths: both channels in shared passes give the bits of one
    // channel after the other. A stage that follows its envelopes takes the channels in turn.
    stk::DSPContext context;
    context.sampleRate = 48000.0;
    using E = K_486::Envelopes;
    K_486 a1 (&context, E::unread), b1 (&context, E::unread), c1 (&context, E::unread), d1 (&context, E::unread);
    K_486 a2 (&context, E::unread), b2 (&context, E::unread), c2 (&context, E::unread), d2 (&context, E::unread);
    K_486 followingStereo (&context), followingInTurn (&context);
    for (auto* stage : { &a1, &b1, &c1, &d1, &a2, &b2, &c2, &d2, &followingStereo, &followingInTurn })
        stage->prepare ({ 48000.0, 512, 2 });
    for (auto* stage : { &c1, &d1, &c2, &d2, &followingStereo, &followingInTurn })
        stage->setMode (1);

    juce::Random random (12);
    for (int block = 0; block < 40; ++block)
    {
        if (block % 8 == 0)
            for (auto* stage : { &a1, &c1, &a2, &c2, &followingStereo, &followingInTurn })
                stage->setAmount (block % 16 == 0 ? 0.7f : 0.2f);
        if (block == 4)
            for (auto* stage : { &d1, &d2 })
                stage->setAmount (0.0f); // driven, at no drive

        const int n = block % 3 == 0 ? 509 : 70;
        std::vector<double> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = 1.4 * (random.nextDouble() * 2.0 - 1.0);
            right[(size_t) i] = 0.3 * (random.nextDouble() * 2.0 - 1.0);
        }
        if (block == 10)
            left[5] = notANumber;
        auto expectedLeft = left, expectedRight = right;

        K_486* const stereo[] { &a1, &b1, &c1, &d1 };
        K_486* const inTurn[] { &a2, &b2, &c2, &d2 };
        K_486::processInSeriesStereo (stereo, 4, left.data(), right.data(), n);
        K_486::processInSeries (inTurn, 4, expectedLeft.data(), n, 0);
        K_486::processInSeries (inTurn, 4, expectedRight.data(), n, 1);

        K_486* const followingOne[] { &followingStereo };
        K_486* const followingOther[] { &followingInTurn };
        auto followedLeft = left, followedRight = right, expectedFollowedLeft = left, expectedFollowedRight = right;
        K_486::processInSeriesStereo (followingOne, 1, followedLeft.data(), followedRight.data(), n);
        K_486::processInSeries (followingOther, 1, expectedFollowedLeft.data(), n, 0);
        K_486::processInSeries (followingOther, 1, expectedFollowedRight.data(), n, 1);

        for (int i = 0; i < n; ++i)
        {
            const auto same = [] (double x, double y) { return x == y || (std::isnan (x) && std::isnan (y)); };
            ASSERT_TRUE (same (left[(size_t) i], expectedLeft[(size_t) i])) << block << " left " << i;
            ASSERT_TRUE (same (right[(size_t) i], expectedRight[(size_t) i])) << block << " right " << i;
            ASSERT_TRUE (same (followedLeft[(size_t) i], expectedFollowedLeft[(size_t) i])) << block << " " << i;
            ASSERT_TRUE (same (followedRight[(size_t) i], expectedFollowedRight[(size_t) i])) << block << " " << i;
        }
        ASSERT_EQ (followingStereo.getOutputEnvelope (1), followingInTurn.getOutputEnvelope (1)) << block;
    }
}

// The soft clip takes its three passes in single precision. Over all the single-precision inputs of [-1, 1] (its
// whole range: the curve clips to it first) it stays within 1.79e-7 of the passes taken in double precision and
// rounded once each (at 0.33637166, the worst input) and within 1.62e-7 of the curve in exact arithmetic (at
// 0.350249231): checked here on every 97th input, those two, subnormal inputs, the ends and beyond them.
TEST (K_486, SoftClipInSinglePrecisionStaysCloseToTheCurve)
{
    const auto inDouble = [] (double x)
    {
        float t = std::min (1.0f, std::max (-1.0f, static_cast<float> (x)));
        for (int pass = 0; pass < 3; ++pass)
        {
            const float t2 = t * t;
            t = static_cast<float> ((1.0 - static_cast<double> (t2) / 3.0) * (1.5 * static_cast<double> (t)));
        }
        return static_cast<double> (t * K_486::softClipOutputGain());
    };
    const auto exact = [] (double x)
    {
        long double t = std::min (1.0L, std::max (-1.0L, static_cast<long double> (static_cast<float> (x))));
        for (int pass = 0; pass < 3; ++pass)
            t = (1.0L - t * t / 3.0L) * (1.5L * t);
        return t * static_cast<long double> (K_486::softClipOutputGain());
    };

    stk::DSPContext context;
    K_486 stage (&context);
    double worstToDouble = 0.0, worstToExact = 0.0;
    std::vector<double> inputs;
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 97)
    {
        float t;
        std::memcpy (&t, &bits, sizeof (t));
        inputs.push_back ((double) t);
        inputs.push_back (-(double) t);
    }
    for (const double x : { 0.33637166, -0.33637166, 0.350249231, 1.0e-45, 1.0e-40, 1.1754942e-38, 1.0, -1.0, 2.5 })
        inputs.push_back (x);
    for (const double x : inputs)
    {
        const double curve = stage.softClipCurve (x, 0);
        worstToDouble = std::max (worstToDouble, std::abs (curve - inDouble (x)));
        worstToExact = std::max (worstToExact, (double) std::fabs ((long double) curve - exact (x)));
    }
    EXPECT_LE (worstToDouble, 1.79e-7);
    EXPECT_LE (worstToExact, 1.62e-7);
    EXPECT_GT (worstToDouble, 1.7e-7); // the worst input is among them
    EXPECT_EQ (stage.softClipCurve (-3.0, 0), stage.softClipCurve (-1.0, 0)); // clipped first
    EXPECT_EQ (stage.softClipCurve (0.0, 0), 0.0);
    EXPECT_EQ (stage.softClipCurve (1.0e-45, 0), inDouble (1.0e-45)); // a subnormal input: 1.5 t, three times
}
