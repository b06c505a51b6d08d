#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "support/ChainTestSupport.h"

#include <cmath>
#include <vector>

using namespace chain_test;

// The output keeps the latency reported to the host in every state of the tape switch, the modulation and
// flange switches and Bypass, so that a host's delay compensation lines the track up whatever is switched.

namespace
{
constexpr int blockSize = 512;

struct Settings
{
    float tapeSw, modulationSw, flangeSw, bypass;
};

std::string describe (double sampleRate, const Settings& s)
{
    return std::to_string ((int) sampleRate) + " Hz, Tape SW " + std::to_string ((int) s.tapeSw) + ", Modulation SW "
           + std::to_string ((int) s.modulationSw) + ", Flange SW " + std::to_string ((int) s.flangeSw) + ", Bypass "
           + std::to_string ((int) s.bypass);
}

void applySettings (PluginProcessor& p, const Settings& s)
{
    setParameter (p, Identifiers::tapeMode, s.tapeSw);
    setParameter (p, Identifiers::modulationActive, s.modulationSw);
    setParameter (p, Identifiers::flange, s.flangeSw);
    setParameter (p, Identifiers::bypass, s.bypass);
    setParameter (p, Identifiers::wow, 0.0f);
    setParameter (p, Identifiers::flutter, 0.0f);
}

/** Modulation depth 0: with Wow and Flutter at 0 the units' LFO depth is their minimum, which becomes 0, so
    the units delay by their centre delay alone. Call after prepare. */
void holdModulationStill (PluginProcessor& p)
{
    for (auto* unit : { &p.tapeFx1, &p.tapeFx2 })
    {
        unit->depthMinimum = 0.0f;
        unit->updateModulation();
    }
}

/** Runs `total` samples of silence holding one impulse at `at` through the host in blocks; returns channel 0. */
std::vector<double> runImpulse (HostLayer& host, int total, int at, double amplitude = 0.5)
{
    std::vector<double> out;
    juce::AudioBuffer<double> block (2, blockSize);
    for (int start = 0, number = 0; start < total; start += blockSize, ++number)
    {
        block.clear();
        if (at >= start && at < start + blockSize)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, at - start, amplitude);
        processNumbered (host, block, number);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

/** Index of the first sample at or above a quarter of the largest magnitude: where the impulse comes out. */
int arrival (const std::vector<double>& y)
{
    double peak = 0.0;
    for (double v : y)
        peak = std::fmax (peak, std::fabs (v));
    for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs (y[i]) >= 0.25 * peak && peak > 0.0)
            return (int) i;
    return -1;
}
} // namespace

TEST (LatencyAlignment, AnImpulseComesOutAtTheReportedLatencyInEveryState)
{
    for (double sampleRate : { 44100.0, 96000.0 })
        for (float tapeSw : { 0.0f, 1.0f })
            for (float modulationSw : { 0.0f, 1.0f })
                for (float flangeSw : { 0.0f, 1.0f })
                    for (float bypass : { 0.0f, 1.0f })
                    {
                        const Settings settings { tapeSw, modulationSw, flangeSw, bypass };
                        SCOPED_TRACE (describe (sampleRate, settings));

                        Instance a (sampleRate, blockSize, 2,
                                    [&] (PluginProcessor& p) { applySettings (p, settings); });
                        ASSERT_TRUE (a.prepared);
                        auto& p = a.processor();
                        ASSERT_EQ (p.latchedTapeMode.load(), (int) tapeSw);
                        holdModulationStill (p);

                        // The latency the processor reports: the modulation units' centre delay while they
                        // run unflanged, whatever the tape switch says.
                        const int reported = p.getLatencySamples();
                        const int expectedReport = modulationSw != 0.0f && flangeSw == 0.0f
                                                       ? (int) (0.0011 * sampleRate)
                                                       : 0;
                        ASSERT_EQ (reported, expectedReport);

                        // Half a second for the tape model to settle, then the impulse.
                        const int at = (int) (0.5 * sampleRate);
                        const auto y = runImpulse (a.host, at + 4 * blockSize, at);
                        const std::vector<double> after (y.begin() + at, y.end());
                        const int measured = arrival (after);

                        // Where the tape section's modulation units run, their centre delay of 1.1 ms is a
                        // fraction of a sample longer than the whole samples reported; everywhere else the
                        // delay is exact.
                        const bool modulated = tapeSw == 0.0f && bypass == 0.0f && modulationSw != 0.0f
                                               && flangeSw == 0.0f;
                        EXPECT_GE (measured, reported);
                        EXPECT_LE (measured, reported + (modulated ? 1 : 0));

                        // Nothing of the impulse comes out early.
                        for (int i = 0; i < at; ++i)
                            ASSERT_EQ (y[(size_t) i], 0.0) << i;
                    }
}

