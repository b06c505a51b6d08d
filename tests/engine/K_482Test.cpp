#include "engine/K_482.h"

#include "engine/stk/DSPContext.h"
#include "engine/stk/RandomSource.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

using Signal = std::vector<std::vector<double>>;

juce::dsp::ProcessSpec specFor (double rate, int channels = 2, int blockSize = 512)
{
    return { rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels) };
}

Signal silence (int channels, int samples)
{
    return Signal ((size_t) channels, std::vector<double> ((size_t) samples, 0.0));
}

// Scales a 15-bit value to -1 up to just under 1: 0 gives -1 and 32767 gives 0.99994, both times
// level. The channels are filled one after the other from one sequence, so they differ, while an
// equal seed and size repeat the same signal.
Signal noise (int channels, int samples, uint32_t seed, double level = 0.5)
{
    stk::RandomSource random (seed);
    Signal signal = silence (channels, samples);
    for (auto& channel : signal)
        for (auto& x : channel)
            x = (random.next15() / 16384.0 - 1.0) * level;
    return signal;
}

/** A tape-delay stage on its own context, configured like the processor's DLY effect (or, with
    second = true, like the always-running second instance). */
struct Stage
{
    Stage (double rate, int channels = 2, bool second = false, int blockSize = 512)
    {
        // The context gets its rate before the stage is built on it and prepared, so both work at
        // the same rate.
        context.setSampleRate (rate);
        stage = std::make_unique<K_482> (&context);
        stage->prepare (specFor (rate, channels, blockSize));

        // With modulation and saturation off, echo positions and levels stay predictable. Tests
        // that want them switch them on themselves.
        stage->setLfoRate (0.0f);
        stage->setLfoDepth (0.0f);
        stage->setSaturation (0.0f);
        stage->setSaturatorAmount (0.0f);

        if (second)
        {
            stage->setDelayTimes (0.0f, 0.0f);
            stage->setFeedback (0.0f);
            stage->setLowPassCutoff (21000.0f);
            stage->setHighPassCutoff (1.0f);
            // 10^0.15 is a gain of about 1.41. The other branch uses about 3.98 at the input and
            // 0.50 at the output, together close to 2.
            stage->setInputGain (std::pow (10.0f, 0.15f));
            stage->setOutputGain (1.0f);
            stage->setEchoSnapScale (30.0);
            // The blend is fully wet after prepare, so this starts a glide to dry rather than a
            // jump. Output is the untouched input only once that glide and the mixer's ramp have
            // ended.
            stage->setBlend (0.0f);
        }
        else
        {
            stage->setInputGain (std::pow (10.0f, 0.6f));
            stage->setOutputGain (std::pow (10.0f, -0.3f));
            stage->useSin3dBBlend();
        }
    }

    /** Runs the signal in host blocks of the given sizes (cycled), advancing the blend per host block. */
    Signal run (const Signal& input, const std::vector<int>& blockSizes = { 512 })
    {
        const int channels = (int) input.size();
        const int total = (int) input[0].size();
        Signal output = input;
        // The sizes must not be empty, and at least one must be positive, or the loop below never
        // moves forward. The buffer is allocated for the largest size, so the setSize calls in the
        // loop only shrink the view and reuse the memory.
        const int largest = std::max (1, *std::max_element (blockSizes.begin(), blockSizes.end()));
        juce::AudioBuffer<double> buffer (channels, largest);

        size_t next = 0;
        for (int start = 0; start < total;)
        {
            // Sizes are used in turn and start over at the end of the list, and the last block is
            // cut to what is left. A size of 0 sends an empty block through the stage without
            // moving the position.
            const int n = std::min (blockSizes[next++ % blockSizes.size()], total - start);
            buffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                if (n > 0)
                    buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);

            // skipBlend moves the blend's ramp, so it gets the same sample count as the block that
            // follows. Without it the blend would not follow its setting as it does in a host.
            stage->skipBlend (n);
            stage->process (buffer);

            for (int ch = 0; ch < channels; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n,
                           output[(size_t) ch].data() + start);
            start += n;
        }
        return output;
    }

    // Declared before the stage, because members are destroyed in reverse order: the stage holds a
    // pointer to the context and has to go first.
    stk::DSPContext context;
    std::unique_ptr<K_482> stage;
};

