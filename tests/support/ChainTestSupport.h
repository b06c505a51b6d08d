#pragma once

// Helpers for tests that run audio through the whole processing chain: parameter changes through the tree,
// repeatable randomness, twins that can be compared sample by sample, and test signals.

#include <gtest/gtest.h>

#include "engine/RandomDeviation.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace chain_test
{
inline PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

/** Sets a host parameter to a plain value through the tree, so that the parameter handler runs as for a
    host change. */
inline void setParameter (PluginProcessor& p, const juce::String& id, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (id));
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return;
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Seeds every random source of the chain and stops the time-driven drift, so that two processors fed the
    same blocks (see Twins) produce the same output. Call after prepare. */
inline void makeRepeatable (PluginProcessor& p, std::uint32_t seed = 1)
{
    p.channelEngine.seedRandomSources (seed);
    p.channelEngine.setMillisecondClock ([] { return (std::uint32_t) 0; });
    p.hiss.seed (seed * 2u + 1u, seed * 2u + 2u);
}

/** Processes one block; the calling thread's deviation generator is seeded from the block number first, so
    processors fed the same block numbers draw the same numbers whatever order they run in. */
inline void processNumbered (HostLayer& host, juce::AudioBuffer<double>& block, int blockNumber)
{
    seedRandomDeviation (1000 + blockNumber);
    host.process (block);
}

/** A prepared processor with tape switches latched at once (no dimming transition) and repeatable
    randomness. */
struct Instance
{
    explicit Instance (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2,
                       const std::function<void (PluginProcessor&)>& beforePrepare = {})
    {
        if (beforePrepare)
            beforePrepare (processor());
        seedRandomDeviation (7);
        prepared = host.prepare (sampleRate, blockSize, numChannels);
        processor().audioDimmingTransition = 0.0f;
        makeRepeatable (processor());
    }

    PluginProcessor& processor() { return processorOf (host); }

    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    bool prepared = false;
};

/** Deterministic pink noise (white noise from a fixed generator through Paul Kellet's economy filter). */
class PinkNoise
{
public:
    explicit PinkNoise (std::uint32_t seed = 12345u, double amplitude = 0.5) : state (seed), gain (amplitude) {}

    double next()
    {
        state = state * 1664525u + 1013904223u;
        const double white = ((double) (state >> 8) / 16777216.0) * 2.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        return gain * 0.25 * (b0 + b1 + b2 + white * 0.1848);
    }

private:
    std::uint32_t state;
    double gain;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

/** Exponential sine sweep from f0 to f1 over the given number of samples, sample n of it. */
inline double sweepAt (long n, long length, double sampleRate, double amplitude = 0.99, double f0 = 20.0,
                       double f1 = 20000.0)
{
    f1 = std::fmin (f1, 0.45 * sampleRate);
    const double t = (double) n / sampleRate;
    const double duration = (double) length / sampleRate;
    const double k = std::log (f1 / f0);
    const double phase = 2.0 * 3.14159265358979323846 * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
    return amplitude * std::sin (phase);
}

/** A sine of the given RMS level (dB) over whole periods of `period` samples, equal on every channel. */
inline void fillSine (juce::AudioBuffer<double>& block, double levelDb, int period = 64)
{
    const double amplitude = std::sqrt (2.0) * std::pow (10.0, levelDb / 20.0);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, amplitude * std::sin (2.0 * 3.14159265358979323846 * i / period));
}
} // namespace chain_test