namespace
{
/** Upward zero crossings of channel 0 (linearly interpolated), as positions in the whole run. */
void collectCrossings (const juce::AudioBuffer<double>& block, long offset, double& previous,
                       std::vector<double>& crossings)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const double v = block.getSample (0, i);
        if (previous < 0.0 && v >= 0.0)
            crossings.push_back ((double) (offset + i) - v / (v - previous));
        previous = v;
    }
}

/** Mean delay, modulo the period, of the crossings in [from, to) against the input sine's own crossings. */
double meanDelay (const std::vector<double>& crossings, double from, double to, double period)
{
    // Averaged as an angle, so that delays near 0 and near the period do not cancel.
    double x = 0.0, y = 0.0;
    int count = 0;
    for (double t : crossings)
        if (t >= from && t < to)
        {
            const double angle = 2.0 * juce::MathConstants<double>::pi * std::fmod (t, period) / period;
            x += std::cos (angle);
            y += std::sin (angle);
            ++count;
        }
    EXPECT_GT (count, 20);
    double mean = std::atan2 (y, x) / (2.0 * juce::MathConstants<double>::pi) * period;
    return mean < 0.0 ? mean + period : mean;
}
} // namespace

TEST (LatencyAlignment, ATapeSwitchKeepsTheSineInPhaseOnceTheFadeHasEnded)
{
    // A mid frequency, where the tape section's filters shift the phase by well under a sample, and whose
    // period is not a divisor of the latency, so that a jump by the latency shows as one of many samples.
    constexpr double frequency = 1500.0;
    for (double sampleRate : { 44100.0, 96000.0 })
        for (float from : { 0.0f, 1.0f })
        {
            const float to = 1.0f - from;
            SCOPED_TRACE (std::to_string ((int) sampleRate) + " Hz, Tape SW " + std::to_string ((int) from) + " to "
                          + std::to_string ((int) to));

            Instance a (sampleRate, blockSize, 2,
                        [&] (PluginProcessor& p) { applySettings (p, { from, 1.0f, 0.0f, 0.0f }); });
            ASSERT_TRUE (a.prepared);
            auto& p = a.processor();
            holdModulationStill (p);
            p.audioDimmingTransition = 1.0f; // the switch fades down and up again
            const int reported = p.getLatencySamples();
            ASSERT_EQ (reported, (int) (0.0011 * sampleRate));

            const double period = sampleRate / frequency;
            const long switchAt = (long) (0.6 * sampleRate);
            long fadeEnd = -1;
            bool switched = false;
            float lowestGain = 1.0f;
            double previous = 0.0;
            std::vector<double> crossings;

            juce::AudioBuffer<double> block (2, blockSize);
            long position = 0;
            for (int number = 0; fadeEnd < 0 || position < fadeEnd + (long) (0.4 * sampleRate); ++number)
            {
                ASSERT_LT (position, (long) (3.0 * sampleRate)) << "the fade never ended";
                if (position >= switchAt && ! switched)
                {
                    setParameter (p, Identifiers::tapeMode, to);
                    switched = true;
                }

                // The fade runs in the audio played: it has ended once the gain is whole again after the switch.
                const float gain = p.dimGain.load();
                lowestGain = std::fmin (lowestGain, gain);
                if (switched && fadeEnd < 0 && lowestGain < 1.0f && gain == 1.0f)
                    fadeEnd = position;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                                 * (double) (position + i) / sampleRate));
                processNumbered (a.host, block, number);
                collectCrossings (block, position, previous, crossings);
                position += blockSize;
            }

            EXPECT_EQ (p.latchedTapeMode.load(), (int) to);
            EXPECT_LT (lowestGain, 0.6f) << "the switch happened inside the fade";

            const double before = meanDelay (crossings, (double) switchAt - 0.3 * sampleRate, (double) switchAt,
                                             period);
            const double after = meanDelay (crossings, (double) fadeEnd + 0.05 * sampleRate,
                                            (double) fadeEnd + 0.35 * sampleRate, period);
            double jump = after - before;
            jump -= period * std::round (jump / period);
            EXPECT_LT (std::fabs (jump), 1.0) << "delay before " << before << ", after " << after;
        }
}