/** A stage whose echo times are known before its first prepare, so the echoes start at that time. */
std::unique_ptr<Stage> delayStage (double rate, float echoSeconds, float feedback, float blend, int channels = 2)
{
    auto s = std::make_unique<Stage> (rate, channels);
    // Give the echoes their time and prepare again: the second prepare starts the time smoothers there.
    s->stage->setEchoTimes (echoSeconds, echoSeconds);
    // The other settings come after this second prepare. Offset times of 0 still leave a delay of
    // one sample, and the cut-offs are set wide open so the filters shape the echoes as little as
    // possible.
    s->stage->prepare (specFor (rate, channels));
    s->stage->setFeedback (feedback);
    s->stage->setDelayTimes (0.0f, 0.0f);
    s->stage->setLowPassCutoff (21000.0f);
    s->stage->setHighPassCutoff (1.0f);
    s->stage->setBlend (blend);
    return s;
}

// Searches from up to but not including to, cut at the end of the signal. Of equal peaks the first
// is reported. If nothing exceeds 0, where keeps the caller's value, and NaN samples are passed
// over because comparisons with them are false, so finiteness needs its own check.
double peakOf (const std::vector<double>& x, size_t from, size_t to, size_t* where = nullptr)
{
    double peak = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        if (std::abs (x[i]) > peak)
        {
            peak = std::abs (x[i]);
            if (where != nullptr)
                *where = i;
        }
    return peak;
}
} // namespace

TEST (K_482, BlendZeroIsTheIdentityForRandomBlockSizes)
{
    for (const bool second : { true, false })
    {
        SCOPED_TRACE (second ? "linear rule" : "sin3dB rule");
        Stage s (44100.0, 2, second);
        // A busy wet path that must not leak into the output.
        s.stage->setEchoTimes (0.0625f, 0.0625f);
        // Strong feedback keeps echoes circulating, so any wet share left in the mix would break
        // the exact comparison below.
        s.stage->setFeedback (0.7f);
        s.stage->setBlend (0.0f);
        s.run (noise (2, 8820, 1)); // 0.2 s: blend ramp (10 ms) and the mixer's ramp (50 ms) are done

        stk::RandomSource random (99);
        std::vector<int> sizes;
        for (int i = 0; i < 400; ++i)
            sizes.push_back (random.next15() % 1100); // 0 .. 1099: empty blocks and blocks beyond the prepared 512

        const auto input = noise (2, 88200, 2);
        const auto output = s.run (input, sizes);
        // Compared for equality, not closeness: at blend 0 the dry signal may not even pass
        // through a multiplication that rounds.
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
                ASSERT_EQ (output[(size_t) ch][i], input[(size_t) ch][i]) << "channel " << ch << " sample " << i;
    }
}

TEST (K_482, BlendRampsOverTenMillisecondsOfHostBlocks)
{
    Stage s (44100.0, 2, true);
    EXPECT_DOUBLE_EQ (s.stage->getCurrentBlend(), 1.0); // fully wet right after prepare

    // floor (44100 x 0.01f) = 440 steps
    s.stage->skipBlend (220);
    // The float 0.01f lies just below 0.01, so the product is about 440.99999 and floor gives 440,
    // not 441. Hence 220 steps are exactly half, 439 leave 1/440, and the last one lands on 0
    // itself.
    EXPECT_NEAR (s.stage->getCurrentBlend(), 0.5, 1.0e-12);
    s.stage->skipBlend (219);
    EXPECT_GT (s.stage->getCurrentBlend(), 0.0);
    s.stage->skipBlend (1);
    EXPECT_EQ (s.stage->getCurrentBlend(), 0.0);
}

