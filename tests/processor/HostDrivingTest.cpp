#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "support/ChainTestSupport.h"
#include "support/MessageLoop.h"
#include "support/SanitizerDetection.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace chain_test;

// The sound does not depend on how the host drives the processor: the block size it prepares, the blocks it
// plays, where the signal starts in them, and whether it renders in real time (paced, the message thread
// running the processor's timers) or offline (as fast as it can, the message thread held for the whole
// render). Each instance is created and prepared on the message thread and played on a thread of its own, as
// in a host; the instances of a batch play side by side.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr long renderLength = 96000; // 2 s
constexpr long steadyFrom = 48000;   // the steady level: from 1 s (well past the level follower's window) on
constexpr double tolerance = 0.02;   // dB
#ifdef K307_UNDER_SANITIZER
constexpr int batchSize = 4; // instances alive at once: a sanitizer multiplies their memory
#else
constexpr int batchSize = 11; // instances alive at once (about 50 MB each)
#endif

enum class Signal
{
    sineFromStart,    // a -12 dBFS 1 kHz sine from the first sample
    sineAfterSilence, // the same sine after half a second of silence
    pinkNoise         // seeded pink noise at -18 dBFS RMS
};

const char* nameOf (Signal signal)
{
    switch (signal)
    {
        case Signal::sineFromStart: return "sine from 0";
        case Signal::sineAfterSilence: return "sine after 0.5 s";
        default: return "pink noise";
    }
}

std::vector<float> makeSignal (Signal signal)
{
    std::vector<float> samples ((size_t) renderLength);
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    const long onset = signal == Signal::sineAfterSilence ? 24000 : 0;
    if (signal != Signal::pinkNoise)
    {
        for (long n = onset; n < renderLength; ++n)
            samples[(size_t) n] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                 * (double) (n - onset) / sampleRate));
        return samples;
    }

    PinkNoise noise (4711u, 1.0);
    std::vector<double> raw ((size_t) renderLength);
    double squares = 0.0;
    for (auto& v : raw)
    {
        v = noise.next();
        squares += v * v;
    }
    const double gain = std::pow (10.0, -18.0 / 20.0) / std::sqrt (squares / (double) renderLength);
    for (size_t n = 0; n < raw.size(); ++n)
        samples[n] = (float) (gain * raw[n]);
    return samples;
}

/** How one instance is driven: the block size it is prepared for, the blocks it plays (0: random sizes from
    1 to 8192, the same sequence every time), and a change of the parameters at a sample, if any. */
struct Driving
{
    int prepared = 512;
    int played = 512;
    Signal signal = Signal::sineFromStart;
    std::function<void (PluginProcessor&, long position)> automation;
};

std::string describe (const Driving& d)
{
    return "prepared " + std::to_string (d.prepared) + ", played "
         + (d.played > 0 ? std::to_string (d.played) : std::string ("random")) + ", " + nameOf (d.signal);
}

/** Plays the signal through the instance, both channels alike, in the driving's blocks; in real time the blocks
    come no faster than their audio lasts. The output of channel 0 and 1, one after the other. */
std::vector<float> play (HostLayer& host, const Driving& driving, const std::vector<float>& input, bool realTime)
{
    auto& p = processorOf (host);
    seedRandomDeviation (5); // the generator of the playing thread
    std::mt19937 sizes (9u);
    juce::AudioBuffer<float> block (2, 8192);
    std::vector<float> output ((size_t) (2 * renderLength));
    const auto start = std::chrono::steady_clock::now();

    for (long position = 0; position < renderLength;)
    {
        if (driving.automation)
            driving.automation (p, position);

        const int size = driving.played > 0 ? driving.played : (int) (sizes() % 8192u) + 1;
        const int n = (int) std::min ((long) size, renderLength - position);
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                piece.setSample (ch, i, input[(size_t) (position + i)]);
        host.process (piece);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                output[(size_t) (ch * renderLength + position + i)] = piece.getSample (ch, i);
        position += n;

        if (realTime)
            std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (1.0e6 * position / sampleRate)));
    }
    return output;
}

/** Renders every driving, a batch of instances at a time: created and prepared here, on the message thread,
    and played on threads of their own. In real time the message thread runs its loop meanwhile; offline it
    waits for the whole batch without dispatching anything. */
std::vector<std::vector<float>> render (const std::vector<Driving>& drivings, bool realTime)
{
    std::vector<std::vector<float>> outputs (drivings.size());
    std::vector<float> inputs[3] { makeSignal (Signal::sineFromStart), makeSignal (Signal::sineAfterSilence),
                                   makeSignal (Signal::pinkNoise) };

    for (size_t first = 0; first < drivings.size(); first += batchSize)
    {
        const size_t last = std::min (drivings.size(), first + batchSize);
        std::vector<std::unique_ptr<HostLayer>> hosts;
        for (size_t i = first; i < last; ++i)
        {
            hosts.push_back (std::make_unique<HostLayer> (juce::AudioProcessor::wrapperType_VST3));
            auto& p = processorOf (*hosts.back());
            p.setNonRealtime (! realTime);
            EXPECT_TRUE (hosts.back()->prepare (sampleRate, drivings[i].prepared, 2,
                                                juce::AudioProcessor::singlePrecision));
            hosts.back()->setPlaying (true);
            // Every random source seeded; nothing else is held still (the drift keeps its own time).
            p.channelEngine.seedRandomSources (3u);
            p.hiss.seed (21u, 22u);
        }

        std::atomic<size_t> finished { 0 };
        std::vector<std::thread> threads;
        for (size_t i = first; i < last; ++i)
            threads.emplace_back (
                [&, i]
                {
                    outputs[i] = play (*hosts[i - first], drivings[i], inputs[(int) drivings[i].signal], realTime);
                    ++finished;
                });

        if (realTime)
            EXPECT_TRUE (message_loop::runUntil ([&] { return finished.load() == threads.size(); }, 120000));
        for (auto& thread : threads)
            thread.join();
        hosts.clear();
    }
    return outputs;
}

