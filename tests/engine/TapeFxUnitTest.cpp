/*
 * Tests a modulation effect that reads its input back through a delay swung by an LFO, with a
 * comb, a mixer and a gain behind the same settings. A test picks the mode, prepares the unit,
 * writes percentages or levels into its fields and publishes them with updateModulation or
 * updateParameters; process takes them over at the next block and ramps toward them. Since ramps,
 * comb length and delay glide need time, many checks first run a stretch of signal and judge what
 * follows. The run helper cuts a signal into blocks of chosen sizes and keeps the unit's state
 * from call to call.
 */
#include "engine/TapeFxUnit.h"

#include "engine/stk/RandomSource.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// ProcessSpec lists the block size before the channels, the reverse of the parameters here.
juce::dsp::ProcessSpec specFor (double rate, int channels = 2, int blockSize = 512)
{
    return { rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels) };
}

std::vector<std::vector<double>> noise (int channels, int samples, uint32_t seed)
{
    stk::RandomSource random (seed);
    std::vector<std::vector<double>> signal ((size_t) channels, std::vector<double> ((size_t) samples));
    // Centres the random integers on zero: 0 becomes -0.5 and 16384 becomes 0, so the noise stays
    // within half of full scale. The same seed gives the same signal.
    for (auto& channel : signal)
        for (auto& x : channel)
            x = (random.next15() / 16384.0 - 1.0) * 0.5;
    return signal;
}

/** Runs the signal through the unit in blocks of the given sizes (cycled) and returns the output. */
std::vector<std::vector<double>> run (TapeFxProcessor& unit, const std::vector<std::vector<double>>& input,
                                      const std::vector<int>& blockSizes)
{
    const int channels = (int) input.size();
    const int total = (int) input[0].size();
    auto output = input;

    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<double> buffer (channels, std::max (1, largest));

    size_t next = 0;
    // The start moves on by the block just processed, so a list holding nothing but zeros would
    // loop forever. The last block is cut to what is left: 44100 samples in blocks of 512 end with
    // one of 68.
    for (int start = 0; start < total;)
    {
        const int n = std::min (blockSizes[next++ % blockSizes.size()], total - start);
        // The last argument lets the buffer keep its storage when it shrinks or grows back. Old
        // content is not kept, as the copy below fills the whole block.
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);

        unit.process (buffer);

        for (int ch = 0; ch < channels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[(size_t) ch].data() + start);
        start += n;
    }

    return output;
}

std::vector<std::vector<double>> silence (int channels, int samples)
{
    return std::vector<std::vector<double>> ((size_t) channels, std::vector<double> ((size_t) samples, 0.0));
}

/** Magnitude of the per-sample glide of the delay lines (a one-pole with the given factor) at f Hz. */
double glideGain (double factor, double hz, double rate)
{
    // Evaluates the one-pole's transfer function on the unit circle. It gives 1 at 0 Hz and falls
    // with frequency: with a factor of 0.0008317 at 44100 Hz, about 0.95 remains at 1.88 Hz and
    // 0.47 at 10.94 Hz.
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * hz / rate);
    return std::abs (factor / (1.0 - (1.0 - factor) * z));
}
} // namespace

// Both modes start at 1.88 Hz and a depth of 0.0394 and rise in a straight line to their own upper
// ends. Halfway in flange mode is (1.88 + 20) / 2 = 10.94 Hz and (0.0394 + 1) / 2 = 0.5197.
TEST (TapeFxUnit, ModulationMappingTable)
{
    struct Case
    {
        bool flange;
        float ratePercent;
        float depthPercent;
        double frequency;
        double depth;
    };

    const std::vector<Case> cases {
        { false, 0.0f, 0.0f, 1.88, 0.0394 },   { false, 100.0f, 100.0f, 5.0, 0.1 },
        { false, 50.0f, 50.0f, 3.44, 0.0697 }, { true, 0.0f, 0.0f, 1.88, 0.0394 },
        { true, 100.0f, 100.0f, 20.0, 1.0 },   { true, 50.0f, 50.0f, 10.94, 0.5197 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "flange " << c.flange << " rate " << c.ratePercent);
        TapeFxUnit unit;
        if (c.flange)
            unit.setFlangeMode();
        unit.prepare (specFor (44100.0));

        unit.ratePercent = c.ratePercent;
        unit.depthPercent = c.depthPercent;
        // Writing the percentages has no effect by itself; this call turns them into the frequency
        // and depth checked below.
        unit.updateModulation();

        EXPECT_NEAR (unit.lfoFrequency.load(), c.frequency, 1.0e-5);
        EXPECT_NEAR (unit.lfoDepth.load(), c.depth, 1.0e-6);

        // The processing side takes the new targets over at its next block.
        juce::AudioBuffer<double> block (2, 64);
        block.clear();
        unit.process (block);
        EXPECT_NEAR (unit.getLfoFrequencyTarget(), c.frequency, 1.0e-5);
    }
}