TEST (K_482, BlendOneGivesOneEchoAtTheExpectedSample)
{
    const double rate = 44100.0;
    auto s = delayStage (rate, 0.25f, 0.0f, 1.0f);
    s->run (silence (2, (int) (2.0 * rate))); // cut-offs, time filter, blend and mixer settle

    // A 5 ms burst of 1 kHz at the start of a block.
    const int total = (int) (0.8 * rate);
    // The half-sample shift in the sine keeps the first burst sample away from 0, at about 0.0071.
    // The check that the echo's first sample is not 0 depends on it.
    Signal burst = silence (2, total);
    for (int i = 0; i < 220; ++i)
        burst[0][(size_t) i] = burst[1][(size_t) i] = 0.1 * std::sin (2.0 * pi * 1000.0 * (i + 0.5) / rate);

    const auto out = s->run (burst);
    const size_t expected = 1 + 11025; // the offset delay's minimum of one sample plus 0.25 s

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto& y = out[(size_t) ch];
        // At blend 1 no dry sound may pass, and the stage has only seen silence so far, so the
        // output must be exactly 0 up to sample 11026.
        for (size_t i = 0; i < expected; ++i)
            ASSERT_EQ (y[i], 0.0) << "sample " << i;
        EXPECT_NE (y[expected], 0.0);

        size_t where = 0;
        const double first = peakOf (y, expected, expected + 11025, &where);
        EXPECT_GT (first, 0.01);
        // The loudest sample has to fall within the 220 samples of the burst, with 200 more
        // allowed for the delay of the filters. A second echo would start near sample 22051,
        // inside the window checked next.
        EXPECT_LT (where, expected + 220 + 200);

        // No second echo without feedback.
        EXPECT_LT (peakOf (y, 2 * expected - 100, 2 * expected + 2000), 1.0e-3 * first);
    }
}

TEST (K_482, FullFeedbackDecays)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto s = delayStage (rate, 0.25f, 100.0f / 100.0f * 0.7f, 1.0f, 2);
        s->run (silence (2, (int) (2.0 * rate)));

        const int total = (int) (20.0 * rate);
        Signal input = silence (2, total);
        // 10 ms of noise, 441 samples at 44.1 kHz, is short against the 0.25 s delay, so
        // successive echoes do not overlap and can be measured one by one.
        const auto burst = noise (2, (int) (0.01 * rate), 5, 0.5);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (burst[(size_t) ch].begin(), burst[(size_t) ch].end(), input[(size_t) ch].begin());

        const auto out = s->run (input);
        const auto delay = (size_t) (0.25 * rate);

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto& y = out[(size_t) ch];
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_TRUE (std::isfinite (y[i])) << "sample " << i;

            // Echo k lies about k delays after the burst; each window starts half a delay after the last peak.
            std::vector<double> peaks;
            // Each window is placed relative to the last peak found, not at fixed multiples of the
            // delay, so the small extra delay of each round trip does not add up until the echoes
            // leave their windows.
            size_t last = 0;
            peakOf (y, delay / 2, delay + delay / 2, &last);
            peaks.push_back (std::abs (y[last]));
            while (last + delay + delay / 2 < y.size())
            {
                // peakOf leaves where alone if a window is all zeros. Starting it one delay
                // further on keeps the loop moving once the echoes have died out.
                size_t where = last + delay;
                const double p = peakOf (y, last + delay / 2, last + delay + delay / 2, &where);
                peaks.push_back (p);
                last = where;
            }

            // 20 s hold about 80 delays of 0.25 s. Requiring 70 peaks leaves room for drift and
            // the cut-off end.
            ASSERT_GE (peaks.size(), 70u);
            EXPECT_GT (peaks[0], 0.05);
            // Each echo must be quieter than the one before, but only while the earlier one is
            // above 1e-9. Below that the strict order is no longer demanded.
            for (size_t k = 1; k < peaks.size() && peaks[k - 1] > 1.0e-9; ++k)
                EXPECT_LT (peaks[k], peaks[k - 1]) << "echo " << k;
            EXPECT_LT (peaks.back(), 1.0e-6 * peaks[0]);
        }
    }
}

