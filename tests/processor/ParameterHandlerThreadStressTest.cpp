#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <atomic>
#include <iterator>
#include <cmath>
#include <random>
#include <thread>

namespace
{
PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

/** Sets a randomly chosen host parameter to a random value through the tree, as a host or the editor does. */
void changeRandomParameter (PluginProcessor& p, std::mt19937& random, bool includeHissDim)
{
    const auto& ids = p.parameterIds;
    std::uniform_int_distribution<int> pick (0, ids.size() - 1);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);

    const auto& id = ids[pick (random)];
    if (id == Identifiers::hissDim && ! includeHissDim)
        return;
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (value (random));
}

const juce::String* const switchableControls[] = {
    &Identifiers::wow,           &Identifiers::flutter,      &Identifiers::loFiRange,    &Identifiers::delayHighPass,
    &Identifiers::delayLowPass,  &Identifiers::delayFeedback, &Identifiers::delayOffset, &Identifiers::delayBlend,
    &Identifiers::lowShelfGain,  &Identifiers::highShelfGain, &Identifiers::lowBias,     &Identifiers::highBias,
    &Identifiers::hiss,
};
} // namespace

// Parameter changes arrive from the message thread (editor, timers, enable switches) and from the audio thread
// (host automation) while blocks are processed: no data race, and the output stays finite.
TEST (ParameterHandlerThreadStress, ChangesFromBothThreadsWhileProcessing)
{
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    auto& p = processorOf (host);
    ASSERT_TRUE (host.prepare (48000.0, 256, 2));
    p.hiss.seed (11u, 12u);
    p.channelEngine.seedRandomSources (13u);
    p.startTimer (0, 100000); // the preset code watches for changes (never fires: no message loop runs)

    constexpr int numBlocks = 800; // about 4.3 s of audio
    std::atomic<bool> audioDone { false };
    std::atomic<int> nonFiniteSamples { 0 };
    std::atomic<int> messageRounds { 0 };
    constexpr int minimumMessageRounds = 200; // the two sides overlap however busy the machine is

    std::thread audio (
        [&]
        {
            std::mt19937 random (2024u);
            std::uniform_int_distribution<int> changes (0, 3);
            std::normal_distribution<double> noise (0.0, 0.25);
            juce::AudioBuffer<float> block (2, 256);

            for (int b = 0; b < numBlocks || messageRounds.load() < minimumMessageRounds; ++b)
            {
                for (int c = changes (random); --c >= 0;)
                    changeRandomParameter (p, random, true);
                if (b % 50 == 0)
                    p.parameterChanged (Identifiers::gainReduction, 0.5f);

                const int length = 1 + (b * 37) % 256;
                block.setSize (2, length, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        block.setSample (ch, i, (float) noise (random));
                host.process (block);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        if (! std::isfinite (block.getSample (ch, i)))
                            ++nonFiniteSamples;
            }
            audioDone = true;
        });

    std::mt19937 random (77u);
    std::uniform_int_distribution<int> action (0, 9);
    std::uniform_int_distribution<int> control (0, (int) std::size (switchableControls) - 1);
    int round = 0;
    while (! audioDone.load())
    {
        switch (action (random))
        {
            case 0: p.setControlEnabled (*switchableControls[control (random)], (int) (random() & 1u)); break;
            case 1: p.timerCallback (8); break;
            case 2: p.timerCallback (15); break;
            case 3: p.timerCallback (16); break;
            case 4: p.timerCallback (17); p.timerCallback (19); break;
            case 5: p.parameterChanged (Identifiers::audioDimming, (float) (random() & 1u)); break;
            case 6: (void) p.getRmsLevel (round & 1, (round >> 1) & 1); (void) p.getPeakLevel (1, 0); break;
            default: changeRandomParameter (p, random, round % 40 == 0); break;
        }
        messageRounds = ++round;
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_EQ (nonFiniteSamples.load(), 0);
    EXPECT_GE (round, minimumMessageRounds);

    // Once the message thread has caught up, what it reports matches the final settings.
    p.timerCallback (8);
    p.flushPendingPresetOptionWrites();
    const bool modulationLatency = p.params.flangeSw.load() == 0.0f && p.params.modulationSw.load() != 0.0f;
    EXPECT_EQ (p.getLatencySamples(), modulationLatency ? (int) (0.0011f * 48000.0f) : 0);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (p.isControlEnabled (*switchableControls[i]), p.controlEnabled[i].load() != 0);

    p.stopTimer (0);
    ProcessWideValues::hissDim.store (0.0f);
}