TEST (TapeFxUnit, PrepareSettings)
{
    TapeFxUnit unit;
    unit.prepare (specFor (44100.0));

    EXPECT_DOUBLE_EQ (unit.centreDelayMs.load(), 1.1);
    EXPECT_FLOAT_EQ (unit.regen.load(), 0.0f);
    EXPECT_DOUBLE_EQ (unit.mix.load(), 1.0);
    EXPECT_DOUBLE_EQ (unit.gainSetting.load(), 1.0);
    EXPECT_EQ (unit.regenTargetLength, 512); // the block size beats 1.1 ms (48 samples)
    EXPECT_FLOAT_EQ (unit.getDelayLeft().getSmoothingFactor(), 0.0008317f);
    EXPECT_EQ (unit.getDelayLeft().getRingSize(), 8821u);

    // The comb length walks from one second to the target by 10 samples per channel and sample.
    run (unit, silence (2, 44100), { 512 });
    // Starting from 44100, 4359 steps of 10 lead to 510, the first value that is not above the
    // target of 512, so the walk ends just below the target and not on it. With two channels
    // stepping, that takes about 2180 samples, or 50 ms.
    EXPECT_EQ (unit.getRegenLength(), 510);
}

// Switched off, the unit still processes, but its ramps must land exactly on their end values. A
// depth or gain that merely came close would break the bit-for-bit comparison at the end.
TEST (TapeFxUnit, OffBecomesTheIdentityAfterItsRamp)
{
    for (const bool flange : { false, true })
    {
        SCOPED_TRACE (flange);
        TapeFxUnit unit;
        if (flange)
            unit.setFlangeMode();
        unit.prepare (specFor (48000.0));
        unit.depthPercent = 100.0f;
        unit.ratePercent = 100.0f;
        unit.updateModulation();
        if (flange)
        {
            unit.mix = 0.5;
            unit.updateParameters();
        }

        const auto before = noise (2, 24000, 7);
        const auto processed = run (unit, before, { 512 });
        // Confirms that the effect changes the signal while it is on; without this the identity
        // check below would prove nothing.
        EXPECT_NE (processed[0][20000], before[0][20000]);

        // Both update calls follow, because gain and mix on one side and the modulation depth on
        // the other have to move to their off values.
        unit.off = true;
        unit.updateParameters();
        unit.updateModulation();

        run (unit, noise (2, 9600, 8), { 512 }); // 0.2 s: the mixer, depth and gain ramps are done
        EXPECT_DOUBLE_EQ (unit.getCurrentGain(), 1.0);
        EXPECT_DOUBLE_EQ (unit.getCurrentDepth(), 0.0);

        const auto input = noise (2, 48000, 9);
        // Uneven block sizes, to show that the identity does not hinge on the block grid.
        const auto output = run (unit, input, { 512, 100, 333 });
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
                ASSERT_EQ (output[(size_t) ch][i], input[(size_t) ch][i]) << "channel " << ch << " sample " << i;
    }
}

TEST (TapeFxUnit, DepthZeroDelaysByTheCentreDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        TapeFxUnit unit;
        unit.prepare (specFor (rate, 1));
        // Written directly because the depth percentage cannot reach zero: 0 % still maps to
        // 0.0394. A later call to updateModulation would put that value back.
        unit.lfoDepth = 0.0;
        unit.updateParameters();
        // 0.3 s is about 11 time constants of the glide at 44100 Hz, which leaves the delay less
        // than 0.001 samples short of its centre.
        run (unit, silence (1, (int) (0.3 * rate)), { 512 });

        auto impulse = silence (1, 512);
        impulse[0][0] = 1.0;
        const auto out = run (unit, impulse, { 512 });

        // The delay is the centre of gravity of the impulse response. At 44100 Hz, 1.1 ms is 48.51
        // samples: weights of 0.49 at 48 and 0.51 at 49 average to 48.51 again.
        double sum = 0.0, moment = 0.0;
        int taps = 0;
        for (size_t i = 0; i < out[0].size(); ++i)
        {
            sum += out[0][i];
            moment += out[0][i] * (double) i;
            if (out[0][i] != 0.0)
                ++taps;
        }

        EXPECT_NEAR (sum, 1.0, 1.0e-6);
        EXPECT_LE (taps, 2); // linear interpolation between two neighbours
        EXPECT_NEAR (moment / sum * 1000.0 / rate, 1.1, 1.0e-4);
    }
}