TEST (K_482, OffsetMappingTable)
{
    struct Case
    {
        float seconds;
        double samples;
    };

    const double rate = 48000.0;
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { -1.0f, 1.0 }, Case { 0.00001f, 1.0 }, Case { 0.001f, 48.0 },
                           Case { 0.5f, 24000.0 }, Case { 1.0f, 48000.0 }, Case { 2.0f, 48000.0 } })
    {
        SCOPED_TRACE (c.seconds);
        Stage s (rate);
        s.stage->setDelayTimes (c.seconds, c.seconds);
        // The offset is limited to between one sample and one second. At 48 kHz 0.00001 s would be
        // 0.48 samples and becomes 1, while 2 s would be 96000 and becomes 48000.
        const double expected = std::clamp ((double) c.seconds * rate, 1.0, rate);
        EXPECT_NEAR (expected, c.samples, 1.0e-3);

        // One sample: the delay glides (0.001 of the distance per sample at 44.1 kHz) instead of jumping.
        s.run (silence (2, 1));
        // The glide starts from 0, and its step is scaled to the rate so that it takes the same
        // time at each. At 48 kHz the factor is 0.00091875, so a target of 24000 moves about 22
        // samples at first.
        const double firstStep = expected * 0.001 * 44100.0 / rate;
        EXPECT_NEAR (s.stage->getOffsetDelayLeft().getDelay(), firstStep, 1.0e-3 * expected);

        s.run (silence (2, (int) (2.0 * rate)));
        // The glide must land on its target, not just come near it, hence the comparison without a
        // chosen tolerance.
        EXPECT_DOUBLE_EQ (s.stage->getOffsetDelayLeft().getDelay(), expected);
        EXPECT_DOUBLE_EQ (s.stage->getOffsetDelayRight().getDelay(), expected);
    }
}

TEST (K_482, OffsetDelaysHoldOneSecond)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        stk::DSPContext context;
        context.setSampleRate (rate);
        K_482 stage (&context);
        stage.prepare (specFor (rate));

        const auto oneSecond = (unsigned long) std::ceil (rate);
        EXPECT_GE (stage.getOffsetDelayLeft().getMaximumDelay(), oneSecond);
        // At the rates listed one second is more than 4096 samples, so the limit is one second
        // plus one sample: 22050 Hz allows 22050 or 22051. A much larger buffer would fail here.
        EXPECT_LE (stage.getOffsetDelayLeft().getMaximumDelay(), std::max (oneSecond + 1, 4096ul));
        EXPECT_LE (stage.getOffsetDelayRight().getMaximumDelay(), std::max (oneSecond + 1, 4096ul));
    }
}

TEST (K_482, FilterLimitsTable)
{
    struct Case
    {
        double rate;
        float lowPass;
        float highPass;
        double lowInUse;
        double highInUse;
    };

    for (const auto& c : { Case { 44100.0, 21000.0f, 0.5f, 19845.0, 1.0 }, Case { 22050.0, 21000.0f, 1.0f, 9922.5, 1.0 },
                           Case { 96000.0, 21000.0f, 200.0f, 21000.0, 200.0 },
                           Case { 44100.0, 0.2f, 30000.0f, 1.0, 19845.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " " << c.lowPass << " " << c.highPass);
        Stage s (c.rate);
        s.stage->setLowPassCutoff (c.lowPass);
        s.stage->setHighPassCutoff (c.highPass);

        // First block after prepare: 10 % of the way from 100 Hz at 44.1 kHz (scaled to the rate).
        s.run (silence (2, 64), { 64 });
        // The smoother heads for the requested cut-off and the limits are applied to its result.
        // At 44.1 kHz a request of 21000 gives 100 + 20900 x 0.1 = 2190 Hz, whereas heading for
        // the limit of 19845 would give 2074.5.
        const double step = 0.1 * 44100.0 / c.rate;
        const double firstLow = std::min (std::max (100.0 + (c.lowPass - 100.0) * step, 1.0), 0.45 * c.rate);
        EXPECT_NEAR (s.stage->getLowPassInUse(), firstLow, 1.0e-6 * firstLow);

        s.run (silence (2, (int) c.rate), { 64 });
        // Once settled, cut-offs lie between 1 Hz and 0.45 x rate: 19845 at 44.1 kHz and 9922.5 at
        // 22.05 kHz. At 96 kHz that limit is 43200, so 21000 stays as requested.
        EXPECT_DOUBLE_EQ (s.stage->getLowPassInUse(), c.lowInUse);
        EXPECT_DOUBLE_EQ (s.stage->getHighPassInUse(), c.highInUse);

        const auto low = juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (c.rate, c.lowInUse);
        const auto high = juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (c.rate, c.highInUse);
        const auto lowUsed = s.stage->getLowPassCoefficients();
        const auto highUsed = s.stage->getHighPassCoefficients();
        // JUCE returns six values, b0 b1 b2 a0 a1 a2, with a0 scaled to 1. The stage keeps five
        // without a0, so index 3 is left out.
        const std::array<size_t, 5> index { { 0, 1, 2, 4, 5 } };
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_DOUBLE_EQ (lowUsed[i], low[index[i]]);
            EXPECT_DOUBLE_EQ (highUsed[i], high[index[i]]);
        }
    }
}