double steadyLevelDb (const std::vector<float>& output)
{
    double squares = 0.0;
    long count = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (long n = steadyFrom; n < renderLength; ++n)
        {
            const double v = output[(size_t) (ch * renderLength + n)];
            squares += v * v;
            ++count;
        }
    return 10.0 * std::log10 (squares / (double) count);
}

/** Level in dB of channel 0 over the samples [from, to). */
double levelDb (const std::vector<float>& output, long from, long to)
{
    double squares = 0.0;
    for (long n = from; n < to; ++n)
        squares += (double) output[(size_t) n] * output[(size_t) n];
    return 10.0 * std::log10 (squares / (double) (to - from));
}

/** The first sample (of either channel) at which two outputs differ, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n] != b[n])
            return (long) (n % (size_t) renderLength);
    return a.size() == b.size() ? -1 : 0;
}
} // namespace

TEST (HostDriving, SteadyLevelAndSamplesDoNotDependOnHowTheHostDrivesTheProcessor)
{
    // The reference: a host that prepares and plays 512-sample blocks, the sine (or the noise) from the start.
    std::vector<Driving> drivings { { 512, 512, Signal::sineFromStart, {} }, { 512, 512, Signal::pinkNoise, {} } };
    for (int prepared : { 512, 8192 })
        for (int played : { 64, 256, 1024, 8192, 0 })
            for (Signal signal : { Signal::sineFromStart, Signal::sineAfterSilence, Signal::pinkNoise })
                drivings.push_back ({ prepared, played, signal, {} });

    const auto realTime = render (drivings, true);
    const auto offline = render (drivings, false);

    const double sineReference = steadyLevelDb (realTime[0]);
    const double noiseReference = steadyLevelDb (realTime[1]);
    EXPECT_NEAR (sineReference, -15.68, 0.01) << "the level of this signal at the defaults";

    for (size_t i = 0; i < drivings.size(); ++i)
    {
        SCOPED_TRACE (describe (drivings[i]));
        const double reference = drivings[i].signal == Signal::pinkNoise ? noiseReference : sineReference;
        const double level = steadyLevelDb (realTime[i]);
        std::printf ("%-45s real time %8.4f dB, offline %8.4f dB, %+.4f dB from the reference\n",
                     describe (drivings[i]).c_str(), level, steadyLevelDb (offline[i]), level - reference);
        EXPECT_NEAR (level, reference, tolerance);
        EXPECT_EQ (firstDifference (realTime[i], offline[i]), -1) << "offline and real-time renders differ";
    }
}

TEST (HostDriving, VeryShortBlocksGiveTheSteadyLevelOfLongOnes)
{
    // A host may play blocks of a few samples, down to one. The dynamic bands take their average over at least
    // a few samples whatever the blocks, so that loud noise keeps its level (with an average taken per block of
    // one sample it came out more than 1 dB louder).
    std::vector<Driving> drivings { { 512, 512, Signal::sineFromStart, {} }, { 512, 512, Signal::pinkNoise, {} } };
    for (int played : { 1, 2, 3, 5, 8, 16 })
        for (Signal signal : { Signal::sineFromStart, Signal::pinkNoise })
            drivings.push_back ({ 512, played, signal, {} });

    const auto outputs = render (drivings, false);
    const double sineReference = steadyLevelDb (outputs[0]);
    const double noiseReference = steadyLevelDb (outputs[1]);
    for (size_t i = 2; i < drivings.size(); ++i)
    {
        SCOPED_TRACE (describe (drivings[i]));
        const double reference = drivings[i].signal == Signal::pinkNoise ? noiseReference : sineReference;
        EXPECT_NEAR (steadyLevelDb (outputs[i]), reference, tolerance);
    }
}

TEST (HostDriving, ATapeSwitchChangedDuringTheRenderFadesAndLatchesInAudioTime)
{
    // Formula SW goes to "900" at 0.6 s and back at 1.3 s, through the dimming fade; offline, with the message
    // thread held, the fade and the latches come at the same samples as in real time.
    const auto automation = [] (PluginProcessor& p, long position)
    {
        if (position == 0)
            p.audioDimmingTransition = 1.0f;
        const float formula = position >= 28800 && position < 62400 ? 1.0f : 0.0f;
        if (p.params.formulaSw.load() != formula)
            setParameter (p, Identifiers::tapeModel, formula);
    };
    std::vector<Driving> drivings { { 512, 0, Signal::pinkNoise, automation },
                                    { 8192, 1024, Signal::sineFromStart, automation } };

    const auto realTime = render (drivings, true);
    const auto offline = render (drivings, false);
    for (size_t i = 0; i < drivings.size(); ++i)
    {
        SCOPED_TRACE (describe (drivings[i]));
        EXPECT_EQ (firstDifference (realTime[i], offline[i]), -1) << "offline and real-time renders differ";
    }

    // The sine in blocks of 1024: the change comes with the block at 29696, and the fade steps every 30 ms of
    // audio from there: 0.7 after the third step, 0.6 after the fourth, before the switch latches.
    constexpr long fadeStart = 29696, step = 1440;
    const double third = levelDb (realTime[1], fadeStart + 3 * step, fadeStart + 4 * step);
    const double fourth = levelDb (realTime[1], fadeStart + 4 * step, fadeStart + 5 * step);
    EXPECT_NEAR (fourth - third, 20.0 * std::log10 (0.6 / 0.7), 0.02);
}
