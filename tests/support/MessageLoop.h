#pragma once

// Runs the JUCE message loop on the calling (message) thread for tests whose code must meet the real message
// thread: timers, posted messages and the message-manager lock, as in a host.

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// The message loop's own step (what MessageManager::runDispatchLoopUntil runs, which the plug-in's build of
// the modules leaves out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace message_loop
{
/** Dispatches messages until done() is true or timeoutMs have passed; true when done() became true. */
inline bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Dispatches messages for the given time. */
inline void runFor (int milliseconds)
{
    runUntil ([] { return false; }, milliseconds);
}
} // namespace message_loop