TEST (K_482, MonoBlocksRunOnlyTheLeftPath)
{
    Stage s (44100.0);
    s.stage->setDelayTimes (0.01f, 0.01f);
    s.stage->setEchoTimes (0.1f, 0.1f);
    // Read before any audio runs. The stage is prepared for two channels but gets mono blocks, and
    // the right path must then stay exactly where it was.
    const double rightTimeBefore = s.stage->getEchoRight().getCurrentDelay();
    const double rightOffsetBefore = s.stage->getOffsetDelayRight().getDelay();

    s.run (noise (1, 22050, 3));

    // 0.01 s at 44.1 kHz is 441 samples, which the left path reaches during the half second of
    // noise.
    EXPECT_NEAR (s.stage->getOffsetDelayLeft().getDelay(), 441.0, 1.0);
    EXPECT_EQ (s.stage->getOffsetDelayRight().getDelay(), rightOffsetBefore);
    EXPECT_DOUBLE_EQ (s.stage->getEchoLeft().getCurrentDelay(), 18.0);
    EXPECT_EQ (s.stage->getEchoRight().getCurrentDelay(), rightTimeBefore);
}

TEST (K_482, RecoversOnTheBlockAfterNonFiniteInput)
{
    // Two channels, and three: a third channel goes through the filters without an echo in front of them.
    for (const int channels : { 2, 3 })
    {
        SCOPED_TRACE (channels);
        auto s = delayStage (44100.0, 0.0625f, 0.0f, 1.0f, channels);
        s->run (noise (channels, 22050, 7, 0.1));

        // One bad sample per channel, at 100, 101 and 102, with infinity on the second channel and
        // NaN on the others. The block is 512 long, so run passes it on as a single host block.
        auto bad = noise (channels, 512, 8, 0.1);
        for (int ch = 0; ch < channels; ++ch)
            bad[(size_t) ch][(size_t) (100 + ch)] = ch == 1 ? std::numeric_limits<double>::infinity()
                                                            : std::numeric_limits<double>::quiet_NaN();
        s->run (bad);

        // After the bad block: silence. The echo tail dies away and nothing keeps a stuck level.
        const auto out = s->run (silence (channels, 88200));
        for (int ch = 0; ch < channels; ++ch)
        {
            SCOPED_TRACE (ch);
            // The check starts with the first sample after the bad block, so the stage may not
            // need a further block to recover. The level is judged only over the last half second,
            // when the echoes have passed.
            for (const double y : out[(size_t) ch])
                ASSERT_TRUE (std::isfinite (y));
            EXPECT_LT (peakOf (out[(size_t) ch], 66150, 88200), 1.0e-6);
        }
    }
}

TEST (K_482, StaysFiniteAcrossSampleRatesAndBlockSizes)
{
    for (const double rate : { 22050.0, 32000.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto s = delayStage (rate, 0.0625f, 0.7f, 0.5f);
        // Both cut-offs lie outside the range the stage uses, so its own limits have to hold. The
        // block sizes include single samples, an empty block and one far beyond the prepared 512.
        s->stage->setLowPassCutoff (30000.0f);
        s->stage->setHighPassCutoff (0.0f);
        const auto out = s->run (noise (2, (int) rate, 17, 1.0), { 1, 512, 3000, 0, 77 });
        for (const auto& channel : out)
            for (const double y : channel)
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 4.0);
    }
}