// Observes the modulation twice: as the delay requested from the line, which must reach the exact
// ends of the swing, and as the delay in use, which is smaller in swing because the glide lags
// behind the LFO.
TEST (TapeFxUnit, DelaySwingsAroundTheCentreAtTheLfoRate)
{
    struct Case
    {
        bool flange;
        float ratePercent;
        float depthPercent;
        double hz;
        double depth;
    };

    const double rate = 44100.0;
    const double centreSamples = 1.1 * rate / 1000.0;

    for (const auto& c : { Case { false, 0.0f, 100.0f, 1.88, 0.1 }, Case { false, 100.0f, 50.0f, 5.0, 0.0697 },
                           Case { true, 50.0f, 100.0f, 10.94, 1.0 } })
    {
        SCOPED_TRACE (c.hz);
        TapeFxUnit unit;
        if (c.flange)
            unit.setFlangeMode();
        unit.prepare (specFor (rate, 1));
        unit.ratePercent = c.ratePercent;
        unit.depthPercent = c.depthPercent;
        unit.updateModulation();

        // A repeating ramp of exactly representable values: the output is the input read back by the
        // delay in use, so the delay can be read off every output sample.
        constexpr int period = 4096;
        const int total = (int) (3.0 * rate);
        std::vector<std::vector<double>> ramp (1, std::vector<double> ((size_t) total));
        for (int i = 0; i < total; ++i)
            ramp[0][(size_t) i] = (double) (i % period) / period;

        // Blocks of one sample, so that the requested delay can be read after every sample.
        juce::AudioBuffer<double> block (1, 1);
        double requestedLongest = 0.0, requestedShortest = 1.0e9;
        double longest = 0.0, shortest = 1.0e9;
        std::vector<int> crossings;
        // Starting at the centre keeps the first sample examined from counting as an upward
        // crossing.
        double previous = centreSamples;

        for (int i = 0; i < total; ++i)
        {
            block.setSample (0, 0, ramp[0][(size_t) i]);
            unit.process (block);

            if (i < (int) rate)
                continue; // the depth ramp and the glide have settled after a second

            const double ms = unit.getDelayLeft().getDelayMs();
            requestedLongest = std::max (requestedLongest, ms);
            requestedShortest = std::min (requestedShortest, ms);

            // 200 samples cover the longest delay of the table, 2.2 ms or about 97 samples. A
            // crossing inside this gap is still counted once the gap ends, since previous keeps
            // the last value from before it.
            if (i % period < 200)
                continue; // the read position lies before the ramp's restart
            // The ramp rises by 1 / 4096 per sample, so the difference between input and output,
            // times 4096, is the delay in samples. Interpolating on a straight ramp adds no error,
            // which keeps fractions of a sample visible.
            double delay = (double) (i % period) - block.getSample (0, 0) * period;
            longest = std::max (longest, delay);
            shortest = std::min (shortest, delay);
            if (previous < centreSamples && delay >= centreSamples)
                crossings.push_back (i);
            previous = delay;
        }

        // The requested delay swings exactly between 1.1 (1 - depth) and 1.1 (1 + depth) ms.
        EXPECT_NEAR (requestedLongest, 1.1 * (1.0 + c.depth), 1.0e-3);
        // At depth 1 the lower end is 1.1 * (1 - 1) = 0 ms, the shortest delay there is.
        EXPECT_NEAR (requestedShortest, std::max (0.0, 1.1 * (1.0 - c.depth)), 1.0e-3);

        // The delay in use follows it through the per-sample glide.
        const double swing = centreSamples * c.depth * glideGain (0.0008317, c.hz, rate);
        EXPECT_NEAR (0.5 * (longest - shortest), swing, 0.03 * swing);
        EXPECT_NEAR (0.5 * (longest + shortest), centreSamples, 0.02 * centreSamples + 0.02 * swing);

        // Three upward crossings span two full LFO periods, the least from which the mean below is
        // taken. Averaging over the whole span also dilutes the error of a crossing found late at
        // either end.
        ASSERT_GE (crossings.size(), 3u);
        const double measured = (double) (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
        EXPECT_NEAR (measured, rate / c.hz, 0.01 * rate / c.hz);
    }
}

TEST (TapeFxUnit, OutputDoesNotDependOnTheBlockSize)
{
    const double rate = 44100.0;
    const auto input = noise (2, (int) (3.0 * rate), 11);

    for (const bool flange : { false, true })
    {
        SCOPED_TRACE (flange);
        // Each comparison needs a fresh unit with the same settings, because LFO phase, comb and
        // ramps carry on from whatever a unit has processed before.
        auto makeUnit = [&]
        {
            auto unit = std::make_unique<TapeFxUnit>();
            if (flange)
                unit->setFlangeMode();
            unit->prepare (specFor (rate, 2, 512));
            unit->depthPercent = 80.0f;
            unit->ratePercent = 30.0f;
            unit->updateModulation();
            return unit;
        };

        auto reference = makeUnit();
        const auto expected = run (*reference, input, { 512 });

        // 64, random sizes up to the prepared 512, and 2048 (longer than prepared, processed in pieces).
        for (const auto& sizes : std::vector<std::vector<int>> { { 64 }, { 1, 37, 512, 200, 5, 499 }, { 2048 } })
        {
            SCOPED_TRACE (sizes.size());
            auto unit = makeUnit();
            const auto output = run (*unit, input, sizes);

            // Settings ramps advance per block, so the first 50 ms after prepare follow the block grid, and
            // the delay glide (27 ms time constant) carries that for a while; once it has died away every
            // block size gives the same output.
            const size_t settled = (size_t) (1.0 * rate);
            // The largest difference is collected over both channels, so that a failure reports
            // one figure and not one per sample.
            double worst = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = settled; i < input[0].size(); ++i)
                    worst = std::max (worst, std::abs (output[(size_t) ch][i] - expected[(size_t) ch][i]));

            EXPECT_LT (worst, 1.0e-9);
        }
    }
}

