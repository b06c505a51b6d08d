#pragma once

// Switch settings for the whole-chain stability runs, and a runner that feeds a prepared processor with pink
// noise, a loud sweep and silence while it checks every output sample and counts the heap allocations made
// by the audio callback.

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "support/AllocationCounter.h"
#include "support/ChainTestSupport.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace chain_test
{
/** Sanitizer builds run several times slower: the stability runs then play a shorter stretch of audio. */
#if defined(K307_UNDER_SANITIZER)
constexpr double durationScale = 0.2;
#else
constexpr double durationScale = 1.0;
#endif

struct Scenario
{
    const char* name;
    std::vector<std::pair<juce::String, float>> settings;
};

/** Every scenario runs the tape delay at full feedback and the hiss at 100 on top of its own settings. */
inline const std::vector<Scenario>& stabilityScenarios()
{
    namespace id = Identifiers;
    static const std::vector<Scenario> scenarios {
        { "456/15 defaults", {} },
        { "900/15 lo-fi, bias, flange, full wow and flutter",
          { { id::tapeModel, 1 }, { id::loFi, 1 }, { id::loFiRange, 10 }, { id::lowBias, -10 }, { id::highBias, 10 },
            { id::modulationMode, 0 }, { id::flange, 1 }, { id::wow, 100 }, { id::flutter, 100 } } },
        { "900/30 pre shelves, polarity, hiss dim, narrow lo-fi",
          { { id::tapeModel, 1 }, { id::tapeIps, 1 }, { id::shelfPosition, 1 }, { id::lowShelfGain, 10 },
            { id::highShelfGain, -10 }, { id::polarity, 1 }, { id::hissDim, 1 }, { id::loFi, 1 },
            { id::loFiRange, -10 }, { id::lowBias, 10 }, { id::highBias, -10 } } },
        { "456/30 hot, short echo, extreme delay filters, no modulation",
          { { id::tapeIps, 1 }, { id::input, 18 }, { id::output, 18 }, { id::delayRate, 2 }, { id::delayOffset, 10 },
            { id::delayBlend, 100 }, { id::delayLowPass, 500 }, { id::delayHighPass, 2000 },
            { id::modulationActive, 0 } } },
        { "Tape SW ON, hot", { { id::tapeMode, 1 }, { id::input, 18 }, { id::output, 18 } } },
        { "bypass, wide stage", { { id::bypass, 1 }, { id::widener, 0 }, { id::widenerStage, 1 } } },
        { "456/15 stage focus, fast modulation, long echo",
          { { id::widener, 1 }, { id::widenerStage, 1 }, { id::modulationMode, 0 }, { id::delayRate, 0 },
            { id::wow, 0 }, { id::flutter, 100 }, { id::lowShelfActive, 0 }, { id::highShelfActive, 0 } } },
    };
    return scenarios;
}

/** Restores the process-wide hiss-dim setting that a scenario may change. */
struct ProcessWideValuesGuard
{
    ~ProcessWideValuesGuard() { ProcessWideValues::hissDim = 0.0f; }
};

inline void applyScenario (PluginProcessor& p, const Scenario& scenario)
{
    namespace id = Identifiers;
    // Back to the defaults, then the common load, then the scenario's own settings.
    for (const auto& parameterId : p.parameterIds)
        if (auto* parameter = p.getValueTreeState().getParameter (parameterId))
            if (parameterId != id::gainReduction)
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
    setParameter (p, id::delayActive, 1.0f);
    setParameter (p, id::delayFeedback, 100.0f);
    setParameter (p, id::hiss, 100.0f);
    for (const auto& [parameterId, value] : scenario.settings)
        setParameter (p, parameterId, value);
}

/** The gain the scenario's Input and Output controls give together (1 at their defaults of 0 dB). */
inline double scenarioGain (const Scenario& scenario)
{
    double decibels = 0.0;
    for (const auto& [parameterId, value] : scenario.settings)
        if (parameterId == Identifiers::input || parameterId == Identifiers::output)
            decibels += value;
    return std::pow (10.0, decibels / 20.0);
}

/** What the chain can add on top of its Input and Output gains: 18 dB (a -6 dBFS input may come out at
    +12 dBFS), for the tape section's boosts, the echo at full feedback and the hiss. */
constexpr double chainHeadroom = 7.943282347242815; // 10^(18/20)

struct RunResult
{
    long samples = 0;
    long nonFinite = 0;
    long subnormal = 0;
    /** Samples above what the chain can produce from the input (its gains and chainHeadroom). */
    long huge = 0;
    int allocations = 0;
    double peak = 0.0;
    /** The largest ratio of an output peak to the bound, over the whole run. */
    double peakToBound = 0.0;
};

/** Feeds `seconds` of signal in blocks of blockSize: the first half pink noise, the second half a loud
    exponential sweep, then 50 ms of silence. Scenario `second` replaces `first` at the midpoint
    (through the tape-switch fade when dimmed is true, which runs its course in the audio played). */
inline RunResult runScenarios (HostLayer& host, double sampleRate, int blockSize, int numChannels, double seconds,
                               const Scenario& first, const Scenario& second, bool dimmed)
{
    auto& p = processorOf (host);
    RunResult result;
    applyScenario (p, first);
    p.audioDimmingTransition = dimmed ? 1.0f : 0.0f;

    const long signalLength = juce::jmax (2L, (long) (seconds * sampleRate));
    const long silenceLength = (long) (0.05 * sampleRate);
    const long total = signalLength + silenceLength;
    const long half = signalLength / 2;

    PinkNoise noise (4242u, 0.7);
    juce::AudioBuffer<double> block (numChannels, blockSize);
    // The loudest input so far sets the bound; the gains are those of the scenario playing (the larger of the
    // two while the second takes over, since the gains ramp).
    double inputPeak = 0.0;
    const double firstGain = scenarioGain (first), secondGain = scenarioGain (second);
    bool switched = false;
    int blockNumber = 0;
    host.setPlaying (true);

    for (long start = 0; start < total; start += blockSize, ++blockNumber)
    {
        if (! switched && start >= half)
        {
            applyScenario (p, second);
            switched = true;
        }

        const int n = (int) juce::jmin ((long) blockSize, total - start);
        block.setSize (numChannels, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const long s = start + i;
            const double v = s < half ? noise.next() : s < signalLength ? sweepAt (s - half, signalLength - half, sampleRate)
                                                                        : 0.0;
            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, i, ch == 0 ? v : 0.8 * v);
            inputPeak = std::max (inputPeak, std::abs (v));
        }
        const double gain = switched ? std::max (firstGain, secondGain) : firstGain;
        const double bound = std::max (inputPeak, 0.01) * gain * chainHeadroom;

        seedRandomDeviation (blockNumber);
        {
            allocation_counter::Scope scope;
            host.process (block);
            result.allocations += scope.allocations();
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* data = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const double x = data[i];
                if (! std::isfinite (x))
                    ++result.nonFinite;
                else if (std::fpclassify (x) == FP_SUBNORMAL)
                    ++result.subnormal;
                else
                {
                    if (std::abs (x) > bound)
                        ++result.huge;
                    result.peak = std::max (result.peak, std::abs (x));
                    result.peakToBound = std::max (result.peakToBound, std::abs (x) / bound);
                }
            }
        }
        result.samples += n;
    }
    return result;
}
} // namespace chain_test