TEST (K_482, SettersFromAnotherThreadWhileProcessing)
{
    auto s = delayStage (44100.0, 0.125f, 0.5f, 0.5f);
    std::atomic<bool> done { false };

    // Calls the setters as a parameter thread would while the main thread processes. It ends after
    // 20000 rounds or when done is set, whichever comes first.
    std::thread parameterThread ([&]
    {
        stk::RandomSource random (5);
        for (int i = 0; i < 20000 && ! done.load(); ++i)
        {
            const float r = random.next15() / 32767.0f;
            s->stage->setEchoTimes (r * 0.25f, r * 0.25f);
            s->stage->setFeedback (r * 0.7f);
            s->stage->setDelayTimes (r, 1.0f - r);
            s->stage->setBlend (r);
            s->stage->setLowPassCutoff (100.0f + r * 20000.0f);
            s->stage->setHighPassCutoff (1.0f + r * 500.0f);
            s->stage->setInputGain (1.0f + r);
            s->stage->setOutputGain (1.0f - 0.5f * r);
            s->stage->setSaturatorAmount (r);
            s->stage->setSaturation (r);
            s->stage->setLfoRate (r * 5.0f);
            s->stage->setLfoDepth (r);
        }
    });

    const auto out = s->run (noise (2, 44100, 31, 0.5), { 256 });
    done = true;
    // The thread works on s and done by reference, so it has to be joined before they go out of
    // scope. The assertions follow the join because a failing ASSERT returns at once, and
    // destroying a thread that is still joinable ends the program.
    parameterThread.join();

    for (const auto& channel : out)
        for (const double y : channel)
            ASSERT_TRUE (std::isfinite (y));
}

TEST (K_482, ProcessingAllocatesNothing)
{
    if (! allocation_counter::available)
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";

    {
        // Proves that the counter sees a buffer's allocation. If it counted nothing, the result of
        // 0 at the end would mean nothing.
        allocation_counter::Scope probe;
        juce::AudioBuffer<double> allocates (2, 100);
        ASSERT_GT (probe.allocations(), 0); // the counter works
    }

    auto s = delayStage (44100.0, 0.125f, 0.7f, 0.5f);
    s->run (noise (2, 4096, 51)); // first blocks after prepare

    // Blocks of every size (also empty and longer than prepared), mono and three channels, a block with NaN
    // and the recovery block after it, with setters called between blocks.
    std::vector<juce::AudioBuffer<double>> blocks;
    for (const auto& [channels, samples] : std::vector<std::pair<int, int>> { { 2, 512 }, { 2, 64 }, { 2, 1 }, { 2, 0 },
                                                                              { 2, 1500 }, { 1, 300 }, { 3, 512 }, { 2, 512 } })
    {
        // The blocks are built before counting begins, because creating and filling them
        // allocates.
        juce::AudioBuffer<double> block (channels, samples);
        const auto content = noise (channels, samples, 52);
        for (int ch = 0; ch < channels; ++ch)
            if (samples > 0)
                block.copyFrom (ch, 0, content[(size_t) ch].data(), samples);
        blocks.push_back (std::move (block));
    }
    // Block 6 is the three-channel one and block 7 the recovery block after it, so the order of
    // the size list above matters.
    blocks[6].setSample (2, 10, std::numeric_limits<double>::quiet_NaN());
    blocks[6].setSample (0, 20, std::numeric_limits<double>::quiet_NaN());

    // Counting starts only after the set-up. The setters and skipBlend are inside the loop, so
    // they must not allocate either.
    allocation_counter::Scope scope;
    for (auto& block : blocks)
    {
        s->stage->setBlend (0.7f);
        s->stage->setDelayTimes (0.02f, 0.03f);
        s->stage->setLowPassCutoff (5000.0f);
        s->stage->skipBlend (block.getNumSamples());
        s->stage->process (block);
    }
    EXPECT_EQ (scope.allocations(), 0);
}