TEST (TapeFxUnit, MonoBlocksRunOnlyTheLeftPath)
{
    const double rate = 44100.0;
    const auto input = noise (2, (int) rate, 21);

    TapeFxUnit mono;
    mono.prepare (specFor (rate, 2));
    // The unit is prepared for two channels but receives blocks of one.
    const auto monoOut = run (mono, { input[0] }, { 512 });

    EXPECT_EQ (mono.getDelayRight().getWriteIndex(), 0u);
    EXPECT_EQ (mono.getDelayRight().getCurrentDelay(), 0.0f);
    EXPECT_EQ (mono.getDelayRight().getDelayMs(), 0.0f);
    // 44100 samples do not fill the 8821 slots a whole number of times, so the index cannot have
    // come back to 0 by chance.
    EXPECT_NE (mono.getDelayLeft().getWriteIndex(), 0u);

    // Channel 0 is processed the same way with or without a channel 1 (once the comb has settled).
    TapeFxUnit stereo;
    stereo.prepare (specFor (rate, 2));
    const auto stereoOut = run (stereo, input, { 512 });

    // The comb length walks 10 samples per channel and sample, so the mono unit needs twice as
    // long as the stereo one, about 99 ms against 50 ms. After 0.25 s both have arrived and the
    // outputs can be compared.
    for (size_t i = (size_t) (0.25 * rate); i < input[0].size(); ++i)
        ASSERT_NEAR (monoOut[0][i], stereoOut[0][i], 1.0e-12) << "sample " << i;
}

// The output of the bad block is not examined. The block after it must be finite from its first
// sample, so nothing non-finite may stay behind in the delay lines, the comb or the ramps.
TEST (TapeFxUnit, RecoversOnTheBlockAfterNonFiniteInput)
{
    const double rate = 44100.0;
    TapeFxUnit unit;
    unit.prepare (specFor (rate, 2));
    run (unit, noise (2, 22050, 3), { 512 });

    auto bad = noise (2, 512, 4);
    bad[0][100] = std::numeric_limits<double>::quiet_NaN();
    bad[1][300] = std::numeric_limits<double>::infinity();
    run (unit, bad, { 512 });

    const auto input = noise (2, 44100, 5);
    const auto output = run (unit, input, { 512 });

    double energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[0].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (output[(size_t) ch][i])) << "channel " << ch << " sample " << i;
            energy += output[(size_t) ch][i] * output[(size_t) ch][i];
        }

    // Guards against a recovery that simply stays silent. Uniform noise within 0.5 has a mean
    // square of 1/12, so 88200 samples carry an energy of roughly 7350.
    EXPECT_GT (energy, 100.0); // the signal still passes
}

