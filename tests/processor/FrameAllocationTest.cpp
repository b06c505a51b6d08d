#include <gtest/gtest.h>

#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"

namespace
{
// The cast is to a reference, so a processor of another type throws std::bad_cast instead of
// giving a null pointer.
PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

template <typename T>
void fill (juce::AudioBuffer<T>& buffer, int offset)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (T) (0.3 * std::sin (0.01 * (offset + i) * (ch + 1))));
}
} // namespace

#if K307_ALLOCATION_COUNTER
TEST (FrameAllocation, TheCounterSeesBufferAllocations)
{
    allocation_counter::Scope counter;
    juce::AudioBuffer<double> buffer (2, 4096);
    EXPECT_GT (counter.allocations(), 0);
}

TEST (FrameAllocation, PreparedProcessingNeverAllocates)
{
    for (int channels : { 1, 2 })
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE (host.prepare (48000.0, 512, channels));
        auto& p = processorOf (host);
        p.setLatencySamples (52);

        // Everything the blocks need is made before counting starts.
        juce::AudioBuffer<double> doubles[] = { juce::AudioBuffer<double> (channels, 512),
                                                juce::AudioBuffer<double> (channels, 1300),
                                                juce::AudioBuffer<double> (channels, 1),
                                                juce::AudioBuffer<double> (channels, 0),
                                                juce::AudioBuffer<double> (channels, 5000) };
        juce::AudioBuffer<float> floats[] = { juce::AudioBuffer<float> (channels, 512),
                                              juce::AudioBuffer<float> (channels, 1300),
                                              juce::AudioBuffer<float> (channels, 77),
                                              juce::AudioBuffer<float> (channels, 0),
                                              juce::AudioBuffer<float> (channels, 5000) };
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 900);
        midi.ensureSize (4096);

        int offset = 0;
        for (auto& b : doubles)
            fill (b, offset += 1000);
        for (auto& b : floats)
            fill (b, offset += 1000);
        doubles[2].setSample (0, 0, std::numeric_limits<double>::quiet_NaN());
        floats[2].setSample (0, 5, std::numeric_limits<float>::infinity());
        floats[3].clear();

        allocation_counter::Scope counter;
        for (float bypass : { 0.0f, 1.0f, 0.0f })
        {
            p.params.bypass = bypass;
            for (auto& b : doubles)
                host.process (b, midi);
            for (auto& b : floats)
                host.process (b, midi);
            for (auto& b : doubles)
                host.processBypassed (b);
            for (auto& b : floats)
                host.processBypassed (b);
            p.timerCallback (ProcessorTimer::peakFall);
        }
        EXPECT_EQ (counter.allocations(), 0) << channels << " channel(s)";
    }
}

TEST (FrameAllocation, TheCounterSeesOperatorNew)
{
    allocation_counter::Scope counter;
    auto* text = new std::string (100, 'x');
    EXPECT_GT (counter.allocations(), 0);
    delete text;
}

TEST (FrameAllocation, NothingAllocatesWhileEveryParameterIsAutomatedAndTheTapeSwitchesChange)
{
    // The processing thread automates every parameter before each block, as a host does on its audio thread,
    // flips the tape switches now and then (so the fade runs its course on that thread, cutting pieces where
    // the switches latch, while the real message thread serves the handler's requests), and processes blocks
    // of odd lengths, some longer than prepared. Every allocation made on that thread counts, whatever library
    // makes it.
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE (host.prepare (sampleRate, 512, 2));
        auto& p = processorOf (host);
        p.audioDimmingTransition = 1.0f;
        host.setPlaying (true);

        // Tape SW and Formula SW change on a slower schedule of their own, so that their fade can finish.
        auto* tapeSwitches = p.getValueTreeState().getParameter (Identifiers::tapeMode);
        auto* formula = p.getValueTreeState().getParameter (Identifiers::tapeModel);
        juce::Array<juce::AudioProcessorParameter*> automated;
        for (auto* parameter : p.getParameters())
            if (parameter->isAutomatable() && parameter != tapeSwitches && parameter != formula)
                automated.add (parameter);
        ASSERT_EQ (automated.size(), 33);

        const int sizes[] = { 1, 37, 333, 512, 700, 129, 1031 };
        constexpr int numBlocks = 600;
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int b = 0; b < numBlocks; ++b)
        {
            blocks.emplace_back (2, sizes[b % (int) std::size (sizes)]);
            fill (blocks.back(), b * 1000);
        }
        std::vector<float> values ((size_t) (numBlocks * automated.size()));
        std::mt19937 random (99u);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
        for (auto& v : values)
            v = uniform (random);

        std::atomic<bool> done { false };
        std::atomic<int> allocations { 0 };
        std::atomic<int> nonFinite { 0 };
        std::atomic<int> latchedChanges { 0 };
        std::thread processing (
            [&]
            {
                int lastLatched = p.latchedTapeMode.load();
                allocation_counter::Scope counter;
                for (int b = 0; b < numBlocks; ++b)
                {
                    for (int i = 0; i < automated.size(); ++i)
                        automated[i]->setValueNotifyingHost (values[(size_t) (b * automated.size() + i)]);
                    tapeSwitches->setValueNotifyingHost ((b / 100) % 2 == 0 ? 0.0f : 1.0f);
                    formula->setValueNotifyingHost ((b / 150) % 2 == 0 ? 0.0f : 1.0f);
                    host.process (blocks[(size_t) b]);
                    const int latched = p.latchedTapeMode.load();
                    if (latched != lastLatched)
                        ++latchedChanges;
                    lastLatched = latched;
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blocks[(size_t) b].getNumSamples(); ++i)
                            if (! std::isfinite (blocks[(size_t) b].getSample (ch, i)))
                                ++nonFinite;
                    std::this_thread::sleep_for (std::chrono::milliseconds (5)); // about real time
                }
                allocations = counter.allocations();
                done = true;
            });

        EXPECT_TRUE (message_loop::runUntil ([&] { return done.load(); }, 60000));
        processing.join();
        EXPECT_EQ (allocations.load(), 0);
        EXPECT_EQ (nonFinite.load(), 0);
        EXPECT_GE (latchedChanges.load(), 3) << "the tape switch latched through its fade";
        p.flushPendingPresetOptionWrites();
        ProcessWideValues::hissDim = 0.0f;
    }
}
#endif
