#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Hosts destroy instances on threads of their own. Whatever the message thread does meanwhile (nothing,
// running the instance's timers, or waiting for that very thread), the destruction finishes, and no timer
// callback runs on what it destroyed.

namespace
{
using Clock = std::chrono::steady_clock;

PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

enum class MessageThread
{
    idle,
    runningTimers,
    blockedJoining
};

/** Keeps the message thread inside timer callbacks most of the time. */
struct BusyTimer : juce::Timer
{
    void timerCallback() override { std::this_thread::sleep_for (std::chrono::milliseconds (2)); }
};

/** Listens to the processor's state, which its timer 0 writes when a change is pending: each such callback
    then lasts 50 ms, longer than a destruction, and asks for the next one, so the message thread is inside the
    processor's callbacks nearly all the time. A destruction that did not wait for it would free the processor
    under a callback still running on it. Outlives every instance. */
struct SlowStateListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override { slowly (tree); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override { slowly (child); }

    void slowly (juce::ValueTree& setting)
    {
        if (resetting)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        // Undone, so that the next write is a change again.
        resetting = true;
        setting.setProperty ("value", 0, nullptr);
        resetting = false;
        if (auto* p = target.load())
            p->presetModifiedPending = true;
    }

    std::atomic<PluginProcessor*> target { nullptr };
    bool resetting = false; // message thread only
};
SlowStateListener slowStateListener;

std::unique_ptr<HostLayer> makeInstance (MessageThread state)
{
    auto host = std::make_unique<HostLayer> (juce::AudioProcessor::wrapperType_VST3);
    if (state == MessageThread::idle)
        return host;

    EXPECT_TRUE (host->prepare (48000.0, 256, 2));
    auto& p = processorOf (*host);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    host->process (block);

    // Every timer of the processor fires as often as it can: the change watch, the hand-off, the meters and the
    // gain-reduction report; a tape-switch fade waits for the audio.
    for (const int id : { 0, 8, 17, 19 })
        p.startTimer (id, 1);
    p.presetModifiedPending = true;
    slowStateListener.target = &p;
    p.getValueTreeState().state.addListener (&slowStateListener);
    p.audioDimmingTransition = 1.0f;
    if (auto* tape = p.getValueTreeState().getParameter (Identifiers::tapeMode))
        tape->setValueNotifyingHost (1.0f);
    return host;
}

/** Destroys the instance on a worker thread; returns how long the destruction took there, in ms (or -1 when it
    had not finished after five seconds of message loop). */
double destroyOnWorker (std::unique_ptr<HostLayer> host, MessageThread state)
{
    std::atomic<bool> destroyed { false };
    std::atomic<double> destructionMs { -1.0 };
    juce::WaitableEvent finished;

    std::thread worker (
        [&]
        {
            const auto start = Clock::now();
            host.reset();
            slowStateListener.target = nullptr;
            destructionMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
            destroyed = true;
            finished.signal();
        });

    if (state == MessageThread::blockedJoining)
    {
        // The message thread waits for the worker and dispatches nothing meanwhile. A destruction that needs
        // the message thread would hang here for good; after a second the loop runs to free it.
        if (! finished.wait (1000))
            ADD_FAILURE() << "the destruction waited for the blocked message thread";
    }

    message_loop::runUntil ([&] { return destroyed.load(); }, 5000);
    worker.join();
    return destroyed ? destructionMs.load() : -1.0;
}

const char* describe (MessageThread state)
{
    switch (state)
    {
        case MessageThread::idle: return "message thread idle";
        case MessageThread::runningTimers: return "message thread running timer callbacks";
        case MessageThread::blockedJoining: return "message thread blocked joining the worker";
    }
    return "";
}
} // namespace

TEST (ProcessorTeardownThread, DestructionOnAWorkerFinishesWithinASecond)
{
    for (auto state : { MessageThread::idle, MessageThread::runningTimers, MessageThread::blockedJoining })
    {
        SCOPED_TRACE (describe (state));
        BusyTimer busy;
        if (state == MessageThread::runningTimers)
            busy.startTimer (1);

        const int rounds = state == MessageThread::runningTimers ? 12 : 4;
        for (int round = 0; round < rounds; ++round)
        {
            auto host = makeInstance (state);
            // Let the timers run for a while first.
            message_loop::runFor (state == MessageThread::idle ? 5 : 100);

            const double ms = destroyOnWorker (std::move (host), state);
            EXPECT_GE (ms, 0.0) << "round " << round;
            EXPECT_LT (ms, 1000.0) << "round " << round;

            // Whatever the timers of the destroyed instance would still do happens now (and would read freed
            // memory under the address sanitizer).
            message_loop::runFor (60);
        }
        busy.stopTimer();
    }
}