// Uses the widest and fastest modulation, and a block of 700 on a unit prepared for 256. The input
// stays within 0.5, so a bound of 2 leaves room for mixing but catches a feedback path that builds
// up.
TEST (TapeFxUnit, StaysFiniteAcrossSampleRates)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        TapeFxUnit unit;
        unit.setFlangeMode();
        unit.prepare (specFor (rate, 2, 256));
        unit.depthPercent = 100.0f;
        unit.ratePercent = 100.0f;
        unit.updateModulation();

        const auto output = run (unit, noise (2, (int) (0.5 * rate), 13), { 256, 1, 700 });
        for (const auto& channel : output)
            for (const double y : channel)
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 2.0);
    }
}

TEST (TapeFxUnit, UnpreparedUnitLeavesTheBlock)
{
    TapeFxUnit unit;
    juce::AudioBuffer<double> block (2, 16);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            block.setSample (ch, i, 0.01 * (i + ch));

    unit.process (block);
    EXPECT_DOUBLE_EQ (block.getSample (1, 15), 0.16);

    juce::AudioBuffer<double> empty (2, 0);
    unit.prepare (specFor (44100.0));
    // An empty block has nothing to compare; the call just has to return.
    unit.process (empty);
}

TEST (TapeFxUnit, SettingsFromAnotherThreadWhileProcessing)
{
    TapeFxUnit unit;
    unit.prepare (specFor (44100.0));
    std::atomic<bool> done { false };

    // Plays the part of a control thread: it writes settings and publishes them while the main
    // thread does nothing but process. The count of 20000 limits the loop, and done ends it early
    // when the audio has finished.
    std::thread parameterThread ([&]
    {
        stk::RandomSource random (6);
        for (int i = 0; i < 20000 && ! done.load(); ++i)
        {
            const float r = random.next15() / 32767.0f;
            unit.depthPercent = 100.0f * r;
            unit.ratePercent = 100.0f * (1.0f - r);
            unit.updateModulation();
            // The wet share and the off switch flip at random, so ramps are often redirected
            // before they have arrived.
            unit.mix = r > 0.5f ? 0.5 : 1.0;
            unit.off = r < 0.1f;
            unit.updateParameters();
        }
    });

    const auto out = run (unit, noise (2, 44100, 41), { 256 });
    done = true;
    // The thread holds references to the unit and the flag, so it must end before either is
    // destroyed. The join also comes before the assertions, which leave the function at once when
    // they fail.
    parameterThread.join();

    for (const auto& channel : out)
        for (const double y : channel)
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 2.0);
}

// Building buffers and noise allocates too, so the blocks are prepared in full before the counting
// scope opens. Inside it, only setting the depth, publishing it and processing take place.
TEST (TapeFxUnit, ProcessingAllocatesNothing)
{
    if (! allocation_counter::available)
        GTEST_SKIP() << "allocation counting needs glibc without sanitizers";

    {
        allocation_counter::Scope probe;
        juce::AudioBuffer<double> allocates (2, 100);
        ASSERT_GT (probe.allocations(), 0); // the counter works
    }

    TapeFxUnit unit;
    unit.setFlangeMode();
    unit.prepare (specFor (48000.0));
    run (unit, noise (2, 4096, 61), { 512 });

    std::vector<juce::AudioBuffer<double>> blocks;
    // Beside ordinary blocks the list has an empty one, one longer than the prepared 512, one with
    // a single channel and one with three channels on a unit prepared for two.
    for (const auto& [channels, samples] : std::vector<std::pair<int, int>> { { 2, 512 }, { 2, 64 }, { 2, 1 }, { 2, 0 },
                                                                              { 2, 1500 }, { 1, 300 }, { 3, 512 }, { 2, 512 } })
    {
        juce::AudioBuffer<double> block (channels, samples);
        const auto content = noise (channels, samples, 62);
        for (int ch = 0; ch < channels; ++ch)
            if (samples > 0)
                block.copyFrom (ch, 0, content[(size_t) ch].data(), samples);
        blocks.push_back (std::move (block));
    }
    // Entry 6 is the three-channel block. Another block follows it, so the recovery from the NaN
    // is counted as well.
    blocks[6].setSample (0, 10, std::numeric_limits<double>::quiet_NaN());

    allocation_counter::Scope scope;
    for (auto& block : blocks)
    {
        unit.depthPercent = 40.0f;
        unit.updateModulation();
        unit.process (block);
    }
    EXPECT_EQ (scope.allocations(), 0);
}
