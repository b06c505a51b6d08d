#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"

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
// (host automation) while blocks are processed: no data race, and the output stays finite. The message side
// is the real JUCE message loop: the processor's own timers run on it as in a host, beside a timer that plays
// the editor's calls.
TEST (ParameterHandlerThreadStress, ChangesFromBothThreadsWhileProcessing)
{
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    auto& p = processorOf (host);
    ASSERT_TRUE (host.prepare (48000.0, 256, 2));
    p.hiss.seed (11u, 12u);
    p.channelEngine.seedRandomSources (13u);
    p.startTimer (ProcessorTimer::presetChangeWatch, 100000); // the preset code watches (never fires in the test)
    // The processor's timers as often as they can run: the hand-off, the meters, the gain-reduction report.
    p.startTimer (ProcessorTimer::handlerRequests, 1);
    p.startTimer (ProcessorTimer::peakFall, 1);
    p.startTimer (ProcessorTimer::gainReductionReport, 1);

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

    // What the editor does on the message thread, one call per tick.
    struct EditorCalls : juce::Timer
    {
        explicit EditorCalls (PluginProcessor& processor, std::atomic<int>& roundCounter)
            : p (processor), rounds (roundCounter)
        {
        }

        void timerCallback() override
        {
            switch (action (random))
            {
                case 0: p.setControlEnabled (*switchableControls[control (random)], (int) (random() & 1u)); break;
                case 1: p.parameterChanged (Identifiers::audioDimming, (float) (random() & 1u)); break;
                case 2: (void) p.getRmsLevel (round & 1, (round >> 1) & 1); (void) p.getPeakLevel (1, 0); break;
                default: changeRandomParameter (p, random, round % 40 == 0); break;
            }
            rounds = ++round;
        }

        PluginProcessor& p;
        std::atomic<int>& rounds;
        std::mt19937 random { 77u };
        std::uniform_int_distribution<int> action { 0, 9 };
        std::uniform_int_distribution<int> control { 0, (int) std::size (switchableControls) - 1 };
        int round = 0;
    } editor (p, messageRounds);
    editor.startTimer (1);

    EXPECT_TRUE (message_loop::runUntil ([&] { return audioDone.load(); }, 120000));
    editor.stopTimer();
    audio.join();

    // A last change from the host's thread moves the latency, which only the message thread reports.
    std::thread (
        [&p]
        {
            // Whatever is reported now, the new settings need the other value.
            p.apvts.getParameter (Identifiers::modulationActive)->setValueNotifyingHost (1.0f);
            p.apvts.getParameter (Identifiers::flange)->setValueNotifyingHost (p.getLatencySamples() == 0 ? 0.0f : 1.0f);
        })
        .join();

    EXPECT_EQ (nonFiniteSamples.load(), 0);
    EXPECT_GE (messageRounds.load(), minimumMessageRounds);

    // Once the message thread has caught up, what it reports matches the final settings.
    message_loop::runFor (100);
    p.flushPendingPresetOptionWrites();
    const bool modulationLatency = p.params.flangeSw.load() == 0.0f && p.params.modulationSw.load() != 0.0f;
    EXPECT_EQ (p.getLatencySamples(), modulationLatency ? (int) (0.0011f * 48000.0f) : 0);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (p.isControlEnabled (*switchableControls[i]), p.controlEnabled[i].load() != 0);

    p.stopTimer (ProcessorTimer::presetChangeWatch);
    ProcessWideValues::hissDim.store (0.0f);
}