TEST (K_482, IdleWhileDryGivesTheRunningStagesOutputAndStillRunsWhileTheMixIsWet)
{
    // Two second stages, one of them idle while dry: through the blend's glide to 0 after the prepare and the
    // mixer's ramps after it, and on for seconds, their outputs match exactly, and the idle one then hands the
    // input back. A stage that idles but whose blend is raised again runs (its output is not its input).
    for (double rate : { 44100.0, 96000.0 })
    {
        // Both stages start fully wet and glide to dry, so the comparison also covers the moment
        // when the idle one stops working. A switch made too early would show as a difference
        // between the outputs.
        Stage running (rate, 2, true), idle (rate, 2, true);
        idle.stage->setIdleWhileDry (true);

        const auto input = noise (2, (int) (2.0 * rate), 9u);
        const auto a = running.run (input, { 512, 17, 300 });
        const auto b = idle.run (input, { 512, 17, 300 });
        EXPECT_EQ (a, b) << rate;
        // From 0.1 s on, after the 10 ms blend ramp and the mixer's 50 ms, the output must be the
        // input itself.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = (size_t) (0.1 * rate); i < input[ch].size(); ++i)
                ASSERT_EQ (b[ch][i], input[ch][i]) << rate << " " << i;

        idle.stage->setBlend (1.0f);
        const auto wet = idle.run (noise (2, (int) (0.1 * rate), 3u));
        // The same seed and size rebuild the input just played, so a last sample that differs
        // shows that the stage runs again after the blend was raised, without another prepare.
        const auto dry = noise (2, (int) (0.1 * rate), 3u);
        EXPECT_NE (wet[0].back(), dry[0].back());
    }
}

// What the echoes keep: without a longest echo time the whole 18 s line; with one, only what that time reaches.
TEST (K_482, EchoesKeepWhatTheirLongestEchoTimeReaches)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        stk::DSPContext context;
        context.setSampleRate (rate);
        K_482 whole (&context), limited (&context);
        limited.setLongestEchoTime (0.25f);
        whole.prepare (specFor (rate));
        limited.prepare (specFor (rate));

        for (const auto* echo : { &whole.getEchoLeft(), &whole.getEchoRight() })
            EXPECT_EQ (echo->getKeptSamples(), (std::size_t) std::floor (18.0 * rate) + 2);
        for (const auto* echo : { &limited.getEchoLeft(), &limited.getEchoRight() })
        {
            EXPECT_EQ (echo->getKeptSamples(), (std::size_t) std::floor (0.25 * rate) + 2);
            EXPECT_EQ (echo->getDelayLineLength(), (unsigned long) std::floor (18.0 * rate) + 1);
        }
    }
}

// An echo that keeps only what its longest echo time reaches gives the output of the whole line bit for bit,
// through changes of the echo time (each a glide), feedback and block sizes; a longer time is held at the
// longest.
TEST (K_482, ALongestEchoTimeGivesTheWholeLinesOutputExactly)
{
    const double rate = 48000.0;
    auto limited = delayStage (rate, 0.25f, 0.7f, 1.0f);
    auto whole = delayStage (rate, 0.25f, 0.7f, 1.0f);
    for (auto* s : { limited.get(), whole.get() })
    {
        // A longest time of 18 s keeps the whole line.
        s->stage->setLongestEchoTime (s == limited.get() ? 0.25f : 18.0f);
        s->stage->prepare (specFor (rate));
        s->stage->setBlend (1.0f);
    }

    const float times[] { 0.125f, 0.0625f, 0.25f, 0.0f, 0.25f };
    const int piece = (int) (0.4 * rate);
    for (int p = 0; p < 5; ++p)
    {
        for (auto* s : { limited.get(), whole.get() })
            s->stage->setEchoTimes (times[p], times[p]);
        const auto input = noise (2, piece, 100u + (uint32_t) p, 0.9);
        const auto a = limited->run (input, { 512, 31, 256 });
        const auto b = whole->run (input, { 512, 31, 256 });
        ASSERT_EQ (a, b) << "piece " << p;
    }

    // Asked for a second, the limited echo stays at its longest time.
    limited->stage->setEchoTimes (1.0f, 1.0f);
    limited->run (silence (2, (int) rate), { 512 });
    EXPECT_DOUBLE_EQ (limited->stage->getEchoLeft().getDelayInSamples(), std::floor (0.25 * rate));
}

// The wave shapes are built once for the process and shared by every stage.
TEST (K_482, StagesShareOneBankOfWaveShapes)
{
    stk::DSPContext context;
    K_482 first (&context), second (&context);
    EXPECT_TRUE (first.getWaveShapes().empty());
    first.prepare (specFor (44100.0));
    second.prepare (specFor (48000.0));
    EXPECT_EQ (first.getWaveShapes().size(), 4u);
    EXPECT_EQ (&first.getWaveShapes(), &second.getWaveShapes());
}
